#include "midi/MidiStreamParser.h"

#include "midi/MessageLength.h"

namespace {

// Data bytes that follow a system common status: MTC quarter frame, song position, song select.
uint8_t commonDataBytes(uint8_t status)
{
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

// F0 7E <device> 09 01 F7: General MIDI system on, for any device number.
bool isGmReset(const uint8_t* head, uint32_t length)
{
    return length == 5 && head[0] == 0x7E && head[2] == 0x09 && head[3] == 0x01;
}

} // namespace

bool MidiStreamParser::feed(uint8_t byte, LiveMessage& message)
{
    if (byte >= 0xF8)
        return false;  // real time: clock, start, stop, sensing, reset
    if (byte == 0xF7 && inSysEx) {
        inSysEx = false;
        const uint32_t length = sysExLength + 1;
        if (sysExTooLong)
            return false;
        message = LiveMessage{};
        message.kind = isGmReset(sysExHead, length) ? LiveMessage::Kind::GmReset : LiveMessage::Kind::SysEx;
        message.status = 0xF0;
        message.sysExLength = length;
        return true;
    }
    if (byte >= 0x80) {
        // Any other status ends what came before it, complete or not.
        inSysEx = byte == 0xF0;
        sysExTooLong = false;
        sysExLength = 0;
        dataCount = 0;
        commonBytesLeft = commonDataBytes(byte);
        runningStatus = byte < 0xF0 ? byte : 0;
        return false;
    }
    if (inSysEx) {
        if (sysExLength < sizeof sysExHead)
            sysExHead[sysExLength] = byte;
        if (sysExLength + 2 < LongestSysExBytes)  // room for this byte and the closing F7
            ++sysExLength;
        else
            sysExTooLong = true;
        return false;
    }
    if (commonBytesLeft > 0) {
        --commonBytesLeft;
        return false;
    }
    if (runningStatus == 0)
        return false;
    data[dataCount++] = byte;
    if (dataCount < channelDataBytes(runningStatus))
        return false;
    dataCount = 0;
    message = LiveMessage{};
    message.status = runningStatus;
    message.first = data[0];
    message.second = channelDataBytes(runningStatus) == 2 ? data[1] : 0;
    return true;
}
