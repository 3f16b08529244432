/*
 * Parses the changes that a bank source can ask of an instrument and applies them to a copy of it.
 * parseTransform reads a keyword and its value from a word list and checks the range;
 * applyTransform relies on that check, since values that are set rather than stepped go into the
 * registers unclamped. Single-register changes run through one keyword table and unpack an
 * operator, alter a field and pack it again, whereas "vary" and "fourop" build a whole new
 * instrument. The result depends on nothing but the instrument, the change and the slot.
 */
#include "tools/banks/InstrumentTransforms.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// The five registers of one operator, as a pair stores them in two places.
struct OperatorValues {
    uint8_t flags;         // 0x20: tremolo 7, vibrato 6, sustaining 5, KSR 4, multiplier 3-0
    uint8_t attackDecay;   // 0x60
    uint8_t sustainRelease;// 0x80
    uint8_t waveform;      // 0xE0
    uint8_t scaleLevel;    // 0x40: key scale level 7-6, attenuation 5-0
};

OperatorValues modulatorOf(const OperatorPair& pair)
{
    return {pair.modulatorFlags, pair.modulatorAttackDecay, pair.modulatorSustainRelease,
            pair.modulatorWaveform, pair.modulatorScaleLevel};
}

OperatorValues carrierOf(const OperatorPair& pair)
{
    return {pair.carrierFlags, pair.carrierAttackDecay, pair.carrierSustainRelease, pair.carrierWaveform,
            pair.carrierScaleLevel};
}

// Writes the five operator registers and nothing else, so the pair's feedback, connection and tune
// survive the round trip through modulatorOf.
void setModulator(OperatorPair& pair, const OperatorValues& op)
{
    pair.modulatorFlags = op.flags;
    pair.modulatorAttackDecay = op.attackDecay;
    pair.modulatorSustainRelease = op.sustainRelease;
    pair.modulatorWaveform = op.waveform;
    pair.modulatorScaleLevel = op.scaleLevel;
}

void setCarrier(OperatorPair& pair, const OperatorValues& op)
{
    pair.carrierFlags = op.flags;
    pair.carrierAttackDecay = op.attackDecay;
    pair.carrierSustainRelease = op.sustainRelease;
    pair.carrierWaveform = op.waveform;
    pair.carrierScaleLevel = op.scaleLevel;
}

// Relative fields take a signed step from the present value and are clamped; set fields replace
// the old bits. isRelative has to agree with this split, because the parser chooses the number
// format by it.
enum class Field {
    Level,      // scale level bits 5-0, relative
    KeyScale,   // scale level bits 7-6, set
    Attack,     // attack/decay high nibble, relative
    Decay,      // attack/decay low nibble, relative
    Sustain,    // sustain/release high nibble, relative
    Release,    // sustain/release low nibble, relative
    Multiplier, // flags bits 3-0, set
    Waveform,   // set
    Tremolo,    // flags bit 7, set
    Vibrato,    // flags bit 6, set
    Sustaining, // flags bit 5, set
    KeyScaleRate, // flags bit 4, set
};

enum class Target { Modulator, Carrier };

struct OperatorTransform {
    const char* keyword;
    Target target;
    Field field;
};

constexpr OperatorTransform operatorTransforms[] = {
    {"modlevel", Target::Modulator, Field::Level},       {"carlevel", Target::Carrier, Field::Level},
    {"modksl", Target::Modulator, Field::KeyScale},      {"carksl", Target::Carrier, Field::KeyScale},
    {"modattack", Target::Modulator, Field::Attack},     {"carattack", Target::Carrier, Field::Attack},
    {"moddecay", Target::Modulator, Field::Decay},       {"cardecay", Target::Carrier, Field::Decay},
    {"modsustain", Target::Modulator, Field::Sustain},   {"carsustain", Target::Carrier, Field::Sustain},
    {"modrelease", Target::Modulator, Field::Release},   {"carrelease", Target::Carrier, Field::Release},
    {"modmult", Target::Modulator, Field::Multiplier},   {"carmult", Target::Carrier, Field::Multiplier},
    {"modwave", Target::Modulator, Field::Waveform},     {"carwave", Target::Carrier, Field::Waveform},
    {"modtremolo", Target::Modulator, Field::Tremolo},   {"cartremolo", Target::Carrier, Field::Tremolo},
    {"modvibrato", Target::Modulator, Field::Vibrato},   {"carvibrato", Target::Carrier, Field::Vibrato},
    {"modsustaining", Target::Modulator, Field::Sustaining},
    {"carsustaining", Target::Carrier, Field::Sustaining},
    {"modksr", Target::Modulator, Field::KeyScaleRate},  {"carksr", Target::Carrier, Field::KeyScaleRate},
};

bool isRelative(Field field)
{
    return field == Field::Level || field == Field::Attack || field == Field::Decay || field == Field::Sustain ||
           field == Field::Release;
}

// The default covers the one-bit fields. Relative fields don't get here from parseTransform, which
// gives them the step range first.
int largestSetValue(Field field)
{
    switch (field) {
    case Field::KeyScale: return 3;
    case Field::Multiplier: return 15;
    case Field::Waveform: return 7;
    default: return 1;
    }
}

// The pointer leads into a constant table and stays valid; null means the keyword is not a
// single-register change.
const OperatorTransform* findOperatorTransform(const std::string& keyword)
{
    for (const OperatorTransform& t : operatorTransforms)
        if (keyword == t.keyword)
            return &t;
    return nullptr;
}

// A rate moves within 1-15; a rate of 0 (the envelope stops there) stays 0, so no tweak can make
// a decaying sound hold or a released one ring for ever.
uint8_t steppedRate(uint8_t rate, int step)
{
    if (rate == 0)
        return 0;
    // The lower bound is 1, not 0, so a falling step can't stop the envelope: rate 2 with step -5
    // gives 1, and rate 14 with step +3 gives 15.
    return static_cast<uint8_t>(std::clamp(rate + step, 1, 15));
}

uint8_t setBit(uint8_t value, int bit, int on)
{
    return static_cast<uint8_t>(on ? value | (1u << bit) : value & ~(1u << bit));
}

// Works on its own copy and touches just the bits of the given field. For set fields the value
// must already be in range: a multiplier of 16, for example, would spill into the flag bits.
OperatorValues changedOperator(OperatorValues op, Field field, int value)
{
    switch (field) {
    case Field::Level:
        // The field is an attenuation, so a positive step makes the operator quieter. 0x4A with +3
        // keeps key scale bits 0x40 and raises 10 to 13, giving 0x4D.
        op.scaleLevel = static_cast<uint8_t>((op.scaleLevel & 0xC0) | std::clamp((op.scaleLevel & 0x3F) + value, 0, 63));
        break;
    case Field::KeyScale: op.scaleLevel = static_cast<uint8_t>((op.scaleLevel & 0x3F) | (value << 6)); break;
    case Field::Attack:
        op.attackDecay = static_cast<uint8_t>((steppedRate(op.attackDecay >> 4, value) << 4) | (op.attackDecay & 0x0F));
        break;
    case Field::Decay:
        op.attackDecay = static_cast<uint8_t>((op.attackDecay & 0xF0) | steppedRate(op.attackDecay & 0x0F, value));
        break;
    case Field::Sustain:
        // Sustain is a level, not a rate, so 0 is an ordinary value here and may be entered or
        // left. It also counts attenuation: a positive step lowers the held level.
        op.sustainRelease = static_cast<uint8_t>((std::clamp((op.sustainRelease >> 4) + value, 0, 15) << 4) |
                                                 (op.sustainRelease & 0x0F));
        break;
    case Field::Release:
        op.sustainRelease =
            static_cast<uint8_t>((op.sustainRelease & 0xF0) | steppedRate(op.sustainRelease & 0x0F, value));
        break;
    case Field::Multiplier: op.flags = static_cast<uint8_t>((op.flags & 0xF0) | value); break;
    case Field::Waveform: op.waveform = static_cast<uint8_t>(value); break;
    case Field::Tremolo: op.flags = setBit(op.flags, 7, value); break;
    case Field::Vibrato: op.flags = setBit(op.flags, 6, value); break;
    case Field::Sustaining: op.flags = setBit(op.flags, 5, value); break;
    case Field::KeyScaleRate: op.flags = setBit(op.flags, 4, value); break;
    }
    return op;
}

void changeOperator(OperatorPair& pair, Target target, Field field, int value)
{
    if (target == Target::Modulator)
        setModulator(pair, changedOperator(modulatorOf(pair), field, value));
    else
        setCarrier(pair, changedOperator(carrierOf(pair), field, value));
}

// Applies a change of one pair to every pair the instrument sounds.
template <typename Change>
void changePairs(SourceInstrument& instrument, Change change)
{
    change(instrument.first);
    // The second pair of a two-op instrument is not sounded, so it is left untouched.
    if (instrument.fourOp)
        change(instrument.second);
}

// splitmix64: a fixed, well-mixed hash, so that "vary" gives the same result on every machine.
uint64_t mixed(uint64_t x)
{
    // The arithmetic is unsigned and wraps at 64 bits by definition, which the hash needs to be
    // the same everywhere.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The small changes "vary" picks from: each keeps the instrument what it was (brightness, body,
// ring and level move a step or two).
constexpr OperatorTransform variations[] = {
    {"modlevel", Target::Modulator, Field::Level},   {"feedback", Target::Modulator, Field::Level},
    {"carrelease", Target::Carrier, Field::Release}, {"moddecay", Target::Modulator, Field::Decay},
    {"carlevel", Target::Carrier, Field::Level},     {"modsustain", Target::Modulator, Field::Sustain},
};
// Both the random pick and the size of the used flags come from this count, so adding or
// reordering variations changes what existing "vary" seeds produce.
constexpr size_t VariationCount = sizeof variations / sizeof variations[0];

// Feedback sits in bits 3-1, and the mask 0xF1 keeps the connection bit and the high bits. 0x0D
// holds feedback 6; a step of +3 is clamped to 7 and gives 0x0F.
void changeFeedback(OperatorPair& pair, int step)
{
    const int feedback = std::clamp(((pair.feedbackConnection >> 1) & 7) + step, 0, 7);
    pair.feedbackConnection = static_cast<uint8_t>((pair.feedbackConnection & 0xF1) | (feedback << 1));
}

void applyVariation(SourceInstrument& instrument, size_t which, int step)
{
    const OperatorTransform& v = variations[which];
    // The "feedback" entry is caught by its keyword, because feedback belongs to the pair and not
    // to an operator. Its target and field are not read.
    if (std::string(v.keyword) == "feedback")
        changePairs(instrument, [&](OperatorPair& pair) { changeFeedback(pair, step); });
    else
        changePairs(instrument, [&](OperatorPair& pair) { changeOperator(pair, v.target, v.field, step); });
}

SourceInstrument varied(const SourceInstrument& instrument, uint32_t seed, uint32_t slot)
{
    // Seed and slot fill separate halves of the start value, so one seed gives different slots
    // different starting points while the same seed and slot repeat exactly.
    uint64_t h = mixed((static_cast<uint64_t>(seed) << 32) | slot);
    SourceInstrument result = instrument;
    bool used[VariationCount] = {};
    int changes = 0;
    // Two changes of different fields that each change something (a clamped one is skipped), so
    // that they cannot cancel out.
    for (size_t attempt = 0; attempt < 4 * VariationCount && changes < 2; ++attempt) {
        h = mixed(h);
        // The remainder picks the variation and bit 8 picks the direction.
        const size_t which = h % VariationCount;
        const int step = (h >> 8) & 1 ? 1 : -1;
        if (used[which])
            continue;
        SourceInstrument candidate = result;
        applyVariation(candidate, which, step);
        // A variation is marked as used only once it has taken effect. One that was clamped, such
        // as a level step of -1 at attenuation 0, can be drawn again and succeed in the other
        // direction.
        if (!sameSound(candidate, result)) {
            result = candidate;
            used[which] = true;
            ++changes;
        }
    }
    return result;
}

// Indexed by the multiplier field, where 0 means one half. Doubling 0 gives 1 and halving 1 gives
// 0; doubling 6 gives 12. An entry of -1 marks a multiplier for which the caller must find another
// way to set the companion apart.
constexpr int MultiplierDoubled[16] = {1, 2, 4, 6, 8, 10, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr int MultiplierHalved[16] = {-1, 0, 1, -1, 2, -1, 3, -1, 4, -1, 5, -1, 6, -1, -1, -1};

// Plain sine becomes waveform 1 and any other waveform becomes sine, so the result differs from
// the input in each case.
uint8_t toggledWaveform(uint8_t waveform)
{
    return waveform == 0 ? 1 : 0;
}

// Steps are 0.75 dB, so 8 of them are 6 dB. The sum stops at 63 so that it can't carry into the
// key scale bits.
uint8_t quieter(uint8_t scaleLevel, int steps)
{
    return static_cast<uint8_t>((scaleLevel & 0xC0) | std::min(63, (scaleLevel & 0x3F) + steps));
}

// A four-op instrument from a two-op one: the original voice and a companion voice beside it.
// An FM voice (connection 0) keeps its pair as the first half; the companion is the second half,
// whose connection bit 1 sums the two halves (op1->op2 + op3->op4). An additive voice keeps its two
// operators as op1 and op4 and puts the companion into op2->op3 (op1 + op2->op3 + op4); there both
// channels play the original pitch, so the companion's interval comes from its multiplier.
SourceInstrument layered(const SourceInstrument& instrument, const std::string& kind)
{
    // A four-op instrument has no free half for a companion and comes back as it is.
    if (instrument.fourOp)
        return instrument;
    SourceInstrument result = instrument;
    result.fourOp = true;
    const OperatorPair& base = instrument.first;
    // Connection bit 0 decides which of the two layouts is built; feedback plays no part in the
    // choice.
    if ((base.feedbackConnection & 1) == 0) {
        OperatorPair companion = base;
        if (kind == "octave") {
            // The interval is in semitones and is clamped to what int8_t holds: a tune of 120
            // would end at 127, not wrap to a negative one.
            companion.fineTune = static_cast<int8_t>(std::clamp(base.fineTune + 12, -128, 127));
            companion.carrierScaleLevel = quieter(base.carrierScaleLevel, 6);
        } else if (kind == "fifth") {
            companion.fineTune = static_cast<int8_t>(std::clamp(base.fineTune + 7, -128, 127));
            companion.carrierScaleLevel = quieter(base.carrierScaleLevel, 8);
        } else if (kind == "sub") {
            companion.fineTune = static_cast<int8_t>(std::clamp(base.fineTune - 12, -128, 127));
            companion.carrierScaleLevel = quieter(base.carrierScaleLevel, 4);
        } else {  // unison: the same note in another colour
            companion.modulatorWaveform = toggledWaveform(base.modulatorWaveform);
            // The companion's modulator is turned down as well as its carrier, so it is a little
            // less bright than the original voice.
            companion.modulatorScaleLevel = quieter(base.modulatorScaleLevel, 2);
            companion.carrierScaleLevel = quieter(base.carrierScaleLevel, 3);
        }
        // The first half keeps connection 0, and this bit on the second half selects the layout
        // with two summed voices.
        companion.feedbackConnection |= 1;
        result.second = companion;
        return result;
    }
    // The old modulator was heard directly; its copy now drives op3 instead, so its attenuation
    // sets how bright the companion is, not how loud.
    OperatorValues companionModulator = modulatorOf(base);
    companionModulator.scaleLevel = quieter(companionModulator.scaleLevel, 8);
    OperatorValues companionCarrier = carrierOf(base);
    companionCarrier.scaleLevel = quieter(companionCarrier.scaleLevel, 6);
    const int multiplier = companionCarrier.flags & 0x0F;
    const int interval = kind == "sub" ? MultiplierHalved[multiplier]
                         : kind == "unison" ? -1
                                            : MultiplierDoubled[multiplier];
    // Multiplier 2 becomes 4 when doubled and 1 when halved. For "unison", or where the table has
    // no entry, the pitch stays and another waveform sets the companion apart.
    if (interval >= 0)
        companionCarrier.flags = static_cast<uint8_t>((companionCarrier.flags & 0xF0) | interval);
    else
        companionCarrier.waveform = toggledWaveform(companionCarrier.waveform);
    // The first pair keeps the old modulator as op1, with its feedback and connection 1, and takes
    // the companion's modulator as op2. The second takes the companion's carrier as op3 and keeps
    // the old carrier as op4.
    OperatorPair first = base;
    setCarrier(first, companionModulator);
    OperatorPair second = base;
    setModulator(second, companionCarrier);
    second.feedbackConnection = 0x01;  // op3 takes no feedback of its own
    result.first = first;
    result.second = second;
    return result;
}

bool isLayerKind(const std::string& kind)
{
    return kind == "octave" || kind == "fifth" || kind == "sub" || kind == "unison";
}

// The sign is either required or forbidden, so a step can't be mistaken for a plain value: "2"
// fails as a step and "+2" fails as a setting. value is written only on success.
bool parseInteger(const std::string& word, int& value, bool requireSign)
{
    // Eight characters at most keep the number well inside int, so the cast from long below loses
    // nothing.
    if (word.empty() || word.size() > 8)
        return false;
    const bool signedWord = word[0] == '+' || word[0] == '-';
    if (requireSign != signedWord)
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(word.c_str(), &end, 10);
    // The whole word must be digits after the sign: "3x" stops early and is refused, as is a lone
    // "+".
    if (*end != '\0' || end == word.c_str() + (signedWord ? 1 : 0))
        return false;
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

// A keyword added here also needs a value range in parseTransform and a branch in applyTransform.
// Without them it would be parsed with the range of "vary" and then change nothing.
bool isTransformKeyword(const std::string& word)
{
    return findOperatorTransform(word) || word == "feedback" || word == "connection" || word == "transpose" ||
           word == "map" || word == "vary" || word == "fourop" || word == "twoop";
}

// On success at points past the words used, so calls can follow one another along a list. On
// failure error is set, and at and transform may already have been changed: at stays on an unknown
// keyword but moves past a refused value.
bool parseTransform(const std::vector<std::string>& words, size_t& at, Transform& transform, std::string& error)
{
    if (at >= words.size() || !isTransformKeyword(words[at])) {
        error = at < words.size() ? "unknown change \"" + words[at] + "\"" : "a change is missing";
        return false;
    }
    // Clears what an earlier call left, so a change without a number has no stale value or
    // argument.
    transform = Transform{};
    transform.keyword = words[at++];
    // "twoop" has no value; returning here leaves the next word for the next change.
    if (transform.keyword == "twoop")
        return true;
    if (at >= words.size()) {
        error = "\"" + transform.keyword + "\" needs a value";
        return false;
    }
    const std::string& word = words[at++];
    if (transform.keyword == "fourop") {
        if (!isLayerKind(word)) {
            error = "\"fourop\" takes octave, fifth, sub or unison, not \"" + word + "\"";
            return false;
        }
        transform.argument = word;
        return true;
    }
    const OperatorTransform* op = findOperatorTransform(transform.keyword);
    const bool relative = transform.keyword == "feedback" || transform.keyword == "transpose" ||
                          (op && isRelative(op->field));
    int low = 0;
    int high = 0;
    // 63 steps cross the whole attenuation range, the widest of the register fields. Narrower
    // fields accept the same steps and are clamped when the change is applied.
    if (relative) {
        low = -63;
        high = 63;
    } else if (op) {
        high = largestSetValue(op->field);
    } else if (transform.keyword == "connection") {
        high = 1;
    } else if (transform.keyword == "map") {
        high = 255;
    } else {  // vary
        high = 1 << 30;
    }
    // parseInteger has to come first, since the range tests read the value it stores.
    if (!parseInteger(word, transform.value, relative) || transform.value < low || transform.value > high) {
        error = "\"" + transform.keyword + "\" takes " +
                (relative ? "a signed step such as +1 or -2"
                          : "a value from " + std::to_string(low) + " to " + std::to_string(high)) +
                ", not \"" + word + "\"";
        return false;
    }
    return true;
}

// The input is left alone and a changed copy is returned. Just "vary" uses the slot, so other
// changes give the same result in whichever slot the instrument sits.
SourceInstrument applyTransform(const SourceInstrument& instrument, const Transform& transform, uint32_t slot)
{
    SourceInstrument result = instrument;
    const std::string& keyword = transform.keyword;
    const int value = transform.value;
    if (const OperatorTransform* op = findOperatorTransform(keyword)) {
        changePairs(result, [&](OperatorPair& pair) { changeOperator(pair, op->target, op->field, value); });
    } else if (keyword == "feedback") {
        changePairs(result, [&](OperatorPair& pair) { changeFeedback(pair, value); });
    } else if (keyword == "connection") {
        // On a four-op instrument the connection bits choose how the halves join: left alone there.
        if (!result.fourOp)
            result.first.feedbackConnection = static_cast<uint8_t>((result.first.feedbackConnection & 0xFE) | value);
    } else if (keyword == "transpose") {
        // Both halves move together, so the interval between them holds until one reaches a limit.
        // Clamping also loses information: 120 up 12 gives 127, and down 12 again gives 115.
        changePairs(result, [&](OperatorPair& pair) {
            pair.fineTune = static_cast<int8_t>(std::clamp(pair.fineTune + value, -128, 127));
        });
    } else if (keyword == "map") {
        result.noteMapping = static_cast<uint8_t>(value);
    } else if (keyword == "vary") {
        result = varied(instrument, static_cast<uint32_t>(value), slot);
    } else if (keyword == "fourop") {
        result = layered(instrument, transform.argument);
    } else if (keyword == "twoop") {
        // The second pair is reset as well, so nothing of the dropped voice remains in the
        // instrument.
        result.fourOp = false;
        result.second = OperatorPair{};
    }
    // Measured durations and the pinned index belong to the old sound and must go once it differs.
    // A change that had no effect, such as a step clamped at its limit, keeps them and the name.
    if (!sameSound(result, instrument)) {
        result.durations.reset();
        result.pinnedIndex.reset();
        // The star marks a changed instrument and is added once, however many changes follow.
        if (!result.name.ends_with("*"))
            result.name += "*";
    }
    return result;
}
