// Test entry point: a widget application on the offscreen platform, so that dialogs and the
// event loop work as in the real program.
#include "tavra/Host.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tavra::PrepareRuntimeDir();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
