#include "platform/desktop/capture/SignalSafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/desktop/capture/EmergencyCleanup.h"

namespace {

// Only async-signal-safe calls: this also runs inside the emergency actions. 0 or errno.
int writeAll(int fd, const uint8_t* data, size_t bytes)
{
    while (bytes > 0) {
        const ssize_t written = ::write(fd, data, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        data += written;
        bytes -= static_cast<size_t>(written);
    }
    return 0;
}

} // namespace

bool SignalSafeFile::create(const std::string& path, OutputPlacement placement, const Format& chosen,
                            std::string& error)
{
    format = chosen;
    if (const int refused = target.open(path, placement); refused != 0) {
        error = "cannot create '" + path + "': " + std::strerror(refused);
        return false;
    }
    seekable = ::lseek(target.fd, 0, SEEK_CUR) >= 0;
    // Allocated once here, so that nothing later (a signal handler least of all) allocates.
    buffer.assign(BufferBytes, 0);
    registerEmergencyAction(emergencyFinish, this);
    emergencyRegistered = true;
    return true;
}

void SignalSafeFile::publish(const Snapshot& next)
{
    // The handler interrupts this thread rather than running beside it, so filling the spare
    // slot and then switching the index is enough to make the change all-or-nothing.
    const int spare = 1 - current.load();
    snapshots[spare] = next;
    current.store(spare);
}

void SignalSafeFile::reserve(size_t bytes)
{
    if (stagedBytes + bytes > buffer.size())
        flush();
}

void SignalSafeFile::stage(const void* data, size_t bytes)
{
    if (!writable())
        return;
    if (stagedBytes + bytes > buffer.size()) {
        // A caller that skipped reserve: losing data silently would corrupt the file's totals.
        fail(ENOBUFS);
        return;
    }
    std::memcpy(buffer.data() + stagedBytes, data, bytes);
    stagedBytes += bytes;
}

void SignalSafeFile::commit(uint64_t total0, uint64_t total1)
{
    if (!writable())
        return;
    Snapshot next = committed();
    next.committedBytes = stagedBytes;
    next.totals[0] = total0;
    next.totals[1] = total1;
    publish(next);
}

int SignalSafeFile::writeTrailerAt(uint64_t offset) const
{
    if (format.trailerBytes == 0 || !seekable)
        return 0;
    return writeAt(offset, format.trailer, format.trailerBytes) ? 0 : errno;
}

bool SignalSafeFile::flushStart(std::string& error)
{
    flush();
    if (failed())
        error = failureText();
    return !failed();
}

void SignalSafeFile::flush()
{
    if (!writable())
        return;
    Snapshot next = committed();
    const size_t bytes = next.committedBytes;
    if (bytes == 0)
        return;
    int error = writeAll(target.fd, buffer.data(), bytes);
    if (error == 0)
        error = writeTrailerAt(next.bufferFileOffset + bytes);
    if (error != 0) {
        fail(error);
        return;
    }
    std::memmove(buffer.data(), buffer.data() + bytes, stagedBytes - bytes);
    stagedBytes -= bytes;
    next.bufferFileOffset += bytes;
    next.committedBytes = 0;
    next.fileTotals[0] = next.totals[0];
    next.fileTotals[1] = next.totals[1];
    publish(next);
}

void SignalSafeFile::fail(int error)
{
    int none = 0;
    failure.compare_exchange_strong(none, error != 0 ? error : EIO);
    cutBackAfterFailure();
}

void SignalSafeFile::cutBackAfterFailure() const
{
    // A temporary file goes: whatever it was to replace keeps its content.
    if (!target.temporaryPath.empty()) {
        target.remove();
        return;
    }
    if (!seekable)
        return;
    // The end of the last whole flush, which held the trailer: the bytes there are the file's already, so putting
    // the trailer back needs no more room on a full disk.
    const Snapshot& snapshot = committed();
    const uint64_t end = snapshot.bufferFileOffset;
    const bool valid =
        end > 0 && ::ftruncate(target.fd, static_cast<off_t>(end + format.trailerBytes)) == 0 &&
        writeTrailerAt(end) == 0 &&
        (!format.patchHeader || format.patchHeader(*this, end + format.trailerBytes, snapshot.fileTotals));
    if (!valid)
        target.remove();
}

bool SignalSafeFile::writeAt(uint64_t offset, const void* data, size_t bytes) const
{
    if (target.fd < 0) {
        errno = EBADF;
        return false;
    }
    const uint8_t* bytePointer = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t written = ::pwrite(target.fd, bytePointer, bytes, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytePointer += written;
        bytes -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return true;
}

bool SignalSafeFile::finish()
{
    if (target.fd < 0)
        return failure.load() == 0;
    flush();
    const uint64_t fileBytes = committed().bufferFileOffset + format.trailerBytes;
    if (writable()) {
        if (!seekable && format.trailerBytes > 0) {
            if (const int error = writeAll(target.fd, format.trailer, format.trailerBytes); error != 0)
                fail(error);
        } else if (seekable && format.patchHeader && !format.patchHeader(*this, fileBytes, committed().fileTotals)) {
            fail(errno);
        }
    }
    forgetEmergency();
    finished.store(true);
    if (const int error = target.close(); error != 0 && failure.load() == 0)
        fail(error);  // what reached the disk is unknown: the file goes
    if (failure.load() == 0)
        if (const int error = target.publish(); error != 0) {
            int none = 0;
            failure.compare_exchange_strong(none, error);
        }
    return failure.load() == 0;
}

void SignalSafeFile::discard()
{
    forgetEmergency();
    finished.store(true);
    target.close();
    target.remove();
}

void SignalSafeFile::forgetEmergency()
{
    if (emergencyRegistered)
        unregisterEmergencyAction(emergencyFinish, this);
    emergencyRegistered = false;
}

void SignalSafeFile::emergencyFinish(void* self)
{
    SignalSafeFile& file = *static_cast<SignalSafeFile*>(self);
    if (file.target.fd < 0 || file.finished.exchange(true))
        return;
    if (file.failure.load() != 0) {
        file.cutBackAfterFailure();
        return;
    }
    // Not complete: a file that it was to replace keeps its content.
    if (!file.target.temporaryPath.empty()) {
        file.target.remove();
        return;
    }
    const Snapshot snapshot = file.committed();
    const uint64_t end = snapshot.bufferFileOffset + snapshot.committedBytes;
    int error = 0;
    if (file.seekable) {
        // The interrupted code may have been inside write(2): the kernel's file position says how much of the
        // buffer already arrived.
        const off_t position = ::lseek(file.target.fd, 0, SEEK_CUR);
        if (position >= 0 && static_cast<uint64_t>(position) >= snapshot.bufferFileOffset) {
            const uint64_t done = static_cast<uint64_t>(position) - snapshot.bufferFileOffset;
            if (done < snapshot.committedBytes)
                error = writeAll(file.target.fd, file.buffer.data() + done,
                                 snapshot.committedBytes - static_cast<size_t>(done));
        }
        if (error == 0)
            error = file.writeTrailerAt(end);
        if (error == 0 && file.format.patchHeader &&
            !file.format.patchHeader(file, end + file.format.trailerBytes, snapshot.totals))
            error = errno != 0 ? errno : EIO;
    } else if (file.format.trailerBytes > 0) {
        error = writeAll(file.target.fd, file.format.trailer, file.format.trailerBytes);
    }
    if (error != 0) {
        int none = 0;
        file.failure.compare_exchange_strong(none, error);
        file.cutBackAfterFailure();
    }
}

std::string SignalSafeFile::failureText() const
{
    const int error = failure.load();
    return error == 0 ? std::string() : target.path + ": " + std::strerror(error);
}

bool SignalSafeFile::reportFailure(const char* program) const
{
    const int error = failure.load();
    if (error == 0)
        return false;
    if (reported.exchange(true))
        return true;
    // Built in place: no allocation, and strerrordesc_np, unlike strerror, is safe in a signal handler.
    char line[4608];
    size_t length = 0;
    const auto append = [&](const char* text) {
        while (*text != '\0' && length + 1 < sizeof line)
            line[length++] = *text++;
    };
    const char* reason = strerrordesc_np(error);
    append(program);
    append(": ");
    append(target.path.c_str());
    append(": ");
    append(reason ? reason : "unknown error");
    line[length++] = '\n';
    writeAll(STDERR_FILENO, reinterpret_cast<const uint8_t*>(line), length);
    return true;
}

SignalSafeFile::~SignalSafeFile()
{
    finish();
}
