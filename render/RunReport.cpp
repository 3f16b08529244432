/*
 * Turns an entry into one line of JSON and puts it in a file. reportLine builds the line in
 * memory, with its texts passed through jsonString, and ReportFile::write hands those bytes to the
 * descriptor, which the ReportFile owns until its destructor. The first write error sets `failed`,
 * and from then on lines are dropped without an error.
 */
#include "render/RunReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/Utf8.h"

namespace {

constexpr double FullScale = 32768.0;

const char* statusName(ReportEntry::Status status)
{
    switch (status) {
    case ReportEntry::Status::Rendered:
        return "rendered";
    case ReportEntry::Status::Skipped:
        return "skipped";
    case ReportEntry::Status::Failed:
        break;
    }
    return "failed";
}

std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::string jsonString(std::string_view text)
{
    std::string json = "\"";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    char escape[8];
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = bytes[i];
        if (b == '"' || b == '\\') {
            json += '\\';
            json += static_cast<char>(b);
        } else if (b == '\n') {
            json += "\\n";
        } else if (b == '\t') {
            json += "\\t";
        } else if (b < 0x20) {
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            json += escape;
        } else if (b >= 0x80) {
            // A valid sequence is copied whole. A length of 0 means none starts here: this one
            // byte is escaped and reading resumes at the next.
            if (const size_t length = utf8SequenceLength(bytes + i, text.size() - i); length > 0) {
                json.append(text.substr(i, length));
                i += length;
                continue;
            }
            std::snprintf(escape, sizeof escape, "\\udc%02x", b);
            json += escape;
        } else {
            json += static_cast<char>(b);
        }
        ++i;
    }
    return json + "\"";
}

std::string reportLine(const ReportEntry& entry)
{
    std::string seconds = "null";
    std::string frames = "null";
    if (entry.frames) {
        frames = std::to_string(*entry.frames);
        // 66150 frames at 44100 Hz give 1.500.
        seconds = formatted("%.3f", static_cast<double>(*entry.frames) / entry.sampleRateHz);
    }
    std::string peak = "null";
    // Zero has no logarithm, so silence stays null. A peak of 16384 gives -6.02, and 32768 gives
    // 0.00.
    if (entry.peak && *entry.peak > 0)
        peak = formatted("%.2f", 20.0 * std::log10(*entry.peak / FullScale));
    return "{\"input\":" + jsonString(entry.input) +
           ",\"output\":" + (entry.output.empty() ? std::string("null") : jsonString(entry.output)) +
           ",\"status\":\"" + statusName(entry.status) + "\",\"seconds\":" + seconds + ",\"frames\":" + frames +
           ",\"peak_dbfs\":" + peak + ",\"error\":" + (entry.error.empty() ? std::string("null") : jsonString(entry.error)) +
           "}\n";
}

ReportFile::~ReportFile()
{
    if (fd >= 0)
        ::close(fd);
}

std::string ReportFile::open(const std::string& path)
{
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? std::strerror(errno) : std::string();
}

std::string ReportFile::write(const std::string& line)
{
    // A report that was never opened takes lines silently, as a failed one does.
    if (fd < 0 || failed)
        return {};
    size_t done = 0;
    while (done < line.size()) {
        // The system may accept only part of the line: the loop continues from `done`, and a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = true;
            // A return of 0 sets no errno, so it is reported as a full disk.
            return std::strerror(n < 0 ? errno : ENOSPC);
        }
        done += static_cast<size_t>(n);
    }
    return {};
}
