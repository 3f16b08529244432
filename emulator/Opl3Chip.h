#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The project's own OPL3 core: the sound of Nuked OPL3 1.7.4 (as Debian's libadplug builds it),
// sample for sample, for any sequence of register writes. A chip is plain state that its owner
// holds; the tables it reads are constant, so any number of chips run in any threads.
namespace opl3 {

inline constexpr uint32_t ChipRateHz = 49716;
inline constexpr int SlotCount = 36;     // operators: 18 a register bank
inline constexpr int ChannelCount = 18;  // two-operator channels: 9 a register bank
// The chip's samples are made in blocks between register writes, operator by operator; a block
// never spans a step of the vibrato (every 1024 samples), so each operator's phase step holds
// through it.
inline constexpr int BlockSamples = 256;

// What feeds an operator's phase: nothing, its own feedback, or another operator's output.
inline constexpr uint8_t FromNothing = 0xFF;
inline constexpr uint8_t FromFeedback = 0xFE;

// A channel's two operators are slots s and s + 3, s = 6 * (c / 3) + c % 3 within its bank.
constexpr int firstSlotOf(int channel)
{
    const int bank = channel / 9, inBank = channel % 9;
    return 18 * bank + 6 * (inBank / 3) + inBank % 3;
}
constexpr int channelOfSlot(int slot)
{
    const int bank = slot / 18, inBank = slot % 18;
    return 9 * bank + 3 * (inBank / 6) + inBank % 3;
}

// Rhythm mode's operators: the bass drum is channel 6's two, hi-hat and snare drum channel 7's,
// tom-tom and top cymbal channel 8's.
inline constexpr int BassDrum1 = 12, HiHat = 13, TomTom = 14, BassDrum2 = 15, SnareDrum = 16, TopCymbal = 17;

// The same, looked up rather than divided out where it is asked often.
inline constexpr auto SlotChannel = [] {
    std::array<uint8_t, 36> channel{};
    for (int s = 0; s < 36; ++s)
        channel[s] = static_cast<uint8_t>(channelOfSlot(s));
    return channel;
}();

// A channel's role, set by the four-operator register (0x104) and rhythm mode (0xBD bit 5).
enum class ChannelKind : uint8_t { TwoOp, FourOpFirst, FourOpSecond, Rhythm };

// Envelope stages, in the chip's order.
enum Stage : uint8_t { Off, Attack, Decay, Sustain, Release };

struct Chip {
    // As after power-on, resampling to `sampleRateHz` (the chip runs at ChipRateHz).
    void reset(uint32_t sampleRateHz);
    // A 9-bit register (bit 8: the second bank); what the chip has no register for is ignored.
    void write(uint16_t reg, uint8_t value);
    // `frames` interleaved left/right frames at the chip's own rate.
    void generateNative(int16_t* samples, size_t frames);
    // `frames` interleaved left/right frames at the rate of reset().
    void generate(int16_t* samples, size_t frames);

    // ---- Operators (slots), indexed 0-35 as the chip orders its work. ----
    // Registers 0x20-0xF5 as written.
    uint8_t tremoloOn[SlotCount];
    uint8_t vibratoOn[SlotCount];
    uint8_t sustainHeld[SlotCount];  // envelope type: hold at the sustain level while keyed
    uint8_t keyScaleRate[SlotCount];
    uint8_t multiplier[SlotCount];
    uint8_t keyScaleSelect[SlotCount];
    uint8_t totalLevel[SlotCount];
    uint8_t attackRate[SlotCount];
    uint8_t decayRate[SlotCount];
    uint8_t sustainLevel[SlotCount];  // 0-14, or 31 for the register's 15 (the bottom)
    uint8_t releaseRate[SlotCount];
    uint8_t waveform[SlotCount];
    // Running state.
    uint32_t phase[SlotCount];
    int16_t envelope[SlotCount];  // attenuation, 0 (loudest) to 0x1FF (silent), 3/16 dB a step
    uint8_t stage[SlotCount];
    uint8_t key[SlotCount];  // bit 0: keyed by its channel, bit 1: by rhythm mode
    // Outputs of the current block, after the last two of the block before (the feedback's
    // history, and what the mixes a sample late read).
    int16_t output[SlotCount][2 + BlockSamples];
    uint8_t modulator[SlotCount];  // FromNothing, FromFeedback or a slot
    // Derived from the registers, recomputed when one they come from is written.
    uint8_t envelopeRate[SlotCount];        // the effective rate of the current stage, 0-60
    uint16_t attenuationBase[SlotCount];    // total level and key scaling, in envelope steps
    uint32_t phaseStep[SlotCount];          // with the vibrato of the moment

    // ---- Channels, 0-17. ----
    uint16_t frequency[ChannelCount];  // 10-bit frequency number
    uint8_t block[ChannelCount];
    uint8_t feedback[ChannelCount];
    uint8_t connection[ChannelCount];   // register 0xC0 bit 0 as written
    uint8_t algorithm[ChannelCount];    // what the routing was last made from (see Opl3Registers.cpp)
    uint8_t keyScaleValue[ChannelCount];
    ChannelKind kind[ChannelCount];
    uint8_t toLeft[ChannelCount];   // 0 or 1
    uint8_t toRight[ChannelCount];
    uint8_t outputs[ChannelCount][4];  // the slots summed into the channel's output, or FromNothing
    // From the above: the slots summed into the left and the right mix with how many times each,
    // and how each slot's phase is made (rhythm mode's own phases, its own feedback, or another
    // slot's output or nothing), with the list of those that feed back.
    struct MixTerm {
        uint8_t slot;
        uint8_t weight;
    };
    MixTerm leftTerms[SlotCount];
    MixTerm rightTerms[SlotCount];
    int leftTermCount;
    int rightTermCount;
    enum SlotKind : uint8_t { PlainSlot, FeedbackSlot, DrumSlot };
    uint8_t slotKind[SlotCount];
    uint8_t feedbackSlots[SlotCount];
    int feedbackCount;
    bool mixChanged;  // routing, feedback, stereo bits or rhythm mode written since these were made

    // ---- The chip as a whole. ----
    uint16_t timer;  // counts samples; clocks the envelopes
    uint8_t opl3Mode;
    uint8_t noteSelect;
    uint8_t rhythm;  // register 0xBD bits 0-5
    uint8_t vibratoPosition;
    uint8_t vibratoShift;
    uint8_t tremolo;  // this sample's tremolo attenuation
    uint8_t tremoloPosition;
    uint8_t tremoloShift;
    uint32_t noise;
    int32_t rightMix;  // the right output lags a sample: this is the one the next sample gives

    // ---- Resampling to the output rate, in 1/1024 of a chip sample. ----
    int32_t rateRatio;
    int32_t sampleCounter;
    int16_t earlierFrame[2];
    int16_t laterFrame[2];

    // Scratch of a block: each operator's attenuation (times 8, as the wave tables add it) and
    // the chip-wide tremolo and noise bit of each sample.
    uint16_t blockAttenuation[SlotCount][BlockSamples];
    static constexpr uint16_t Varying = 0xFFFF;
    uint16_t steadyAttenuation[SlotCount];  // the attenuation through the block, or Varying
    uint8_t blockTremolo[BlockSamples];
    uint8_t blockNoise[BlockSamples];

    // Internals.
    size_t blockLength(size_t wanted) const;
    void render(int16_t* frames, int count);
    bool envelopeBlock(int slot, int count, bool tremoloSteady);
    int nextEnvelopeStep(uint8_t rate, int from, int count) const;
    void spellAttenuation(int slot, int count);
    template <bool Write>
    int advanceEnvelope(int slot, int count);
    void operatorBlock(int slot, int count, bool silent);
    void feedbackBlock(const uint8_t* slots, int slotCount, const bool* silent, int count);
    void rhythmBlock(int slot, int count, bool silent);
    void mixBlock(int16_t* frames, int count);
    void refreshMix();
    void writeSlot(int slot, uint8_t group, uint8_t value);
    void writeFrequency(int channel, uint16_t frequency, uint8_t block, bool blockWritten);
    void writeConnection(int channel, uint8_t value);
    void writeRhythm(uint8_t value);
    void setFourOp(uint8_t value);
    void route(int channel);
    void keyOn(int slot, uint8_t by);
    void keyOff(int slot, uint8_t by);
    void keyChannel(int channel, bool on);
    void refreshRate(int slot);
    void refreshAttenuation(int slot);
    void refreshPhaseStep(int slot);
};

} // namespace opl3
