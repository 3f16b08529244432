/*
 * Checks the register writes and remembered state of an OPL3 driver against a machine that logs
 * port accesses. Tests call OplChip and compare the log with exact sequences, so order counts as
 * much as values. Bit 8 of a register number selects the register set, and channels 9 to 17 live
 * in the second set. Tests of a single call mostly reset the chip and clear the log first, because
 * a reset leaves 63 writes behind.
 */
#include <gtest/gtest.h>

#include "fm/OplChip.h"
#include "fm/banks/BankTable.h"
#include "support/RecordingMachine.h"

namespace {

using Write = RecordingMachine::RegisterWrite;

struct OplChipTest : ::testing::Test {
    RecordingMachine recorder;
    // The recorder is declared first because members are built in declaration order and the chip
    // is handed its machine.
    OplChip chip{recorder.machine};

    void reset(uint32_t fourOps)
    {
        chip.resetChip(fourOps);
        recorder.clear();
    }
};

// The 43 accesses are one index write, 6 reads, one data write and 35 reads; the reads only pass
// the time the chip needs after each write. Bit 8 of 0x1B3 picks the port pair at 0x222, and the
// low byte 0xB3 is the index sent.
TEST_F(OplChipTest, RegisterWriteUsesIndexPortDelaysAndDataPort)
{
    chip.writeRegister(0x1B3, 0x5A);
    ASSERT_EQ(recorder.accesses.size(), 43u);
    EXPECT_EQ(recorder.accesses[0], (RecordingMachine::PortAccess{true, 0x222, 0xB3}));
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(recorder.accesses[i], (RecordingMachine::PortAccess{false, 0x222, 0}));
    EXPECT_EQ(recorder.accesses[7], (RecordingMachine::PortAccess{true, 0x223, 0x5A}));
    for (int i = 8; i < 43; ++i)
        EXPECT_EQ(recorder.accesses[i], (RecordingMachine::PortAccess{false, 0x222, 0}));

    recorder.clear();
    chip.writeRegister(0x020, 0x01);
    EXPECT_EQ(recorder.accesses[0].port, 0x220);
    EXPECT_EQ(recorder.accesses[7].port, 0x221);
    EXPECT_EQ(recorder.accesses[42].port, 0x220);
}

TEST_F(OplChipTest, ResetWritesSequenceFourOpSelectionAndSilence)
{
    chip.resetChip(0);
    const std::vector<Write> head(recorder.registerWrites.begin(), recorder.registerWrites.begin() + 9);
    EXPECT_EQ(head, (std::vector<Write>{{0x004, 0x60}, {0x004, 0x80}, {0x105, 0x00}, {0x105, 0x01},
                                        {0x105, 0x00}, {0x001, 0x20}, {0x0BD, 0x00}, {0x105, 0x01},
                                        {0x104, 0x00}}));
    // silenceAll: key-off, then both scale levels fully attenuated, for each of the 18 channels.
    ASSERT_EQ(recorder.registerWrites.size(), 9u + 18 * 3);
    EXPECT_EQ(recorder.registerWrites[9], (Write{0x0B0, 0x00}));
    EXPECT_EQ(recorder.registerWrites[10], (Write{0x040, 0x3F}));
    EXPECT_EQ(recorder.registerWrites[11], (Write{0x043, 0x3F}));
    // Channel 17 is the ninth of the second set; its carrier has offset 0x15, so its level
    // register is 0x100 + 0x40 + 0x15.
    EXPECT_EQ(recorder.registerWrites.back(), (Write{0x155, 0x3F}));
    EXPECT_EQ(chip.channelCount, 18u);
    for (uint32_t c = 0; c < 18; ++c) {
        EXPECT_EQ(chip.loadedPair[c], SilentPair);
        EXPECT_EQ(chip.fourOpRole[c], 0);
    }
}

TEST_F(OplChipTest, ResetWithSixFourOpPairsAssignsRoles)
{
    chip.resetChip(6);
    EXPECT_EQ(recorder.registerWrites[8], (Write{0x104, 0x3F}));
    // Role 1 is the first half of a four-op pair and role 2 the second, three channels further on.
    // Pairs start at channels 0 to 2 and 9 to 11, which leaves 6 to 8 and 15 to 17 at role 0.
    const uint8_t roles[18] = {1, 1, 1, 2, 2, 2, 0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0};
    for (uint32_t c = 0; c < 18; ++c)
        EXPECT_EQ(chip.fourOpRole[c], roles[c]) << c;

    OplChip two(recorder.machine);
    two.resetChip(2);
    EXPECT_EQ(two.fourOpRole[0], 1);
    EXPECT_EQ(two.fourOpRole[1], 1);
    EXPECT_EQ(two.fourOpRole[3], 2);
    EXPECT_EQ(two.fourOpRole[4], 2);
    EXPECT_EQ(two.fourOpRole[2], 0);
}

TEST_F(OplChipTest, KeyOffKeepsShadowAndRewritesSameValue)
{
    reset(0);
    chip.keyOff(4);
    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0B4, 0x00}}));

    recorder.clear();
    // Key-off clears bit 0x20 in the written value only: 0x32 goes out as 0x12 both times while
    // the shadow stays 0x32. Block and frequency bits are kept so that the release holds its
    // pitch.
    chip.keyOn(10, OplChip::frequencyFromNote(69));
    chip.keyOff(10);
    chip.keyOff(10);
    EXPECT_EQ(recorder.registerWrites,
              (std::vector<Write>{{0x1A1, 0x43}, {0x1B1, 0x32}, {0x1B1, 0x12}, {0x1B1, 0x12}}));
    EXPECT_EQ(chip.keyBlockShadow[10], 0x32);

    recorder.clear();
    chip.setVolume(10, 40);
    for (const Write& write : recorder.registerWrites)
        EXPECT_NE(write.reg & 0xF0, 0xB0);
}

TEST_F(OplChipTest, LevelFromVolume)
{
    struct Case {
        uint32_t product;
        uint32_t level;
    };
    // 8725 and 8726 lie on the two sides of the first step. The largest product of three 0..127
    // factors, 2048383, gives 63, and larger products are held there.
    for (Case c : {Case{0, 0}, Case{8725, 0}, Case{8726, 1}, Case{127 * 127 * 127, 63},
                   Case{100 * 127 * 100, 58}, Case{100 * 100 * 100, 55}, Case{100 * 64 * 100, 50},
                   Case{0xFFFFFFFFu, 63}})
        EXPECT_EQ(OplChip::levelFromVolume(c.product), c.level) << c.product;
}

TEST_F(OplChipTest, SetVolumeScalesBothOperatorsFromLoadedPair)
{
    reset(0);
    chip.loadPatch(0, 0);  // modulator 0x8F, carrier 0x06
    recorder.clear();
    // Only the low six attenuation bits change; the key-scale bits above them pass through. The
    // values follow 63 - level + level * attenuation / 63 with a truncating division: the
    // modulator's attenuation is 15, so level 61 gives 2 + 14 = 16, and key scale 0x80 makes that
    // 0x90.
    chip.setVolume(0, 0);
    chip.setVolume(0, 63);
    chip.setVolume(0, 61);
    chip.setVolume(0, 58);
    EXPECT_EQ(recorder.registerWrites,
              (std::vector<Write>{{0x040, 0xBF}, {0x043, 0x3F}, {0x040, 0x8F}, {0x043, 0x06},
                                  {0x040, 0x90}, {0x043, 0x07}, {0x040, 0x92}, {0x043, 0x0A}}));
}

TEST_F(OplChipTest, LoadPatchWritesEightOperatorRegistersInFamilyOrder)
{
    reset(0);
    // In each register family the modulator at 0x12 comes before the carrier at 0x15. The level
    // and pan registers are not among the writes, so loading a patch alone does not set them.
    chip.loadPatch(17, 0);
    EXPECT_EQ(chip.loadedPair[17], 0);
    EXPECT_EQ(recorder.registerWrites,
              (std::vector<Write>{{0x132, 0x01}, {0x135, 0x01}, {0x172, 0xF2}, {0x175, 0xF2},
                                  {0x192, 0xF4}, {0x195, 0xF7}, {0x1F2, 0x00}, {0x1F5, 0x00}}));
    recorder.clear();
    chip.setPan(17, 0x20);
    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x1C8, 0x28}}));
}

TEST_F(OplChipTest, KeyOnSplitsFrequencyIntoBlockAndFNumber)
{
    reset(0);
    struct Case {
        double frequency;
        uint8_t a0;
        uint8_t b0;
    };
    // The frequency is halved until it is below 1023.5, where rounding still fits the ten-bit
    // F-number. Note 69 takes four halvings to about 578.5, rounded to 579 = 0x243: A0 gets 0x43,
    // and B0 gets key-on 0x20 + block 4 << 2 + top bits 2 = 0x32.
    const Case cases[] = {
        {OplChip::frequencyFromNote(69), 0x43, 0x32},  // 9256.6: block 4, F-number 579
        {OplChip::frequencyFromNote(60), 0xB0, 0x2E},  // 5504.03: block 3, F-number 688
        {1023.49, 0xFF, 0x23},                         // stays at block 0
        {1023.5, 0x00, 0x26},                          // 511.75 -> 512 at block 1
        {1023.5 * 128, 0xFF, 0x3F},                    // past block 7: held at the top
        {1e300, 0xFF, 0x3F},
        {0.0, 0x00, 0x20},
    };
    for (const Case& c : cases) {
        recorder.clear();
        chip.keyOn(0, c.frequency);
        EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0A0, c.a0}, {0x0B0, c.b0}})) << c.frequency;
        EXPECT_EQ(chip.keyBlockShadow[0], c.b0);
    }
    EXPECT_NEAR(OplChip::frequencyFromNote(69), 9256.6, 0.1);
}

TEST_F(OplChipTest, SilenceAllUsesLoadedPairsKeyScaleBits)
{
    reset(0);
    chip.loadPatch(0, 0);
    // 5000 becomes F-number 625 at block 3, so the shadow is 0x2E and the key-off write 0x0E. The
    // modulator level then goes out as 0xBF: full attenuation 0x3F with the patch's key-scale bit
    // 0x80 kept.
    chip.keyOn(0, 5000);
    recorder.clear();
    chip.silenceAll();
    ASSERT_EQ(recorder.registerWrites.size(), 54u);
    EXPECT_EQ(recorder.registerWrites[0], (Write{0x0B0, static_cast<uint8_t>(chip.keyBlockShadow[0] & 0xDF)}));
    EXPECT_EQ(recorder.registerWrites[1], (Write{0x040, 0xBF}));
    EXPECT_EQ(recorder.registerWrites[2], (Write{0x043, 0x3F}));
    EXPECT_EQ(chip.loadedPair[0], 0);
}

// With only an emulator listening, a write that repeats its register's value is left out where
// that changes nothing in the emulated chip, and only there.
TEST_F(OplChipTest, RepeatedValuesAreLeftOutOnlyWhereTheyChangeNothing)
{
    struct Case {
        const char* what;
        std::vector<Write> written;
        std::vector<Write> arriving;
    };
    const std::vector<Case> cases = {
        {"key-on, frequency, level, pan and operator registers of both sets",
         {{0x0B0, 0x31}, {0x0B0, 0x31}, {0x1A8, 0x40}, {0x1A8, 0x40}, {0x055, 0x12}, {0x055, 0x12},
          {0x0C0, 0x31}, {0x0C0, 0x31}, {0x135, 0x01}, {0x135, 0x01}, {0x0F5, 0x02}, {0x0F5, 0x02}},
         {{0x0B0, 0x31}, {0x1A8, 0x40}, {0x055, 0x12}, {0x0C0, 0x31}, {0x135, 0x01}, {0x0F5, 0x02}}},
        {"another value in between",
         {{0x0B0, 0x31}, {0x0B0, 0x11}, {0x0B0, 0x31}},
         {{0x0B0, 0x31}, {0x0B0, 0x11}, {0x0B0, 0x31}}},
        {"registers whose repeat may act: test, timers, note select, rhythm, 4-op, OPL3 mode",
         {{0x001, 0x20}, {0x001, 0x20}, {0x004, 0x80}, {0x004, 0x80}, {0x008, 0x40}, {0x008, 0x40},
          {0x0BD, 0x20}, {0x0BD, 0x20}, {0x104, 0x01}, {0x104, 0x01}, {0x105, 0x01}, {0x105, 0x01}},
         {{0x001, 0x20}, {0x001, 0x20}, {0x004, 0x80}, {0x004, 0x80}, {0x008, 0x40}, {0x008, 0x40},
          {0x0BD, 0x20}, {0x0BD, 0x20}, {0x104, 0x01}, {0x104, 0x01}, {0x105, 0x01}, {0x105, 0x01}}},
        {"a mode change in between: the same value acts anew",
         {{0x0A3, 0x40}, {0x104, 0x01}, {0x0A3, 0x40}, {0x0B0, 0x31}, {0x0BD, 0x00}, {0x0B0, 0x31}},
         {{0x0A3, 0x40}, {0x104, 0x01}, {0x0A3, 0x40}, {0x0B0, 0x31}, {0x0BD, 0x00}, {0x0B0, 0x31}}},
        {"no such channel or operator register",
         {{0x0A9, 0x01}, {0x0A9, 0x01}, {0x036, 0x01}, {0x036, 0x01}, {0x1C9, 0x01}, {0x1C9, 0x01}},
         {{0x0A9, 0x01}, {0x0A9, 0x01}, {0x036, 0x01}, {0x036, 0x01}, {0x1C9, 0x01}, {0x1C9, 0x01}}},
    };
    for (const Case& c : cases) {
        // A new chip for each case, so that no register value remembered from the case before can
        // suppress a write.
        OplChip fresh{recorder.machine};
        recorder.machine.oplRepeatsUnheard = true;
        recorder.clear();
        for (const Write& write : c.written)
            fresh.writeRegister(write.reg, write.value);
        EXPECT_EQ(recorder.registerWrites, c.arriving) << c.what;
    }

    // Anyone else listening hears every write; the values are still kept for when nobody does.
    recorder.machine.oplRepeatsUnheard = false;
    recorder.clear();
    chip.writeRegister(0x0B0, 0x31);
    chip.writeRegister(0x0B0, 0x31);
    recorder.machine.oplRepeatsUnheard = true;
    // This third write is dropped because the earlier two stored 0x31 although both were sent on;
    // hence two arrive, not three.
    chip.writeRegister(0x0B0, 0x31);
    EXPECT_EQ(recorder.registerWrites, (std::vector<Write>{{0x0B0, 0x31}, {0x0B0, 0x31}}));
}

} // namespace
