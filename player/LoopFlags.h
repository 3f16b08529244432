#pragma once

// The playback loop's end flags, set by the keyboard coroutine and the tester.
struct LoopFlags {
    bool quitRequested = false;
    bool tsrRequested = false;
};
