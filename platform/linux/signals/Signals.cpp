// The signals a Linux program meets: the fatal ones and the stops run the emergency actions
// before their default course; a closed pipe is an error a write returns.
#include <csignal>
#include <cstring>

#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/desktop/capture/StandardOutput.h"

namespace {

void onSignal(int signalNumber)
{
    runEmergencyActions();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void installEmergencySignalHandlers()
{
    constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    // A second signal must wait until the first one's actions are done: run nested, it would
    // skip the action in progress and end the program with that action half done.
    sigset_t duringHandler;
    sigemptyset(&duringHandler);
    for (int signalNumber : HandledSignals)
        sigaddset(&duringHandler, signalNumber);
    for (int signalNumber : HandledSignals) {
        struct sigaction handler;
        std::memset(&handler, 0, sizeof handler);
        handler.sa_handler = onSignal;
        handler.sa_mask = duringHandler;
        sigaction(signalNumber, &handler, nullptr);
    }
}

void ignoreClosedPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}
