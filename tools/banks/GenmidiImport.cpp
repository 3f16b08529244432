#include "tools/banks/GenmidiImport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t SignatureBytes = 8;
constexpr size_t RecordBytes = 36;
constexpr size_t VoiceBytes = 16;
constexpr size_t NameBytes = 32;
constexpr size_t NamesOffset = SignatureBytes + GenmidiRecordCount * RecordBytes;
constexpr size_t FileBytes = NamesOffset + GenmidiRecordCount * NameBytes;

constexpr uint16_t FixedNoteFlag = 0x01;
constexpr uint16_t TwoVoicesFlag = 0x04;
constexpr int DmxOctave = 12;

GenmidiVoice voiceAt(const uint8_t* v)
{
    GenmidiVoice voice{};
    std::memcpy(voice.modulator, v, 4);
    voice.modulatorKeyScale = v[4];
    voice.modulatorLevel = v[5];
    voice.feedbackConnection = v[6];
    std::memcpy(voice.carrier, v + 7, 4);
    voice.carrierKeyScale = v[11];
    voice.carrierLevel = v[12];
    voice.noteOffset = static_cast<int16_t>(v[14] | v[15] << 8);
    return voice;
}

// The 0x40 value: key scale level in the top two bits, attenuation in the low six.
unsigned scaleLevel(uint8_t keyScale, uint8_t level)
{
    return (keyScale & 0xC0u) | (level & 0x3Fu);
}

bool silent(const GenmidiVoice& voice)
{
    return (voice.modulatorLevel & 0x3F) == 0x3F && (voice.carrierLevel & 0x3F) == 0x3F;
}

std::string printable(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

// Pair fields in the order of the sources: modulator 20 60 80 E0, carrier 20 60 80 E0, the two
// 0x40 values and 0xC0.
std::string pairLine(const std::string& name, const GenmidiVoice& voice, unsigned feedbackConnection, int tune,
                     const std::string& comment)
{
    char line[160];
    std::snprintf(line, sizeof line,
                  "pair %s  %02X %02X %02X %02X  %02X %02X %02X %02X  %02X %02X  %02X", name.c_str(),
                  voice.modulator[0], voice.modulator[1], voice.modulator[2], voice.modulator[3], voice.carrier[0],
                  voice.carrier[1], voice.carrier[2], voice.carrier[3],
                  scaleLevel(voice.modulatorKeyScale, voice.modulatorLevel),
                  scaleLevel(voice.carrierKeyScale, voice.carrierLevel), feedbackConnection);
    std::string text = line;
    if (tune != 0)
        text += " tune " + std::to_string(tune);
    if (!comment.empty())
        text += "  # " + comment;
    return text + "\n";
}

} // namespace

bool readGenmidi(std::span<const uint8_t> bytes, std::vector<GenmidiInstrument>& instruments, std::string& error)
{
    if (bytes.size() < FileBytes || std::memcmp(bytes.data(), "#OPL_II#", SignatureBytes) != 0) {
        error = bytes.size() < FileBytes ? "a GENMIDI lump has " + std::to_string(FileBytes) + " bytes, this one " +
                                               std::to_string(bytes.size())
                                         : "no #OPL_II# signature";
        return false;
    }
    instruments.clear();
    for (size_t i = 0; i < GenmidiRecordCount; ++i) {
        const uint8_t* record = bytes.data() + SignatureBytes + i * RecordBytes;
        GenmidiInstrument instrument{};
        instrument.flags = static_cast<uint16_t>(record[0] | record[1] << 8);
        instrument.secondVoiceTune = record[2];
        instrument.fixedNote = record[3];
        instrument.voices[0] = voiceAt(record + 4);
        instrument.voices[1] = voiceAt(record + 4 + VoiceBytes);
        const char* name = reinterpret_cast<const char*>(bytes.data() + NamesOffset + i * NameBytes);
        instrument.name.assign(name, strnlen(name, NameBytes));
        instruments.push_back(instrument);
    }
    return true;
}

std::string genmidiSourceText(const std::vector<GenmidiInstrument>& instruments, const std::string& origin)
{
    std::string text;
    text += "# The Freedoom project's GENMIDI instruments (BSD-3-Clause, see fm/banks/NOTICE), imported from\n";
    text += "# " + origin + " by\n";
    text += "#   tonvex-banks import-genmidi " + origin + " <this file>\n";
    text += "# Record r is program r (0-127) or percussion key r - 93 (records 128-174). DMX sounds a note an\n";
    text += "# octave above its MIDI number, so a voice's note offset becomes the pair's tune plus 12 and a\n";
    text += "# fixed note becomes the note mapping plus 12 (one below 20 as the drop from the record's own key;\n";
    text += "# DMX ignores the offset of a fixed note). Two-voice records become four-op instruments: the\n";
    text += "# second voice takes connection bit 1, which sums the two halves as the two voices sum; its fine\n";
    text += "# detune is dropped. C0 keeps feedback and connection only (the player adds the speaker bits).\n";
    text += "# Fully attenuated records are left out.\n\n";
    std::string set = "set freedoom\n";
    for (size_t i = 0; i < instruments.size() && i < GenmidiRecordCount; ++i) {
        const GenmidiInstrument& instrument = instruments[i];
        // Summed halves keep the first voice only when it is an FM voice (op1->op2 + op3->op4).
        const bool firstVoiceFm = (instrument.voices[0].feedbackConnection & 1) == 0;
        const bool twoVoices = (instrument.flags & TwoVoicesFlag) != 0 && firstVoiceFm;
        char base[16];
        std::snprintf(base, sizeof base, "fd.%03zu", i);
        const std::string name = printable(instrument.name);
        if (silent(instrument.voices[0]) && (!twoVoices || silent(instrument.voices[1]))) {
            text += "# record " + std::to_string(i) + " (" + name + ") is silent: left out\n\n";
            continue;
        }
        const uint32_t key = i >= 128 ? static_cast<uint32_t>(i - 128 + GenmidiFirstPercussionKey) : 0;
        int mapping = 0;
        std::string mappingNote;
        const bool fixedNote = (instrument.flags & FixedNoteFlag) != 0;
        if (fixedNote) {
            const int note = instrument.fixedNote + DmxOctave;
            if (note >= 20 && note < 128) {
                mapping = note;
            } else if (i >= 128 && note < 20 && key >= static_cast<uint32_t>(note)) {
                mapping = static_cast<int>(128 + key - note);
                mappingNote = "plays note " + std::to_string(note) + " on key " + std::to_string(key);
            } else {
                mappingNote = "fixed note " + std::to_string(note) + " not kept";
            }
        }
        auto tuneOf = [&](const GenmidiVoice& voice) {
            return fixedNote ? 0 : std::clamp(voice.noteOffset + DmxOctave, -128, 127);
        };
        // GENMIDI keeps the speaker bits in C0; the player adds its own, so only feedback and
        // connection stay.
        const GenmidiVoice& first = instrument.voices[0];
        std::string instrumentLine = "instrument " + std::string(base) + " " + base + "a";
        text += pairLine(std::string(base) + "a", first, first.feedbackConnection & 0x0Fu, tuneOf(first), name);
        if (twoVoices) {
            const GenmidiVoice& second = instrument.voices[1];
            text += pairLine(std::string(base) + "b", second, static_cast<uint8_t>((second.feedbackConnection & 0x0F) | 1),
                             tuneOf(second), name + ", second voice");
            instrumentLine += " " + std::string(base) + "b";
        }
        if (mapping != 0)
            instrumentLine += " map " + std::to_string(mapping);
        if ((instrument.flags & TwoVoicesFlag) && !twoVoices)
            mappingNote += std::string(mappingNote.empty() ? "" : "; ") + "second voice dropped: the first is additive";
        if (!mappingNote.empty())
            instrumentLine += "  # " + mappingNote;
        text += instrumentLine + "\n\n";
        set += (i < 128 ? "  program " + std::to_string(i) : "  key " + std::to_string(key)) + " " + base + "\n";
    }
    return text + set;
}
