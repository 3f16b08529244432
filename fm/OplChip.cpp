/*
 * Turns patch, pan, volume and pitch requests into OPL3 register writes for 18 channels. The
 * writes go through writeRegister, and loadedPair and keyBlockShadow supply the bits that share a
 * register with the value being changed. resetChip must run first because it sizes those arrays.
 * loadPatch then comes before setPan and setVolume, which read the pair it recorded, and keyOn
 * starts the note.
 */
#include "fm/OplChip.h"

#include <algorithm>
#include <cmath>

#include "fm/banks/BankTable.h"

const std::array<uint16_t, 18> channelRegisterOffset = {
    0x000, 0x001, 0x002, 0x003, 0x004, 0x005, 0x006, 0x007, 0x008,
    0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108,
};
// Channel 3 starts at 0x008 because 0x003 to 0x005 are the carriers of channels 0 to 2.
const std::array<uint16_t, 18> operatorRegisterOffset = {
    0x000, 0x001, 0x002, 0x008, 0x009, 0x00A, 0x010, 0x011, 0x012,
    0x100, 0x101, 0x102, 0x108, 0x109, 0x10A, 0x110, 0x111, 0x112,
};
const std::array<uint16_t, 4> operatorRegisterBase = {0x20, 0x60, 0x80, 0xE0};

const std::array<FourOpPair, 6> FourOpPairTable = {{
    {0, 3}, {1, 4}, {2, 5}, {9, 12}, {10, 13}, {11, 14},
}};

namespace {

struct RegisterValue {
    uint16_t reg;
    uint8_t value;
};

// Mask both timers, reset their flags, switch the OPL3 extensions off, on and off, enable
// waveform selection, clear rhythm/depth, and leave OPL3 mode on.
constexpr RegisterValue resetSequence[] = {
    {0x004, 0x60}, {0x004, 0x80}, {0x105, 0x00}, {0x105, 0x01},
    {0x105, 0x00}, {0x001, 0x20}, {0x0BD, 0x00}, {0x105, 0x01},
};

constexpr int IndexDelayReads = 6;
constexpr int DataDelayReads = 35;
constexpr uint8_t KeyOnBit = 0x20;
constexpr uint8_t MaxBlock = 7;
constexpr uint32_t MaxFNumber = 1023;

// Keeps the top two bits of the stored byte and moves its attenuation from 63 at level 0 to the
// patch's own value at level 63. For stored 0x50 and level 32: 127 - 32 + 16 * 32 / 63 = 103, or
// 0x67. A level above 63 could borrow from the top bits.
uint8_t scaledLevel(uint8_t stored, uint32_t level)
{
    return static_cast<uint8_t>((stored | 0x3F) - level + ((stored & 0x3F) * level) / 63);
}

} // namespace

void OplChip::writeThroughPorts(uint16_t reg, uint8_t value)
{
    // The high byte picks the register set: 0x105 puts index 0x05 on port 0x222 and its data on
    // 0x223.
    const uint16_t port = static_cast<uint16_t>(0x220 + 2 * (reg >> 8));
    if (!machine.oplNeedsWriteDelays) {
        machine.writePort(port, static_cast<uint8_t>(reg & 0xFF));
        machine.writePort(static_cast<uint16_t>(port + 1), value);
        return;
    }
    machine.writePort(port, static_cast<uint8_t>(reg & 0xFF));
    // The values read are discarded; the reads only pass the time the chip needs before its next
    // write.
    for (int i = 0; i < IndexDelayReads; ++i)
        machine.readPort(port);
    machine.writePort(static_cast<uint16_t>(port + 1), value);
    for (int i = 0; i < DataDelayReads; ++i)
        machine.readPort(port);
}

void OplChip::resetChip(uint32_t fourOpCount)
{
    channelCount = 18;
    loadedPair.assign(channelCount, SilentPair);
    keyBlockShadow.assign(channelCount, 0);
    fourOpRole.assign(channelCount, 0);

    for (const RegisterValue& write : resetSequence)
        writeRegister(write.reg, write.value);

    const uint32_t pairs = std::min<uint32_t>(fourOpCount, 6);
    // Three pairs give mask 0x07. This follows the reset sequence, which leaves OPL3 mode on.
    writeRegister(0x104, static_cast<uint8_t>((1u << pairs) - 1));
    for (uint32_t k = 0; k < pairs; ++k) {
        fourOpRole[FourOpPairTable[k].firstHalf] = 1;
        fourOpRole[FourOpPairTable[k].secondHalf] = 2;
    }
    // Comes last because it reads the arrays filled above.
    silenceAll();
}

// Block and high F-number bits are written back unchanged, so the release keeps its pitch.
void OplChip::keyOff(uint32_t channel)
{
    writeRegister(static_cast<uint16_t>(0xB0 + channelRegisterOffset[channel % 18]),
                  static_cast<uint8_t>(keyBlockShadow[channel] & ~KeyOnBit));
}

void OplChip::loadPatch(uint32_t channel, uint16_t pairIndex)
{
    // Levels and feedback are not written here, so they stay as they were until setVolume and
    // setPan run.
    loadedPair[channel] = pairIndex;
    const OperatorPair& pair = banks.pairs[pairIndex];
    const uint16_t m = operatorRegisterOffset[channel % 18];
    const uint8_t modulator[4] = {pair.modulatorFlags, pair.modulatorAttackDecay,
                                  pair.modulatorSustainRelease, pair.modulatorWaveform};
    const uint8_t carrier[4] = {pair.carrierFlags, pair.carrierAttackDecay,
                                pair.carrierSustainRelease, pair.carrierWaveform};
    for (size_t family = 0; family < operatorRegisterBase.size(); ++family) {
        writeRegister(static_cast<uint16_t>(operatorRegisterBase[family] + m), modulator[family]);
        writeRegister(static_cast<uint16_t>(operatorRegisterBase[family] + m + 3), carrier[family]);
    }
}

void OplChip::setPan(uint32_t channel, uint8_t panBits)
{
    writeRegister(static_cast<uint16_t>(0xC0 + channelRegisterOffset[channel % 18]),
                  static_cast<uint8_t>(banks.pairs[loadedPair[channel]].feedbackConnection | panBits));
}

uint32_t OplChip::levelFromVolume(uint32_t product)
{
    // The formula reaches 1 just above 8725; returning early also keeps zero from the logarithm
    // and negative results from the unsigned cast.
    if (product <= 8725)
        return 0;
    // Eight level steps per doubling of the product.
    const double level = std::log(static_cast<double>(product)) * 11.541561 - 103.72845;
    return std::min<uint32_t>(63, static_cast<uint32_t>(level));
}

void OplChip::setVolume(uint32_t channel, uint32_t level)
{
    const OperatorPair& pair = banks.pairs[loadedPair[channel]];
    const uint16_t m = operatorRegisterOffset[channel % 18];
    writeRegister(static_cast<uint16_t>(0x40 + m), scaledLevel(pair.modulatorScaleLevel, level));
    writeRegister(static_cast<uint16_t>(0x43 + m), scaledLevel(pair.carrierScaleLevel, level));
}

double OplChip::frequencyFromNote(double note)
{
    // An F-number at block 0; 0.057762265 is ln 2 / 12, one semitone per unit.
    return 172.00093 * std::exp(0.057762265 * note);
}

void OplChip::keyOn(uint32_t channel, double frequency)
{
    uint32_t word = KeyOnBit << 8;
    uint32_t block = 0;
    // The limit is 1023.5 because rounding would turn it into 1024 and spill into the block bits.
    // Note 60 gives about 5504, halved three times to 688: block 3, word 0x2EB0.
    while (frequency >= 1023.5f) {
        if (block == MaxBlock) {
            // Past the top of block 7 the block would carry into the key-on bit: hold the highest pitch.
            frequency = MaxFNumber;
            break;
        }
        frequency *= 0.5;
        ++block;
    }
    word += block << 10;
    // NaN or below 0 (not produced by the note formula) stays at F-number 0.
    word += frequency > 0.0 ? static_cast<uint32_t>(frequency + 0.5) : 0u;
    const uint16_t offset = channelRegisterOffset[channel % 18];
    // The low byte goes first, so the pitch is complete when the second write sets key-on.
    writeRegister(static_cast<uint16_t>(0xA0 + offset), static_cast<uint8_t>(word & 0xFF));
    keyBlockShadow[channel] = static_cast<uint8_t>(word >> 8);
    writeRegister(static_cast<uint16_t>(0xB0 + offset), keyBlockShadow[channel]);
}

void OplChip::silenceChannel(uint32_t channel)
{
    keyOff(channel);
    const OperatorPair& pair = banks.pairs[loadedPair[channel]];
    const uint16_t m = operatorRegisterOffset[channel % 18];
    // Setting all six attenuation bits leaves the key scale bits alone; the channel stays silent
    // until setVolume runs again.
    writeRegister(static_cast<uint16_t>(0x40 + m), static_cast<uint8_t>(pair.modulatorScaleLevel | 0x3F));
    writeRegister(static_cast<uint16_t>(0x43 + m), static_cast<uint8_t>(pair.carrierScaleLevel | 0x3F));
}

void OplChip::silenceAll()
{
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        silenceChannel(channel);
}
