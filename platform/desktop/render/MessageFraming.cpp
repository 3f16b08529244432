/*
 * Writes and reads length-prefixed messages, both directions sharing one loop that repeats `move`
 * until the whole count has passed. A false return can leave the stream in the middle of a
 * message.
 */
#include "platform/desktop/render/MessageFraming.h"

namespace {

constexpr size_t HeaderBytes = 4;

template <typename Data, typename Move>
bool moveAll(Data* data, size_t size, const Move& move)
{
    while (size > 0) {
        const long n = move(data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool sendFramedMessage(const std::string& message, const std::function<long(const char*, size_t)>& move)
{
    if (message.size() > MaxFramedMessageBytes)
        return false;
    std::string framed(HeaderBytes, '\0');
    // Low byte first: a size of 300 (0x12C) becomes the bytes 2C 01 00 00.
    for (size_t i = 0; i < HeaderBytes; ++i)
        framed[i] = static_cast<char>(message.size() >> (8 * i) & 0xFF);
    framed += message;
    return moveAll(framed.data(), framed.size(), move);
}

bool receiveFramedMessage(std::string& message, const std::function<long(char*, size_t)>& move)
{
    char header[HeaderBytes];
    if (!moveAll(header, HeaderBytes, move))
        return false;
    uint32_t size = 0;
    for (size_t i = 0; i < HeaderBytes; ++i)
        size |= uint32_t{static_cast<unsigned char>(header[i])} << (8 * i);
    // Checked before the resize, so a corrupt length cannot ask for up to 4 GiB.
    if (size > MaxFramedMessageBytes)
        return false;
    message.resize(size);
    return moveAll(message.data(), size, move);
}
