#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/host_terminal/TerminalStreams.h"

// The real tonvex executable with a pseudo-terminal as its controlling terminal and all three
// standard streams, as when a user starts it from a shell. The test keeps the slave open, so
// the terminal's mode can be read after the program is gone.
struct PlayerInTerminal {
    using Clock = std::chrono::steady_clock;

    PseudoTerminal terminal{false};
    std::string programName = "tonvex";  // an executable of the build folder, or an absolute path
    termios startMode{};
    pid_t child = -1;
    std::string transcript;  // everything the program wrote to the terminal
    bool masterClosed = false;

    // Canonical input with echo and output processing, as a shell leaves it. The unused
    // VMIN/VTIME slots get values that raw mode never uses, so that a restore that only
    // flips the flags back is caught.
    static termios interactiveMode(termios mode)
    {
        mode.c_iflag |= ICRNL | IXON;
        mode.c_oflag |= OPOST | ONLCR;
        mode.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
        mode.c_cc[VMIN] = 3;
        mode.c_cc[VTIME] = 7;
        return mode;
    }

    termios currentMode() const
    {
        termios mode{};
        tcgetattr(terminal.slave, &mode);
        return mode;
    }

    // False when the pseudo-terminal or the child could not be made.
    bool start(const std::vector<std::string>& arguments)
    {
        if (terminal.master < 0)
            return false;
        termios mode{};
        tcgetattr(terminal.slave, &mode);
        mode = interactiveMode(mode);
        tcsetattr(terminal.slave, TCSANOW, &mode);
        startMode = currentMode();
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(terminal.slave, TIOCSWINSZ, &size);

        const std::string program =
            programName.starts_with('/') ? programName : std::string(TONVEX_BINARY_DIR) + "/" + programName;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // A driver name SDL does not know: every machine takes the "no sound device" path, and
        // no test makes a noise.
        std::vector<std::string> environment{"SDL_AUDIODRIVER=tonvex-test-none"};
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind("SDL_AUDIODRIVER=", 0) != 0)
                environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            // A new session whose controlling terminal is the pty, with the program in front.
            setsid();
            ioctl(terminal.slave, TIOCSCTTY, 0);
            dup2(terminal.slave, 0);
            dup2(terminal.slave, 1);
            dup2(terminal.slave, 2);
            close(terminal.slave);
            close(terminal.master);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        return true;
    }

    // Reads what has arrived within `waitMs`; false once the master has nothing more to give.
    bool readSome(int waitMs)
    {
        if (masterClosed)
            return false;
        pollfd ready{terminal.master, POLLIN, 0};
        if (poll(&ready, 1, waitMs) <= 0)
            return true;
        char bytes[4096];
        const ssize_t count = read(terminal.master, bytes, sizeof bytes);
        if (count <= 0)
            return false;
        transcript.append(bytes, static_cast<size_t>(count));
        return true;
    }

    // Keeps reading (so that the program never blocks on a full terminal) until `text` shows up.
    bool readUntil(const std::string& text, std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (transcript.find(text) == std::string::npos) {
            if (Clock::now() > deadline || !readSome(20))
                return false;
        }
        return true;
    }

    void readFor(std::chrono::milliseconds span)
    {
        const auto end = Clock::now() + span;
        while (Clock::now() < end && readSome(20)) {
        }
    }

    void send(const std::string& keys) const
    {
        if (write(terminal.master, keys.data(), keys.size()) < 0)
            return;
    }

    void closeMaster()
    {
        close(terminal.master);
        terminal.master = -1;
        masterClosed = true;
    }

    // The wait status, or -1 when the program outlived `limit` (it is then killed).
    int waitForExit(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        for (;;) {
            if (waitpid(child, &status, WNOHANG) == child)
                break;
            if (Clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                child = -1;
                return -1;
            }
            if (!readSome(20))
                usleep(20 * 1000);
        }
        child = -1;
        if (!masterClosed)
            transcript += collectWritten(terminal);
        return status;
    }

    ~PlayerInTerminal()
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
};
