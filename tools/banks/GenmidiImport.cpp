/*
 * Builds the bank source text in one pass over the records. Pair and instrument lines go straight
 * into the text, while the lines of the set gather in a second string that is appended last, so
 * the instruments it refers to stand above it. A record without a slot adds nothing, and a fully
 * attenuated one leaves just a remark and gets no line in the set.
 */
#include "tools/banks/GenmidiImport.h"

#include <cstdio>

namespace {

// Both bases are 128 but measure different things: this one splits slot numbers, the next one
// splits note mappings.
constexpr uint32_t PercussionSlotBase = 128;
constexpr uint8_t DropMappingBase = 128;

// The mask removes the key scale bits, so 0xFF and 0x3F both count as full attenuation. Both
// operators must be there, whatever the connection bit says.
bool silent(const OperatorPair& pair)
{
    return (pair.modulatorScaleLevel & 0x3F) == 0x3F && (pair.carrierScaleLevel & 0x3F) == 0x3F;
}

// Pair fields in the order of the sources: modulator 20 60 80 E0, carrier 20 60 80 E0, the two
// 0x40 values and 0xC0.
std::string pairLine(const std::string& name, const OperatorPair& p, const std::string& comment)
{
    char line[160];
    // The buffer takes the name and eleven two-digit values. The free-length comment is added to
    // the string afterwards, so it can't be cut off by the buffer size.
    std::snprintf(line, sizeof line, "pair %s  %02X %02X %02X %02X  %02X %02X %02X %02X  %02X %02X  %02X", name.c_str(),
                  p.modulatorFlags, p.modulatorAttackDecay, p.modulatorSustainRelease, p.modulatorWaveform,
                  p.carrierFlags, p.carrierAttackDecay, p.carrierSustainRelease, p.carrierWaveform,
                  p.modulatorScaleLevel, p.carrierScaleLevel, p.feedbackConnection);
    std::string text = line;
    if (p.fineTune != 0)
        text += " tune " + std::to_string(p.fineTune);
    if (!comment.empty())
        text += "  # " + comment;
    return text + "\n";
}

} // namespace

std::string genmidiSourceText(const BankFileContents& contents, const std::string& origin)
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
    for (const BankFileRecord& record : contents.records) {
        // This tests whether a slot is present, not its value: slot 0 is valid and means program
        // 0.
        if (!record.slot)
            continue;
        const SourceInstrument& instrument = record.instrument;
        const uint32_t slot = *record.slot;
        const std::string name = record.storedName;
        if (silent(instrument.first) && (!instrument.fourOp || silent(instrument.second))) {
            text += "# record " + std::to_string(record.record) + " (" + name + ") is silent: left out\n\n";
            continue;
        }
        char base[16];
        // Zero padding gives record 5 the base name "fd.005", with pairs "fd.005a" and, for
        // four-op, "fd.005b".
        std::snprintf(base, sizeof base, "fd.%03u", record.record);
        std::string instrumentLine = "instrument " + std::string(base) + " " + base + "a";
        text += pairLine(std::string(base) + "a", instrument.first, name);
        if (instrument.fourOp) {
            text += pairLine(std::string(base) + "b", instrument.second, name + ", second voice");
            instrumentLine += " " + std::string(base) + "b";
        }
        if (instrument.noteMapping != 0)
            instrumentLine += " map " + std::to_string(instrument.noteMapping);
        std::string comment;
        // A percussion mapping from 128 up is a drop from the key. Slot 163 with mapping 133 is
        // key 35 with a drop of 5, so the comment says note 30.
        if (slot >= PercussionSlotBase && instrument.noteMapping >= DropMappingBase) {
            const uint32_t key = slot - PercussionSlotBase;
            const int note = static_cast<int>(key) - (instrument.noteMapping - DropMappingBase);
            comment = "plays note " + std::to_string(note) + " on key " + std::to_string(key);
        }
        if (!record.remarks.empty())
            comment += (comment.empty() ? "" : "; ") + record.remarks;
        if (!comment.empty())
            instrumentLine += "  # " + comment;
        text += instrumentLine + "\n\n";
        // Slot 35 is written as "program 35", slot 163 as "key 35".
        set += (slot < PercussionSlotBase ? "  program " + std::to_string(slot)
                                          : "  key " + std::to_string(slot - PercussionSlotBase)) +
               " " + base + "\n";
    }
    return text + set;
}
