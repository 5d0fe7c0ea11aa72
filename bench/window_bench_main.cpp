// The main of every window benchmark: the offscreen platform unless one is chosen, and the
// program's fonts, as the program starts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "window/fonts.hpp"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    qlm::register_substitute_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
