#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "fm/WrittenValues.h"
#include "fm/banks/BankSet.h"
#include "platform/Machine.h"

// Register offsets of the 18 FM channels; channels 9-17 add 0x100 (second register set).
extern const std::array<uint16_t, 18> channelRegisterOffset;
extern const std::array<uint16_t, 18> operatorRegisterOffset;  // the modulator; carrier is +3
extern const std::array<uint16_t, 4> operatorRegisterBase;     // 0x20, 0x60, 0x80, 0xE0

struct FourOpPair {
    uint8_t firstHalf;
    uint8_t secondHalf;
};
// Pair k is enabled by bit k of register 0x104.
extern const std::array<FourOpPair, 6> FourOpPairTable;

// The only writer of the OPL3 chip at ports 0x220-0x223. The chip is write-only: the shadows
// hold what later writes need.
struct OplChip {
    explicit OplChip(Machine& machine, const BankSet& banks = builtInBanks()) : machine(machine), banks(banks) {}

    uint32_t channelCount = 0;
    std::vector<uint16_t> loadedPair;    // OperatorPair last loaded per channel
    std::vector<uint8_t> keyBlockShadow; // last byte keyOn wrote to 0xB0 + channel
    std::vector<uint8_t> fourOpRole;     // 0 two-op, 1 first half, 2 second half

    // Inline: the backend's whole-write path is taken tens of thousands of times a second of song.
    void writeRegister(uint16_t reg, uint8_t value)
    {
        // Kept whoever listens, so that it is right when only an emulator starts to.
        if (written.repeats(reg, value) && machine.oplRepeatsUnheard)
            return;
        if (machine.writeOplRegister)
            machine.writeOplRegister(reg, value);
        else
            writeThroughPorts(reg, value);
    }
    void resetChip(uint32_t fourOpCount);
    void keyOff(uint32_t channel);
    void loadPatch(uint32_t channel, uint16_t pairIndex);
    void setPan(uint32_t channel, uint8_t panBits);
    static uint32_t levelFromVolume(uint32_t product);
    void setVolume(uint32_t channel, uint32_t level);
    static double frequencyFromNote(double note);
    void keyOn(uint32_t channel, double frequency);
    // Key off and both operators at their softest: no release tail is heard.
    void silenceChannel(uint32_t channel);
    void silenceAll();

    Machine& machine;
    const BankSet& banks;  // the pairs that loadedPair names

private:
    WrittenValues written;
    void writeThroughPorts(uint16_t reg, uint8_t value);
};
