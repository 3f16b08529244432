// Each bank is what its name says, no bank copies another, and every instrument can sound.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fm/banks/BankTable.h"
#include "fm/banks/BankSet.h"

namespace {

// Judges the built-in tables by general properties, not by pinned rows. The tests walk banks and
// slots to an entry index, then through instrumentEntries and operatorPairs to register bytes.
// outputOperators reduces an entry to the operators that are heard, and nameSays turns phrases in
// a bank's name into the counts its statistics must show. The tables are read and not changed, so
// the tests need no order among themselves.
struct OperatorView {
    uint8_t attackDecay;
    uint8_t scaleLevel;
};

OperatorView modulatorOf(const OperatorPair& p) { return {p.modulatorAttackDecay, p.modulatorScaleLevel}; }
OperatorView carrierOf(const OperatorPair& p) { return {p.carrierAttackDecay, p.carrierScaleLevel}; }

// The operators whose output reaches the channel: by the connection bit, and for a four-op
// instrument by the connection bits of both halves.
std::vector<OperatorView> outputOperators(const InstrumentEntry& entry)
{
    const OperatorPair& a = operatorPairs[entry.firstPair];
    if (!isFourOp(entry)) {
        // With the connection bit clear the modulator only shapes the carrier, so its own level
        // and attack do not tell whether the pair is heard.
        if (a.feedbackConnection & 1)
            return {modulatorOf(a), carrierOf(a)};
        return {carrierOf(a)};
    }
    const OperatorPair& b = operatorPairs[entry.secondPair];
    // The first half's bit becomes bit 1 and the second half's stays bit 0, so 1 and 0 give case
    // 2, and default is left with 3.
    switch ((a.feedbackConnection & 1) << 1 | (b.feedbackConnection & 1)) {
    case 0: return {carrierOf(b)};                            // op1->op2->op3->op4
    case 1: return {carrierOf(a), carrierOf(b)};              // op1->op2 + op3->op4
    case 2: return {modulatorOf(a), carrierOf(b)};            // op1 + op2->op3->op4
    default: return {modulatorOf(a), modulatorOf(b), carrierOf(b)};  // op1 + op2->op3 + op4
    }
}

bool nameSays(uint32_t bank, const char* words)
{
    return std::string(bankNames[bank]).find(words) != std::string::npos;
}

TEST(BankCharacter, EachBankIsWhatItsNameSays)
{
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        const BankStatistics s = builtInBanks().statistics(bank);
        const uint32_t fourOp = s.fourOpMelodic + s.fourOpPercussive;
        const uint32_t defined = s.melodic + s.percussive;
        SCOPED_TRACE(bankNames[bank]);
        // Both phrases contain 4op themselves, so they must be tested before the plain 4op branch,
        // which would demand three quarters.
        if (nameSays(bank, "partially 4op") || nameSays(bank, "4op and 2op")) {
            EXPECT_GT(fourOp, 0u);
            EXPECT_LT(fourOp, defined);
        } else if (nameSays(bank, "4op")) {
            // Cross-multiplied to stay in integers: bank 21 has 4 of 5, and 16 >= 15 passes.
            EXPECT_GE(fourOp * 4, defined * 3);  // almost all (bank 21: four of five)
        } else {
            EXPECT_EQ(fourOp, 0u);
        }
        if (nameSays(bank, "MISSING INSTRUMENTS")) {
            EXPECT_LT(s.melodic, 128u);
        } else {
            EXPECT_EQ(s.melodic, 128u);
        }
        if (nameSays(bank, "melodic only")) {
            EXPECT_EQ(s.percussive, 0u);
        } else if (bank != 21) {  // its five programs are all it has
            EXPECT_GT(s.percussive, 0u);
        }
    }
}

TEST(BankCharacter, NoBankIsACopyOfAnother)
{
    constexpr uint32_t FewestDifferentSlots = 8;
    for (uint32_t a = 0; a < BankCount; ++a)
        for (uint32_t b = a + 1; b < BankCount; ++b) {
            // Entry indexes are compared, not the sounds behind them: two entries with equal
            // registers still count as different.
            uint32_t different = 0;
            for (uint32_t slot = 0; slot < SlotCount; ++slot)
                different += builtInBanks().instrumentFor(a, slot) != builtInBanks().instrumentFor(b, slot);
            EXPECT_GE(different, FewestDifferentSlots) << "banks " << a << " and " << b;
        }
}

// Playing every instrument would be slow; the measured time and the registers tell enough.
TEST(BankCharacter, EveryInstrumentInABankCanSound)
{
    // Banks share entries, and the set has each index checked once. The blank instrument that
    // fills gaps is in it too, and must sound as well.
    std::set<uint16_t> used;
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        for (uint32_t slot = 0; slot < SlotCount; ++slot)
            used.insert(builtInBanks().instrumentFor(bank, slot));
    for (uint16_t index : used) {
        const InstrumentEntry& entry = instrumentEntries[index];
        EXPECT_GT(entry.keyOnMs, 0u) << "entry " << index;
        bool heard = false;
        // An attack rate of 0 never lets the envelope rise, and a level of 0x3F is the strongest
        // attenuation; the mask drops the two key scale bits. The blank instrument's carrier has
        // 0x95 and 0x07: attack 9, level 7, so it is heard.
        for (const OperatorView& op : outputOperators(entry))
            heard |= (op.attackDecay >> 4) != 0 && (op.scaleLevel & 0x3F) != 0x3F;
        EXPECT_TRUE(heard) << "entry " << index << ": no output operator that attacks and is not silenced";
    }
}

TEST(BankCharacter, EveryRecordIsUsedAndEveryFieldStaysInItsBits)
{
    std::vector<bool> entryUsed(InstrumentEntryCount, false);
    std::vector<bool> pairUsed(OperatorPairCount, false);
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        for (uint32_t slot = 0; slot < SlotCount; ++slot)
            entryUsed[builtInBanks().instrumentFor(bank, slot)] = true;
    for (size_t i = 0; i < InstrumentEntryCount; ++i) {
        EXPECT_TRUE(entryUsed[i]) << "entry " << i << " stands in no slot";
        const InstrumentEntry& e = instrumentEntries[i];
        pairUsed[e.firstPair] = pairUsed[e.secondPair] = true;
        EXPECT_LE(e.keyOnMs, 40000u) << "entry " << i;
        EXPECT_LE(e.releaseMs, 40000u) << "entry " << i;
    }
    // The silent pair counts as used even if no entry names it.
    pairUsed[SilentPair] = true;
    for (size_t i = 0; i < OperatorPairCount; ++i) {
        EXPECT_TRUE(pairUsed[i]) << "pair " << i << " is in no entry";
        const OperatorPair& p = operatorPairs[i];
        EXPECT_EQ(p.feedbackConnection & 0xF0, 0) << "pair " << i << ": the speaker bits are the player's";
        EXPECT_LE(p.modulatorWaveform, 7) << "pair " << i;
        EXPECT_LE(p.carrierWaveform, 7) << "pair " << i;
    }
}

} // namespace
