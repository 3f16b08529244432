/*
 * Keeps watched files in atomic slots that normal code and the emergency action can both walk
 * without a lock.
 */
#include "platform/desktop/capture/FailureReport.h"

#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/desktop/capture/SignalSafeFile.h"

FailureReport::FailureReport(const char* program) : program(program)
{
    // Emptied before registration, since the emergency action may read the slots as soon as it is
    // known.
    for (auto& file : files)
        file.store(nullptr);
    registerEmergencyAction(emergencyReport, this);
}

FailureReport::~FailureReport()
{
    unregisterEmergencyAction(emergencyReport, this);
}

void FailureReport::watch(const SignalSafeFile& file)
{
    for (auto& slot : files) {
        // Reset for each slot: a failed exchange overwrites it with the pointer found there.
        const SignalSafeFile* none = nullptr;
        if (slot.compare_exchange_strong(none, &file))
            return;
    }
}

bool FailureReport::report()
{
    bool failed = false;
    for (auto& slot : files)
        if (const SignalSafeFile* file = slot.exchange(nullptr); file && file->reportFailure(program))
            failed = true;
    return !failed;
}

// Leaves the slots filled; each file's own reported flag prevents a second line.
void FailureReport::emergencyReport(void* self)
{
    FailureReport& report = *static_cast<FailureReport*>(self);
    for (auto& slot : report.files)
        if (const SignalSafeFile* file = slot.load())
            file->reportFailure(report.program);
}
