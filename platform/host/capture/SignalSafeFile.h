#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An output file written through its own buffer with write(2), built so that a signal handler
// can still finish it: the writer stages a record, then commits it together with its running
// totals; the handler sees the file, the buffer and the totals as they were at the last commit,
// whatever the interrupted code was doing. A record never spans a flush.
struct SignalSafeFile {
    struct Snapshot {
        uint64_t bufferFileOffset = 0;  // where the buffer's first byte goes in the file
        size_t committedBytes = 0;      // buffered bytes that belong to committed records
        uint64_t totals[2] = {0, 0};    // the writer's totals for everything committed
    };

    static constexpr size_t BufferBytes = 64 * 1024;

    // On failure sets `error` to "tonvex: cannot create 'FILE': reason".
    bool create(const std::string& path, std::string& error);
    // Makes room for a record of at most `bytes` (at most BufferBytes), flushing when needed.
    void reserve(size_t bytes);
    void stage(const void* data, size_t bytes);
    void commit(uint64_t total0 = 0, uint64_t total1 = 0);
    void flush();
    // Overwrites bytes already in the file (a header field); the write position does not move.
    // Async-signal-safe.
    void writeAt(uint64_t offset, const void* data, size_t bytes) const;
    const Snapshot& committed() const { return snapshots[current.load()]; }
    // The file's size as the kernel has it (async-signal-safe).
    uint64_t sizeOnDisk() const;
    // File size once everything committed is written.
    uint64_t committedSize() const { return committed().bufferFileOffset + committed().committedBytes; }
    // Async-signal-safe: writes out what is committed but still buffered and returns the
    // committed snapshot. Afterwards the file is final: stage, commit and flush do nothing.
    Snapshot emergencyFlush();
    // Async-signal-safe: appends bytes after what emergencyFlush wrote (a closing marker).
    void emergencyAppend(const void* data, size_t bytes) const;
    // False once emergencyFlush has finished the file (or it was never created).
    bool writable() const { return fd >= 0 && !finished.load(); }
    void closeFile();
    ~SignalSafeFile() { closeFile(); }

    int fd = -1;
    bool writeFailed = false;  // a write(2) failed (disk full): later data is dropped
    std::atomic<bool> finished{false};
    std::vector<uint8_t> buffer;
    size_t stagedBytes = 0;
    Snapshot snapshots[2];
    std::atomic<int> current{0};

private:
    void publish(const Snapshot& next);
};
