// The refresh against the same bytes made durable the same way by hand: backup written to a
// temporary, synced, renamed, folder synced; savegame read, its party block changed, written
// to a temporary, synced, renamed, folder synced. Run on tmpfs (the CPU cost) and on the disk
// (the durable cost).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "party/fill_up.hpp"
#include "party/party_block.hpp"
#include "platform/file_system.hpp"
#include "recording_ui.hpp"
#include "refresh.hpp"
#include "savegame_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Arg 0: the savegame's size; arg 1: 0 for tmpfs, 1 for the disk.
struct Folder {
    explicit Folder(const benchmark::State& st) {
        const bool on_disk = st.range(1) == 1;
        base = on_disk ? fs::temp_directory_path() : fs::path("/dev/shm");
        std::string name = "qlm-bench-";
        name += std::to_string(::getpid());
        path = base / name;
        fs::create_directories(path);
        qlm::fixture::write_file(
            path / "GAME1.SGM", qlm::fixture::make_savegame(static_cast<std::size_t>(st.range(0))));
    }
    ~Folder() { fs::remove_all(path); }
    fs::path base;
    fs::path path;
};

void refresh_ours(benchmark::State& st) {
    Folder folder(st);
    qlm::fixture::CoreState state;
    state.gamepath = folder.path;
    state.selection = {"GAME1.SGM", folder.path / "GAME1.SGM"};
    qlm::FileSystem fs;
    for (auto _ : st) {
        qlm::fixture::RecordingUi ui;
        qlm::fill_up(state.gamepath, state.selection, fs, ui);
        if (!ui.messages.empty()) {
            st.SkipWithError(ui.messages[0].text.c_str());
            break;
        }
    }
}

bool sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool durable_replace(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    const fs::path temp = target.parent_path() / ".floor.tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 &&
              ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(temp.c_str(), target.c_str()) == 0 && sync_folder(target.parent_path());
}

void refresh_floor(benchmark::State& st) {
    Folder folder(st);
    const fs::path save = folder.path / "GAME1.SGM";
    for (auto _ : st) {
        const int fd = ::open(save.c_str(), O_RDONLY);
        struct stat s {};
        ::fstat(fd, &s);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.st_size));
        const bool read_ok = ::read(fd, bytes.data(), bytes.size()) == s.st_size;
        ::close(fd);
        if (!read_ok || !durable_replace(folder.path / "qlm_backup.bak", bytes)) {
            st.SkipWithError("backup failed");
            break;
        }
        qlm::party::refresh_party(bytes);
        if (!durable_replace(save, bytes)) {
            st.SkipWithError("write failed");
            break;
        }
    }
}

}  // namespace

BENCHMARK(refresh_ours)->ArgsProduct({{17000, 4 << 20}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(refresh_floor)->ArgsProduct({{17000, 4 << 20}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
