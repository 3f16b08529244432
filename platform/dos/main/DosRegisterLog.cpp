/*
 * Collects formatted register writes in memory and hands them to the file in large blocks. The
 * first failure is remembered and stops further recording; finish reports it, so the caller learns
 * of a full disk at the end and not while playing.
 */
#include "platform/dos/main/DosRegisterLog.h"

#include "platform/RegisterLogLine.h"

#include <cerrno>
#include <cstring>

bool DosRegisterLog::create(const std::string& logPath, std::string& error)
{
    path = logPath;
    file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    // The spare 64 bytes hold the line that crosses the limit, so appending does not reallocate.
    buffer.reserve(FlushBytes + 64);
    return true;
}

void DosRegisterLog::record(uint32_t tick, uint16_t reg, uint8_t value)
{
    if (!file || failure != 0)
        return;
    char line[32];
    const int length = formatRegisterLogLine(line, tick, reg, value);
    if (length <= 0)
        return;
    buffer.append(line, static_cast<size_t>(length));
    if (buffer.size() >= FlushBytes)
        flush();
}

void DosRegisterLog::flush()
{
    if (buffer.empty() || failure != 0)
        return;
    errno = 0;
    // A short write may leave errno at 0; a full disk is then assumed.
    if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size())
        failure = errno != 0 ? errno : ENOSPC;
    buffer.clear();
}

bool DosRegisterLog::finish(std::string& error)
{
    if (!file)
        return true;
    flush();
    errno = 0;
    if (std::fclose(file) != 0 && failure == 0)
        failure = errno != 0 ? errno : EIO;
    file = nullptr;
    if (failure == 0)
        return true;
    error = path + ": " + std::strerror(failure);
    return false;
}

DosRegisterLog::~DosRegisterLog()
{
    // After an explicit finish the file is null and this does nothing.
    std::string ignored;
    finish(ignored);
}
