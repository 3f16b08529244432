// Windows's timer ticks every 15.6 ms unless a program asks for finer: the player's clock sleeps to
// each 1/1903 s tick's deadline when no sound card paces it. Every program asks for 1 ms while it
// runs; Windows gives the setting back when it ends.
#include <windows.h>
#include <mmsystem.h>

namespace {

struct TimerResolution {
    TimerResolution() { timeBeginPeriod(1); }
    ~TimerResolution() { timeEndPeriod(1); }
};

TimerResolution resolution;

} // namespace
