#pragma once
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

// Pseudo-terminals and pipes that stand in for the standard streams, and a reader that collects
// exactly what was written so far: a marker is written behind it, and everything before the
// marker is what the terminal under test wrote.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;

    // rawOutput: "\n" arrives at the master as written, so output can be compared byte by byte.
    explicit PseudoTerminal(bool rawOutput = true)
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        if (rawOutput) {
            termios mode;
            tcgetattr(slave, &mode);
            mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            tcsetattr(slave, TCSANOW, &mode);
        }
    }
    ~PseudoTerminal()
    {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
};

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;

    Pipe()
    {
        int ends[2];
        if (pipe(ends) == 0) {
            readEnd = ends[0];
            writeEnd = ends[1];
        }
    }
    ~Pipe()
    {
        if (readEnd >= 0)
            close(readEnd);
        if (writeEnd >= 0)
            close(writeEnd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

constexpr char CollectMarker[] = "<<end>>";

// Everything written to writerFd before now, read back from readerFd (gives up after a few
// seconds of silence rather than hang).
inline std::string collectWritten(int writerFd, int readerFd)
{
    if (write(writerFd, CollectMarker, sizeof CollectMarker - 1) < 0)
        return "<marker not written>";
    std::string text;
    for (;;) {
        const size_t at = text.find(CollectMarker);
        if (at != std::string::npos)
            return text.substr(0, at);
        pollfd ready{readerFd, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0)
            return text + "<timed out>";
        char bytes[512];
        const ssize_t count = read(readerFd, bytes, sizeof bytes);
        if (count <= 0)
            return text + "<closed>";
        text.append(bytes, static_cast<size_t>(count));
    }
}

inline std::string collectWritten(const PseudoTerminal& terminal)
{
    return collectWritten(terminal.slave, terminal.master);
}

inline std::string collectWritten(const Pipe& pipe)
{
    return collectWritten(pipe.writeEnd, pipe.readEnd);
}

inline bool sameMode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
