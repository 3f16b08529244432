#include "tools/banks/DurationMeasurement.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "emulator/Opl3Chip.h"
#include "fm/OplChip.h"

namespace {

constexpr uint32_t ChipRateHz = opl3::ChipRateHz;
// Envelope attenuation counts in steps of 0.1875 dB (the total level's 0.75 dB is four steps).
constexpr double EnvelopeStepDb = 0.1875;
constexpr int AudibleLimit = static_cast<int>(AudibleAttenuationDb / EnvelopeStepDb);
constexpr int64_t LongestSamples = int64_t{LongestDurationMs} * ChipRateHz / 1000;
constexpr int64_t EndCheckIntervalSamples = 16;
constexpr uint8_t BothSpeakers = 0x30;

// The envelope generator steps by a pattern of the chip's sample counter: a phase that keeps its
// effective rate R (4-63) repeats its steps every 2^(15 - R/4) samples or a divisor of it (16384 for
// the slowest rates; the fastest are over long before a period matters).
int64_t envelopePeriodOf(uint8_t rate)
{
    return int64_t{1} << (15 - std::clamp(rate >> 2, 1, 11));
}

// The exact core's envelope stages.
constexpr uint8_t PhaseOff = opl3::Off;
constexpr uint8_t PhaseAttack = opl3::Attack;
constexpr uint8_t PhaseDecay = opl3::Decay;
constexpr uint8_t PhaseSustain = opl3::Sustain;
constexpr uint8_t PhaseRelease = opl3::Release;

constexpr int ChannelCount = 18;

// One operator of the exact core as the measurement reads it: its envelope stage and rate, the
// envelope after the last sample and the attenuation that sample used (envelope before it, total
// level, key scaling, tremolo), and the tremolo that the next sample adds.
struct SlotView {
    const opl3::Chip* chip = nullptr;
    int slot = 0;
    int lastAttenuation = 0;

    int envelope() const { return chip->envelope[slot]; }
    uint8_t stage() const { return chip->stage[slot]; }
    uint8_t rate() const { return chip->envelopeRate[slot]; }
    bool sustainHeld() const { return chip->sustainHeld[slot]; }
    int tremolo() const { return chip->tremoloOn[slot] ? chip->tremolo : 0; }
    // Called before each sample.
    void beforeSample() { lastAttenuation = envelope() + chip->attenuationBase[slot] + tremolo(); }
};

// One output operator of a sounding copy, with the levels of its current envelope phase.
struct OperatorTrack {
    SlotView slot;
    int sustainLimit = 0;  // envelope value where the decay phase ends
    uint8_t phase = 0xFF;
    uint8_t rate = 0xFF;
    int64_t phaseStart = 0;
    std::vector<uint16_t> levels;  // from phaseStart on, one period and one sample at most
    int64_t crossing = -1;         // from phaseStart, once levels holds a full period
    // A sample's attenuation adds total level, key scale level and tremolo to the envelope before it;
    // the fixed part is learnt from two samples, so the level can leave tremolo out.
    int levelOffset = 0;
    bool offsetKnown = false;
    int previousEnvelope = 0;
    int previousTremolo = 0;
    int current = 0x1FF;
};

// A request sounding on its channels, either held or keyed off at the end of its attack.
struct Copy {
    size_t request = 0;
    bool released = false;
    int channels[2] = {0, 0};
    int channelCount = 1;
    std::vector<OperatorTrack> outputs;
    bool keyedOff = false;
    int64_t start = 0;          // sample at which the timing begins
    int64_t lastAudible = -1;   // relative to start
    bool done = false;
    int64_t audibleSamples = 0;
};

// Tremolo only ever adds attenuation: the level without it is the note's loudest.
void observe(OperatorTrack& track, bool first)
{
    const SlotView& slot = track.slot;
    if (track.offsetKnown) {
        track.current = slot.envelope() + track.levelOffset;
        return;
    }
    if (!first) {
        track.levelOffset = slot.lastAttenuation - track.previousEnvelope - track.previousTremolo;
        track.offsetKnown = true;
        track.current = slot.envelope() + track.levelOffset;
    } else {
        track.current = slot.lastAttenuation - slot.tremolo();
    }
    track.previousEnvelope = slot.envelope();
    track.previousTremolo = slot.tremolo();
}

bool canGetLouder(const OperatorTrack& track)
{
    return track.slot.stage() == PhaseAttack && track.slot.rate() != 0;
}

bool holdsItsLevel(const OperatorTrack& track)
{
    const SlotView& slot = track.slot;
    if (slot.stage() == PhaseSustain && slot.sustainHeld())
        return true;
    if (slot.rate() != 0)
        return false;
    // A decay at rate 0 holds only short of the sustain level; there it turns into sustain.
    return slot.stage() == PhaseSustain || slot.stage() == PhaseRelease ||
           (slot.stage() == PhaseDecay && slot.envelope() < track.sustainLimit);
}

// The phase runs until the level passes the limit: release, sustain of a non-sustaining envelope
// (which goes on at the release rate), or a decay whose sustain level lies beyond the limit.
bool endsAboveLimit(const OperatorTrack& track, int currentLevel)
{
    const SlotView& slot = track.slot;
    switch (slot.stage()) {
    case PhaseRelease: return true;
    case PhaseSustain: return !slot.sustainHeld();
    case PhaseDecay: return track.sustainLimit + (currentLevel - slot.envelope()) >= AudibleLimit;
    default: return false;
    }
}

// The first sample, counted from the phase's start, at which the repeating phase reaches the limit.
int64_t predictedCrossing(const OperatorTrack& track)
{
    const int64_t period = envelopePeriodOf(track.rate);
    const int64_t rise = track.levels[period] - track.levels[0];
    int64_t best = INT64_MAX;
    for (int64_t r = 0; r < period; ++r) {
        const int64_t missing = AudibleLimit - track.levels[r];
        const int64_t periods = missing <= 0 ? 0 : (missing + rise - 1) / rise;
        best = std::min(best, periods * period + r);
    }
    return best;
}

struct Chip {
    opl3::Chip emulator{};
    uint8_t indexLow = 0;
    uint16_t indexBank = 0;
    Machine machine;
    OplChip oplChip{machine};

    Chip()
    {
        machine.writePort = [this](uint16_t port, uint8_t value) {
            if ((port & 1) == 0) {
                indexLow = value;
                indexBank = static_cast<uint16_t>(port & 2 ? 0x100 : 0);
            } else {
                emulator.write(static_cast<uint16_t>(indexBank | indexLow), value);
            }
        };
        machine.readPort = [](uint16_t) -> uint8_t { return 0; };
        oplChip.channelCount = ChannelCount;
        oplChip.keyBlockShadow.assign(ChannelCount, 0);
    }

    void write(uint16_t reg, uint8_t value) { emulator.write(reg, value); }

    void loadPair(int channel, const OperatorPair& pair)
    {
        const uint16_t m = operatorRegisterOffset[channel];
        const uint8_t modulator[4] = {pair.modulatorFlags, pair.modulatorAttackDecay, pair.modulatorSustainRelease,
                                      pair.modulatorWaveform};
        const uint8_t carrier[4] = {pair.carrierFlags, pair.carrierAttackDecay, pair.carrierSustainRelease,
                                    pair.carrierWaveform};
        for (size_t family = 0; family < operatorRegisterBase.size(); ++family) {
            write(static_cast<uint16_t>(operatorRegisterBase[family] + m), modulator[family]);
            write(static_cast<uint16_t>(operatorRegisterBase[family] + m + 3), carrier[family]);
        }
        // Full level leaves the stored attenuation as it is.
        write(static_cast<uint16_t>(0x40 + m), pair.modulatorScaleLevel);
        write(static_cast<uint16_t>(0x43 + m), pair.carrierScaleLevel);
        write(static_cast<uint16_t>(0xC0 + channelRegisterOffset[channel]),
              static_cast<uint8_t>(pair.feedbackConnection | BothSpeakers));
    }
};

int sustainLimitOf(uint8_t sustainRelease)
{
    const int sustain = sustainRelease >> 4;
    return (sustain == 15 ? 31 : sustain) << 4;  // sustain level 15 means 93 dB
}

// The slots whose output reaches the channel's sum, found from the emulator's own routing.
void findOutputs(Chip& chip, Copy& copy, const MeasurementRequest& request)
{
    const OperatorPair* pairs[2] = {&request.first, &request.second};
    for (int c = 0; c < copy.channelCount; ++c) {
        const uint8_t* summed = chip.emulator.outputs[copy.channels[c]];
        for (int k = 0; k < 4; ++k)
            for (int c2 = 0; c2 < copy.channelCount; ++c2)
                for (int s = 0; s < 2; ++s) {
                    const int slot = opl3::firstSlotOf(copy.channels[c2]) + 3 * s;
                    if (summed[k] != slot)
                        continue;
                    bool known = false;
                    for (const OperatorTrack& track : copy.outputs)
                        known |= track.slot.slot == slot;
                    if (known)
                        continue;
                    OperatorTrack track;
                    track.slot = {&chip.emulator, slot};
                    const OperatorPair& pair = *pairs[c2];
                    track.sustainLimit = sustainLimitOf(s == 0 ? pair.modulatorSustainRelease : pair.carrierSustainRelease);
                    copy.outputs.push_back(track);
                }
    }
}

void finish(Copy& copy, int64_t audibleSamples)
{
    copy.done = true;
    copy.audibleSamples = std::min(audibleSamples, LongestSamples);
}

void keyOff(Chip& chip, Copy& copy, int64_t sample)
{
    for (int c = 0; c < copy.channelCount; ++c)
        chip.oplChip.keyOff(static_cast<uint32_t>(copy.channels[c]));
    copy.keyedOff = true;
    copy.start = sample + 1;
    for (OperatorTrack& track : copy.outputs) {
        track.phase = 0xFF;
        track.levels.clear();
        track.crossing = -1;
    }
}

// Once every output operator's future is known, the copy's end is known too.
bool extrapolate(Copy& copy)
{
    int64_t lastAudible = copy.lastAudible;
    for (const OperatorTrack& track : copy.outputs) {
        const int current = track.current;
        if (canGetLouder(track))
            return false;
        if (current >= AudibleLimit)
            continue;  // past the limit and never louder again
        if (holdsItsLevel(track)) {
            finish(copy, LongestSamples);
            return true;
        }
        if (!endsAboveLimit(track, current) ||
            static_cast<int64_t>(track.levels.size()) <= envelopePeriodOf(track.rate))
            return false;
        if (track.crossing < 0) {
            finish(copy, LongestSamples);  // a full period without a step: it holds
            return true;
        }
        lastAudible = std::max(lastAudible, track.phaseStart + track.crossing - 1);
    }
    finish(copy, lastAudible + 1);
    return true;
}

void step(Chip& chip, Copy& copy, int64_t sample, bool fullSimulation)
{
    for (OperatorTrack& track : copy.outputs)
        observe(track, sample == 0);
    if (copy.released && !copy.keyedOff) {
        bool peaked = true;
        for (const OperatorTrack& track : copy.outputs)
            peaked &= !canGetLouder(track);
        if (peaked || sample >= LongestSamples)
            keyOff(chip, copy, sample);
        return;
    }
    const int64_t elapsed = sample - copy.start;
    if (elapsed < 0)
        return;
    bool audible = false;
    bool louderLater = false;
    for (OperatorTrack& track : copy.outputs) {
        const int current = track.current;
        audible |= current < AudibleLimit;
        louderLater |= canGetLouder(track);
        if (track.slot.stage() != track.phase || track.slot.rate() != track.rate) {
            track.phase = track.slot.stage();
            track.rate = track.slot.rate();
            track.phaseStart = elapsed;
            track.levels.clear();
            track.crossing = -1;
        }
        const int64_t period = envelopePeriodOf(track.rate);
        if (!fullSimulation && static_cast<int64_t>(track.levels.size()) <= period) {
            track.levels.push_back(static_cast<uint16_t>(std::clamp(current, 0, 0xFFFF)));
            if (static_cast<int64_t>(track.levels.size()) > period && track.levels[period] > track.levels[0])
                track.crossing = predictedCrossing(track);
        }
    }
    if (audible)
        copy.lastAudible = elapsed;
    // The end found at any later sample is the same (the prediction does not depend on when it is
    // made), so the checks need not run at every sample.
    if (elapsed % EndCheckIntervalSamples != 0)
        return;
    if (!audible && !louderLater) {
        finish(copy, copy.lastAudible + 1);
        return;
    }
    if (elapsed >= LongestSamples) {
        finish(copy, LongestSamples);
        return;
    }
    if (!fullSimulation)
        extrapolate(copy);
}

uint16_t millisecondsOf(int64_t samples)
{
    const int64_t ms = (samples * 1000 + ChipRateHz / 2) / ChipRateHz;
    return static_cast<uint16_t>(std::min<int64_t>(ms, LongestDurationMs));
}

// A job is one copy of one request: held, or keyed off at the end of its attack.
struct Job {
    size_t request;
    bool released;
};

// Jobs are handed out to every chip of every thread as its channels come free.
struct JobQueue {
    std::vector<Job> jobs;
    std::atomic<size_t> next{0};

    bool take(Job& job)
    {
        const size_t at = next.fetch_add(1);
        if (at >= jobs.size())
            return false;
        job = jobs[at];
        return true;
    }
    bool empty() const { return next.load() >= jobs.size(); }
};

// A copy keys on only when the chip's 16-bit sample counter is a multiple of the longest envelope
// period, as on a freshly reset chip: every envelope then steps exactly as it would there, so a
// result does not depend on which chip, channel or moment the copy was given.
constexpr uint32_t KeyOnAlignmentSamples = 16384;
constexpr uint8_t FastestRelease = 0x0F;

// One place on the chip for a copy: a two-op channel or a four-op channel pair.
struct Lane {
    int channels[2] = {0, 0};
    int channelCount = 1;
    bool running = false;
    bool retired = false;
    Copy copy;
    int64_t keyOnSample = 0;
};

struct MeasuringChip {
    Chip chip;
    std::vector<Lane> lanes;
    bool fourOpMode = false;

    void addTwoOpLanes(const std::vector<int>& channels)
    {
        for (int channel : channels) {
            Lane lane;
            lane.channels[0] = channel;
            lanes.push_back(lane);
        }
    }

    explicit MeasuringChip(bool fourOp) : fourOpMode(fourOp)
    {
        chip.emulator.reset(ChipRateHz);
        chip.write(0x105, 0x01);
        chip.write(0x104, fourOp ? 0x3F : 0x00);
        chip.write(0x001, 0x20);
        chip.write(0x0BD, 0x00);
        std::vector<int> twoOpChannels;
        bool inPair[ChannelCount] = {};
        if (fourOp)
            for (const FourOpPair& pair : FourOpPairTable) {
                Lane lane;
                lane.channels[0] = pair.firstHalf;
                lane.channels[1] = pair.secondHalf;
                lane.channelCount = 2;
                lanes.push_back(lane);
                inPair[pair.firstHalf] = inPair[pair.secondHalf] = true;
            }
        for (int channel = 0; channel < ChannelCount; ++channel)
            if (!inPair[channel])
                twoOpChannels.push_back(channel);
        addTwoOpLanes(twoOpChannels);
    }

    bool silent(const Lane& lane) const
    {
        for (int c = 0; c < lane.channelCount; ++c)
            for (const int slot : {opl3::firstSlotOf(lane.channels[c]), opl3::firstSlotOf(lane.channels[c]) + 3})
                if (chip.emulator.stage[slot] != PhaseOff)
                    return false;
        return true;
    }

    // Once the four-op jobs are done and every pair is silent, the pairs' channels take two-op jobs.
    void leaveFourOpMode()
    {
        for (const Lane& lane : lanes)
            if (lane.channelCount == 2 && (lane.running || !silent(lane)))
                return;
        std::vector<int> freed;
        std::vector<Lane> kept;
        for (const Lane& lane : lanes) {
            if (lane.channelCount == 2) {
                freed.push_back(lane.channels[0]);
                freed.push_back(lane.channels[1]);
            } else {
                kept.push_back(lane);
            }
        }
        lanes = kept;
        chip.write(0x104, 0x00);
        addTwoOpLanes(freed);
        fourOpMode = false;
    }

    void start(Lane& lane, const Job& job, const std::vector<MeasurementRequest>& requests, int64_t sample)
    {
        const MeasurementRequest& request = requests[job.request];
        lane.copy = Copy{};
        lane.copy.request = job.request;
        lane.copy.released = job.released;
        lane.copy.channelCount = lane.channelCount;
        const OperatorPair* pairs[2] = {&request.first, &request.second};
        for (int c = 0; c < lane.channelCount; ++c) {
            lane.copy.channels[c] = lane.channels[c];
            chip.loadPair(lane.channels[c], *pairs[c]);
        }
        findOutputs(chip, lane.copy, request);
        for (int c = 0; c < lane.channelCount; ++c)
            chip.oplChip.keyOn(static_cast<uint32_t>(lane.channels[c]),
                               OplChip::frequencyFromNote(request.note + pairs[c]->fineTune));
        lane.running = true;
        lane.keyOnSample = sample;
    }

    // Key-off and the fastest release bring the lane's operators back to silence for the next copy.
    void stop(Lane& lane)
    {
        for (int c = 0; c < lane.channelCount; ++c) {
            const int channel = lane.channels[c];
            chip.oplChip.keyOff(static_cast<uint32_t>(channel));
            const uint16_t m = operatorRegisterOffset[channel];
            chip.write(static_cast<uint16_t>(0x80 + m), FastestRelease);
            chip.write(static_cast<uint16_t>(0x83 + m), FastestRelease);
        }
        lane.running = false;
    }

    void run(JobQueue& fourOpJobs, JobQueue& twoOpJobs, const std::vector<MeasurementRequest>& requests,
             bool fullSimulation, std::vector<InstrumentDurations>& results)
    {
        int16_t frame[2];
        for (int64_t sample = 0;; ++sample) {
            if (fourOpMode && fourOpJobs.empty())
                leaveFourOpMode();
            const bool aligned = chip.emulator.timer % KeyOnAlignmentSamples == 0;
            bool active = false;
            for (Lane& lane : lanes) {
                if (!lane.running && !lane.retired && aligned && silent(lane)) {
                    Job job;
                    if ((lane.channelCount == 2 ? fourOpJobs : twoOpJobs).take(job))
                        start(lane, job, requests, sample);
                    else
                        lane.retired = lane.channelCount == 1 || !fourOpMode;
                }
                active |= lane.running || !lane.retired;
            }
            if (!active)
                return;
            for (Lane& lane : lanes)
                if (lane.running)
                    for (OperatorTrack& track : lane.copy.outputs)
                        track.slot.beforeSample();
            chip.emulator.generateNative(frame, 1);
            for (Lane& lane : lanes) {
                if (!lane.running)
                    continue;
                step(chip, lane.copy, sample - lane.keyOnSample, fullSimulation);
                if (lane.copy.done) {
                    InstrumentDurations& result = results[lane.copy.request];
                    (lane.copy.released ? result.releaseMs : result.keyOnMs) = millisecondsOf(lane.copy.audibleSamples);
                    stop(lane);
                }
            }
        }
    }
};

} // namespace

std::vector<InstrumentDurations> measureDurations(const std::vector<MeasurementRequest>& requests,
                                                  const MeasurementOptions& options)
{
    std::vector<InstrumentDurations> results(requests.size());
    JobQueue fourOpJobs;
    JobQueue twoOpJobs;
    for (size_t i = 0; i < requests.size(); ++i)
        for (bool released : {false, true})
            (requests[i].fourOp ? fourOpJobs : twoOpJobs).jobs.push_back({i, released});
    auto worker = [&] {
        while (!fourOpJobs.empty() || !twoOpJobs.empty()) {
            auto chip = std::make_unique<MeasuringChip>(!fourOpJobs.empty());
            chip->run(fourOpJobs, twoOpJobs, requests, options.fullSimulation, results);
        }
    };
    const size_t jobCount = fourOpJobs.jobs.size() + twoOpJobs.jobs.size();
    unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::clamp<size_t>(jobCount / (2 * ChannelCount), 1, threads));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool)
        thread.join();
    return results;
}
