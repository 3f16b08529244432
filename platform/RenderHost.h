#pragma once
#include <functional>
#include <string>
#include <vector>

// What tonvex-render needs of the machine: the stop signals, the error stream's terminal, a
// clock, the core count, the output folder's files and worker processes. One host
// implementation; tests use doubles.
struct RenderHost {
    // A temporary file opened for writing in a folder: its descriptor and path; fd < 0 on failure.
    struct TemporaryFile {
        int fd = -1;
        std::string path;
        int error = 0;
    };

    std::function<bool()> stopRequested;       // Ctrl-C, SIGTERM or a hang-up has come
    std::function<bool()> errorsOnTerminal;    // standard error is a terminal
    std::function<int()> terminalColumns;      // its width (80 when unknown)
    std::function<double()> secondsNow;        // a monotonic clock
    std::function<void(double seconds)> waitAtMost;  // until the next redraw or a stop
    std::function<int()> coreCount;
    std::function<void(const std::string& text)> writeErrors;  // to standard error, as given

    std::function<bool(const std::string& path)> fileExists;
    std::function<int(const std::string& folder)> makeFolders;  // 0 or an errno value
    // In `folder`, a fresh name that begins with `stem`.
    std::function<TemporaryFile(const std::string& folder, const std::string& stem)> createTemporary;
    // Renames a finished file into place; without `replace` an existing `to` stays (EEXIST).
    std::function<int(const std::string& from, const std::string& to, bool replace)> publish;
    std::function<void(const std::string& path)> removeFile;
    // The names in a folder (none when it cannot be read).
    std::function<std::vector<std::string>(const std::string& folder)> listFolder;
    // Removes a temporary file unless a live writer holds it (a temporary file is held from its
    // creation until it is closed); true when removed.
    std::function<bool(const std::string& path)> removeIfAbandoned;

    // A worker process: a copy of the program that renders the jobs it is sent, so that jobs share
    // no emulator state. The link carries whole messages both ways.
    struct Worker {
        std::function<bool(const std::string& message)> send;  // false once the other side has gone
        std::function<bool(std::string& message)> receive;     // waits; false once it has gone
        std::function<void()> stop;                // the parent's: asks it to stop, as a signal would
        std::function<std::string()> finish;       // the parent's: ends the link, waits for the end and
                                                   // says how it ended when not by itself ("" if so)
    };
    // Starts a worker that runs `serve` on its side of the link and ends when it returns; called
    // before the run starts any thread. A Worker without functions when none can be started.
    std::function<Worker(const std::function<void(const Worker& parent)>& serve)> startWorker;
    // Where a worker is a new run of the program rather than a copy of the running one (Windows):
    // in such a run, serves the parent on its link with `serve` and returns true, the run's only
    // work. Unset where workers are copies.
    std::function<bool(const std::function<void(const Worker& parent)>& serve)> serveAsWorker;
};
