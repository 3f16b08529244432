#include "platform/dos/runtime/ErrorTexts.h"

#include <cerrno>
#include <cstdio>

namespace dosrt {

namespace {

struct ErrorText {
    int error;
    const char* text;
};

constexpr ErrorText Texts[] = {
    {0, "Success"},
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {EROFS, "Read-only file system"},
    {EDOM, "Numerical argument out of domain"},
    {ERANGE, "Numerical result out of range"},
    {ENAMETOOLONG, "File name too long"},
    {ENOSYS, "Function not implemented"},
    {EOVERFLOW, "Value too large for defined data type"},
};

} // namespace

const char* errorText(int error, char (&buffer)[32])
{
    for (const ErrorText& entry : Texts)
        if (entry.error == error)
            return entry.text;
    std::snprintf(buffer, sizeof buffer, "Unknown error %d", error);
    return buffer;
}

int errnoOfDosError(unsigned dosError)
{
    switch (dosError) {
    case 0x01: return ENOSYS;   // function number invalid
    case 0x02:                  // file not found
    case 0x03:                  // path not found
    case 0x12: return ENOENT;   // no more files
    case 0x04: return EMFILE;   // too many open files
    case 0x05:                  // access denied
    case 0x0C:                  // access code invalid
    case 0x20:                  // sharing violation
    case 0x21:                  // lock violation
    case 0x52: return EACCES;   // cannot make the directory entry
    case 0x06: return EBADF;    // handle invalid
    case 0x07:                  // memory control blocks destroyed
    case 0x08: return ENOMEM;   // insufficient memory
    case 0x0F:                  // drive invalid
    case 0x14: return ENODEV;   // unknown unit
    case 0x10: return EBUSY;    // attempt to remove the current directory
    case 0x11: return EXDEV;    // not the same device
    case 0x13: return EROFS;    // disk write-protected
    case 0x27: return ENOSPC;   // disk full
    case 0x50: return EEXIST;   // file exists
    case 0x57: return EINVAL;   // parameter invalid
    default: return EIO;        // drive not ready, CRC, seek, sector, read and write faults
    }
}

} // namespace dosrt
