#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "library/SpscRing.h"

// Hands bytes from an input thread to the engine's input ring; when the ring is full it waits
// for the audio side to take some (nothing is dropped), unless the thread is asked to stop.
// False when it stopped first.
bool handOver(SpscRing<uint8_t>& ring, const uint8_t* bytes, size_t size, const std::atomic<bool>& stopping);
