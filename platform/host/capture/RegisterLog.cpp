/*
 * Formats each register write as one text line and commits it whole to the file's buffer, so a
 * signal's emergency flush finds only complete lines.
 */
#include "platform/host/capture/RegisterLog.h"

#include <cstdio>

#include "platform/host/capture/EmergencyCleanup.h"

std::unique_ptr<RegisterLog> RegisterLog::create(const std::string& path, std::string& error)
{
    auto log = std::make_unique<RegisterLog>();
    if (!log->file.create(path, error))
        return nullptr;
    registerEmergencyAction(emergencyFinish, log.get());
    return log;
}

void RegisterLog::record(uint32_t tick, uint16_t reg, uint8_t value)
{
    // At most 18 characters: ten tick digits, three for the register, two for the value, two
    // spaces, the newline.
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%u %03X %02X\n", static_cast<unsigned>(tick),
                                     static_cast<unsigned>(reg & 0x1FF), static_cast<unsigned>(value));
    if (length <= 0)
        return;
    file.reserve(static_cast<size_t>(length));
    file.stage(line, static_cast<size_t>(length));
    file.commit();
}

void RegisterLog::emergencyFinish(void* self)
{
    static_cast<RegisterLog*>(self)->file.emergencyFlush();
}

RegisterLog::~RegisterLog()
{
    // The emergency action stays registered during this flush, so a signal midway still writes the
    // rest.
    file.flush();
    unregisterEmergencyAction(emergencyFinish, this);
    file.closeFile();
}
