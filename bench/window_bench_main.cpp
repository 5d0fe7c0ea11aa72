// The main of every window benchmark: the offscreen platform unless one is chosen, and the
// program's fonts, as the program starts.
//
// With --rounds=N the benchmarks run in paired rounds: in each round every benchmark runs once,
// the ones of the same case (the same family before its first '_' and the same arguments, such
// as reload_ours/2000 and reload_floor/2000) right after one another, starting with another of
// them each round. Our run and its floor's thus meet the same load of the machine, and the ratio
// of each round means something on its own; each result is printed as "ROUND NAME MICROSECONDS".
//
// Either way a benchmark that errored (State::SkipWithError: the refresh failed, no savegame)
// makes the program end with status 1, so that its test fails: a time of a path that did not
// run means nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "window/fonts.hpp"

namespace {

using Run = benchmark::BenchmarkReporter::Run;

// How many of the runs errored, each named on standard error.
int count_errors(const std::vector<Run>& runs) {
    int errored = 0;
    for (const Run& run : runs) {
        if (run.error_occurred) {
            std::fprintf(stderr, "benchmark %s errored: %s\n", run.benchmark_name().c_str(),
                         run.error_message.c_str());
            ++errored;
        }
    }
    return errored;
}

// Keeps the names of the benchmarks listed, or the time of each run, instead of printing them.
class Collector : public benchmark::BenchmarkReporter {
  public:
    Collector() { SetOutputStream(&listed); }
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        errored += count_errors(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            const double us =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
            times.emplace_back(run.benchmark_name(), run.error_occurred ? -1.0 : us);
        }
    }
    std::ostringstream listed;
    std::vector<std::pair<std::string, double>> times;
    int errored = 0;
};

// The reporter the flags choose (the console's, or --benchmark_format's), counting the runs that
// errored.
class ErrorCounter : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context& context) override { return shown->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        errored += count_errors(runs);
        shown->ReportRuns(runs);
    }
    void Finalize() override { shown->Finalize(); }
    std::unique_ptr<benchmark::BenchmarkReporter> shown{benchmark::CreateDefaultDisplayReporter()};
    int errored = 0;
};

// "reload_ours/2000" -> "reload/2000": the benchmarks of one case share it.
std::string case_of(const std::string& name) {
    const auto slash = name.find('/');
    const auto args = slash == std::string::npos ? std::string() : name.substr(slash);
    return name.substr(0, name.find('_')) + args;
}

int paired_rounds(int rounds, int argc, char** argv) {
    // The names, in the order they were registered, grouped by case.
    std::vector<char*> list_args(argv, argv + argc);
    char list_flag[] = "--benchmark_list_tests=true";
    list_args.push_back(list_flag);
    int list_argc = static_cast<int>(list_args.size());
    benchmark::Initialize(&list_argc, list_args.data());
    Collector names;
    benchmark::RunSpecifiedBenchmarks(&names);
    std::vector<std::string> cases;
    std::map<std::string, std::vector<std::string>> members;
    std::istringstream lines(names.listed.str());
    for (std::string name; std::getline(lines, name);) {
        const std::string c = case_of(name);
        if (members[c].empty()) {
            cases.push_back(c);
        }
        members[c].push_back(name);
    }
    int errored = 0;
    std::vector<char*> run_args(argv, argv + argc);
    char unlist_flag[] = "--benchmark_list_tests=false";
    run_args.push_back(unlist_flag);
    int run_argc = static_cast<int>(run_args.size());
    benchmark::Initialize(&run_argc, run_args.data());

    for (int round = 0; round < rounds; ++round) {
        for (const std::string& c : cases) {
            const std::vector<std::string>& group = members[c];
            for (std::size_t i = 0; i < group.size(); ++i) {
                const std::string& name =
                    group[(i + static_cast<std::size_t>(round)) % group.size()];
                Collector collector;
                benchmark::RunSpecifiedBenchmarks(&collector, "^" + name + "$");
                errored += collector.errored;
                for (const auto& [run, us] : collector.times) {
                    std::printf("%d %s %.3f\n", round + 1, run.c_str(), us);
                }
                std::fflush(stdout);
            }
        }
    }
    return errored == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    qlm::register_substitute_fonts();
    int rounds = 0;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::atoi(argv[i] + 9);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (rounds > 0) {
        return paired_rounds(rounds, static_cast<int>(args.size()), args.data());
    }
    benchmark::Initialize(&argc, argv);
    ErrorCounter errors;
    benchmark::RunSpecifiedBenchmarks(&errors);
    benchmark::Shutdown();
    return errors.errored == 0 ? 0 : 1;
}
