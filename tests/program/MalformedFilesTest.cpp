/*
 * Builds small MIDI files in memory, each with a particular defect or odd value, writes them to
 * /tmp and plays them with the real program. The helpers join into a file: a header, then tracks
 * whose lengths are computed, with the raw bytes of a case in between. A file that is refused ends
 * with status 2 and one fixed message; one that can be played in part ends with status 0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

using Bytes = std::string;

// Most significant byte first, as MIDI files store numbers: 100 gives 00 00 00 64. Each cast keeps
// the low eight bits of the shifted value.
Bytes be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The bytes after the length are format 1, the track count and the division, so header(2, 96) ends
// in 00 01 00 02 00 60. The count is written as given, whether or not that many tracks follow.
Bytes header(uint16_t tracks, uint16_t division)
{
    return Bytes("MThd", 4) + be32(6) + Bytes("\x00\x01", 2) +
           Bytes{static_cast<char>(tracks >> 8), static_cast<char>(tracks)} +
           Bytes{static_cast<char>(division >> 8), static_cast<char>(division)};
}

// The length is taken from the body and so is right by construction; cases that need a wrong one
// spell out MTrk and be32 themselves.
Bytes track(const Bytes& body)
{
    return "MTrk" + be32(static_cast<uint32_t>(body.size())) + body;
}

// The length is passed because the literal starts with a zero byte, which would otherwise end it
// at once. The note is released after 0x60 = 96 ticks, one quarter note at division 96.
const Bytes Note = Bytes("\x00\x90\x3c\x64\x60\x80\x3c\x40", 8);
const Bytes End = Bytes("\x00\xff\x2f\x00", 4);

std::string writeFixture(const std::string& name, const Bytes& bytes)
{
    const std::string path = "/tmp/tonvex-malformed-" + name + ".mid";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

struct Case {
    const char* name;
    Bytes bytes;
    int status;
};

TEST(MalformedFiles, EachEndsInBoundedTimeWithItsStatus)
{
    // Byte counts must match their literals when a case is edited. In unterminated-meta-text the
    // length 8f ff 7f means 262143 bytes while three follow; its literal is split before abc
    // because a hex escape would take those letters as digits.
    const std::vector<Case> cases = {
        {"empty", "", 2},
        {"truncated-header", Bytes("MThd\x00\x00\x00\x06\x00", 9), 2},
        {"header-length-7", Bytes("MThd", 4) + be32(7) + Bytes(6, '\0') + track(Note + End), 2},
        {"riff-never-reaching-mthd", "RIFF" + Bytes(16, 'x') + "RIFF" + Bytes(30, 'y'), 2},
        {"foreign-chunk", header(2, 96) + track(Note + End) + "XTRA" + be32(4) + "abcd", 2},
        {"truncated-track", header(1, 96) + "MTrk" + be32(100) + Bytes("\x00\x90\x3c", 3), 0},
        {"huge-length", header(1, 96) + "MTrk" + be32(0xFFFFFFFFu) + Note, 0},
        {"missing-tracks", header(40000, 96) + track(Note + End), 0},
        {"zero-tracks", header(0, 96), 0},
        {"division-zero", header(1, 0) + track(Note + End), 0},
        {"tempo-zero", header(1, 96) + track(Bytes("\x00\xff\x51\x03\x00\x00\x00", 7) + Note + End), 0},
        {"no-note-at-all", header(1, 96) + track(Bytes("\x00\xb0\x07\x64", 4) + End), 0},
        {"endless-running-status", header(1, 96) + track(Bytes("\x00\x90\x3c\x64", 4) + Bytes(5000, '\x01')), 0},
        {"unterminated-sysex", header(1, 96) + track(Bytes("\x00\xf0\x8f\xff\xff\x7f\x01\x02", 8)), 0},
        {"unterminated-meta-text", header(1, 96) + track(Note + Bytes("\x00\xff\x01\x8f\xff\x7f" "abc", 9)), 0},
        {"long-variable-length", header(1, 96) + track(Note + Bytes("\xff\xff\xff\xff\xff\xff\x7f\x90\x3c\x00", 10)), 0},
        {"delta-overflow",
         header(2, 96) + track(Note + Bytes("\xff\xff\xff\x7f\x90\x3c\x64\xff\xff\xff\x7f\x80\x3c\x00", 14) + End) +
             track(Note + Bytes("\x8f\xff\xff\x7f\x90\x40\x64", 7) + End),
         0},
        {"values-above-127",
         header(1, 96) + track(Bytes("\x00\x99\xc8\x64\x00\x90\xff\xff\x00\xb0\xff\x90\x00\xe0\xff\xff", 16) + Note + End), 0},
        {"loop-start-and-end-together",
         header(1, 96) + track(Bytes("\x00\xff\x06\x09loopStart\x00\xff\x06\x07loopEnd", 24) + End), 0},
        {"loop-end-before-any-note", header(1, 96) + track(Bytes("\x00\xff\x06\x07loopEnd", 11) + Note + End), 0},
    };
    for (const Case& c : cases) {
        const std::string path = writeFixture(c.name, c.bytes);
        // The limit of three seconds ends songs that would otherwise go on looping, so a time-out
        // points to a player that is stuck.
        const ProgramRun run = runProgram({"--fast", "--opl=none", "--seconds=3", path}, 60);
        EXPECT_FALSE(run.timedOut) << c.name;
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.errors;
        if (c.status == 2) {
            EXPECT_EQ(run.errors, path + ": Invalid format\n") << c.name;
        }
        // The checks above do not leave the loop when they fail, so the fixture is removed in that
        // case too.
        std::remove(path.c_str());
    }
}

TEST(MalformedFiles, MissingFileIsReportedWithTheSystemsErrorText)
{
    const ProgramRun run = runProgram({"--opl=none", "/nonexistent/dir/song.mid"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "/nonexistent/dir/song.mid: No such file or directory\n");
}

} // namespace
