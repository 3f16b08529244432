#include "platform/linux/render/WorkerProcess.h"

#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/desktop/render/MessageFraming.h"

namespace {

// A call cut short by a signal goes on.
template <typename Call>
long retried(Call call)
{
    for (;;) {
        const ssize_t n = call();
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

bool sendMessage(int fd, const std::string& message)
{
    // MSG_NOSIGNAL: a side that has gone is a false return, not a SIGPIPE.
    return sendFramedMessage(message, [fd](const char* at, size_t left) {
        return retried([&] { return send(fd, at, left, MSG_NOSIGNAL); });
    });
}

bool receiveMessage(int fd, std::string& message)
{
    return receiveFramedMessage(message, [fd](char* at, size_t left) {
        return retried([&] { return recv(fd, at, left, 0); });
    });
}

std::string describeEnd(int status)
{
    if (WIFSIGNALED(status))
        return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "ended with status " + std::to_string(WEXITSTATUS(status));
    return {};
}

// The parent's hold on one worker: stop and finish may come from different threads.
struct WorkerHold {
    std::mutex lock;
    int fd = -1;
    pid_t pid = -1;
    bool finished = false;
    std::string end;
};

} // namespace

RenderHost::Worker startWorkerProcess(const std::shared_ptr<WorkerLinks>& links,
                                      const std::function<void(const RenderHost::Worker& parent)>& serve)
{
    int sides[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sides) != 0)
        return {};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(sides[0]);
        close(sides[1]);
        return {};
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(0);  // the program ended before the line above
        for (const int fd : links->parentSides)  // no other thread runs in the new process
            close(fd);
        close(sides[0]);
        const int fd = sides[1];
        RenderHost::Worker toParent;
        toParent.send = [fd](const std::string& message) { return sendMessage(fd, message); };
        toParent.receive = [fd](std::string& message) { return receiveMessage(fd, message); };
        // Nothing of the parent's runs here, whatever happens: no exit handlers, no buffers
        // flushed twice, no way back into the parent's code.
        try {
            serve(toParent);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    close(sides[1]);
    {
        const std::lock_guard<std::mutex> guard(links->lock);
        links->parentSides.push_back(sides[0]);
    }

    auto hold = std::make_shared<WorkerHold>();
    hold->fd = sides[0];
    hold->pid = pid;
    RenderHost::Worker worker;
    worker.send = [hold](const std::string& message) { return sendMessage(hold->fd, message); };
    worker.receive = [hold](std::string& message) { return receiveMessage(hold->fd, message); };
    worker.stop = [hold] {
        const std::lock_guard<std::mutex> guard(hold->lock);
        if (!hold->finished)
            kill(hold->pid, SIGTERM);
    };
    worker.finish = [hold, links] {
        const std::lock_guard<std::mutex> guard(hold->lock);
        if (hold->finished)
            return hold->end;
        hold->finished = true;
        // The worker sees its link end, finishes what it does and ends.
        shutdown(hold->fd, SHUT_RDWR);
        int status = 0;
        while (waitpid(hold->pid, &status, 0) < 0 && errno == EINTR) {
        }
        hold->end = describeEnd(status);
        const std::lock_guard<std::mutex> linksGuard(links->lock);
        auto& sides = links->parentSides;
        sides.erase(std::remove(sides.begin(), sides.end(), hold->fd), sides.end());
        close(hold->fd);
        return hold->end;
    };
    return worker;
}
