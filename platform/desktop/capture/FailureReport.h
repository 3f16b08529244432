#pragma once
#include <atomic>

struct SignalSafeFile;

// The outputs of a program that failed, each reported once as "PROGRAM: FILE: reason" on standard error: when the
// program has finished them (after giving the terminal back), or on a fatal signal from the emergency actions. Made
// before the outputs, so that its emergency action runs after theirs, which may meet a failure of their own.
struct FailureReport {
    explicit FailureReport(const char* program);
    ~FailureReport();
    FailureReport(const FailureReport&) = delete;
    FailureReport& operator=(const FailureReport&) = delete;

    // A file to report; it must live until report() has run.
    void watch(const SignalSafeFile& file);
    // Reports each failed file not reported yet, then lets go of every file; true when none failed.
    bool report();

private:
    static constexpr int MaxFiles = 8;
    const char* program;
    std::atomic<const SignalSafeFile*> files[MaxFiles];

    static void emergencyReport(void* self);
};
