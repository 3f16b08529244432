/*
 * Runs the built tonvex-synth as a child process and hands back its exit status and everything it
 * printed, so that tests judge it from outside. A test calls start once, then write and
 * runningAfter as it needs, and finish last, which also deletes the two temporary files. Either of
 * the last two may reap the child; `exited` and `exitStatus` carry the result between them. A
 * death by signal is reported as 128 plus the signal number, as shells do.
 */
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/RunProgram.h"

inline std::string synthProgram()
{
    return std::string(TONVEX_BINARY_DIR) + "/tonvex-synth";
}

// A started tonvex-synth: its standard input is a pipe the test writes, its output and errors
// go to files; `finish` closes the input, waits (killing it after the limit) and collects them.
struct SynthProcess {
    pid_t child = -1;
    int input = -1;
    std::string outPath;
    std::string errPath;

    bool start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
    {
        // mkstemp writes the unique name over the X's, so these must be writable arrays.
        char outTemplate[] = "/tmp/tonvex-synth-out-XXXXXX";
        char errTemplate[] = "/tmp/tonvex-synth-err-XXXXXX";
        const int outFd = mkstemp(outTemplate);
        const int errFd = mkstemp(errTemplate);
        outPath = outTemplate;
        errPath = errTemplate;
        int pipeFds[2];
        if (outFd < 0 || errFd < 0 || pipe(pipeFds) != 0)
            return false;
        const std::string program = synthProgram();
        child = fork();
        if (child == 0) {
            dup2(pipeFds[0], 0);
            dup2(outFd, 1);
            dup2(errFd, 2);
            // The child's own copy of the write end has to go, or its standard input would never
            // reach end of file when the test closes the other copy.
            close(pipeFds[1]);
            for (const std::string& entry : environment)
                putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and buffered output
            // copied from the test process.
            _exit(127);
        }
        close(pipeFds[0]);
        close(outFd);
        close(errFd);
        input = pipeFds[1];
        // Writing to a child that has already ended would otherwise kill the test process; this
        // way write returns false.
        signal(SIGPIPE, SIG_IGN);
        return child > 0;
    }

    bool write(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            // A pipe may accept only part of a large buffer, so the loop carries on from what was
            // taken.
            const ssize_t n = ::write(input, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    void closeInput()
    {
        if (input >= 0)
            close(input);
        // Lets finish call this again after a test has closed the input itself.
        input = -1;
    }

    // Whether it is still running after `ms`.
    bool runningAfter(int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // A child's status can be collected only once, so it is stored here for finish.
            if (waitpid(child, &status, WNOHANG) == child) {
                exited = true;
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    ProgramRun finish(int limitMs = 20000)
    {
        closeInput();
        ProgramRun run;
        if (!exited && runningAfter(limitMs)) {
            kill(child, SIGKILL);
            int status = 0;
            // A killed child still has to be waited for, or it would remain as a zombie.
            waitpid(child, &status, 0);
            run.timedOut = true;
            exitStatus = 128 + SIGKILL;
        }
        run.status = exitStatus;
        run.output = readWholeFile(outPath);
        run.errors = readWholeFile(errPath);
        unlink(outPath.c_str());
        unlink(errPath.c_str());
        return run;
    }

    bool exited = false;
    int exitStatus = -1;
};
