// Every narrow file name that the code and the libraries beside it give the C library is UTF-8,
// as on Linux; Windows's C library would read it in the ANSI code page, which spells few names
// outside English. The link sends these calls here (--wrap), and they make the wide-character
// ones. A name that is not UTF-8 is refused (EINVAL) rather than opened as another name.
#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <string_view>

#include "system/WideText.h"

namespace {

bool wideName(const char* name, std::wstring& wide)
{
    if (!name) {
        errno = EINVAL;
        return false;
    }
    const std::string_view text(name);
    if (!text.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0) == 0) {
        errno = EINVAL;
        return false;
    }
    wide = wideFromUtf8(text);
    return true;
}

// open's mode comes only with O_CREAT.
int openWide(const char* name, int flags, va_list arguments)
{
    const int mode = (flags & O_CREAT) ? va_arg(arguments, int) : 0;
    std::wstring wide;
    if (!wideName(name, wide))
        return -1;
    return _wopen(wide.c_str(), flags, mode);
}

} // namespace

extern "C" {

FILE* __wrap_fopen(const char* name, const char* mode)
{
    std::wstring wide;
    if (!wideName(name, wide) || !mode)
        return nullptr;
    return _wfopen(wide.c_str(), wideFromUtf8(mode).c_str());
}

int __wrap_open(const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openWide(name, flags, arguments);
    va_end(arguments);
    return fd;
}

int __wrap__open(const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openWide(name, flags, arguments);
    va_end(arguments);
    return fd;
}

int __wrap_remove(const char* name)
{
    std::wstring wide;
    return wideName(name, wide) ? _wremove(wide.c_str()) : -1;
}

int __wrap_unlink(const char* name)
{
    std::wstring wide;
    return wideName(name, wide) ? _wunlink(wide.c_str()) : -1;
}

int __wrap__unlink(const char* name)
{
    return __wrap_unlink(name);
}

// As POSIX has it: an existing file of the new name is replaced.
int __wrap_rename(const char* from, const char* to)
{
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!wideName(from, wideFrom) || !wideName(to, wideTo))
        return -1;
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 0;
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
            : error == ERROR_ACCESS_DENIED                                 ? EACCES
                                                                           : EIO;
    return -1;
}

} // extern "C"
