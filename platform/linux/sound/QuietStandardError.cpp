/*
 * Sends standard error to /dev/null while the object lives, then puts the saved descriptor back.
 */
#include "platform/desktop/sound/QuietStandardError.h"

#include <fcntl.h>
#include <unistd.h>

QuietStandardError::QuietStandardError()
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    // Duplicated first, because dup2 closes the old descriptor 2.
    saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved >= 0)
        dup2(null, STDERR_FILENO);
    ::close(null);
}

QuietStandardError::~QuietStandardError()
{
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
}
