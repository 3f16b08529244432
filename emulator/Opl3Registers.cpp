// The exact core's registers: what each write changes, and the values derived from it.
#include <cstring>

#include "emulator/Opl3Chip.h"
#include "emulator/Opl3Tables.h"

namespace opl3 {

namespace {

// The operator of each register offset 0x00-0x15 within a bank (0xFF: no operator).
constexpr uint8_t SlotOfOffset[0x20] = {
    0, 1, 2, 3, 4, 5, 0xFF, 0xFF, 6, 7, 8, 9, 10, 11, 0xFF, 0xFF,
    12, 13, 14, 15, 16, 17, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// The partner of a channel that can pair into four operators: 0-2 with 3-5 in each bank.
constexpr int partnerOf(int channel)
{
    const int inBank = channel % 9;
    return inBank < 3 ? channel + 3 : inBank < 6 ? channel - 3 : channel;
}

// Who keys an operator: the bits of Chip::key.
constexpr uint8_t ByChannel = 1, ByRhythm = 2;

} // namespace

void Chip::reset(uint32_t sampleRateHz)
{
    std::memset(this, 0, sizeof *this);
    for (int s = 0; s < SlotCount; ++s) {
        modulator[s] = FromNothing;
        envelope[s] = 0x1FF;
        stage[s] = Off;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        std::memset(outputs[c], FromNothing, sizeof outputs[c]);
        kind[c] = ChannelKind::TwoOp;
        toLeft[c] = toRight[c] = 1;
        route(c);
    }
    noise = 0x306600;
    tremoloShift = 4;
    vibratoShift = 1;
    // In 32 bits as the reference computes it; a rate under 49 Hz would leave no step at all.
    const uint32_t ratio = (sampleRateHz << 10) / ChipRateHz;
    rateRatio = ratio == 0 ? 1 : static_cast<int32_t>(ratio);
}

void Chip::refreshRate(int s)
{
    const uint8_t registerRate = stage[s] <= Attack ? attackRate[s] : stage[s] == Decay ? decayRate[s] : releaseRate[s];
    if (registerRate == 0) {
        envelopeRate[s] = 0;
        return;
    }
    const uint8_t ksv = keyScaleValue[SlotChannel[s]];
    const int rate = (registerRate << 2) + (keyScaleRate[s] ? ksv : ksv >> 2);
    envelopeRate[s] = static_cast<uint8_t>(rate > 60 ? 60 : rate);
}

void Chip::refreshAttenuation(int s)
{
    const int c = SlotChannel[s];
    int keyScale = (KeyScaleLevel[frequency[c] >> 6] << 2) - ((8 - block[c]) << 5);
    if (keyScale < 0)
        keyScale = 0;
    attenuationBase[s] = static_cast<uint16_t>((totalLevel[s] << 2) + (keyScale >> KeyScaleShift[keyScaleSelect[s]]));
}

void Chip::refreshPhaseStep(int s)
{
    const int c = SlotChannel[s];
    uint32_t f = frequency[c];
    if (vibratoOn[s]) {
        // Vibrato moves the frequency number by up to its top three bits, in eight steps.
        int range = (f >> 7) & 7;
        if (!(vibratoPosition & 3))
            range = 0;
        else if (vibratoPosition & 1)
            range >>= 1;
        range >>= vibratoShift;
        f = static_cast<uint32_t>(static_cast<int>(f) + ((vibratoPosition & 4) ? -range : range));
    }
    phaseStep[s] = (((f << block[c]) >> 1) * DoubledMultiplier[multiplier[s]]) >> 1;
}

void Chip::keyOn(int s, uint8_t by)
{
    if (!key[s]) {
        stage[s] = Attack;
        refreshRate(s);
        if ((envelopeRate[s] >> 2) == 15) {
            // The fastest attack is instant: straight to the decay at full level.
            stage[s] = Decay;
            refreshRate(s);
            envelope[s] = 0;
        }
        phase[s] = 0;
    }
    key[s] |= by;
}

void Chip::keyOff(int s, uint8_t by)
{
    if (!key[s])
        return;
    key[s] &= static_cast<uint8_t>(~by);
    if (!key[s]) {
        stage[s] = Release;
        refreshRate(s);
    }
}

// Which operators feed which, and which the channel sums, from its algorithm: bit 0 the
// connection of a two-operator channel, bits 0-1 of a four-operator pair's second channel with
// bit 2 set, bit 3 set on a pair's first channel (whose routing its partner makes). Routing that
// a mode change leaves alone stays as it was, as in the chip model this core reproduces. Every
// call marks the mixes to be made again, for the connection and rhythm writes that all call it.
void Chip::route(int c)
{
    const int s0 = firstSlotOf(c), s1 = s0 + 3;
    uint8_t* out = outputs[c];
    mixChanged = true;
    if (kind[c] == ChannelKind::Rhythm) {
        modulator[s0] = FromFeedback;
        modulator[s1] = (algorithm[c] & 1) ? FromNothing : static_cast<uint8_t>(s0);
        return;
    }
    if (algorithm[c] & 0x08)
        return;
    if (algorithm[c] & 0x04) {
        // c is a pair's second channel; its partner's operators come first.
        const int p = partnerOf(c), p0 = firstSlotOf(p), p1 = p0 + 3;
        std::memset(outputs[p], FromNothing, sizeof outputs[p]);
        std::memset(out, FromNothing, 4);
        modulator[p0] = FromFeedback;
        switch (algorithm[c] & 3) {
        case 0:  // p0 -> p1 -> s0 -> s1
            modulator[p1] = static_cast<uint8_t>(p0);
            modulator[s0] = static_cast<uint8_t>(p1);
            modulator[s1] = static_cast<uint8_t>(s0);
            out[0] = static_cast<uint8_t>(s1);
            break;
        case 1:  // (p0 -> p1) + (s0 -> s1)
            modulator[p1] = static_cast<uint8_t>(p0);
            modulator[s0] = FromNothing;
            modulator[s1] = static_cast<uint8_t>(s0);
            out[0] = static_cast<uint8_t>(p1);
            out[1] = static_cast<uint8_t>(s1);
            break;
        case 2:  // p0 + (p1 -> s0 -> s1)
            modulator[p1] = FromNothing;
            modulator[s0] = static_cast<uint8_t>(p1);
            modulator[s1] = static_cast<uint8_t>(s0);
            out[0] = static_cast<uint8_t>(p0);
            out[1] = static_cast<uint8_t>(s1);
            break;
        default:  // p0 + (p1 -> s0) + s1
            modulator[p1] = FromNothing;
            modulator[s0] = static_cast<uint8_t>(p1);
            modulator[s1] = FromNothing;
            out[0] = static_cast<uint8_t>(p0);
            out[1] = static_cast<uint8_t>(s0);
            out[2] = static_cast<uint8_t>(s1);
            break;
        }
        return;
    }
    std::memset(out, FromNothing, 4);
    modulator[s0] = FromFeedback;
    if (algorithm[c] & 1) {  // additive
        modulator[s1] = FromNothing;
        out[0] = static_cast<uint8_t>(s0);
        out[1] = static_cast<uint8_t>(s1);
    } else {  // frequency modulation
        modulator[s1] = static_cast<uint8_t>(s0);
        out[0] = static_cast<uint8_t>(s1);
    }
}

void Chip::writeSlot(int s, uint8_t group, uint8_t v)
{
    switch (group) {
    case 0x20:
        tremoloOn[s] = (v >> 7) & 1;
        vibratoOn[s] = (v >> 6) & 1;
        sustainHeld[s] = (v >> 5) & 1;
        keyScaleRate[s] = (v >> 4) & 1;
        multiplier[s] = v & 0x0F;
        refreshRate(s);
        refreshPhaseStep(s);
        break;
    case 0x40:
        keyScaleSelect[s] = (v >> 6) & 3;
        totalLevel[s] = v & 0x3F;
        refreshAttenuation(s);
        break;
    case 0x60:
        attackRate[s] = (v >> 4) & 0x0F;
        decayRate[s] = v & 0x0F;
        refreshRate(s);
        break;
    case 0x80:
        sustainLevel[s] = (v >> 4) == 0x0F ? 0x1F : v >> 4;
        releaseRate[s] = v & 0x0F;
        refreshRate(s);
        break;
    case 0xE0:
        // Without the OPL3 bit only the first four waveforms exist; the choice is made at the write.
        waveform[s] = v & (opl3Mode ? 7 : 3);
        break;
    }
}

// A frequency or block write. In OPL3 mode the second channel of a four-operator pair takes its
// frequency from the first, which copies it over (the block only from register 0xB0).
void Chip::writeFrequency(int c, uint16_t f, uint8_t b, bool blockWritten)
{
    if (opl3Mode && kind[c] == ChannelKind::FourOpSecond)
        return;
    const uint8_t ksv = static_cast<uint8_t>((b << 1) | ((f >> (9 - noteSelect)) & 1));
    // Only what the written values change is derived again (a pitch bend rewrites the low byte
    // alone, which seldom moves the key scaling).
    auto take = [&](int t, uint8_t newBlock) {
        const bool pitch = frequency[t] != f || block[t] != newBlock;
        const bool keyScale = (frequency[t] >> 6) != (f >> 6) || block[t] != newBlock;
        const bool rate = keyScaleValue[t] != ksv;
        frequency[t] = f;
        block[t] = newBlock;
        keyScaleValue[t] = ksv;
        for (const int s : {firstSlotOf(t), firstSlotOf(t) + 3}) {
            if (keyScale)
                refreshAttenuation(s);
            if (rate)
                refreshRate(s);
            if (pitch)
                refreshPhaseStep(s);
        }
    };
    take(c, b);
    if (opl3Mode && kind[c] == ChannelKind::FourOpFirst) {
        const int p = partnerOf(c);
        take(p, blockWritten ? b : block[p]);
    }
}

void Chip::writeConnection(int c, uint8_t v)
{
    feedback[c] = (v >> 1) & 7;
    connection[c] = v & 1;
    algorithm[c] = connection[c];
    if (opl3Mode && kind[c] == ChannelKind::FourOpFirst) {
        const int p = partnerOf(c);
        algorithm[p] = static_cast<uint8_t>(0x04 | (connection[c] << 1) | connection[p]);
        algorithm[c] = 0x08;
        route(p);
    } else if (opl3Mode && kind[c] == ChannelKind::FourOpSecond) {
        const int p = partnerOf(c);
        algorithm[c] = static_cast<uint8_t>(0x04 | (connection[p] << 1) | connection[c]);
        algorithm[p] = 0x08;
        route(c);
    } else {
        route(c);
    }
    // The stereo bits exist in OPL3 mode only; before it, both sides sound.
    toLeft[c] = opl3Mode ? (v >> 4) & 1 : 1;
    toRight[c] = opl3Mode ? (v >> 5) & 1 : 1;
}

void Chip::writeRhythm(uint8_t v)
{
    rhythm = v & 0x3F;
    if (rhythm & 0x20) {
        // Bass drum: both operators, twice; hi-hat and snare on channel 7, tom-tom and cymbal on 8.
        std::memset(outputs[6], BassDrum2, 2);
        std::memset(outputs[6] + 2, FromNothing, 2);
        std::memset(outputs[7], HiHat, 2);
        std::memset(outputs[7] + 2, SnareDrum, 2);
        std::memset(outputs[8], TomTom, 2);
        std::memset(outputs[8] + 2, TopCymbal, 2);
        for (int c = 6; c < 9; ++c)
            kind[c] = ChannelKind::Rhythm;
        route(6);
        const struct {
            uint8_t bit;
            int slot;
        } drums[] = {{0x01, HiHat}, {0x02, TopCymbal}, {0x04, TomTom}, {0x08, SnareDrum}, {0x10, BassDrum1}, {0x10, BassDrum2}};
        for (const auto& drum : drums) {
            if (rhythm & drum.bit)
                keyOn(drum.slot, ByRhythm);
            else
                keyOff(drum.slot, ByRhythm);
        }
        return;
    }
    for (int c = 6; c < 9; ++c) {
        kind[c] = ChannelKind::TwoOp;
        route(c);
        keyOff(firstSlotOf(c), ByRhythm);
        keyOff(firstSlotOf(c) + 3, ByRhythm);
    }
}

void Chip::setFourOp(uint8_t v)
{
    // Bits 0-5: channels 0, 1, 2, 9, 10, 11 with 3, 4, 5, 12, 13, 14. The routing waits for the
    // next connection write.
    for (int bit = 0; bit < 6; ++bit) {
        const int c = bit < 3 ? bit : bit + 6;
        const bool paired = (v >> bit) & 1;
        kind[c] = paired ? ChannelKind::FourOpFirst : ChannelKind::TwoOp;
        kind[c + 3] = paired ? ChannelKind::FourOpSecond : ChannelKind::TwoOp;
    }
}

void Chip::keyChannel(int c, bool on)
{
    auto apply = [&](int s) { on ? keyOn(s, ByChannel) : keyOff(s, ByChannel); };
    if (opl3Mode && kind[c] == ChannelKind::FourOpSecond)
        return;  // keyed by its pair's first channel
    apply(firstSlotOf(c));
    apply(firstSlotOf(c) + 3);
    if (opl3Mode && kind[c] == ChannelKind::FourOpFirst) {
        apply(firstSlotOf(partnerOf(c)));
        apply(firstSlotOf(partnerOf(c)) + 3);
    }
}

void Chip::write(uint16_t reg, uint8_t v)
{
    const int bank = (reg >> 8) & 1;
    const uint8_t r = reg & 0xFF;
    const uint8_t group = r & 0xF0;
    switch (group) {
    case 0x00:
        if (bank && r == 0x04)
            setFourOp(v);
        else if (bank && r == 0x05)
            opl3Mode = v & 1;
        else if (!bank && r == 0x08)
            noteSelect = (v >> 6) & 1;
        return;
    case 0x20:
    case 0x30:
    case 0x40:
    case 0x50:
    case 0x60:
    case 0x70:
    case 0x80:
    case 0x90:
    case 0xE0:
    case 0xF0: {
        const uint8_t inBank = SlotOfOffset[r & 0x1F];
        if (inBank != 0xFF)
            writeSlot(18 * bank + inBank, group & 0xE0, v);
        return;
    }
    case 0xA0:
        if ((r & 0x0F) < 9) {
            const int c = 9 * bank + (r & 0x0F);
            writeFrequency(c, static_cast<uint16_t>((frequency[c] & 0x300) | v), block[c], false);
        }
        return;
    case 0xB0:
        if (r == 0xBD && !bank) {
            tremoloShift = (v & 0x80) ? 2 : 4;
            vibratoShift = (v & 0x40) ? 0 : 1;
            for (int s = 0; s < SlotCount; ++s)
                refreshPhaseStep(s);
            writeRhythm(v);
        } else if ((r & 0x0F) < 9) {
            const int c = 9 * bank + (r & 0x0F);
            writeFrequency(c, static_cast<uint16_t>((frequency[c] & 0xFF) | ((v & 3) << 8)), (v >> 2) & 7, true);
            keyChannel(c, v & 0x20);
        }
        return;
    case 0xC0:
        if ((r & 0x0F) < 9)
            writeConnection(9 * bank + (r & 0x0F), v);
        return;
    default:
        return;
    }
}

} // namespace opl3
