#pragma once
#include <string>

// How a new output takes the place of whatever already has its name.
enum class OutputPlacement {
    // A live capture: under its own name from the start, growing while the music plays.
    GrowsInPlace,
    // A new file grows under its own name; an existing file keeps its old content until the new one is complete
    // (the bytes go to a temporary file beside it, renamed over it at the end).
    KeepsOldUntilComplete,
    // Under a temporary name until complete, so that no part of it is ever seen under its own name.
    AppearsWhenComplete,
};

// An output file opened for writing. Devices and pipes (/dev/stdout, /dev/full, a FIFO) are written in place, as
// nothing can be renamed over them; behind a symbolic link it is the link's file that is replaced.
struct OutputTarget {
    std::string path;           // as given
    std::string temporaryPath;  // empty: written in place
    std::string replacedPath;   // what the temporary file is renamed over
    bool removable = false;     // in place and a regular file: may be removed when nothing valid could be written
    int fd = -1;

    // 0, or the errno of what failed.
    int open(const std::string& givenPath, OutputPlacement placement);
    // Puts a complete temporary file under its name; 0 or an errno (the temporary file is then removed).
    int publish();
    // Async-signal-safe: removes the temporary file, or the file in place when it is removable.
    void remove() const;
    // Async-signal-safe: 0, or the errno of a failed close.
    int close();
};
