#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

// Waiting for a 32-bit atomic word to change, woken by the thread that changes it. The wake is
// one system call that never blocks, so that a sound card's callback may make it.
// Returns when the word no longer holds `expected`, when woken, or after `timeout` (or spuriously).
void waitForWordChange(std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout);
void wakeWordWaiter(std::atomic<uint32_t>& word);
