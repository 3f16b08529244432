#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Whole messages over a byte stream between the renderer and its workers: each a 4-byte
// little-endian length, then its bytes. `move` moves some of the bytes asked for and returns how
// many; 0 or less when the other side has gone (a call cut short by a signal is the caller's to
// retry inside `move`).
constexpr uint32_t MaxFramedMessageBytes = uint32_t{1} << 20;
bool sendFramedMessage(const std::string& message, const std::function<long(const char* data, size_t size)>& move);
bool receiveFramedMessage(std::string& message, const std::function<long(char* data, size_t size)>& move);
