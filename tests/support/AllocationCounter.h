#pragma once
#include <cstdint>

// Counts the heap allocations (every operator new) of the test executable that links
// support/AllocationCounter.cpp, which replaces the operators, while a window is open.
struct AllocationWindow {
    AllocationWindow();
    ~AllocationWindow();
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;

    // Leaves out what happens in between, for work that may allocate (a plugin's worker).
    void pause();
    void resume();
    // The allocations counted so far; the window closes.
    uint64_t count();
};
