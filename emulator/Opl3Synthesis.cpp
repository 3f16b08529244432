// The exact core's sound: each sample's work, in the order the modelled chip does it.
#include "emulator/Opl3Chip.h"
#include "emulator/Opl3Tables.h"

namespace opl3 {

namespace {

constexpr int channelOfSlot(int slot)
{
    const int bank = slot / 18, inBank = slot % 18;
    return 9 * bank + 3 * (inBank / 6) + inBank % 3;
}

int16_t clip(int32_t sample)
{
    return static_cast<int16_t>(sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample);
}

// An operator's output at a 10-bit phase and an envelope attenuation.
int16_t operatorOutput(uint8_t waveform, uint32_t phase, int attenuation)
{
    const uint16_t wave = WaveAttenuation[waveform][phase & 0x3FF];
    int total = (wave & 0x7FFF) + (attenuation << 3);
    if (total > MaxAttenuation)
        total = MaxAttenuation;
    const int16_t level = AttenuationLevel[total];
    return (wave & NegatedWave) ? static_cast<int16_t>(~level) : level;
}

uint8_t envelopeIncrement(uint8_t rate, uint16_t timer)
{
    const int shift = EnvelopeRateShift[rate >> 2];
    if (timer & ((1u << shift) - 1))
        return 0;
    return EnvelopeSteps[rate][(timer >> shift) & 7];
}

} // namespace

void Chip::step(int16_t* frame)
{
    frame[1] = clip(rightMix);
    const bool drums = rhythm & 0x20;
    int32_t leftMix = 0;
    for (int s = 0; s < SlotCount; ++s) {
        const int c = channelOfSlot(s);
        const int16_t feedbackPhase = feedback[c] ? static_cast<int16_t>((previousOutput[s] + output[s]) >> (9 - feedback[c])) : 0;
        previousOutput[s] = output[s];
        phase[s] += phaseStep[s];

        const uint8_t increment = envelopeIncrement(envelopeRate[s], timer);
        const int attenuation = envelope[s] + attenuationBase[s] + (tremoloOn[s] ? tremolo : 0);
        switch (stage[s]) {
        case Off:
            envelope[s] = 0x1FF;
            break;
        case Attack:
            if (envelope[s] == 0) {
                stage[s] = Decay;
                refreshRate(s);
            } else {
                const int next = envelope[s] + ((~envelope[s] * increment) >> 3);
                envelope[s] = static_cast<int16_t>(next < 0 ? 0 : next);
            }
            break;
        case Decay:
            if (envelope[s] >= sustainLevel[s] << 4) {
                stage[s] = Sustain;
                refreshRate(s);
            } else {
                envelope[s] = static_cast<int16_t>(envelope[s] + increment);
            }
            break;
        case Sustain:
        case Release:
            if (stage[s] == Sustain && sustainHeld[s])
                break;
            if (envelope[s] >= 0x1FF) {
                stage[s] = Off;
                envelope[s] = 0x1FF;
                refreshRate(s);
            } else {
                envelope[s] = static_cast<int16_t>(envelope[s] + increment);
            }
            break;
        }

        uint32_t p;
        if (drums && (s == 13 || s == 14 || s == 16 || s == 17)) {
            // The hi-hat, snare and cymbal phases are made of bits of the hi-hat's and the
            // cymbal's phases and of the noise; the tom-tom is unmodulated.
            const uint32_t hiHat = (phase[13] >> 9) & 0x3FF, cymbal = (phase[17] >> 9) & 0x3FF;
            const uint32_t bit = ((hiHat & 0x08) | (((hiHat >> 5) ^ hiHat) & 0x04) | (((cymbal >> 2) ^ cymbal) & 0x08)) ? 1 : 0;
            const uint32_t noiseBit = noise & 1;
            if (s == 13)
                p = (bit << 9) | (0x34u << ((bit ^ noiseBit) << 1));
            else if (s == 14)
                p = phase[14] >> 9;
            else if (s == 16)
                p = (0x100u << ((hiHat >> 8) & 1)) ^ (noiseBit << 8);
            else
                p = 0x100 | (bit << 9);
        } else {
            const uint8_t from = modulator[s];
            const int mod = from == FromNothing ? 0 : from == FromFeedback ? feedbackPhase : output[from];
            p = static_cast<uint32_t>(static_cast<int>(phase[s] >> 9) + mod);
        }
        output[s] = operatorOutput(waveform[s], p, attenuation);

        if (s == 14 || s == 32) {
            int32_t mix = 0;
            for (int ch = 0; ch < ChannelCount; ++ch) {
                if (!(s == 14 ? toLeft[ch] : toRight[ch]))
                    continue;
                for (const uint8_t from : outputs[ch])
                    if (from != FromNothing)
                        mix += output[from];
            }
            (s == 14 ? leftMix : rightMix) = mix;
        }
    }
    frame[0] = clip(leftMix);

    if (noise & 1)
        noise ^= 0x800302;
    noise >>= 1;
    if ((timer & 0x3F) == 0x3F)
        tremoloPosition = static_cast<uint8_t>((tremoloPosition + 1) % 210);
    tremolo = static_cast<uint8_t>((tremoloPosition < 105 ? tremoloPosition : 210 - tremoloPosition) >> tremoloShift);
    if ((timer & 0x3FF) == 0x3FF) {
        vibratoPosition = (vibratoPosition + 1) & 7;
        for (int s = 0; s < SlotCount; ++s)
            refreshPhaseStep(s);
    }
    ++timer;
}

void Chip::generateNative(int16_t* samples, size_t frames)
{
    for (size_t i = 0; i < frames; ++i)
        step(samples + 2 * i);
}

void Chip::generate(int16_t* samples, size_t frames)
{
    for (size_t i = 0; i < frames; ++i) {
        while (sampleCounter >= rateRatio) {
            earlierFrame[0] = laterFrame[0];
            earlierFrame[1] = laterFrame[1];
            step(laterFrame);
            sampleCounter -= rateRatio;
        }
        // Linear interpolation between the two chip samples around the frame, rounded toward zero.
        for (int side = 0; side < 2; ++side)
            samples[2 * i + side] = static_cast<int16_t>(
                (static_cast<int64_t>(earlierFrame[side]) * (rateRatio - sampleCounter) +
                 static_cast<int64_t>(laterFrame[side]) * sampleCounter) / rateRatio);
        sampleCounter += 1 << 10;
    }
}

} // namespace opl3
