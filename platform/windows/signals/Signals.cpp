// How a Windows program is ended from outside: Ctrl-C, Ctrl-Break, closing its console window,
// logging off or shutting down reach a handler on a thread of its own, which runs the emergency
// actions and lets Windows end the process (with STATUS_CONTROL_C_EXIT); a crash runs them on its
// way out too. Writes to a closed pipe fail with EPIPE already: there is no SIGPIPE to ignore.
#include <windows.h>

#include <csignal>
#include <initializer_list>

#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/desktop/capture/StandardOutput.h"

namespace {

BOOL WINAPI onConsoleEvent(DWORD)
{
    runEmergencyActions();
    return FALSE;
}

void onSignal(int signalNumber)
{
    runEmergencyActions();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void installEmergencySignalHandlers()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    for (int signalNumber : {SIGSEGV, SIGILL, SIGFPE, SIGABRT})
        std::signal(signalNumber, onSignal);
}

void ignoreClosedPipes()
{
}
