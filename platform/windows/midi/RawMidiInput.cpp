// Raw MIDI bytes on Windows: from a file (its name UTF-8) or standard input, read on a thread of
// their own. A read waits at most a moment for bytes, so that a stop reaches the thread: a pipe
// is looked into before it is read, a console waited on; what cannot be looked into is read as
// it comes, and a stop cancels that read.
#include "platform/desktop/midi/RawMidiInput.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <pthread.h>

#include "platform/desktop/midi/MidiInputThread.h"
#include "system/WideText.h"
#include "system/WindowsErrors.h"

namespace {

constexpr DWORD PollMs = 100;  // how soon a stop is noticed
constexpr DWORD ReadBytes = 4096;

} // namespace

std::unique_ptr<RawMidiInput> RawMidiInput::open(const std::string& path, std::string& error)
{
    auto input = std::make_unique<RawMidiInput>();
    if (path == "-") {
        input->fd = 0;
        input->name = "standard input";
        return input;
    }
    input->fd = _wopen(wideFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (input->fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    input->ownsFd = true;
    input->name = path;
    return input;
}

RawMidiInput::~RawMidiInput()
{
    stop();
    if (ownsFd && fd >= 0)
        _close(fd);
}

void RawMidiInput::start(SpscRing<uint8_t>& ring)
{
    reader = std::thread([this, &ring] { run(ring); });
}

void RawMidiInput::stop()
{
    stopping.store(true, std::memory_order_release);
    if (!reader.joinable())
        return;
    if (!endReached.load(std::memory_order_acquire))
        CancelSynchronousIo(static_cast<HANDLE>(pthread_gethandle(reader.native_handle())));
    reader.join();
}

std::string RawMidiInput::readError() const
{
    return error ? name + ": " + std::strerror(error) : std::string();
}

void RawMidiInput::run(SpscRing<uint8_t>& ring)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const DWORD type = GetFileType(handle);
    bool peekable = type == FILE_TYPE_PIPE;
    uint8_t bytes[ReadBytes];
    while (!stopping.load(std::memory_order_acquire)) {
        if (peekable) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr)) {
                const DWORD failure = GetLastError();
                // The writer has gone: the end of the input.
                if (failure == ERROR_BROKEN_PIPE)
                    break;
                // A pipe that cannot be looked into (Wine's from a Unix pipe) is read as it comes; a
                // stop cancels the read.
                if (failure != ERROR_NOT_SUPPORTED && failure != ERROR_INVALID_FUNCTION) {
                    error = errnoFromWindowsError(failure);
                    break;
                }
                peekable = false;
            } else if (waiting == 0) {
                Sleep(1);
                continue;
            }
        } else if (type == FILE_TYPE_CHAR && WaitForSingleObject(handle, PollMs) != WAIT_OBJECT_0) {
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(handle, bytes, sizeof bytes, &got, nullptr)) {
            if (const DWORD failure = GetLastError();
                failure != ERROR_BROKEN_PIPE && failure != ERROR_HANDLE_EOF && failure != ERROR_OPERATION_ABORTED)
                error = errnoFromWindowsError(failure);
            break;
        }
        if (got == 0)
            break;
        if (!handOver(ring, bytes, got, stopping))
            break;
    }
    endReached.store(true, std::memory_order_release);
}
