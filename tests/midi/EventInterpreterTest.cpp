/*
 * Feeds hand-built MIDI track bytes through the sequencer and checks what the event interpreter
 * leaves behind: channel state, active notes, track cursors, loop requests and log lines. Most
 * tests load a small song and run it in event passes, then look at the sequencer. Some call the
 * interpreter directly for one event, to see exactly which bytes it takes. The log is emptied when
 * read, and the channels, reported banks and loop counter are shared between the songs of one
 * test, so loops over cases clear what would leak into the next case.
 */
#include "MidiFixture.h"
#include "fm/banks/BankSet.h"
#include "fm/banks/BankTable.h"
#include "midi/EventInterpreter.h"

namespace {

using namespace midibytes;

// Both helpers append End of Track themselves, so callers pass only the events under test. Use
// playAtOnce when notes must still be there to look at, and play when only logs or lasting channel
// values matter.
struct EventInterpreterTest : MidiFixture {
    // Plays the events (each with its delta) once through, End of Track appended.
    void play(const Bytes& events)
    {
        // The first event must already carry its delta here, whereas playAtOnce adds a delta of 0
        // to each event it is given.
        loadSong({events + at(0, EndOfTrack)});
        playThrough();
    }

    // Plays events that all come at tick 0, one a pass, and stops before End of Track.
    void playAtOnce(std::initializer_list<Bytes> events)
    {
        Bytes body;
        for (const Bytes& event : events)
            body += at(0, event);
        loadSong({body + at(0, EndOfTrack)});
        // As many passes as events leaves End of Track unread, so the song has not gone back to
        // its start and the last notes and controller values can still be inspected.
        for (size_t i = 0; i < events.size(); ++i)
            runEventPass(sequencer);
    }
};

struct LogCase {
    const char* name;
    Bytes events;  // all at tick 0
    // An empty list is a check too: the events must print nothing.
    std::vector<std::string> lines;
};

TEST_F(EventInterpreterTest, ReportedEventsPrintTheirLogLines)
{
    // The SysEx length counts what follows it, so 10 is nine data bytes plus the closing F7, and
    // 0x81 0x00 is 1 * 128 + 0 = 128. Portamento joins two controllers as MSB * 128 + LSB: 3 gives
    // 384, then LSB 5 gives 389. Parameter numbers print as two hex bytes, so MSB 1 with LSB 0x20
    // reads 0120. Controller numbers and values above 127 are printed as read, hence 144 and 160.
    const std::vector<LogCase> cases = {
        {"SysEx F0", bytes({0xF0, 10}) + Bytes(9, '\x01') + "\xF7", {"SysEx F0: 10 bytes"}},
        {"SysEx F7 empty", bytes({0xF7, 0}), {"SysEx F7: 0 bytes"}},
        {"SysEx long length", bytes({0xF0, 0x81, 0x00}) + Bytes(128, '\x02'), {"SysEx F0: 128 bytes"}},
        {"text events", meta(1, "hello") + at(0, meta(2, "(c) me")) + at(0, meta(3, "Piano")) +
                            at(0, meta(4, "Inst")) + at(0, meta(5, "la")) + at(0, meta(6, "verse")),
         {"Meta 1: hello", "Meta 2: (c) me", "Meta 3: Piano", "Meta 4: Inst", "Meta 5: la", "Meta 6: verse"}},
        {"text up to its first zero", meta(3, Bytes("ab\0cd", 5)), {"Meta 3: ab"}},
        {"other meta types are silent", meta(0, "\x01\x02") + at(0, meta(7, "cue")) + at(0, meta(0x7F, "x")) +
                                            at(0, meta(0x58, "\x04\x02\x18\x08")) + at(0, meta(0x20, "\x01")),
         {}},
        {"portamento MSB then LSB", control(0, 5, 3) + at(0, control(0, 37, 5)),
         {"Portamento 0: 384 (unimplemented)", "Portamento 0: 389 (unimplemented)"}},
        {"portamento LSB keeps the MSB bits", control(4, 5, 0x7F) + at(0, control(4, 37, 0)) + at(0, control(4, 5, 1)),
         {"Portamento 4: 16256 (unimplemented)", "Portamento 4: 16256 (unimplemented)",
          "Portamento 4: 128 (unimplemented)"}},
        {"reset all controllers", control(3, 5, 2) + at(0, control(3, 121, 77)),
         {"Portamento 3: 256 (unimplemented)", "Portamento 3: 0 (unimplemented)"}},
        {"NRPN not handled", control(0, 99, 1) + at(0, control(0, 98, 0x20)) + at(0, control(0, 6, 5)) +
                                 at(0, control(0, 38, 7)),
         {"NRPN 0120 <- 5 (MSB) (ch 0)", "NRPN 0120 <- 7 (LSB) (ch 0)"}},
        {"RPN not handled", control(3, 101, 0) + at(0, control(3, 100, 1)) + at(0, control(3, 6, 64)),
         {"RPN 0001 <- 64 (MSB) (ch 3)"}},
        {"LSB of a handled parameter", control(15, 38, 9), {"RPN 0000 <- 9 (LSB) (ch 15)"}},
        {"RPN of an NRPN number", control(0, 101, 1) + at(0, control(0, 100, 8)) + at(0, control(0, 6, 64)),
         {"RPN 0108 <- 64 (MSB) (ch 0)"}},
        {"controllers not handled", control(2, 120, 0) + at(0, control(0, 127, 5)) + at(0, control(0, 0x90, 0xA0)) +
                                        at(0, control(14, 122, 1)),
         {"Ctrl 120 <- 0 (ch 2)", "Ctrl 127 <- 5 (ch 0)", "Ctrl 144 <- 160 (ch 0)", "Ctrl 122 <- 1 (ch 14)"}},
        {"silent and handled controllers", control(0, 65, 1) + at(0, control(0, 91, 2)) + at(0, control(0, 92, 3)) +
                                               at(0, control(0, 93, 4)) + at(0, control(0, 94, 5)) +
                                               at(0, control(0, 95, 6)) + at(0, control(0, 113, 7)) +
                                               at(0, control(0, 0, 0)) + at(0, control(0, 32, 0)) +
                                               at(0, control(0, 1, 9)) + at(0, control(0, 64, 0)) +
                                               at(0, control(0, 123, 0)),
         {}},
    };
    for (const LogCase& c : cases) {
        // Drops lines logged before this case, so that the comparison below sees only its own.
        takeLog();
        play(at(0, c.events));
        EXPECT_EQ(takeLog(), c.lines) << c.name;
    }
}

TEST_F(EventInterpreterTest, UndefinedBanksAreReportedOncePerBankAndSlot)
{
    // Channel 0 plays three notes on bank 1 with program 5 but may report only once; program 6 is
    // a new slot and reports again. Channels 1 and 2 both select bank LSB 3, which must give a
    // single line between them.
    playAtOnce({control(0, 0, 1), bytes({0xC0, 5}), noteOn(0, 60, 100), noteOff(0, 60), noteOn(0, 60, 100),
                noteOff(0, 60), noteOn(0, 62, 100), noteOff(0, 62), bytes({0xC0, 6}), noteOn(0, 60, 100),
                noteOff(0, 60), control(9, 0, 2), noteOn(9, 36, 100), control(1, 32, 3), noteOn(1, 60, 90),
                noteOn(1, 61, 90), control(2, 32, 3), noteOn(2, 60, 90)});
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"[0]Bank 1 undefined, patch=M5", "[0]Bank 1 undefined, patch=M6",
                                                   "[9]Bank 2 undefined, patch=P36", "[1]Bank lsb 3 undefined"}));
    EXPECT_EQ(reportedBanks.size(), 4u);
    // An MSB report is keyed by bank * 256 + slot, with percussion slots starting at 128: key 36
    // on bank 2 gives 2 * 256 + 164 = 676. An LSB report is keyed by LSB * 65536 alone, without
    // the slot, which is why channel 2 adds no fourth line for LSB 3.
    for (const uint32_t key : {1u * 256 + 5, 1u * 256 + 6, 2u * 256 + 164, 3u * 65536})
        EXPECT_TRUE(reportedBanks.contains(key)) << key;
    // The sound still comes from the start-up bank.
    const ActiveNote* melodic = note(1, 60);
    ASSERT_NE(melodic, nullptr);
    EXPECT_EQ(melodic->instrumentIndex, builtInBanks().instrumentFor(0, 0));

    playThrough();  // End of Track: back to the start
    playThrough();  // and all of it once more: no report is repeated
    EXPECT_EQ(takeLog(), std::vector<std::string>{});
}

TEST_F(EventInterpreterTest, PercussionChannelUsesSlot128PlusKeyAndMapsTheTone)
{
    playAtOnce({noteOn(9, 36, 100), bytes({0xC3, 40}), noteOn(3, 50, 100)});
    const ActiveNote* drum = note(9, 36);
    ASSERT_NE(drum, nullptr);
    // 128 + 36 = 164. The melodic note below takes its program, 40, as the slot instead.
    EXPECT_EQ(drum->midiInstrument, 164);
    EXPECT_EQ(drum->instrumentIndex, builtInBanks().instrumentFor(0, 164));
    // The note is still looked up by the key that was played, 36; only the tone that sounds goes
    // through the instrument's mapping.
    EXPECT_EQ(drum->tone, mappedNote(instrumentEntries[builtInBanks().instrumentFor(0, 164)], 36));
    const ActiveNote* melodic = note(3, 50);
    ASSERT_NE(melodic, nullptr);
    EXPECT_EQ(melodic->midiInstrument, 40);
    EXPECT_EQ(melodic->tone, mappedNote(instrumentEntries[builtInBanks().instrumentFor(0, 40)], 50));
}

TEST_F(EventInterpreterTest, KeysWithoutABankSlotStartNothing)
{
    // Key 0x80 would need slot 128 + 128 = 256 and key 0xC8 slot 328. The first is the lowest key
    // to be refused, so it pins the boundary.
    playAtOnce({control(9, 0, 5), noteOn(9, 0xC8, 100), noteOn(9, 0x80, 100)});
    EXPECT_TRUE(channel(9).activeNotes.empty());
    // A refused key must not count as the start of the music either.
    EXPECT_FALSE(sequencer.currentPosition.started);
    EXPECT_EQ(takeLog(), std::vector<std::string>{});
    // On a melodic channel the same byte is a key as read: the slot is the program.
    playAtOnce({noteOn(0, 0xC8, 100)});
    EXPECT_NE(note(0, 0xC8), nullptr);
}

TEST_F(EventInterpreterTest, NoteOffsAndRepeatedNoteOnsRelease)
{
    // Covers both ways to release: a note-on with velocity 0 and a real note-off.
    playAtOnce({noteOn(0, 60, 100), noteOn(0, 60, 0), noteOn(0, 61, 100), noteOff(0, 61, 64)});
    EXPECT_TRUE(channel(0).activeNotes.empty());
    // Stays set after the notes have gone, since it records that a note has sounded, not that one
    // is sounding.
    EXPECT_TRUE(sequencer.currentPosition.started);

    playAtOnce({noteOn(0, 60, 100), noteOn(0, 60, 90)});
    ASSERT_EQ(channel(0).activeNotes.size(), 1u);
    EXPECT_EQ(note(0, 60)->velocity, 90);
    // Counts users over all FM channels, because a repeated note could land on another channel and
    // leave the old entry behind; that would make the sum 2.
    size_t users = 0;
    for (const FmChannelState& state : sequencer.fmChannelStates)
        users += state.users.size();
    EXPECT_EQ(users, 1u);  // the first one left its FM channel
}

TEST_F(EventInterpreterTest, PressureReplacesVelocities)
{
    // 0xA2 is key pressure on channel 2. Key 70 is not sounding, and pressure on it must not
    // create a note.
    playAtOnce({noteOn(2, 60, 100), noteOn(2, 64, 100), bytes({0xA2, 64, 30}), bytes({0xA2, 70, 5})});
    EXPECT_EQ(note(2, 60)->velocity, 100);
    EXPECT_EQ(note(2, 64)->velocity, 30);
    EXPECT_EQ(note(2, 70), nullptr);
    // 0xD2 is channel pressure and reaches all the channel's notes. Its value 0 must not release
    // them, unlike a note-on with velocity 0.
    playAtOnce({noteOn(2, 60, 100), noteOn(2, 64, 100), bytes({0xD2, 0})});
    EXPECT_EQ(note(2, 60)->velocity, 0);  // silent but still sounding
    EXPECT_EQ(note(2, 64)->velocity, 0);
}

TEST_F(EventInterpreterTest, VolumeZeroSilencesWithoutReleasing)
{
    loadSong({at(0, noteOn(0, 60, 100)) + at(0, control(0, 7, 0)) + at(0, EndOfTrack)});
    runEventPass(sequencer);
    ASSERT_NE(note(0, 60), nullptr);
    const uint32_t fm = note(0, 60)->fmChannels.begin()->first;
    // Clearing between the two passes leaves only the writes caused by the volume change.
    recorder.clear();
    runEventPass(sequencer);
    ASSERT_NE(note(0, 60), nullptr);
    // An ASSERT, since the next lines index the second write.
    ASSERT_EQ(recorder.registerWrites.size(), 2u);
    EXPECT_EQ(recorder.registerWrites[1].reg, 0x43 + operatorRegisterOffset[fm]);
    // Volume 0 must set all six low bits of the value; the mask leaves the upper two bits out of
    // the check.
    EXPECT_EQ(recorder.registerWrites[1].value & 0x3F, 0x3F);
}

TEST_F(EventInterpreterTest, PitchBendFollowsTheSensitivity)
{
    struct Case {
        Bytes setUp;
        int lsb;
        int msb;
        double bend;
    };
    // Controllers 101 and 100 select RPN 0, the bend range, and data entry then sets it to 12
    // semitones.
    const Bytes range12 = control(0, 101, 0) + at(0, control(0, 100, 0)) + at(0, control(0, 6, 12));
    // The bend is (MSB * 128 + LSB - 8192) * range / 8192. With the default range of 2, 0x7F 0x7F
    // is 16383 - 8192 = 8191 and gives 1.99976, just short of 2, while 0 0 reaches exactly -2.
    const std::vector<Case> cases = {
        {"", 0x00, 0x40, 0.0},
        {"", 0x7F, 0x7F, 1.999755859375},
        {"", 0x00, 0x00, -2.0},
        {range12, 0x7F, 0x7F, 8191 * 12 / 8192.0},
        // Without a parameter selection a data entry sets the bend range.
        {control(0, 6, 1), 0x00, 0x00, -1.0},
        // Controller 121 keeps the range and centres the bend.
        {range12 + at(0, control(0, 121, 0)), 0x00, 0x00, -12.0},
    };
    for (const Case& c : cases) {
        // Without this a range of 12 set by one case would carry over to the next.
        sequencer.channels = {};
        // An empty set-up gets no delta, as a delta without an event would shift the reading of
        // all that follows.
        play((c.setUp.empty() ? "" : at(0, c.setUp)) + at(0, bytes({0xE0, c.lsb, c.msb})));
        EXPECT_DOUBLE_EQ(channel(0).bend, c.bend) << c.lsb << " " << c.msb;
    }
    // The channels are not cleared first, so this centres a channel whose last expected bend was
    // -12.
    play(at(0, control(0, 121, 0)));
    EXPECT_EQ(channel(0).bend, 0.0);
}

TEST_F(EventInterpreterTest, ResetAllControllersRestoresItsListOnly)
{
    // Moves each value away from its default before controller 121, including the three vibrato
    // NRPNs 8, 9 and 10, so that a value the reset forgets shows up.
    playAtOnce({control(5, 0, 3), control(5, 32, 4), bytes({0xC5, 9}), control(5, 7, 10), control(5, 11, 20),
                control(5, 10, 0), control(5, 1, 50), control(5, 64, 127), bytes({0xE5, 0, 0}), control(5, 99, 1),
                control(5, 98, 8), control(5, 6, 10), control(5, 98, 9), control(5, 6, 0), control(5, 98, 10),
                control(5, 6, 64), control(5, 5, 1), control(5, 121, 0)});
    const MidiChannelState& c = channel(5);
    const MidiChannelState initial;
    EXPECT_EQ(c.volume, 100);
    EXPECT_EQ(c.expression, 100);
    // The same bits that pan values 32 to 95 give.
    EXPECT_EQ(c.panBits, 0x30);
    EXPECT_EQ(c.modulation, 0);
    EXPECT_EQ(c.sustain, 0);
    EXPECT_EQ(c.bend, 0.0);
    EXPECT_EQ(c.portamento, 0);
    EXPECT_EQ(c.vibratoSpeed, initial.vibratoSpeed);
    EXPECT_EQ(c.vibratoDepth, initial.vibratoDepth);
    EXPECT_EQ(c.vibratoDelayMs, 0);
    // Left alone:
    EXPECT_EQ(c.bankMsb, 3);
    EXPECT_EQ(c.bankLsb, 4);
    EXPECT_EQ(c.patch, 9);
    // The parameter selection survives, so a data entry after the reset would still go to NRPN
    // 1/10, the last one selected.
    EXPECT_EQ(c.paramIsNrpn, 1);
    EXPECT_EQ(c.paramMsb, 1);
    EXPECT_EQ(c.paramLsb, 10);
}

TEST_F(EventInterpreterTest, NrpnVibratoParametersFollowTheirCurves)
{
    struct Case {
        int parameter;
        int value;
        double speed;
        double depth;
        int32_t delayMs;
    };
    const MidiChannelState initial;
    const double speed = initial.vibratoSpeed;
    const double depth = initial.vibratoDepth;
    // Speed has three branches: below 64 it is 62.5 / value times the base, with 0 counted as 1;
    // at 64 it is the base itself; above, the base is divided by a line that rises to about 3 at
    // 127. Depth is linear, (value - 64) * 0.0015, so 63 gives -0.0015. The delay is in whole
    // milliseconds and comes to 0 for small values.
    const std::vector<Case> cases = {
        {0x0A, 64, speed, depth, 33},
        {0x0A, 127, speed, depth, 5074},
        {0x0A, 10, speed, depth, 0},
        {0x0A, 0, speed, depth, 0},
        {0x0A, 1, speed, depth, 0},
        {0x08, 64, 31.41592653, depth, 0},
        {0x08, 127, 31.41592653 / (0.051153846 * 127 - 3.4965385), depth, 0},
        {0x08, 0, 62.5 * 31.41592653, depth, 0},
        {0x08, 32, 62.5 / 32 * 31.41592653, depth, 0},
        {0x08, 100, 31.41592653 / (0.051153846 * 100 - 3.4965385), depth, 0},
        {0x09, 63, speed, -0.0015, 0},
        {0x09, 64, speed, 0.0, 0},
        {0x09, 127, speed, 63 * 0.0015, 0},
    };
    for (const Case& c : cases) {
        // Each case expects the two parameters it does not set to be at their defaults.
        sequencer.channels = {};
        playAtOnce({control(7, 99, 1), control(7, 98, c.parameter), control(7, 6, c.value)});
        EXPECT_DOUBLE_EQ(channel(7).vibratoSpeed, c.speed) << c.parameter << " " << c.value;
        EXPECT_DOUBLE_EQ(channel(7).vibratoDepth, c.depth) << c.parameter << " " << c.value;
        EXPECT_EQ(channel(7).vibratoDelayMs, c.delayMs) << c.parameter << " " << c.value;
        // Data entry also sets the bend range when RPN 0 is selected; with an NRPN selected it
        // must not.
        EXPECT_EQ(channel(7).bendSensitivity, initial.bendSensitivity);
    }
    sequencer.channels = {};
    playAtOnce({control(7, 99, 1), control(7, 98, 8), control(7, 6, 127)});
    // Checks the curve against a plain figure: 0.051153846 * 127 - 3.4965385 is about 3, and
    // 31.416 / 3 is 10.47.
    EXPECT_NEAR(channel(7).vibratoSpeed, 10.47, 0.01);
}

TEST_F(EventInterpreterTest, PanSplitsTheRangeInThree)
{
    // Pairs sit on both sides of each boundary, 31/32 and 95/96. 200 is no valid data byte but
    // still falls in the last range.
    const std::vector<std::pair<int, int>> cases = {{0, 0x10},  {31, 0x10},  {32, 0x30}, {95, 0x30},
                                                    {96, 0x20}, {127, 0x20}, {200, 0x20}};
    for (const auto& [value, bits] : cases) {
        playAtOnce({control(1, 10, value)});
        EXPECT_EQ(channel(1).panBits, bits) << value;
    }
}

TEST_F(EventInterpreterTest, MarkersRequestLoopPointsOnlyForTheExactTexts)
{
    struct Case {
        Bytes text;
        bool start;
        bool end;
    };
    // The text with an explicit zero is 8 bytes long, so it must not match although it prints as
    // loopEnd. The case after loopEnd expects no end request, and only the start flag is cleared
    // below, so loading a song has to clear the other.
    for (const Case& c : {Case{"loopStart", true, false}, {"loopEnd", false, true}, {"loopstart", false, false},
                          {"loopStart ", false, false}, {"loopEn", false, false}, {Bytes("loopEnd\0", 8), false, false},
                          {"LoopEnd", false, false}}) {
        loadSong({at(0, meta(6, c.text)) + at(0, EndOfTrack)});
        sequencer.loopStartRequested = false;  // the loader asks for the song's start
        interpretEvent(sequencer, 0);
        EXPECT_EQ(sequencer.loopStartRequested, c.start) << c.text;
        EXPECT_EQ(sequencer.loopEndRequested, c.end) << c.text;
        // c_str() ends the text at its first zero, as the log does.
        const std::string printed = "Meta 6: " + std::string(c.text.c_str());
        EXPECT_EQ(takeLog(), std::vector<std::string>{printed});
    }
}

TEST_F(EventInterpreterTest, TempoTakesAllItsBytes)
{
    struct Case {
        Bytes data;
        double microseconds;
    };
    // The bytes are read big-endian whatever their number: 0x07A120 is 500000. Of five bytes only
    // the last four count, as 0x12 is shifted out of 32 bits, and no bytes at all give 0.
    for (const Case& c : {Case{bytes({0x07, 0xA1, 0x20}), 500000}, {bytes({0x01, 0x00, 0x00, 0x00}), 16777216},
                          {bytes({0x00}), 0}, {"", 0}, {bytes({0x12, 0x34, 0x56, 0x78, 0x9A}), 0x3456789A}}) {
        loadSong({at(0, meta(0x51, c.data)) + at(0, EndOfTrack)});
        interpretEvent(sequencer, 0);
        // Microseconds per quarter note over 96 ticks: 500000 gives about 0.0052 seconds a tick.
        EXPECT_DOUBLE_EQ(sequencer.secondsPerTick, c.microseconds * (0.000001 / 96)) << c.microseconds;
    }
}

TEST_F(EventInterpreterTest, RunningStatusSurvivesSysExAndMetaEvents)
{
    // The pairs 62, 100 and 64, 100 have no status byte and become note-ons only if 0x90 is still
    // remembered after the SysEx and the text.
    playAtOnce({noteOn(0, 60, 100), bytes({0xF0, 2, 1, 0xF7}), bytes({62, 100}), meta(1, "x"), bytes({64, 100})});
    EXPECT_NE(note(0, 60), nullptr);
    EXPECT_NE(note(0, 62), nullptr);
    EXPECT_NE(note(0, 64), nullptr);
    EXPECT_EQ(cursor(0).runningStatus, 0x90);
}

TEST_F(EventInterpreterTest, DataByteAtTheStartIsANoteOffOnChannelZero)
{
    loadSong({at(0, bytes({60, 64})) + at(0, EndOfTrack)});
    interpretEvent(sequencer, 0);
    EXPECT_EQ(cursor(0).runningStatus, 0x80);
    // One delta byte, already read when the song was loaded, plus the two data bytes.
    EXPECT_EQ(cursor(0).position, 3u);
    EXPECT_TRUE(channel(0).activeNotes.empty());
}

TEST_F(EventInterpreterTest, SystemStatusesConsumeOnlyTheirOwnData)
{
    struct Case {
        Bytes event;
        uint32_t length;         // bytes the event takes
        int32_t runningStatus;   // after it, from a note-on running status
    };
    // F3 takes one data byte and F2 two, and both leave the running status alone. The others take
    // none and become the running status themselves.
    for (const Case& c : {Case{bytes({0xF3, 0x01}), 2, 0x90}, {bytes({0xF2, 0x01, 0x02}), 3, 0x90},
                          {bytes({0xF8}), 1, 0xF8}, {bytes({0xF1}), 1, 0xF1}, {bytes({0xFE}), 1, 0xFE},
                          {bytes({0xF6}), 1, 0xF6}}) {
        // The extra 0x05 0x00 follows each event as bait: an event that took too much would move
        // the cursor past 1 + length.
        loadSong({at(0, c.event) + bytes({0x05, 0x00}) + at(0, EndOfTrack)});
        sequencer.currentPosition.trackCursors[0].runningStatus = 0x90;
        interpretEvent(sequencer, 0);
        EXPECT_EQ(cursor(0).position, 1 + c.length) << int(uint8_t(c.event[0]));
        EXPECT_EQ(cursor(0).runningStatus, c.runningStatus) << int(uint8_t(c.event[0]));
    }
    // With such a running status, a data byte is left for the scheduler's next delta time.
    loadSong({at(0, bytes({0xF8})) + bytes({0x05, 0x00}) + at(0, EndOfTrack)});
    // Places the cursor on the 0x05, behind the delta and the F8, as if the F8 had just been read.
    sequencer.currentPosition.trackCursors[0].position = 2;
    sequencer.currentPosition.trackCursors[0].runningStatus = 0xF8;
    interpretEvent(sequencer, 0);
    EXPECT_EQ(cursor(0).position, 2u);
    EXPECT_EQ(cursor(0).runningStatus, 0xF8);
}

TEST_F(EventInterpreterTest, EventsCutOffByTheTrackEndAreDroppedAndEndTheTrack)
{
    // The running-status case stops after 0x3E, key 62, which is the note the loop checks for. The
    // oversized lengths decode to 33554431 and 262143 bytes, far beyond the few that follow them.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"note-on without velocity", bytes({0x90, 0x3C})},
        {"note-on without key", bytes({0x90})},
        {"running status without its second byte", noteOn(0, 60, 100) + at(0, bytes({0x3E}))},
        {"controller without value", bytes({0xB0, 0x07})},
        {"program change without program", bytes({0xC0})},
        {"pitch bend without MSB", bytes({0xE0, 0x00})},
        {"song position without data", bytes({0xF2, 0x00})},
        {"SysEx longer than the track", bytes({0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01, 0x02})},
        {"SysEx length cut off", bytes({0xF0, 0x81})},
        {"meta text longer than the track", bytes({0xFF, 0x01, 0x8F, 0xFF, 0x7F}) + "abc"},
        {"meta without length", bytes({0xFF, 0x01})},
        {"meta without type", bytes({0xFF})},
        {"end of track without length", bytes({0xFF, 0x2F})},
        {"delta time cut off", noteOn(0, 60, 100) + bytes({0x81})},
    };
    for (const auto& [name, events] : cases) {
        takeLog();
        sequencer.channels = {};
        // No End of Track is appended, so the cut-off event has to end the track by itself.
        loadSong({at(0, events)});
        playThrough(10);
        // Exactly one return to the start shows that the track ended there.
        EXPECT_EQ(sequencer.loopReturns, 1u) << name;
        EXPECT_EQ(takeLog(), std::vector<std::string>{}) << name;
        EXPECT_EQ(note(0, 62), nullptr) << name;
        // The counter is cleared by hand because each case expects it to reach 1 from 0.
        sequencer.loopReturns = 0;
    }
}

} // namespace
