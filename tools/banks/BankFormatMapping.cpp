/*
 * Splits a pitch change into a note mapping and a remainder in semitones, then puts both into an
 * instrument. The shiftFor functions only compute the split; applyNoteShift writes it and records
 * what clamping lost. The text helpers at the end build the remarks and names that the format
 * readers attach to their records.
 */
#include "tools/banks/BankFormatMapping.h"

#include <algorithm>

namespace {

constexpr int LargestKeyRaise = 19;      // mapping 1-19 raise the key
constexpr int LargestKeyDrop = 127;      // mapping 128-255 drop it by 0-127
constexpr int DropMappingBase = 128;
constexpr int LowestFixedNote = 20;
constexpr int HighestFixedNote = 127;

} // namespace

// 5 gives mapping 5 and -5 gives 133, both without fineTune. Past the raising range the whole
// shift goes to fineTune: 24 gives mapping 0 and fineTune 24. Past the drop range only the rest
// does: -130 gives mapping 255 and fineTune -3.
NoteShift shiftForTransposition(int semitones)
{
    NoteShift shift;
    if (semitones >= 0 && semitones <= LargestKeyRaise) {
        shift.noteMapping = static_cast<uint8_t>(semitones);
    } else if (semitones < 0) {
        const int drop = std::min(-semitones, LargestKeyDrop);
        shift.noteMapping = static_cast<uint8_t>(DropMappingBase + drop);
        shift.fineTune = semitones + drop;
    } else {
        shift.fineTune = semitones;
    }
    return shift;
}

NoteShift shiftForFixedNote(int note)
{
    NoteShift shift;
    // Note 12 becomes mapping 20 with fineTune -8, note 130 mapping 127 with fineTune 3.
    const int nearest = std::clamp(note, LowestFixedNote, HighestFixedNote);
    shift.noteMapping = static_cast<uint8_t>(nearest);
    shift.fineTune = note - nearest;
    return shift;
}

NoteShift shiftForNoteOnKey(int note, int key)
{
    const int drop = key - note;
    if (note >= LowestFixedNote || drop < 0 || drop > LargestKeyDrop)
        return shiftForFixedNote(note);
    // Note 15 on key 40 is a drop of 25, mapping 153. The result holds for that key only; another
    // key would sound another note.
    return {static_cast<uint8_t>(DropMappingBase + drop), 0};
}

int8_t fineTuneFrom(int semitones, std::string& remarks)
{
    // Callers add in int, so a sum such as 100 + 50 arrives here as 150 and is held at 127 instead
    // of wrapping.
    const int kept = std::clamp(semitones, int{INT8_MIN}, int{INT8_MAX});
    if (kept != semitones)
        addRemark(remarks,
                  "a shift of " + std::to_string(semitones) + " semitones is held as " + std::to_string(kept));
    return static_cast<int8_t>(kept);
}

// The mapping is overwritten but fineTune is added to, so a pair's own offset has to be set before
// this call.
void applyNoteShift(SourceInstrument& instrument, const NoteShift& shift, std::string& remarks)
{
    instrument.noteMapping = shift.noteMapping;
    if (shift.fineTune == 0)
        return;
    instrument.first.fineTune = fineTuneFrom(instrument.first.fineTune + shift.fineTune, remarks);
    if (!instrument.fourOp)
        return;
    instrument.second.fineTune = fineTuneFrom(instrument.second.fineTune + shift.fineTune, remarks);
    // Clamping may have made the halves equal, and equal halves cannot make a four-op entry.
    if (samePair(instrument.first, instrument.second)) {
        instrument.fourOp = false;
        addRemark(remarks, "its two halves became identical: kept as two-op");
    }
}

void joinFourOp(SourceInstrument& instrument, const OperatorPair& second, std::string& remarks)
{
    // Compared before anything is stored: on a match the instrument keeps its old second pair and
    // fourOp flag.
    if (samePair(instrument.first, second)) {
        addRemark(remarks, "its two halves are identical: kept as two-op");
        return;
    }
    instrument.second = second;
    instrument.fourOp = true;
}

void addRemark(std::string& remarks, const std::string& remark)
{
    if (!remarks.empty())
        remarks += "; ";
    remarks += remark;
}

std::string storedName(const uint8_t* bytes, size_t maxLength)
{
    std::string name;
    // The length is tested before the byte is read, so a name that fills its field without a NUL
    // ends at maxLength.
    for (size_t i = 0; i < maxLength && bytes[i] != 0; ++i)
        name += (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '\\') ? static_cast<char>(bytes[i]) : '?';
    return name;
}

std::string recordLabel(const std::string& fileName, const std::string& what, const std::string& name)
{
    std::string label = fileName + " " + what;
    if (!name.empty())
        label += " (" + name + ")";
    return label;
}
