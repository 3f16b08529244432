/*
 * Runs workers as further processes of the same program, linked to the parent by two pipes and a
 * stop event. startWorkerProcess passes the three handles on by inheritance and their numbers in
 * an environment variable; serveParentIfWorker finds that variable in the new process and serves
 * over the same pipes. The parent asks for an early end through the event, which parentAskedToStop
 * polls, and for an orderly one by closing its writing end in finish.
 */
#include "render/WorkerProcess.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/desktop/render/MessageFraming.h"

namespace {

constexpr wchar_t LinkVariable[] = L"TONVEX_RENDER_WORKER";

HANDLE stopEvent = nullptr;  // the worker's, once it serves

bool sendMessage(HANDLE pipe, const std::string& message)
{
    return sendFramedMessage(message, [pipe](const char* at, size_t left) {
        DWORD moved = 0;
        return WriteFile(pipe, at, static_cast<DWORD>(left), &moved, nullptr) ? static_cast<long>(moved) : -1L;
    });
}

bool receiveMessage(HANDLE pipe, std::string& message)
{
    // When the last writing handle is closed, ReadFile fails, so the end of the link arrives here
    // as -1, just as an error does.
    return receiveFramedMessage(message, [pipe](char* at, size_t left) {
        DWORD moved = 0;
        return ReadFile(pipe, at, static_cast<DWORD>(left), &moved, nullptr) ? static_cast<long>(moved) : -1L;
    });
}

std::string describeEnd(DWORD code)
{
    // An empty text stands for a normal end; code 3 gives "ended with status 3", and 0xC0000005
    // "was ended by exception 0xC0000005".
    if (code == 0)
        return {};
    char text[64];
    if (code >= 0xC0000000u)
        std::snprintf(text, sizeof text, "was ended by exception 0x%08lX", static_cast<unsigned long>(code));
    else
        std::snprintf(text, sizeof text, "ended with status %lu", static_cast<unsigned long>(code));
    return text;
}

// Every worker in one job that ends them when the parent ends, however it ends.
HANDLE workersJob()
{
    static const HANDLE job = [] {
        // Made without inheritance and not closed here, so the parent holds the one handle and its
        // end closes the job. A worker that inherited a copy would keep the job alive.
        const HANDLE made = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made)
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return made;
    }();
    return job;
}

// Shared by the functions of one Worker, so the handles outlast startWorkerProcess. The lock keeps
// stop from signalling an event that finish has closed; send and receive do not take it, so they
// must be over before finish is called.
struct WorkerHold {
    std::mutex lock;
    HANDLE toWorker = INVALID_HANDLE_VALUE;
    HANDLE fromWorker = INVALID_HANDLE_VALUE;
    HANDLE stop = nullptr;
    HANDLE process = nullptr;
    bool finished = false;
    std::string end;
};

} // namespace

RenderHost::Worker startWorkerProcess()
{
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childReads = nullptr, parentWrites = nullptr, parentReads = nullptr, childWrites = nullptr;
    if (!CreatePipe(&childReads, &parentWrites, &inherited, 0))
        return {};
    if (!CreatePipe(&parentReads, &childWrites, &inherited, 0)) {
        CloseHandle(childReads);
        CloseHandle(parentWrites);
        return {};
    }
    // Manual reset: once set it stays set, so every later poll in the worker sees the stop.
    const HANDLE stop = CreateEventW(&inherited, TRUE, FALSE, nullptr);
    // Only the worker's own ends go to it.
    SetHandleInformation(parentWrites, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(parentReads, HANDLE_FLAG_INHERIT, 0);

    wchar_t program[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, program, static_cast<DWORD>(std::size(program)));
    // An inherited handle has the same value in the worker, so numbers are enough, in the order
    // serveParentIfWorker reads them: its input, its output, the stop event.
    const std::wstring link = std::to_wstring(reinterpret_cast<uintptr_t>(childReads)) + L" " +
                              std::to_wstring(reinterpret_cast<uintptr_t>(childWrites)) + L" " +
                              std::to_wstring(reinterpret_cast<uintptr_t>(stop));
    // Workers start before any thread: the variable is this call's alone while it is set.
    SetEnvironmentVariableW(LinkVariable, link.c_str());
    // A copy, because CreateProcessW may write into the command line it is given.
    std::wstring commandLine = GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const BOOL ok = length > 0 && length < std::size(program) && stop &&
                    CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &started);
    SetEnvironmentVariableW(LinkVariable, nullptr);
    // The parent's copies have to go: while it held childWrites itself, its reads would not end
    // when the worker does.
    CloseHandle(childReads);
    CloseHandle(childWrites);
    if (!ok) {
        CloseHandle(parentWrites);
        CloseHandle(parentReads);
        if (stop)
            CloseHandle(stop);
        return {};
    }
    if (const HANDLE job = workersJob())
        AssignProcessToJobObject(job, started.hProcess);
    // The worker was created suspended so that it is in the job before it runs any code.
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);

    auto hold = std::make_shared<WorkerHold>();
    hold->toWorker = parentWrites;
    hold->fromWorker = parentReads;
    hold->stop = stop;
    hold->process = started.hProcess;
    RenderHost::Worker worker;
    worker.send = [hold](const std::string& message) { return sendMessage(hold->toWorker, message); };
    worker.receive = [hold](std::string& message) { return receiveMessage(hold->fromWorker, message); };
    worker.stop = [hold] {
        const std::lock_guard<std::mutex> guard(hold->lock);
        if (!hold->finished)
            SetEvent(hold->stop);
    };
    worker.finish = [hold] {
        const std::lock_guard<std::mutex> guard(hold->lock);
        // A second call returns the text kept from the first, as the handles are already closed.
        if (hold->finished)
            return hold->end;
        hold->finished = true;
        // The worker reads the end of its link, finishes what it does and ends.
        CloseHandle(hold->toWorker);
        WaitForSingleObject(hold->process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(hold->process, &code);
        hold->end = describeEnd(code);
        CloseHandle(hold->fromWorker);
        CloseHandle(hold->process);
        CloseHandle(hold->stop);
        return hold->end;
    };
    return worker;
}

bool serveParentIfWorker(const std::function<void(const RenderHost::Worker& parent)>& serve)
{
    wchar_t link[128];
    const DWORD length = GetEnvironmentVariableW(LinkVariable, link, static_cast<DWORD>(std::size(link)));
    // No variable means an ordinary run. Three 64-bit numbers of up to 20 digits and two spaces
    // take 62 characters, well within the buffer.
    if (length == 0 || length >= std::size(link))
        return false;
    // Cleared so that a process started from here does not take itself for a worker on this link.
    SetEnvironmentVariableW(LinkVariable, nullptr);
    unsigned long long reads = 0, writes = 0, stop = 0;
    if (std::swscanf(link, L"%llu %llu %llu", &reads, &writes, &stop) != 3)
        return false;
    const HANDLE fromParent = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(reads));
    const HANDLE toParent = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(writes));
    // Set before serve runs, so that parentAskedToStop works during it; in the parent it stays
    // null and the answer is no.
    stopEvent = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(stop));
    RenderHost::Worker parent;
    parent.send = [toParent](const std::string& message) { return sendMessage(toParent, message); };
    parent.receive = [fromParent](std::string& message) { return receiveMessage(fromParent, message); };
    serve(parent);
    return true;
}

bool parentAskedToStop()
{
    return stopEvent && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0;
}
