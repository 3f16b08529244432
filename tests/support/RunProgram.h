#pragma once
#include <fcntl.h>
#include <signal.h>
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
// captured, killing it after a time limit.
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

inline ProgramRun runProgramAt(const std::string& program, const std::vector<std::string>& arguments,
                               int timeLimitSeconds = 60)
{
    char outTemplate[] = "/tmp/tonvex-out-XXXXXX";
    char errTemplate[] = "/tmp/tonvex-err-XXXXXX";
    const int outFd = mkstemp(outTemplate);
    const int errFd = mkstemp(errTemplate);
    ProgramRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int nullFd = open("/dev/null", O_RDONLY);
        dup2(nullFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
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

inline ProgramRun runProgram(const std::vector<std::string>& arguments, int timeLimitSeconds = 60)
{
    return runProgramAt(std::string(TONVEX_BINARY_DIR) + "/tonvex", arguments, timeLimitSeconds);
}
