/*
 * Fills a RenderHost with the Linux services that a render run needs: stop signals, terminal
 * queries, a clock, file handling and worker processes. Output is written to a temporary file that
 * createTemporary opens and locks, and publish renames it into place. The same lock lets
 * removeIfAbandoned tell leftovers from files still being written. A caught signal is only noted,
 * for stopRequested to report and endAsTheStopWould to carry out later.
 */
#include "platform/desktop/render/HostRenderHost.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/linux/render/WorkerProcess.h"

namespace {

// Of a type that a signal handler may write while other code reads it; 0 stands for no signal.
volatile sig_atomic_t caughtSignal = 0;

void noteSignal(int signal)
{
    caughtSignal = signal;
}

void installStopHandlers()
{
    struct sigaction action {};
    // No SA_RESTART is set, so a signal can make a blocked call return EINTR, which writeAll has
    // to expect.
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // A hang-up (the terminal closed) stops the run as Ctrl-C does: no temporary file stays behind.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int usableCores()
{
    // Counts the cores this process may run on: under taskset -c 0,1 the answer is 2 on a machine
    // of any size. The fallback may itself report 0, hence the final 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

RenderHost::TemporaryFile createTemporary(const std::string& folder, const std::string& stem)
{
    RenderHost::TemporaryFile temporary;
    std::string pattern = folder + "/" + stem + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    temporary.fd = mkostemp(name.data(), O_CLOEXEC);
    if (temporary.fd < 0) {
        temporary.error = errno;
        return temporary;
    }
    // Held while it is written: a later run removes only the ones nobody holds.
    flock(temporary.fd, LOCK_EX | LOCK_NB);
    // mkstemp makes the file for its owner alone; the output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(temporary.fd, 0666 & ~mask);
    temporary.path = name.data();
    return temporary;
}

bool removeIfAbandoned(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of that name from blocking
    // the open until a writer comes.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Where the file system has no locks, the file is taken for abandoned.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // Unlinked while the lock is still held; closing the descriptor then releases it.
    const bool removed = !held && unlink(path.c_str()) == 0;
    close(fd);
    return removed;
}

std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms do not throw for file system errors: a folder that cannot be opened
    // gives an empty list, and a failure midway gives the names found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

int publish(const std::string& from, const std::string& to, bool replace)
{
    if (replace)
        return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    // Atomically refuses an output that appeared while the song was rendered.
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

void writeAll(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from where it stopped. A
        // failure other than EINTR drops the rest.
        const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

} // namespace

void endAsTheStopWould()
{
    const int signal = caughtSignal;
    if (signal == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // With the default action restored, raise ends the process by the signal itself, so a parent
    // shell sees a run that was interrupted and not a normal exit. If no signal was caught, the
    // function has already returned.
    sigaction(signal, &action, nullptr);
    raise(signal);
}

RenderHost makeHostRenderHost()
{
    installStopHandlers();
    RenderHost host;
    host.stopRequested = [] { return caughtSignal != 0; };
    host.errorsOnTerminal = [] { return isatty(STDERR_FILENO) == 1; };
    host.terminalColumns = [] {
        struct winsize size {};
        // The call fails when standard error is no terminal, and some terminals report 0 columns;
        // both cases give 80.
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return static_cast<int>(size.ws_col);
        return 80;
    };
    host.secondsNow = [] {
        // The steady clock has no fixed starting point, so only differences between two readings
        // mean anything. Changes to the system time do not disturb them.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    host.coreCount = usableCores;
    host.writeErrors = writeAll;
    host.fileExists = [](const std::string& path) {
        struct stat status {};
        // lstat does not follow links, so even a link that points nowhere counts as existing.
        return lstat(path.c_str(), &status) == 0;
    };
    host.makeFolders = [](const std::string& folder) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        return error ? error.value() : 0;
    };
    host.createTemporary = createTemporary;
    host.publish = publish;
    host.removeFile = [](const std::string& path) { unlink(path.c_str()); };
    host.listFolder = listFolder;
    host.removeIfAbandoned = removeIfAbandoned;
    // Copies of this function share one WorkerLinks object, so every worker is started with the
    // same links.
    host.startWorker = [links = std::make_shared<WorkerLinks>()](
                           const std::function<void(const RenderHost::Worker&)>& serve) {
        return startWorkerProcess(links, serve);
    };
    return host;
}
