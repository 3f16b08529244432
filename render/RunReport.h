#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One file's line of a --report: a JSON object with `input`, `output`, `status` (rendered,
// skipped or failed), `seconds` and `frames` of the output's audio, `peak_dbfs` and `error`,
// each null where it has no value.
struct ReportEntry {
    enum class Status { Rendered, Skipped, Failed };
    std::string input;
    std::string output;  // "": null
    Status status = Status::Failed;
    std::optional<uint64_t> frames;
    unsigned sampleRateHz = 44100;
    std::optional<int> peak;  // the largest sample's magnitude, 0-32768; null in the line when 0
    std::string error;        // "": null
};

// The entry's line, newline included.
std::string reportLine(const ReportEntry& entry);

// `text` as a JSON string. Paths are bytes: what is not UTF-8 is written byte for byte as the
// lone surrogates U+DC80-U+DCFF, which Python's "surrogateescape" turns back into the bytes.
std::string jsonString(std::string_view text);

// The report file, truncated when opened and written a whole line at a time, so that a run
// killed in the middle leaves the lines of the files it finished.
struct ReportFile {
    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ~ReportFile();

    // Empty, or why it cannot be opened.
    std::string open(const std::string& path);
    // Empty, or why the line was not written (said once: later lines are not tried).
    std::string write(const std::string& line);
    bool isOpen() const { return fd >= 0; }

    int fd = -1;
    bool failed = false;
};
