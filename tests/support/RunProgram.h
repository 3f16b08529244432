#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Runs the real tonvex executable with standard input from /dev/null and the two output streams
// captured (or standard output where the setup sends it), killing it after a time limit.
struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    bool timedOut = false;
    std::string output;
    std::string errors;
};

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a run may change about the program's surroundings.
struct RunSetup {
    std::string output;             // standard output goes to this file (/dev/full) instead of being captured
    bool outputPipeClosed = false;  // standard output is a pipe that nobody reads any more
    rlim_t fileSizeLimit = 0;       // RLIMIT_FSIZE with SIGXFSZ ignored: writes past it fail with EFBIG
};

inline ProgramRun runProgramAt(const std::string& program, const std::vector<std::string>& arguments,
                               int timeLimitSeconds = 60, const RunSetup& setup = {})
{
    char outTemplate[] = "/tmp/tonvex-out-XXXXXX";
    char errTemplate[] = "/tmp/tonvex-err-XXXXXX";
    const int outFd = mkstemp(outTemplate);
    const int errFd = mkstemp(errTemplate);
    int closedPipe[2] = {-1, -1};
    if (setup.outputPipeClosed && pipe(closedPipe) == 0)
        close(closedPipe[0]);
    ProgramRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int nullFd = open("/dev/null", O_RDONLY);
        dup2(nullFd, 0);
        if (setup.outputPipeClosed)
            dup2(closedPipe[1], 1);
        else if (!setup.output.empty())
            dup2(open(setup.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
        else
            dup2(outFd, 1);
        dup2(errFd, 2);
        if (setup.fileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (closedPipe[1] >= 0)
        close(closedPipe[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
    int waitStatus = 0;
    for (;;) {
        const pid_t done = waitpid(child, &waitStatus, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(child, SIGKILL);
            waitpid(child, &waitStatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    close(outFd);
    close(errFd);
    run.output = readWholeFile(outTemplate);
    run.errors = readWholeFile(errTemplate);
    unlink(outTemplate);
    unlink(errTemplate);
    return run;
}

inline ProgramRun runProgram(const std::vector<std::string>& arguments, int timeLimitSeconds = 60,
                             const RunSetup& setup = {})
{
    return runProgramAt(std::string(TONVEX_BINARY_DIR) + "/tonvex", arguments, timeLimitSeconds, setup);
}
