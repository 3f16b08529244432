// The live byte stream into complete messages, as a MIDI receiver takes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/MidiStreamParser.h"

namespace {

using Kind = LiveMessage::Kind;

// A message as text: "90 3C 64" for a channel message, "SysEx 5" or "GM 5" with its length.
std::string describe(const LiveMessage& m)
{
    // Both forms fit: the channel text takes 8 characters, and "SysEx" with a ten-digit length
    // takes 16.
    char text[32];
    if (m.kind != Kind::Channel) {
        std::snprintf(text, sizeof text, "%s %u", m.kind == Kind::GmReset ? "GM" : "SysEx", m.sysExLength);
        return text;
    }
    // Masking off the channel leaves the kind: 0xD1 becomes 0xD0. Kinds 0xC0 and 0xD0 carry one
    // data byte, so `second` stays out of their text and cannot affect a comparison.
    const uint8_t kind = m.status & 0xF0;
    if (kind == 0xC0 || kind == 0xD0)
        std::snprintf(text, sizeof text, "%02X %02X", m.status, m.first);
    else
        std::snprintf(text, sizeof text, "%02X %02X %02X", m.status, m.first, m.second);
    return text;
}

// The parser comes by reference because its state must outlive the call: running status, a half
// message or an open exclusive carries over into the next call. The split and overlong tests
// depend on that.
std::vector<std::string> parse(MidiStreamParser& parser, const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> messages;
    // One message object serves every byte and is read only after feed() returns true.
    LiveMessage message;
    for (const uint8_t byte : bytes)
        if (parser.feed(byte, message))
            messages.push_back(describe(message));
    return messages;
}

struct StreamCase {
    const char* what;
    std::vector<uint8_t> bytes;
    // The texts describe() must give, in order; empty when the bytes complete nothing.
    std::vector<std::string> messages;
};

TEST(MidiStreamParser, TakesWhatAReceiverTakes)
{
    // The length in "SysEx" and "GM" counts the bytes after F0, with the closing F7: F0 01 F7
    // gives 2, and the six bytes of a GM reset give 5.
    const StreamCase cases[] = {
        {"a note", {0x90, 0x3C, 0x64}, {"90 3C 64"}},
        {"running status", {0x90, 0x3C, 0x64, 0x3E, 0x00}, {"90 3C 64", "90 3E 00"}},
        {"one data byte, running", {0xC3, 0x05, 0x06, 0xD1, 0x7F}, {"C3 05", "C3 06", "D1 7F"}},
        {"every kind", {0x80, 1, 2, 0xA0, 3, 4, 0xB0, 5, 6, 0xE0, 7, 8},
         {"80 01 02", "A0 03 04", "B0 05 06", "E0 07 08"}},
        {"real time anywhere", {0xF8, 0x90, 0xFA, 0x3C, 0xFE, 0x64, 0xFF, 0x3E, 0xFC, 0x01},
         {"90 3C 64", "90 3E 01"}},
        {"data without a status", {0x3C, 0x64, 0x90, 0x3C, 0x64}, {"90 3C 64"}},
        {"a message cut by a new status", {0x90, 0x3C, 0x80, 0x3C, 0x00}, {"80 3C 00"}},
        {"GM reset", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {"GM 5"}},
        {"GM reset with real time inside", {0xF0, 0x7E, 0xF8, 0x7F, 0x09, 0x01, 0xF7}, {"GM 5"}},
        {"GM reset to one device", {0xF0, 0x7E, 0x10, 0x09, 0x01, 0xF7}, {"GM 5"}},
        {"GM off is no reset", {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7}, {"SysEx 5"}},
        {"other exclusive", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0xF7}, {"SysEx 6"}},
        {"exclusive cut by a status", {0xF0, 0x7E, 0x7F, 0x09, 0x90, 0x3C, 0x64}, {"90 3C 64"}},
        {"exclusive ends running status", {0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF7, 0x3C, 0x64}, {"90 3C 64", "SysEx 2"}},
        {"end of exclusive alone", {0xF7, 0x90, 0x3C, 0x64}, {"90 3C 64"}},
        {"system common skipped, running status ended",
         {0x90, 0x3C, 0x64, 0xF1, 0x3C, 0xF2, 0x01, 0x02, 0xF3, 0x05, 0xF6, 0x3C, 0x64}, {"90 3C 64"}},
        {"system common data are not a message", {0xB0, 0x07, 0x64, 0xF2, 0x07, 0x64, 0x07, 0x64}, {"B0 07 64"}},
        {"a status alone", {0x90}, {}},
    };
    for (const StreamCase& c : cases) {
        // A new parser for each case, or running status left by one case would turn the next one's
        // stray data bytes into messages.
        MidiStreamParser parser;
        EXPECT_EQ(parse(parser, c.bytes), c.messages) << c.what;
    }
}

TEST(MidiStreamParser, AMessageSplitAnywhereIsKeptUntilComplete)
{
    const std::vector<uint8_t> stream = {0x90, 0x3C, 0x64, 0x3E, 0x50, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xC0, 0x10};
    // Both ends are included, so the 13 bytes are cut in 14 ways; at 0 and at 13 one part is
    // empty.
    for (size_t split = 0; split <= stream.size(); ++split) {
        MidiStreamParser parser;
        std::vector<std::string> messages = parse(parser, {stream.begin(), stream.begin() + split});
        const std::vector<std::string> rest = parse(parser, {stream.begin() + split, stream.end()});
        messages.insert(messages.end(), rest.begin(), rest.end());
        EXPECT_EQ(messages, (std::vector<std::string>{"90 3C 64", "90 3E 50", "GM 5", "C0 10"})) << split;
    }
}

TEST(MidiStreamParser, AnOverlongExclusiveIsDroppedWhole)
{
    MidiStreamParser parser;
    std::vector<uint8_t> bytes{0xF0};
    // With F0 and F7 this makes exactly LongestSysExBytes, the longest that is still taken. The
    // reported length leaves out F0, hence 65535.
    bytes.insert(bytes.end(), LongestSysExBytes - 2, 0x11);
    bytes.push_back(0xF7);
    EXPECT_EQ(parse(parser, bytes), (std::vector<std::string>{"SysEx 65535"}));

    // One more data byte, put before the F7, goes over the limit: no message comes out, not even a
    // shortened one.
    bytes.insert(bytes.end() - 1, 0x11);
    EXPECT_TRUE(parse(parser, bytes).empty());
    // Unterminated: whatever follows without a status is part of it, and dropped.
    bytes.pop_back();
    bytes.insert(bytes.end(), 100000, 0x22);
    EXPECT_TRUE(parse(parser, bytes).empty());
    // The same parser is still inside the unterminated exclusive; the status byte 0x90 ends it and
    // starts a note as usual.
    EXPECT_EQ(parse(parser, {0x90, 0x3C, 0x64}), (std::vector<std::string>{"90 3C 64"}));
}

} // namespace
