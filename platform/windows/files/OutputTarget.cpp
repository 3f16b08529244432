// An output file on Windows: opened through the wide-character calls (its name is UTF-8), shared
// for deletion so that a run cut short can remove it while it is still open (Windows deletes it
// at its last close), and renamed over the file it replaces when complete.
#include "platform/desktop/capture/OutputTarget.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>

#include "system/UniqueSuffix.h"
#include "system/WideText.h"
#include "system/WindowsErrors.h"

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int TemporaryAttempts = 100;

size_t lastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

std::string folderOf(const std::string& path)
{
    const size_t separator = lastSeparator(path);
    if (separator == std::string::npos)
        return ".";
    return path.substr(0, separator + 1);
}

std::string nameOf(const std::string& path)
{
    const size_t separator = lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// A descriptor on a new handle, or the errno of what failed.
int adopt(HANDLE handle, int& fd)
{
    if (handle == INVALID_HANDLE_VALUE)
        return errnoFromWindowsError(GetLastError());
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return EMFILE;
    }
    return 0;
}

HANDLE create(const std::wstring& name, DWORD disposition)
{
    return CreateFileW(name.c_str(), GENERIC_WRITE, ShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A device or a pipe (NUL, CON, \\.\pipe\...) is written in place: nothing can be renamed over it.
bool isDiskFile(const std::wstring& name, bool& exists)
{
    const HANDLE probe = CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    exists = probe != INVALID_HANDLE_VALUE;
    if (!exists)
        return true;
    const bool disk = GetFileType(probe) == FILE_TYPE_DISK;
    CloseHandle(probe);
    return disk;
}

} // namespace

int OutputTarget::open(const std::string& givenPath, OutputPlacement placement)
{
    path = givenPath;
    const std::wstring name = wideFromUtf8(path);
    if (name.empty())
        return ENOENT;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return EISDIR;
    if (placement != OutputPlacement::AppearsWhenComplete) {
        const HANDLE handle = create(name, CREATE_NEW);
        if (handle != INVALID_HANDLE_VALUE) {
            removable = GetFileType(handle) == FILE_TYPE_DISK;
            return adopt(handle, fd);
        }
        if (const DWORD error = GetLastError(); error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return errnoFromWindowsError(error);
    }
    bool exists = false;
    const bool disk = isDiskFile(name, exists);
    if (placement == OutputPlacement::GrowsInPlace || !disk) {
        const HANDLE handle = create(name, disk ? CREATE_ALWAYS : OPEN_EXISTING);
        removable = disk;
        return adopt(handle, fd);
    }
    replacedPath = path;
    const std::string stem = folderOf(replacedPath) + "." + nameOf(replacedPath) + ".part-";
    for (unsigned attempt = 0; attempt < TemporaryAttempts; ++attempt) {
        const std::string candidate = stem + uniqueSuffix(attempt);
        const HANDLE handle = create(wideFromUtf8(candidate), CREATE_NEW);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (const int error = adopt(handle, fd); error != 0)
            return error;
        temporaryPath = candidate;
        return 0;
    }
    return EEXIST;
}

int OutputTarget::publish()
{
    if (temporaryPath.empty())
        return 0;
    if (!MoveFileExW(wideFromUtf8(temporaryPath).c_str(), wideFromUtf8(replacedPath).c_str(),
                     MOVEFILE_REPLACE_EXISTING)) {
        const int error = errnoFromWindowsError(GetLastError());
        remove();
        return error;
    }
    temporaryPath.clear();
    return 0;
}

// Windows runs the emergency actions on a thread of their own, not inside an interrupted one:
// converting the name here is safe.
void OutputTarget::remove() const
{
    if (!temporaryPath.empty())
        DeleteFileW(wideFromUtf8(temporaryPath).c_str());
    else if (removable)
        DeleteFileW(wideFromUtf8(path).c_str());
}

int OutputTarget::close()
{
    if (fd < 0)
        return 0;
    const int closing = fd;
    fd = -1;
    return _close(closing) == 0 ? 0 : errno;
}
