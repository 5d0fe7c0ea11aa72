#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "window/fonts.hpp"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    qlm::register_substitute_fonts();
    return RUN_ALL_TESTS();
}
