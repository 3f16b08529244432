#pragma once
#include <cstdint>

// What the host asks of the playback loop beyond the keyboard.
struct HostControls {
    double stopAfterSeconds = -1.0;  // < 0: never; else end as if quit once that much loop time passed
    bool stopAtLoopReturn = false;   // end when the song first returns to its loop start
};
