#include "posix/PosixCalls.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>

ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset)
{
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE || offset < 0) {
        errno = EBADF;
        return -1;
    }
    LARGE_INTEGER position{};
    const LARGE_INTEGER none{};
    if (!SetFilePointerEx(file, none, &position, FILE_CURRENT)) {
        errno = ESPIPE;
        return -1;
    }
    // A write at an offset moves a synchronous handle's position past what it wrote: put back.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, data, static_cast<DWORD>(bytes > INT_MAX ? INT_MAX : bytes), &written, &at);
    SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
    if (!wrote) {
        errno = GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return static_cast<ssize_t>(written);
}

// The C library's texts are a fixed table: strerror hands out its entries.
const char* strerrordesc_np(int error)
{
    return std::strerror(error);
}
