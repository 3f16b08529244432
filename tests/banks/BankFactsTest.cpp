// The rows and counts of the instrument tables that the rest of tonvex relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "fm/banks/BankTable.h"
#include "fm/banks/BankSet.h"

namespace {

// Pins chosen rows, slots and counts of the built-in tables to literal values, so that a moved
// index or an altered register shows up here. The rows chain together: a bank and slot lead to an
// entry, the entry to two pairs, and a pair to eleven registers and a fine tune. registersOf and
// banksHolding bring table contents into a form that one comparison can check. Renumbering entries
// or pairs means updating the literals in several tests at once.
std::array<uint8_t, 11> registersOf(const OperatorPair& p)
{
    return {p.modulatorFlags,         p.modulatorAttackDecay, p.modulatorSustainRelease, p.modulatorWaveform,
            p.carrierFlags,           p.carrierAttackDecay,   p.carrierSustainRelease,   p.carrierWaveform,
            p.modulatorScaleLevel,    p.carrierScaleLevel,    p.feedbackConnection};
}

std::vector<uint32_t> banksHolding(uint32_t slot, uint16_t entry)
{
    // Filled in rising bank order, so the expected lists must be ascending; an entry that no bank
    // has in this slot gives an empty list.
    std::vector<uint32_t> banks;
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        if (builtInBanks().instrumentFor(bank, slot) == entry)
            banks.push_back(bank);
    return banks;
}

struct PairRow {
    uint16_t index;
    std::array<uint8_t, 11> registers;
    // Held apart from the registers because it is a signed shift of the note in semitones.
    int8_t fineTune;
};

TEST(BankFacts, PinnedOperatorPairsHoldTheirRegisters)
{
    // Both scale levels of the silent pair are 0x3F and both attack rates 0, so neither operator
    // can be heard.
    const PairRow rows[] = {
        {SilentPair, {0x10, 0x00, 0xF0, 0x00, 0x10, 0x00, 0xF0, 0x00, 0x3F, 0x3F, 0x00}, 0},
        {192, {0x27, 0x62, 0xFE, 0x00, 0x0A, 0x95, 0xD9, 0x03, 0x00, 0x07, 0x08}, 0},
        {0, {0x01, 0xF2, 0xF4, 0x00, 0x01, 0xF2, 0xF7, 0x00, 0x8F, 0x06, 0x08}, 0},
        {598, {0x31, 0xF1, 0xB2, 0x00, 0x11, 0xF1, 0xAF, 0x00, 0x8F, 0x83, 0x08}, 0},
        {599, {0x31, 0xF1, 0xB2, 0x00, 0x31, 0xC1, 0xD5, 0x00, 0x19, 0x01, 0x09}, 0},
        {127, {0x10, 0xF8, 0x77, 0x02, 0x11, 0xF3, 0x06, 0x00, 0x44, 0x00, 0x08}, 0},
        {359, {0x30, 0xF0, 0xF3, 0x01, 0x30, 0xF1, 0xF4, 0x01, 0x54, 0x00, 0x0A}, 12},
        {170, {0x23, 0x95, 0x19, 0x01, 0x21, 0x84, 0x19, 0x00, 0x48, 0x00, 0x08}, 0},
    };
    for (const PairRow& row : rows) {
        // ASSERT leaves the test before an index past the table is read; the EXPECTs after it let
        // the other rows report too.
        ASSERT_LT(row.index, OperatorPairCount);
        EXPECT_EQ(registersOf(operatorPairs[row.index]), row.registers) << "pair " << row.index;
        EXPECT_EQ(operatorPairs[row.index].fineTune, row.fineTune) << "pair " << row.index;
    }
}

struct EntryRow {
    uint16_t index;
    uint16_t firstPair;
    uint16_t secondPair;
    uint8_t noteMapping;
    uint16_t keyOnMs;
    uint16_t releaseMs;
};

TEST(BankFacts, PinnedEntriesHoldTheirPairsMappingAndDurations)
{
    // Entry 649 joins pairs 598 and 599, while the other rows name one pair twice.
    const EntryRow rows[] = {
        {BlankInstrument, 192, 192, 83, 273, 273}, {0, 0, 0, 0, 1560, 1560},         {649, 598, 599, 0, 1800, 1800},
        {127, 127, 127, 16, 40, 40},               {430, 359, 359, 0, 1260, 1260},   {170, 170, 170, 0, 40000, 13},
    };
    for (const EntryRow& row : rows) {
        ASSERT_LT(row.index, InstrumentEntryCount);
        const InstrumentEntry& e = instrumentEntries[row.index];
        EXPECT_EQ(e.firstPair, row.firstPair) << "entry " << row.index;
        EXPECT_EQ(e.secondPair, row.secondPair) << "entry " << row.index;
        EXPECT_EQ(e.noteMapping, row.noteMapping) << "entry " << row.index;
        EXPECT_EQ(e.keyOnMs, row.keyOnMs) << "entry " << row.index;
        EXPECT_EQ(e.releaseMs, row.releaseMs) << "entry " << row.index;
    }
}

TEST(BankFacts, TellingRowsStandInTheirSlotsAndGapsPlayTheBlankInstrument)
{
    struct SlotRow {
        uint32_t bank;
        uint32_t slot;
        uint16_t entry;
    };
    // Slots 0 to 127 are programs and 128 + key is percussion, so 128 + 35 is slot 163. Bank 0's
    // keys 34 and 88 lie just outside its defined range 35 to 87, and bank 21 shows that a program
    // can be a gap as well.
    const SlotRow rows[] = {
        {0, 0, 0},     {8, 0, 649},     {0, 128 + 35, 127}, {5, 0, 430},
        {1, 0, 170},   {29, 0, 2},      {21, 0, BlankInstrument},
        {0, 128 + 34, BlankInstrument}, {0, 128 + 88, BlankInstrument}, {39, 128 + 35, BlankInstrument},
    };
    for (const SlotRow& row : rows)
        EXPECT_EQ(builtInBanks().instrumentFor(row.bank, row.slot), row.entry) << "bank " << row.bank << " slot " << row.slot;
}

TEST(BankFacts, EveryIndexIsInRange)
{
    // 649 and 599 are the highest literal entry and pair indexes pinned in these tests, so both
    // tables must reach past them.
    ASSERT_GT(InstrumentEntryCount, 649u);
    ASSERT_GT(OperatorPairCount, 599u);
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        for (uint32_t slot = 0; slot < SlotCount; ++slot)
            ASSERT_LT(builtInBanks().instrumentFor(bank, slot), InstrumentEntryCount) << "bank " << bank << " slot " << slot;
    for (size_t i = 0; i < InstrumentEntryCount; ++i) {
        ASSERT_LT(instrumentEntries[i].firstPair, OperatorPairCount) << "entry " << i;
        ASSERT_LT(instrumentEntries[i].secondPair, OperatorPairCount) << "entry " << i;
    }
}

TEST(BankFacts, StatisticsOfTheBanksTheStartUpReportNames)
{
    struct StatisticsRow {
        uint32_t bank;
        BankStatistics statistics;
    };
    // Bank 0's 53 percussive slots are its keys 35 to 87: 87 - 35 + 1.
    const StatisticsRow rows[] = {
        {8, {128, 128, 51, 53}},
        {5, {29, 128, 1, 47}},
        {21, {4, 5, 0, 0}},
        {0, {0, 128, 0, 53}},
    };
    for (const StatisticsRow& row : rows) {
        const BankStatistics s = builtInBanks().statistics(row.bank);
        EXPECT_EQ(s.fourOpMelodic, row.statistics.fourOpMelodic) << "bank " << row.bank;
        EXPECT_EQ(s.melodic, row.statistics.melodic) << "bank " << row.bank;
        EXPECT_EQ(s.fourOpPercussive, row.statistics.fourOpPercussive) << "bank " << row.bank;
        EXPECT_EQ(s.percussive, row.statistics.percussive) << "bank " << row.bank;
    }
}

TEST(BankFacts, BankZeroDefinesPercussionKeys35To87AndNoOther)
{
    // Two truth values are compared, so a missing key inside 35 to 87 fails as well as an extra
    // one outside it.
    for (uint32_t key = 0; key < 128; ++key)
        EXPECT_EQ(builtInBanks().instrumentFor(0, 128 + key) != BlankInstrument, key >= 35 && key <= 87) << "key " << key;
}

TEST(BankFacts, MelodicOnlyBanksDefineNoPercussion)
{
    for (uint32_t bank : {39u, 49u, 50u}) {
        EXPECT_EQ(builtInBanks().statistics(bank).percussive, 0u) << "bank " << bank;
        EXPECT_EQ(builtInBanks().statistics(bank).melodic, 128u) << "bank " << bank;
    }
}

// What the instrument tester lists for slot 0 and slot 163.
TEST(BankFacts, SlotZeroGivesTwentySixEntriesWithTheirBanks)
{
    // The set counts an entry shared by several banks once; bank 21's blank instrument is among
    // the 26.
    std::set<uint16_t> distinct;
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        distinct.insert(builtInBanks().instrumentFor(bank, 0));
    EXPECT_EQ(distinct.size(), 26u);
    EXPECT_EQ(banksHolding(0, 0), (std::vector<uint32_t>{0, 7, 25, 26, 45, 51}));
    EXPECT_EQ(banksHolding(0, 2), (std::vector<uint32_t>{29}));
    EXPECT_EQ(banksHolding(0, 170), (std::vector<uint32_t>{1}));
    EXPECT_EQ(banksHolding(0, BlankInstrument), (std::vector<uint32_t>{21}));
    EXPECT_EQ(banksHolding(0, 649), (std::vector<uint32_t>{8, 18, 27, 31, 36, 46, 47}));
}

TEST(BankFacts, SlotOneSixtyThreeStartsWithEntry127)
{
    // Starts at the type's highest value so that the first bank's entry can replace it.
    uint16_t lowest = UINT16_MAX;
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        lowest = std::min(lowest, builtInBanks().instrumentFor(bank, 163));
    EXPECT_EQ(lowest, 127);
    EXPECT_EQ(banksHolding(163, 127), (std::vector<uint32_t>{0, 8, 9, 16, 18, 25, 26, 27, 29, 30}));
}

} // namespace
