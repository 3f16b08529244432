#include "platform/host/capture/SignalSafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only async-signal-safe calls: this also runs inside the emergency actions.
bool writeAll(int fd, const uint8_t* data, size_t bytes)
{
    while (bytes > 0) {
        const ssize_t written = ::write(fd, data, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        bytes -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool SignalSafeFile::create(const std::string& path, std::string& error)
{
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "tonvex: cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Allocated once here, so that nothing later (a signal handler least of all) allocates.
    buffer.assign(BufferBytes, 0);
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
    if (!writable() || writeFailed)
        return;
    if (stagedBytes + bytes > buffer.size()) {
        // A caller that skipped reserve: losing data silently would corrupt the file's totals.
        writeFailed = true;
        return;
    }
    std::memcpy(buffer.data() + stagedBytes, data, bytes);
    stagedBytes += bytes;
}

void SignalSafeFile::commit(uint64_t total0, uint64_t total1)
{
    if (!writable() || writeFailed)
        return;
    Snapshot next = committed();
    next.committedBytes = stagedBytes;
    next.totals[0] = total0;
    next.totals[1] = total1;
    publish(next);
}

void SignalSafeFile::flush()
{
    if (!writable() || writeFailed)
        return;
    Snapshot next = committed();
    const size_t bytes = next.committedBytes;
    if (bytes == 0)
        return;
    if (!writeAll(fd, buffer.data(), bytes)) {
        writeFailed = true;
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        next.bufferFileOffset = position >= 0 ? static_cast<uint64_t>(position) : next.bufferFileOffset;
        next.committedBytes = 0;
        stagedBytes = 0;
        publish(next);
        return;
    }
    std::memmove(buffer.data(), buffer.data() + bytes, stagedBytes - bytes);
    stagedBytes -= bytes;
    next.bufferFileOffset += bytes;
    next.committedBytes = 0;
    publish(next);
}

void SignalSafeFile::writeAt(uint64_t offset, const void* data, size_t bytes) const
{
    if (fd < 0)
        return;
    const uint8_t* bytePointer = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t written = ::pwrite(fd, bytePointer, bytes, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytePointer += written;
        bytes -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
}

uint64_t SignalSafeFile::sizeOnDisk() const
{
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size < 0)
        return 0;
    return static_cast<uint64_t>(status.st_size);
}

SignalSafeFile::Snapshot SignalSafeFile::emergencyFlush()
{
    const Snapshot snapshot = committed();
    if (fd < 0 || finished.exchange(true))
        return snapshot;
    // The interrupted code may have been inside write(2): the kernel's file position says how
    // much of the buffer already arrived.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position >= 0 && static_cast<uint64_t>(position) >= snapshot.bufferFileOffset) {
        const uint64_t done = static_cast<uint64_t>(position) - snapshot.bufferFileOffset;
        if (done < snapshot.committedBytes)
            writeAll(fd, buffer.data() + done, snapshot.committedBytes - static_cast<size_t>(done));
    }
    return snapshot;
}

void SignalSafeFile::emergencyAppend(const void* data, size_t bytes) const
{
    if (fd >= 0)
        writeAll(fd, static_cast<const uint8_t*>(data), bytes);
}

void SignalSafeFile::closeFile()
{
    if (fd < 0)
        return;
    flush();
    finished.store(true);
    ::close(fd);
    fd = -1;
}
