#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop/capture/SignalSafeFile.h"

// --opl-log: every register write as a text line "<tick> <register> <value>", e.g. "1903 0B0 2E".
// Buffered; what is buffered is written out at the end and by an emergency action on a signal.
struct RegisterLog {
    // On failure returns nullptr and sets `error` to "cannot create 'FILE': reason".
    static std::unique_ptr<RegisterLog> create(const std::string& path, OutputPlacement placement, std::string& error);
    void record(uint32_t tick, uint16_t reg, uint8_t value);
    // False when a write failed (file.failureText() says why).
    bool finish() { return file.finish(); }
    ~RegisterLog() { finish(); }

    SignalSafeFile file;
};
