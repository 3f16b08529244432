/*
 * Turns progress numbers and results into terminal text and does no output or timing itself. A
 * snapshot becomes one line for each running job plus a line of totals, each cut to fit one row;
 * the redraw text then moves the cursor up over the rows drawn last time, clears them and writes
 * the new ones. That works only while one line takes one row, and the caller must pass back the
 * number of lines it drew.
 */
#include "render/ProgressView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Cuts `line` to `width` characters, a UTF-8 sequence counting as one.
std::string fitted(const std::string& line, int width)
{
    if (width < 1)
        width = 1;
    int shown = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        // Continuation bytes (binary 10xxxxxx) belong to the character before them, so a cut falls
        // just before a lead byte and no sequence is split.
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80)
            continue;
        if (shown == width)
            return line.substr(0, i);
        ++shown;
    }
    return line;
}

} // namespace

std::string formatDuration(double seconds)
{
    // The negated test also catches NaN, which fails the comparison.
    if (!(seconds >= 0.0))
        seconds = 0.0;
    // Rounded down: 155.9 seconds is 155, shown as 2:35.
    const long long whole = std::llround(std::floor(seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string printableName(const std::string& name)
{
    std::string shown = name;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

std::vector<std::string> progressLines(const ProgressSnapshot& snapshot, int columns)
{
    std::vector<std::string> lines;
    for (const ProgressSnapshot::Job& job : snapshot.running) {
        std::string line = "  " + printableName(job.name) + "  ";
        if (job.audioSecondsTotal > 0.0) {
            // Capped at 100 should the audio done pass the total.
            const int percent = static_cast<int>(std::min(100.0, 100.0 * job.audioSecondsDone / job.audioSecondsTotal));
            line += formatDuration(job.audioSecondsDone) + " / " + formatDuration(job.audioSecondsTotal) + "  " +
                    std::to_string(percent) + "%";
        } else {
            line += "measuring";
        }
        // One column stays free, so that a full line does not wrap to a second row and upset the
        // count of rows to move up.
        lines.push_back(fitted(line, columns - 1));
    }
    std::string total = std::to_string(snapshot.filesDone) + "/" + std::to_string(snapshot.filesTotal) + " files, " +
                        formatDuration(snapshot.audioSecondsRendered) + " of audio, ";
    total += snapshot.secondsLeft < 0.0 ? std::string("time left unknown")
                                        : formatDuration(snapshot.secondsLeft) + " left";
    lines.push_back(fitted(total, columns - 1));
    return lines;
}

std::string redrawProgress(size_t previousLines, const std::vector<std::string>& above,
                           const std::vector<std::string>& lines)
{
    std::string text;
    // Left out at zero, because terminals take a count of 0 as 1 and would move up a row.
    if (previousLines > 0)
        text += "\033[" + std::to_string(previousLines) + "A";
    text += "\r\033[J";
    for (const std::string& line : above)
        text += line + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string renderedLine(const std::string& input, const std::string& output, double audioSeconds)
{
    return "rendered " + printableName(input) + " -> " + printableName(output) + " (" + formatDuration(audioSeconds) +
           " of audio)";
}

std::string summaryLine(const RunSummary& summary)
{
    const size_t files = summary.rendered + summary.skipped + summary.failed + summary.notRendered;
    std::string line = std::to_string(files) + (files == 1 ? " file: " : " files: ") +
                       std::to_string(summary.rendered) + " rendered, ";
    if (summary.skipped > 0)
        line += std::to_string(summary.skipped) + " skipped (complete), ";
    line += std::to_string(summary.failed) + " failed";
    if (summary.notRendered > 0)
        line += ", " + std::to_string(summary.notRendered) + " stopped";
    char speed[64];
    std::snprintf(speed, sizeof speed, "%.1f", summary.wallSeconds > 0.0 ? summary.audioSeconds / summary.wallSeconds : 0.0);
    char wall[32];
    std::snprintf(wall, sizeof wall, "%.1f s", summary.wallSeconds);
    line += "; " + formatDuration(summary.audioSeconds) + " of audio in " + wall + " (" + speed + "x real time)";
    return line;
}

double estimateSecondsLeft(double workDone, double workTotal, double elapsedSeconds)
{
    // NaN fails these tests too; -1 is the value that progressLines shows as "time left unknown".
    if (!(workDone > 0.0) || !(elapsedSeconds > 0.0))
        return -1.0;
    // 30 of 120 seconds of audio done in 10 seconds leave 90 * 10 / 30 = 30 seconds. Work past the
    // total counts as none left.
    return std::max(0.0, workTotal - workDone) * elapsedSeconds / workDone;
}
