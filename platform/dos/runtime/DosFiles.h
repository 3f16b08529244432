#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos/start/DosStart.h"

namespace dosrt {

// What file I/O needs of DOS: its INT 21h and the transfer buffer below 1 MB that DOS reads and
// fills (as the program sees it, and as a real-mode segment).
struct DosCalls {
    void (*interrupt)(uint8_t vector, DosRegisters* registers) = nullptr;
    uint8_t* transfer = nullptr;
    uint16_t transferSegment = 0;
    uint32_t transferSize = 0;
};

// A C stream over a DOS file handle, with its buffer.
struct Stream {
    static constexpr size_t BufferSize = 4096;
    enum class Mode : uint8_t { Idle, Reading, Writing };

    // Every member starts at zero, so that the program's table of streams is all in .bss.
    bool open = false;  // the slot holds a stream
    int handle = 0;
    bool canRead = false;
    bool canWrite = false;
    bool append = false;
    bool lineBuffered = false;
    bool askIfDevice = false;  // line-buffered once DOS says the handle is a character device
    bool unbuffered = false;
    bool endOfFile = false;
    bool error = false;
    Mode mode = Mode::Idle;
    size_t length = 0;    // bytes in the buffer: read ahead, or waiting to be written
    size_t position = 0;  // the next byte to hand out when reading
    uint8_t buffer[BufferSize] = {};
};

// The streams of a program: standard input, output and error on handles 0, 1 and 2, and the files
// it opens. Every call that fails says why in `lastError` (an errno value).
struct StreamTable {
    static constexpr int Capacity = 20;

    DosCalls dos;
    Stream streams[Capacity];
    int lastError = 0;

    // Standard output is line-buffered where it is the console (a character device) and fully
    // buffered where it is redirected to a file, as glibc's is; standard error is unbuffered.
    void initialize(const DosCalls& calls);
    Stream* standardInput() { return &streams[0]; }
    Stream* standardOutput() { return &streams[1]; }
    Stream* standardError() { return &streams[2]; }

    // fopen's modes: r w a, each with + and b (and x with w).
    Stream* open(const char* path, const char* mode);
    int close(Stream* stream);
    size_t read(Stream* stream, void* data, size_t size);
    size_t write(Stream* stream, const void* data, size_t size);
    int flush(Stream* stream);  // nullptr: every stream
    // fseek's origins (SEEK_SET, SEEK_CUR, SEEK_END); ftell.
    int seek(Stream* stream, long offset, int origin);
    long tell(Stream* stream);
    int removeFile(const char* path);

    // The DOS calls themselves: false with lastError set on failure.
    bool call(DosRegisters& registers);
    uint32_t transferLimit() const;
    bool putPath(const char* path);
    bool writeHandle(int handle, const uint8_t* data, size_t size);
    bool isCharacterDevice(int handle);
    bool seekHandle(int handle, int32_t offset, int origin, uint32_t& position);
    bool drainWrites(Stream* stream);
    bool dropReadAhead(Stream* stream);
};

} // namespace dosrt
