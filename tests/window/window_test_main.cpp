/*
 * Runs the window tests on Qt's offscreen platform unless the environment already chooses another.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "window/fonts.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#if defined(QLM_TEST_FONT_DIR)
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) {
        qputenv("QT_QPA_FONTDIR", QLM_TEST_FONT_DIR);
    }
#endif
    ::testing::InitGoogleTest(&argc, argv);
    // Qt reads these variables during construction, so both are set before it.
    QApplication app(argc, argv);
    qlm::register_substitute_fonts();
    return RUN_ALL_TESTS();
}
