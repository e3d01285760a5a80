// Test entry point: a widget application on the offscreen platform, so that dialogs and the
// event loop work as in the real program.
#include "tavra/Host.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace {
// The offscreen platform warns on every dialog shown that it cannot pass size hints on; that says
// nothing about the code under test.
QtMessageHandler g_previous = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (g_previous) {
        g_previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tavra::PrepareRuntimeDir();
    QApplication app(argc, argv);
    g_previous = qInstallMessageHandler(FilterMessages);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
