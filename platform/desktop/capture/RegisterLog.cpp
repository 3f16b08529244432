/*
 * Turns each register write into one text line, staged and committed as a single record, so that
 * an emergency finish never takes in half a line.
 */
#include "platform/desktop/capture/RegisterLog.h"

#include "platform/RegisterLogLine.h"

#include <cstdio>

std::unique_ptr<RegisterLog> RegisterLog::create(const std::string& path, OutputPlacement placement, std::string& error)
{
    auto log = std::make_unique<RegisterLog>();
    if (!log->file.create(path, placement, {}, error))
        return nullptr;
    return log;
}

void RegisterLog::record(uint32_t tick, uint16_t reg, uint8_t value)
{
    if (!file.writable())
        return;
    char line[32];
    const int length = formatRegisterLogLine(line, tick, reg, value);
    if (length <= 0)
        return;
    // Must precede stage, which fails the file with ENOBUFS when the line does not fit.
    file.reserve(static_cast<size_t>(length));
    file.stage(line, static_cast<size_t>(length));
    file.commit();
}
