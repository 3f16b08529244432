/*
 * Opens an output file in the way its placement asks for and keeps what is needed to finish or
 * discard it. Data goes either straight into the target or into a temporary file beside it, which
 * publish renames over the target. remove deletes the temporary, or else a directly written file
 * that is marked removable. Failures come back as errno values, with 0 for success.
 */
#include "platform/desktop/capture/OutputTarget.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int WriteFlags = O_WRONLY | O_CLOEXEC;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the slash is at 0 and substr would give an empty string, so the root is named
    // outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t newFileMode()
{
    // umask tells the current mask only by setting a new one, so the old one is put back at once.
    // A mask of 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

int OutputTarget::open(const std::string& givenPath, OutputPlacement placement)
{
    path = givenPath;
    if (placement != OutputPlacement::AppearsWhenComplete) {
        // O_EXCL makes creation itself the test for existence: success proves that the file is
        // new, so remove may delete it.
        fd = ::open(path.c_str(), WriteFlags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            removable = true;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    struct stat existing;
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    // A rename over a device or FIFO would replace the node itself, so such a target is opened
    // directly even when a temporary was asked for.
    if (placement == OutputPlacement::GrowsInPlace || (exists && !S_ISREG(existing.st_mode))) {
        fd = ::open(path.c_str(), WriteFlags | O_CREAT | O_TRUNC, 0666);
        if (fd < 0)
            return errno;
        struct stat opened;
        removable = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
        return 0;
    }
    replacedPath = path;
    // A symbolic link is resolved first, so that the rename replaces the file it points to and not
    // the link.
    if (exists)
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            replacedPath = real;
            std::free(real);
        }
    // The temporary shares the target's folder because rename cannot cross file systems. For
    // /a/song.wav the pattern is /a/.song.wav.part-XXXXXX.
    const std::string pattern = folderOf(replacedPath) + "/." + nameOf(replacedPath) + ".part-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    temporaryPath = name.data();
    // mkstemp makes the file for its owner alone: the output gets the permissions of the file it replaces, or the
    // usual ones.
    ::fchmod(fd, exists ? existing.st_mode & 07777 : newFileMode());
    return 0;
}

int OutputTarget::publish()
{
    if (temporaryPath.empty())
        return 0;
    if (::rename(temporaryPath.c_str(), replacedPath.c_str()) != 0) {
        const int error = errno;
        remove();
        return error;
    }
    temporaryPath.clear();
    return 0;
}

void OutputTarget::remove() const
{
    if (!temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
    else if (removable)
        ::unlink(path.c_str());
}

int OutputTarget::close()
{
    if (fd < 0)
        return 0;
    const int closing = fd;
    // Forgotten before the call, so a second close returns 0 and cannot hit a reused descriptor
    // number.
    fd = -1;
    // Linux frees the descriptor even when close reports an error: it is never retried.
    return ::close(closing) == 0 || errno == EINTR ? 0 : errno;
}
