/*
 * Flushes, checks and closes stdout in that order, keeping the first error found as the one to
 * report.
 */
#include "platform/desktop/capture/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool closeStandardOutput(const char* program, int earlierError)
{
    int error = earlierError;
    // Cleared so that an older errno is not given as the reason; a failure that sets none becomes
    // EIO.
    errno = 0;
    if (std::fflush(stdout) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (std::ferror(stdout) && error == 0)
        error = errno != 0 ? errno : EIO;
    // A standard output that was never open has nothing to lose.
    if (std::fclose(stdout) != 0 && error == 0 && errno != EBADF)
        error = errno != 0 ? errno : EIO;
    if (error == 0 || error == EPIPE)
        return true;
    std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(error));
    return false;
}
