#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// --opl-log on DOS: the lines are kept in memory and written out at the end (or when a large
// buffer fills), so that a disk write never makes the real-time loop late.
struct DosRegisterLog {
    // On failure returns false and sets `error` to "cannot create 'FILE': reason".
    bool create(const std::string& path, std::string& error);
    void record(uint32_t tick, uint16_t reg, uint8_t value);
    // Writes what is buffered and closes the file. False when a write failed; `error` says why.
    bool finish(std::string& error);
    ~DosRegisterLog();

private:
    void flush();

    static constexpr size_t FlushBytes = 1 << 20;
    std::string path;
    std::FILE* file = nullptr;
    std::string buffer;
    int failure = 0;
};
