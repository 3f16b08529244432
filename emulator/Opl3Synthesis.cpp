// The exact core's sound. The modelled chip works sample by sample, each sample operator by
// operator; between two register writes nothing but its clocks changes, so the core makes a
// block of samples at a time, each operator through the whole block: first every envelope, then
// the operators whose phase is moved by their own feedback (side by side, as each one's samples
// depend on its last two), then the others in the chip's order (their modulators' outputs are
// complete by then), then the two mixes, with the chip's timing: the left mix is taken after
// operators 0-14 of the sample, the right after 0-32, and the right is given a sample late.
#include <algorithm>
#include <cstring>

#include "emulator/Opl3Chip.h"
#include "emulator/Opl3Tables.h"

namespace opl3 {

namespace {

constexpr bool isDrumPhase(int slot) { return slot == HiHat || slot == TomTom || slot == SnareDrum || slot == TopCymbal; }

// From this attenuation on (times 8: 0xC00, a shift of the 12-bit level by 12) an operator's
// level is 0 whatever its wave: it gives only its sign, 0 or -1.
constexpr int SilentAttenuation = 0x180;
static_assert(AttenuationLevel[SilentAttenuation << 3] == 0 && AttenuationLevel[(SilentAttenuation << 3) - 1] != 0);

int16_t clip(int32_t sample)
{
    return static_cast<int16_t>(sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample);
}

// The output for an entry of a wave table and an attenuation times 8.
inline int16_t level(uint16_t wave, uint32_t attenuation8)
{
    const uint32_t total = std::min<uint32_t>((wave & 0x7FFFu) + attenuation8, MaxAttenuation);
    return static_cast<int16_t>(AttenuationLevel[total] ^ (static_cast<int16_t>(wave) >> 15));
}

inline int16_t sign(uint16_t wave) { return static_cast<int16_t>(static_cast<int16_t>(wave) >> 15); }

// Eight samples at a time, in the compiler's vector extension (GCC and clang lower it to what
// the target has, down to plain scalar code).
constexpr int Lanes = 8;
using Lanes16 = int16_t __attribute__((vector_size(16)));
using LanesU16 = uint16_t __attribute__((vector_size(16)));
using Lanes32 = int32_t __attribute__((vector_size(32)));
using LanesU32 = uint32_t __attribute__((vector_size(32)));
static_assert(BlockSamples % Lanes == 0);

// A silent operator's output, its wave's sign at each sample's phase, eight samples at a time: the
// negative half of waveforms 0, 6 and 7, the second quarter of 4; the others never go negative.
// Writes up to the next multiple of eight samples (the buffers have the room; nothing reads there).
void signBlock(int16_t* out, uint8_t waveform, uint32_t phase, uint32_t step, const int16_t* mod, int count)
{
    if (waveform == 1 || waveform == 2 || waveform == 3 || waveform == 5) {
        std::memset(out, 0, sizeof(int16_t) * static_cast<size_t>(count));
        return;
    }
    LanesU32 phases = phase + step * LanesU32{1, 2, 3, 4, 5, 6, 7, 8};
    const LanesU32 advance = LanesU32{} + step * Lanes;
    for (int i = 0; i < count; i += Lanes, phases += advance) {
        LanesU32 p = phases >> 9;
        if (mod) {
            Lanes16 m;
            std::memcpy(&m, mod + i, sizeof m);
            p += (LanesU32)__builtin_convertvector(m, Lanes32);
        }
        const Lanes32 negative = waveform == 4 ? (p & 0x300) == 0x100 : -(Lanes32)((p >> 9) & 1);
        const Lanes16 sign = __builtin_convertvector(negative, Lanes16);
        std::memcpy(out + i, &sign, sizeof sign);
    }
}

} // namespace

// The operator's attenuation through the block; true when it stays silent throughout. Between
// the samples where the envelope steps (every 2^shift-th, by the pattern) it holds, so the block
// is walked from step to step; a silent operator's attenuation is not written at all, as nothing
// reads it.
bool Chip::envelopeBlock(int s, int count, bool tremoloSteady)
{
    steadyAttenuation[s] = Varying;
    if (stage[s] == Off)
        return true;  // held at 0x1FF
    const int e = envelope[s], base = attenuationBase[s];
    const bool held = stage[s] == Sustain && sustainHeld[s];
    // Apart from the attack, the envelope only falls (its attenuation grows) until a key-on.
    if (stage[s] != Attack && e + base >= SilentAttenuation) {
        if (!held)
            advanceEnvelope<false>(s, count);
        return true;
    }
    // Most blocks are shorter than the envelope's steps are apart: then, without a tremolo that
    // moves, the attenuation is one value through the block.
    if (tremoloSteady || !tremoloOn[s]) {
        const int bottom = stage[s] == Decay ? sustainLevel[s] << 4 : 0x1FF;
        if (held || (stage[s] != Attack && e < bottom && nextEnvelopeStep(envelopeRate[s], 0, count) == count)) {
            steadyAttenuation[s] = static_cast<uint16_t>((e + base + (tremoloOn[s] ? blockTremolo[0] : 0)) << 3);
            return false;
        }
    }
    return advanceEnvelope<true>(s, count) >= SilentAttenuation;
}

// The first of the block's samples `from` to `count` - 1 at which an envelope at `rate` steps, or
// `count` when none does: the candidates are the samples every 2^shift, where the timer's low bits
// are 0, and the rate's pattern says which of them step.
int Chip::nextEnvelopeStep(uint8_t rate, int from, int count) const
{
    if (rate == 0)
        return count;
    const int shift = EnvelopeRateShift[rate >> 2];
    const uint32_t mask = (1u << shift) - 1;
    for (int k = from + static_cast<int>(static_cast<uint32_t>(-(timer + from)) & mask); k < count; k += static_cast<int>(mask) + 1)
        if (EnvelopeSteps[rate][(static_cast<uint16_t>(timer + k) >> shift) & 7])
            return k;
    return count;
}

// The attenuation of a steady operator written out, for the kernels that read it sample by sample.
void Chip::spellAttenuation(int s, int count)
{
    if (steadyAttenuation[s] == Varying)
        return;
    const LanesU16 value = LanesU16{} + steadyAttenuation[s];
    for (int i = 0; i < count; i += Lanes)
        std::memcpy(blockAttenuation[s] + i, &value, sizeof value);
}

// Steps the envelope through the block, writing each sample's attenuation when Write; gives the
// least attenuation before tremolo (a bound for the silence test).
template <bool Write>
int Chip::advanceEnvelope(int s, int count)
{
    uint16_t* att = blockAttenuation[s];
    const int base = attenuationBase[s];
    const uint8_t* tremoloOfSample = tremoloOn[s] ? blockTremolo : nullptr;
    // Samples [from, to] at envelope e.
    auto hold = [&](int from, int to, int e) {
        if (!Write)
            return;
        const int a = e + base;
        if (tremoloOfSample)
            for (int i = from; i <= to; ++i)
                att[i] = static_cast<uint16_t>((a + tremoloOfSample[i]) << 3);
        else
            std::fill(att + from, att + to + 1, static_cast<uint16_t>(a << 3));
    };
    int e = envelope[s];
    uint8_t st = stage[s];
    int quietest = e;
    int shift = 0;
    uint32_t mask = 0;
    const uint8_t* steps = nullptr;
    auto rateLoaded = [&] {
        shift = EnvelopeRateShift[envelopeRate[s] >> 2];
        mask = (1u << shift) - 1;
        steps = envelopeRate[s] ? EnvelopeSteps[envelopeRate[s]].data() : nullptr;
    };
    auto rateChanged = [&] {
        stage[s] = st;
        refreshRate(s);
        rateLoaded();
    };
    rateLoaded();
    const int sustainBottom = sustainLevel[s] << 4;
    auto incrementAt = [&](int i) -> int {
        const uint16_t t = static_cast<uint16_t>(timer + i);
        return (t & mask) ? 0 : steps[(t >> shift) & 7];
    };
    int i = 0;
    while (i < count) {
        if (st == Off || (st == Sustain && sustainHeld[s])) {
            hold(i, count - 1, e);
            break;
        }
        if (st == Attack) {
            const int increment = steps ? incrementAt(i) : 0;
            hold(i, i, e);
            if (e == 0) {
                st = Decay;
                rateChanged();
            } else {
                e = std::max(e + ((~e * increment) >> 3), 0);
                quietest = std::min(quietest, e);
            }
            ++i;
            continue;
        }
        // Decay toward the sustain level, or release (and an unheld sustain) toward silence.
        const int bottom = st == Decay ? sustainBottom : 0x1FF;
        if (e >= bottom) {
            hold(i, i, e);
            if (st == Decay) {
                st = Sustain;
            } else {
                st = Off;
                e = 0x1FF;
            }
            rateChanged();
            ++i;
            continue;
        }
        // The next sample that steps, if any in the block.
        const int j = nextEnvelopeStep(envelopeRate[s], i, count);
        if (j == count) {
            hold(i, count - 1, e);
            break;
        }
        hold(i, j, e);
        e += incrementAt(j);
        i = j + 1;
    }
    envelope[s] = static_cast<int16_t>(e);
    stage[s] = st;
    return quietest + base;
}

// An operator whose phase is moved by nothing or by another operator's output of this block.
void Chip::operatorBlock(int s, int count, bool silent)
{
    int16_t* out = output[s] + 2;
    const uint16_t* wave = WaveAttenuation[waveform[s]].data();
    const uint32_t step = phaseStep[s];
    uint32_t ph = phase[s];
    const uint8_t from = modulator[s];
    const int16_t* mod = from < SlotCount ? output[from] + 2 : nullptr;
    const uint16_t* att = blockAttenuation[s];
    if (silent) {
        signBlock(out, waveform[s], ph, step, mod, count);
        return;
    }
    if (const uint32_t steady = steadyAttenuation[s]; steady != Varying) {
        if (mod) {
            for (int i = 0; i < count; ++i)
                out[i] = level(wave[(((ph += step) >> 9) + static_cast<uint32_t>(mod[i])) & 0x3FF], steady);
        } else {
            for (int i = 0; i < count; ++i)
                out[i] = level(wave[((ph += step) >> 9) & 0x3FF], steady);
        }
        return;
    }
    if (mod) {
        for (int i = 0; i < count; ++i)
            out[i] = level(wave[(((ph += step) >> 9) + static_cast<uint32_t>(mod[i])) & 0x3FF], att[i]);
    } else {
        for (int i = 0; i < count; ++i)
            out[i] = level(wave[((ph += step) >> 9) & 0x3FF], att[i]);
    }
}

// Operators moved by their own feedback, each sample from the two before it. Each one's samples
// form a chain, so a few run side by side with their state in registers, for their chains to
// overlap in the processor.
namespace {

struct FeedbackLane {
    int16_t* out;  // after the two samples of history
    const uint16_t* attenuation;
    const uint16_t* wave;
    uint32_t phase;
    uint32_t step;
    int shift;
};

template <int N>
void feedbackLanes(const FeedbackLane* lanes, int count)
{
    int16_t* out[N];
    const uint16_t* att[N];
    const uint16_t* wave[N];
    uint32_t phase[N], step[N];
    int shift[N], last[N], before[N];
    for (int j = 0; j < N; ++j) {
        out[j] = lanes[j].out;
        att[j] = lanes[j].attenuation;
        wave[j] = lanes[j].wave;
        phase[j] = lanes[j].phase;
        step[j] = lanes[j].step;
        shift[j] = lanes[j].shift;
        before[j] = out[j][-2];
        last[j] = out[j][-1];
    }
    for (int i = 0; i < count; ++i) {
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            const int mod = (before[j] + last[j]) >> shift[j];
            phase[j] += step[j];
            const int16_t v = level(wave[j][((phase[j] >> 9) + static_cast<uint32_t>(mod)) & 0x3FF], att[j][i]);
            out[j][i] = v;
            before[j] = last[j];
            last[j] = v;
        }
    }
}

// A silent one: only its wave's sign, from a phase its last two signs may move by one.
void feedbackSigns(const FeedbackLane& lane, int count)
{
    int before = lane.out[-2], last = lane.out[-1];
    uint32_t phase = lane.phase;
    for (int i = 0; i < count; ++i) {
        const int mod = (before + last) >> lane.shift;
        phase += lane.step;
        const int16_t v = sign(lane.wave[((phase >> 9) + static_cast<uint32_t>(mod)) & 0x3FF]);
        lane.out[i] = v;
        before = last;
        last = v;
    }
}

} // namespace

void Chip::feedbackBlock(const uint8_t* slots, int slotCount, const bool* silent, int count)
{
    FeedbackLane lanes[SlotCount];
    int sounding = 0;
    for (int j = 0; j < slotCount; ++j) {
        const int s = slots[j];
        const FeedbackLane lane = {output[s] + 2, blockAttenuation[s], WaveAttenuation[waveform[s]].data(), phase[s],
                                   phaseStep[s], 9 - feedback[SlotChannel[s]]};
        if (silent[s]) {
            feedbackSigns(lane, count);
        } else {
            spellAttenuation(s, count);
            lanes[sounding++] = lane;
        }
    }
    int j = 0;
    for (; j + 4 <= sounding; j += 4)
        feedbackLanes<4>(lanes + j, count);
    switch (sounding - j) {
    case 3:
        feedbackLanes<3>(lanes + j, count);
        break;
    case 2:
        feedbackLanes<2>(lanes + j, count);
        break;
    case 1:
        feedbackLanes<1>(lanes + j, count);
        break;
    }
}

// Rhythm mode's hi-hat, tom-tom, snare drum and top cymbal: phases made of the hi-hat's and the
// cymbal's phase bits and the noise (the hi-hat reads the cymbal's phase of the sample before,
// as the cymbal's operator comes after it in the chip's order).
void Chip::rhythmBlock(int s, int count, bool silent)
{
    int16_t* out = output[s] + 2;
    const uint16_t* wave = WaveAttenuation[waveform[s]].data();
    const uint16_t* att = blockAttenuation[s];
    const uint32_t hiHatStep = phaseStep[HiHat], cymbalStep = phaseStep[TopCymbal], ownStep = phaseStep[s];
    uint32_t hiHat = phase[HiHat], cymbal = phase[TopCymbal], own = phase[s];
    auto phaseBit = [](uint32_t h, uint32_t c) -> uint32_t {
        return ((h & 0x08) | (((h >> 5) ^ h) & 0x04) | (((c >> 2) ^ c) & 0x08)) ? 1 : 0;
    };
    for (int i = 0; i < count; ++i) {
        const uint32_t cymbalBefore = (cymbal >> 9) & 0x3FF;
        hiHat += hiHatStep;
        cymbal += cymbalStep;
        own += ownStep;
        const uint32_t h = (hiHat >> 9) & 0x3FF, c = (cymbal >> 9) & 0x3FF, noiseBit = blockNoise[i];
        uint32_t p;
        if (s == HiHat) {
            const uint32_t bit = phaseBit(h, cymbalBefore);
            p = (bit << 9) | (0x34u << ((bit ^ noiseBit) << 1));
        } else if (s == TomTom) {
            p = own >> 9;
        } else if (s == SnareDrum) {
            p = (0x100u << ((h >> 8) & 1)) ^ (noiseBit << 8);
        } else {
            p = 0x100 | (phaseBit(h, c) << 9);
        }
        const uint16_t w = wave[p & 0x3FF];
        out[i] = silent ? sign(w) : level(w, att[i]);
    }
}

void Chip::refreshMix()
{
    const bool drums = rhythm & 0x20;
    uint8_t left[SlotCount] = {}, right[SlotCount] = {};
    for (int c = 0; c < ChannelCount; ++c)
        for (const uint8_t from : outputs[c])
            if (from != FromNothing) {
                left[from] = static_cast<uint8_t>(left[from] + toLeft[c]);
                right[from] = static_cast<uint8_t>(right[from] + toRight[c]);
            }
    leftTermCount = rightTermCount = 0;
    feedbackCount = 0;
    for (int s = 0; s < SlotCount; ++s) {
        slotKind[s] = drums && isDrumPhase(s) ? DrumSlot
                      : modulator[s] == FromFeedback && feedback[SlotChannel[s]] ? FeedbackSlot
                                                                                     : PlainSlot;
        if (slotKind[s] == FeedbackSlot)
            feedbackSlots[feedbackCount++] = static_cast<uint8_t>(s);
        if (left[s])
            leftTerms[leftTermCount++] = {static_cast<uint8_t>(s), left[s]};
        if (right[s])
            rightTerms[rightTermCount++] = {static_cast<uint8_t>(s), right[s]};
    }
    mixChanged = false;
}

void Chip::mixBlock(int16_t* frames, int count)
{
    // The lanes past `count` add what the buffers hold there, and are not used.
    const int vectors = (count + Lanes - 1) / Lanes;
    // A weight (1 to 4) times an output (at most 4085 in size) fits 16 bits: multiplied before widening.
    auto mix = [&](Lanes32* sum, const MixTerm* terms, int termCount, int lateFrom) {
        for (int v = 0; v < vectors; ++v)
            sum[v] = Lanes32{};
        for (int k = 0; k < termCount; ++k) {
            // Operators from `lateFrom` on reach this mix a sample late.
            const int16_t* from = output[terms[k].slot] + (terms[k].slot < lateFrom ? 2 : 1);
            const int16_t weight = terms[k].weight;
            for (int v = 0; v < vectors; ++v) {
                Lanes16 samples;
                std::memcpy(&samples, from + Lanes * v, sizeof samples);
                if (weight != 1)
                    samples *= weight;
                sum[v] += __builtin_convertvector(samples, Lanes32);
            }
        }
    };
    Lanes32 left[BlockSamples / Lanes], right[BlockSamples / Lanes];
    mix(left, leftTerms, leftTermCount, 15);
    mix(right, rightTerms, rightTermCount, 33);
    for (int i = 0; i < count; ++i) {
        frames[2 * i] = clip(left[i / Lanes][i % Lanes]);
        frames[2 * i + 1] = clip(rightMix);
        rightMix = right[i / Lanes][i % Lanes];
    }
}

// `count` samples (at most BlockSamples, not past the next vibrato step) into `frames`.
void Chip::render(int16_t* frames, int count)
{
    if (mixChanged)
        refreshMix();
    // The chip-wide clocks of each sample: the tremolo level it uses, its noise bit.
    for (int i = 0; i < count; ++i) {
        blockTremolo[i] = tremolo;
        blockNoise[i] = noise & 1;
        if (noise & 1)
            noise ^= 0x800302;
        noise >>= 1;
        if ((static_cast<uint16_t>(timer + i) & 0x3F) == 0x3F)
            tremoloPosition = static_cast<uint8_t>((tremoloPosition + 1) % 210);
        tremolo = static_cast<uint8_t>((tremoloPosition < 105 ? tremoloPosition : 210 - tremoloPosition) >> tremoloShift);
    }

    bool tremoloSteady = true;
    for (int i = 1; i < count; ++i)
        tremoloSteady &= blockTremolo[i] == blockTremolo[0];
    bool silent[SlotCount];
    for (int s = 0; s < SlotCount; ++s)
        silent[s] = envelopeBlock(s, count, tremoloSteady);
    feedbackBlock(feedbackSlots, feedbackCount, silent, count);
    for (int s = 0; s < SlotCount; ++s) {
        if (slotKind[s] == DrumSlot) {
            spellAttenuation(s, count);
            rhythmBlock(s, count, silent[s]);
        } else if (slotKind[s] == PlainSlot) {
            operatorBlock(s, count, silent[s]);
        }
    }
    mixBlock(frames, count);

    for (int s = 0; s < SlotCount; ++s) {
        output[s][0] = output[s][count];
        output[s][1] = output[s][count + 1];
        phase[s] += static_cast<uint32_t>(count) * phaseStep[s];
    }
    const uint16_t last = static_cast<uint16_t>(timer + count - 1);
    timer = static_cast<uint16_t>(timer + count);
    if ((last & 0x3FF) == 0x3FF) {
        vibratoPosition = (vibratoPosition + 1) & 7;
        for (int s = 0; s < SlotCount; ++s)
            refreshPhaseStep(s);
    }
}

// The length of the next block for `wanted` samples: at most BlockSamples, and not past the next
// vibrato step.
size_t Chip::blockLength(size_t wanted) const
{
    const size_t untilVibrato = 0x400 - (timer & 0x3FF);
    return std::min({wanted, static_cast<size_t>(BlockSamples), untilVibrato});
}

void Chip::generateNative(int16_t* samples, size_t frames)
{
    while (frames > 0) {
        const int count = static_cast<int>(blockLength(frames));
        render(samples, count);
        samples += 2 * count;
        frames -= static_cast<size_t>(count);
    }
}

void Chip::generate(int16_t* samples, size_t frames)
{
    if (frames == 0)
        return;
    // The chip samples these frames take, made a block at a time as they are taken: none is made
    // ahead of a register write that the next call may bring. Frame i takes chip samples while the
    // counter, advanced 1024 a frame, reaches a step: floor((counter + 1024 i) / step) by frame i.
    size_t pending = static_cast<size_t>((static_cast<uint64_t>(sampleCounter) + (uint64_t{frames - 1} << 10)) /
                                         static_cast<uint64_t>(rateRatio));
    // Chip samples made for these frames and not yet taken: all are taken by the end of the call.
    int16_t made[2 * BlockSamples];
    int madeCount = 0, madeTaken = 0;
    for (size_t i = 0; i < frames; ++i) {
        while (sampleCounter >= rateRatio) {
            if (madeTaken == madeCount) {
                madeCount = static_cast<int>(blockLength(pending));
                madeTaken = 0;
                pending -= static_cast<size_t>(madeCount);
                render(made, madeCount);
            }
            earlierFrame[0] = laterFrame[0];
            earlierFrame[1] = laterFrame[1];
            laterFrame[0] = made[2 * madeTaken];
            laterFrame[1] = made[2 * madeTaken + 1];
            ++madeTaken;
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
