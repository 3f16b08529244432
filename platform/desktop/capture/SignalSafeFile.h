#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/capture/OutputTarget.h"

// An output file written through its own buffer with write(2), built so that it is valid on every way out, a
// signal handler included: the writer stages a record, then commits it together with its running totals; the
// handler sees the file, the buffer and the totals as they were at the last commit, whatever the interrupted code
// was doing. A record never spans a flush.
//
// The first write, flush, header update, rename or close that fails ends the output: nothing more is written to
// it, and what is left is cut back to the end of the last whole flush with its header filled in for that (or
// removed when not even the header made it, or when it was a temporary file: a file it was to replace stays as it
// was). The failure is kept for the program to report.
struct SignalSafeFile {
    struct Snapshot {
        uint64_t bufferFileOffset = 0;    // where the buffer's first byte goes in the file
        size_t committedBytes = 0;        // buffered bytes that belong to committed records
        uint64_t totals[2] = {0, 0};      // the writer's totals for everything committed
        uint64_t fileTotals[2] = {0, 0};  // the same for the records already in the file
    };
    using Totals = uint64_t[2];

    // What a file format adds around its records.
    struct Format {
        // Fills in the header's fields for a file of `fileBytes` whose records add up to `totals`; false when a
        // write failed. Async-signal-safe. Null: nothing to fill in.
        bool (*patchHeader)(const SignalSafeFile& file, uint64_t fileBytes, const Totals& totals) = nullptr;
        // Bytes that close the file after its last record (a VGM's end marker), kept on disk after every flush so
        // that a file cut short still ends with them.
        uint8_t trailer[4] = {};
        size_t trailerBytes = 0;
    };

    static constexpr size_t BufferBytes = 64 * 1024;

    // On failure sets `error` to "cannot create 'FILE': reason".
    bool create(const std::string& path, OutputPlacement placement, const Format& format, std::string& error);
    // Makes room for a record of at most `bytes` (at most BufferBytes), flushing when needed.
    void reserve(size_t bytes);
    void stage(const void* data, size_t bytes);
    void commit(uint64_t total0 = 0, uint64_t total1 = 0);
    void flush();
    // Flushes what a writer made at its creation (its header); on a failure false and the reason in `error`.
    bool flushStart(std::string& error);
    // Ends the file: the last records, the trailer, the header, the close and, for a temporary file, the rename
    // into place. True when nothing ever failed. Idempotent.
    bool finish();
    // For an output given up before it began (another output could not be opened): removes the file it made.
    void discard();

    // Overwrites bytes already in the file (a header field); the write position does not move. False when it
    // failed. Async-signal-safe.
    bool writeAt(uint64_t offset, const void* data, size_t bytes) const;
    const Snapshot& committed() const { return snapshots[current.load()]; }
    // False once the file is finished, has failed or was never created.
    bool writable() const { return target.fd >= 0 && !finished.load() && failure.load() == 0; }

    // The errno of the first failure, 0 while there is none.
    int failed() const { return failure.load(); }
    // "FILE: reason" for the program to print after its name ("tonvex: x.wav: No space left on device"); empty
    // while nothing failed.
    std::string failureText() const;
    // Writes "PROGRAM: FILE: reason" as one line on standard error, once, when the file failed; true when it
    // failed. Async-signal-safe, so that a fatal signal still reports a failure.
    bool reportFailure(const char* program) const;
    const std::string& path() const { return target.path; }

    SignalSafeFile() = default;
    SignalSafeFile(const SignalSafeFile&) = delete;
    SignalSafeFile& operator=(const SignalSafeFile&) = delete;
    ~SignalSafeFile();

private:
    OutputTarget target;
    Format format;
    bool seekable = false;  // not a pipe or a terminal: the header can be filled in and the file cut back
    std::atomic<bool> finished{false};
    std::atomic<int> failure{0};
    mutable std::atomic<bool> reported{false};
    bool emergencyRegistered = false;
    std::vector<uint8_t> buffer;
    size_t stagedBytes = 0;
    Snapshot snapshots[2];
    std::atomic<int> current{0};

    void publish(const Snapshot& next);
    // 0 or errno; async-signal-safe.
    int writeTrailerAt(uint64_t offset) const;
    // Records the failure and leaves what is valid (async-signal-safe, idempotent).
    void fail(int error);
    void cutBackAfterFailure() const;
    void forgetEmergency();
    static void emergencyFinish(void* self);
};
