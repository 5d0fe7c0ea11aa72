// The reload's work against the floor: listing the folder and reading each file's
// modification time, nothing else.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include "bench_support.hpp"
#include "catalogue/catalogue.hpp"
#include "platform/file_system.hpp"
#include "refresh.hpp"

namespace {

void reload_ours(benchmark::State& st) {
    qlm::fixture::CoreState state;
    state.gamepath = qlm::bench::folder_with(static_cast<int>(st.range(0)));
    qlm::FileSystem fs;
    for (auto _ : st) {
        benchmark::DoNotOptimize(
            qlm::reload(state.catalogue, state.selection, state.gamepath, fs).status_line);
        std::vector<std::string> lines;
        lines.reserve(state.catalogue.entries.size());
        for (const auto& entry : state.catalogue.entries) {
            lines.push_back(qlm::list_line(entry, false));
        }
        benchmark::DoNotOptimize(lines.data());
    }
}

void reload_floor(benchmark::State& st) {
    const auto& folder = qlm::bench::folder_with(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        DIR* dir = ::opendir(folder.c_str());
        long long newest = 0;
        while (const dirent* item = ::readdir(dir)) {
            struct stat s {};
            if (::fstatat(::dirfd(dir), item->d_name, &s, 0) == 0 && S_ISREG(s.st_mode)) {
                newest = std::max<long long>(newest, s.st_mtime);
            }
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(newest);
    }
}

}  // namespace

BENCHMARK(reload_ours)->Arg(40)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(reload_floor)->Arg(40)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
