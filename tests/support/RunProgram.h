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
    bool inputHeldOpen = false;     // standard input is a pipe that stays open and silent (a live input)
    double signalAfterSeconds = 0;  // > 0: the program is sent `signal` when this much time has passed
    int signal = SIGTERM;
    std::string folder;             // the program's current folder (default: the test's)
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
    int heldInput[2] = {-1, -1};
    if (setup.inputHeldOpen && pipe(heldInput) != 0)
        heldInput[0] = heldInput[1] = -1;
    ProgramRun run;
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0)
            _exit(127);
        dup2(setup.inputHeldOpen ? heldInput[0] : open("/dev/null", O_RDONLY), 0);
        if (heldInput[1] >= 0)
            close(heldInput[1]);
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
    if (heldInput[0] >= 0)
        close(heldInput[0]);
    const auto deadline = started + std::chrono::seconds(timeLimitSeconds);
    const auto signalAt = started + std::chrono::duration<double>(setup.signalAfterSeconds);
    bool signalled = false;
    int waitStatus = 0;
    for (;;) {
        const pid_t done = waitpid(child, &waitStatus, WNOHANG);
        if (done == child)
            break;
        if (setup.signalAfterSeconds > 0 && !signalled && std::chrono::steady_clock::now() >= signalAt) {
            kill(child, setup.signal);
            signalled = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(child, SIGKILL);
            waitpid(child, &waitStatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    if (heldInput[1] >= 0)
        close(heldInput[1]);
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
