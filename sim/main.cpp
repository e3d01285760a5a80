// mti-sim: runs the simulated analyser until SIGINT or SIGTERM.
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "MtiSimulator.h"
#include "SimOptions.h"

namespace {

// Read end first, write end second. It is global because a signal handler gets no context
// argument.
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here; the event loop picks the byte up and quits.
void onSignal(int) {
    const char byte = 1;
    // Only the arrival of a byte matters, not its value. The result is dropped because the handler
    // has no way to deal with a failure.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool installSignalHandlers() {
    // The pipe comes before the handlers, which would otherwise write to descriptor -1.
    if (::pipe(signalPipe) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Lets interrupted system calls that support it resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mti-sim"));

    QCommandLineParser parser;
    mtisim::SimOptions::declare(parser);
    // Prints and exits by itself for --help and unknown options, so only bad values reach the
    // check below.
    parser.process(app);
    QString error;
    const auto options = mtisim::SimOptions::fromParser(parser, &error);
    if (!options) {
        std::fprintf(stderr, "mti-sim: %s\n", qPrintable(error));
        return 2;
    }
    if (!installSignalHandlers()) {
        std::perror("mti-sim: signal handlers");
        return 1;
    }
    // A signal that arrives before exec() leaves its byte in the pipe, so the loop still sees it
    // and quits.
    QSocketNotifier signalled(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    mtisim::Simulator sim(options->model);
    options->applyTo(sim);
    if (!sim.start(&error)) {
        std::fprintf(stderr, "mti-sim: %s\n", qPrintable(error));
        return 1;
    }
    QObject::connect(&sim, &mtisim::Simulator::commandReceived,
                     [](const QString& line) { std::fprintf(stderr, "<< %s\n", qPrintable(line)); });
    QObject::connect(&sim, &mtisim::Simulator::lineSent,
                     [](const QString& line) { std::fprintf(stderr, ">> %s\n", qPrintable(line)); });

    std::printf("%s\n", qPrintable(sim.devicePath()));
    // Into a pipe, stdout is block-buffered; without the flush a reader would wait for the path
    // until the simulator exits.
    std::fflush(stdout);
    return app.exec();
}
