// The program's start on DOS: the runtime, the constructors, argc and argv, main, and exit's
// handlers on the way out.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/runtime/CommandLine.h"
#include "platform/dos/runtime/bindings/RuntimeState.h"
#include "platform/dos/start/DosStart.h"

int main(int argc, char** argv);

extern "C" {
// The linker's bounds of the constructors' table.
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
void* __dso_handle = nullptr;
}

namespace {

// atexit's and the static destructors' handlers, run last first.
struct ExitHandler {
    void (*function)(void*);
    void* argument;
};
constexpr int MaxExitHandlers = 512;
// Constant-initialized, as all the runtime's state is: the constructors that register here run
// before any dynamic initializer of this file could.
constinit ExitHandler exitHandlers[MaxExitHandlers] = {};
constinit int exitHandlerCount = 0;

void callPlain(void* function) { reinterpret_cast<void (*)()>(function)(); }

constexpr size_t EnvironmentSegment = 0x2C;  // in the PSP
constexpr size_t LongestEnvironment = 32768;

constinit dosrt::CommandLine commandLine;

} // namespace

namespace dosrt {

void failWith(const char* what)
{
    static const char prefix[] = "tonvex: ";
    programStreams.write(programStreams.standardError(), prefix, sizeof prefix - 1);
    programStreams.write(programStreams.standardError(), what, std::strlen(what));
    programStreams.write(programStreams.standardError(), "\r\n", 2);
    dosExit(3);
}

} // namespace dosrt

extern "C" {

int __cxa_atexit(void (*function)(void*), void* argument, void*)
{
    if (exitHandlerCount == MaxExitHandlers)
        return -1;
    exitHandlers[exitHandlerCount++] = {function, argument};
    return 0;
}

int atexit(void (*function)()) noexcept
{
    return __cxa_atexit(callPlain, reinterpret_cast<void*>(function), nullptr);
}

void exit(int status)
{
    // A handler that calls exit goes on with the ones registered before it.
    while (exitHandlerCount > 0) {
        const ExitHandler handler = exitHandlers[--exitHandlerCount];
        handler.function(handler.argument);
    }
    dosrt::programStreams.flush(nullptr);
    dosExit(status & 0xFF);
}

void _Exit(int status) { dosExit(status & 0xFF); }
void _exit(int status) { dosExit(status & 0xFF); }
void abort() { dosrt::failWith("aborted"); }

void dosProgramEntry()
{
    dosrt::programHeap.initialize(dosHeapStart, dosHeapEnd);
    dosrt::DosCalls calls;
    calls.interrupt = dosInterrupt;
    calls.transfer = dosLinear<uint8_t>(static_cast<uint32_t>(dosTransferSegment) << 4);
    calls.transferSegment = dosTransferSegment;
    calls.transferSize = dosTransferSize;
    dosrt::programStreams.initialize(calls);
    stdin = reinterpret_cast<FILE*>(dosrt::programStreams.standardInput());
    stdout = reinterpret_cast<FILE*>(dosrt::programStreams.standardOutput());
    stderr = reinterpret_cast<FILE*>(dosrt::programStreams.standardError());

    for (void (**constructor)() = __init_array_start; constructor != __init_array_end; ++constructor)
        (*constructor)();

    const uint32_t psp = static_cast<uint32_t>(dosPspSegment) << 4;
    const uint8_t* pspBytes = dosLinear<const uint8_t>(psp);
    uint16_t environment;
    std::memcpy(&environment, pspBytes + EnvironmentSegment, sizeof environment);
    // The block lies below 1 MB; it is read no further than that.
    const uint32_t environmentStart = static_cast<uint32_t>(environment) << 4;
    const size_t environmentSize = environment == 0 ? 0
        : environmentStart + LongestEnvironment <= 0x100000 ? LongestEnvironment : 0x100000 - environmentStart;
    dosrt::programEnvironment = environment == 0 ? nullptr : dosLinear<const uint8_t>(environmentStart);
    dosrt::programEnvironmentSize = environmentSize;
    commandLine.build(pspBytes, dosrt::programEnvironment, environmentSize);
    exit(main(commandLine.count, commandLine.arguments));
}

} // extern "C"
