#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/capture/SignalSafeFile.h"

// --opl-log: every register write as a text line "<tick> <register> <value>", e.g. "1903 0B0 2E".
// Buffered; what is buffered is written out at the end and by an emergency action on a signal.
struct RegisterLog {
    static std::unique_ptr<RegisterLog> create(const std::string& path, std::string& error);
    void record(uint32_t tick, uint16_t reg, uint8_t value);
    ~RegisterLog();

    SignalSafeFile file;

private:
    static void emergencyFinish(void* self);
};
