#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the progress display shows at one moment.
struct ProgressSnapshot {
    struct Job {
        std::string name;
        double audioSecondsDone = 0.0;
        double audioSecondsTotal = 0.0;  // 0 while the song is being measured
    };
    std::vector<Job> running;
    size_t filesDone = 0;   // rendered, skipped or failed
    size_t filesTotal = 0;
    double audioSecondsRendered = 0.0;  // finished files and running jobs
    double secondsLeft = -1.0;          // < 0: not known yet
};

// "2:35", "1:02:03".
std::string formatDuration(double seconds);
// A name as the terminal may show it: control characters become '?'.
std::string printableName(const std::string& name);

// The lines of the live display on a terminal, each cut to `columns` - 1 characters.
std::vector<std::string> progressLines(const ProgressSnapshot& snapshot, int columns);
// What redraws the display in place: up over the `previousLines` drawn before, cleared, then
// `lines` (and `above` first, lines that stay on the screen over the display).
std::string redrawProgress(size_t previousLines, const std::vector<std::string>& above,
                           const std::vector<std::string>& lines);

// "rendered song.mid -> song.flac (2:35 of audio)"
std::string renderedLine(const std::string& input, const std::string& output, double audioSeconds);

struct RunSummary {
    size_t rendered = 0;
    size_t skipped = 0;  // complete already (--resume)
    size_t failed = 0;
    size_t notRendered = 0;  // left when a stop came
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;
};
std::string summaryLine(const RunSummary& summary);

// Time left from the work done so far: `workDone` of `workTotal` (in audio seconds) in `elapsed`.
double estimateSecondsLeft(double workDone, double workTotal, double elapsedSeconds);
