/*
 * Fills the banks a manifest names with instruments decoded from the files it lists. Each line's
 * file is read whole and decoded, and its records go into slots either by the number they carry or
 * one after another. On the way in, an instrument drops its own durations and pin and may take the
 * durations of a pinned instrument with the same sound, which lets both become one table entry
 * later. Notes pile up as lines succeed, and the first line that fails ends the run with a
 * message.
 */
#include "tools/banks/ManifestBanks.h"

#include <algorithm>

#include "fm/banks/BankTable.h"
#include "tools/banks/WholeFiles.h"

namespace {

// Formats whose records carry no number of their own: a library of named instruments, or one.
bool filesByNumber(BankFormat format)
{
    // True sends a line down the branch that goes by each record's slot; the two formats excluded
    // here are laid into the range in file order.
    return format != BankFormat::AdlibBnk && format != BankFormat::Sbi;
}

const char* partWord(BankRole part)
{
    return part == BankRole::Percussion ? "percussion" : "melodic";
}

constexpr uint16_t PercussionSlotBase = 128;

bool inPart(uint16_t slot, BankRole part)
{
    // Both sides are booleans, so one comparison serves both parts: slot 127 is the last melodic
    // one, slot 128 the first percussion one.
    return (slot >= PercussionSlotBase) == (part == BankRole::Percussion);
}

bool readLineFile(const ManifestLine& line, const std::string& manifestName, BankFileContents& contents,
                  std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(line.path, LargestInputFileBytes, bytes, error)) {
        error += " (" + line.where(manifestName) + ")";
        return false;
    }
    // Records are named by the file as the manifest writes it: the names end up in the tables' comments.
    BankFormatError fault;
    if (!readBankFile(line.format, bytes, line.fileName, contents, fault)) {
        // The reader was given line.fileName for naming records, so the message gets the path that
        // was opened.
        fault.fileName = line.path;
        error = fault.text() + " (" + line.where(manifestName) + ")";
        return false;
    }
    return true;
}

// An instrument that sounds like one the sources pin takes the pinned durations, and so becomes that
// very entry, as in the built-in banks. Not the blank one: a game's instrument is defined, whatever
// it sounds like, and the statistics skip BlankInstrument.
void takePinnedDurations(SourceInstrument& instrument, const std::vector<SourceInstrument>& pinned)
{
    // The first match wins, and pinned instruments without durations are passed over because they
    // have nothing to give. The pinned index is not copied: assembleTables keys entries by sound
    // and durations, so equal values are enough to merge the two.
    for (const SourceInstrument& known : pinned)
        if (known.durations && known.pinnedIndex != BlankInstrument && sameSound(known, instrument)) {
            instrument.durations = known.durations;
            return;
        }
}

std::string plural(size_t count, const std::string& what)
{
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

} // namespace

bool placeManifestBanks(const BankManifest& manifest, BankSources& sources, std::vector<std::string>& notes,
                        std::string& error)
{
    // Emptying comes before the first line is read, not inside the loop below, so that several
    // lines can fill one bank without wiping each other's slots.
    for (uint32_t bank : manifest.banks())
        sources.banks[bank].fill(std::nullopt);
    for (const ManifestLine& line : manifest.lines) {
        BankFileContents contents;
        if (!readLineFile(line, manifest.fileName, contents, error))
            return false;
        BankSources::Bank& bank = sources.banks[line.bank];
        // Counts placements, not distinct slots: two records with the same number count twice, and
        // the later one stays.
        size_t placed = 0;
        size_t outside = 0;
        size_t unnumbered = 0;
        auto place = [&](const BankFileRecord& record, uint16_t slot) {
            SourceInstrument instrument = record.instrument;
            // Both resets must come before the lookup, which then sets durations only on a match;
            // an instrument left without them is measured later.
            instrument.durations.reset();
            instrument.pinnedIndex.reset();
            takePinnedDurations(instrument, sources.pinnedInstruments);
            bank[slot] = std::move(instrument);
            ++placed;
            if (!record.remarks.empty())
                notes.push_back(record.instrument.name + ": " + record.remarks);
        };
        if (filesByNumber(line.format)) {
            // The binary search needs line.slots in ascending order. A numbered record that misses
            // the range counts as outside only if it belongs to the line's part; one of the other
            // part is dropped silently.
            for (const BankFileRecord& record : contents.records) {
                if (!record.slot)
                    ++unnumbered;
                else if (std::binary_search(line.slots.begin(), line.slots.end(), *record.slot))
                    place(record, *record.slot);
                else if (inPart(*record.slot, line.part))
                    ++outside;
            }
        } else {
            // Stops at the shorter of the two lists. Ten records for a range of four slots place
            // four and report six as outside; four records for ten slots leave the last six slots
            // as they were.
            for (size_t i = 0; i < contents.records.size() && i < line.slots.size(); ++i)
                place(contents.records[i], line.slots[i]);
            outside = contents.records.size() - placed;
        }
        const std::string what = std::string("bank ") + std::to_string(line.bank) + " " + partWord(line.part) + " " +
                                 line.rangeText;
        if (placed == 0) {
            error = line.where(manifest.fileName) + ": " + line.fileName + " (" +
                    std::string(bankFormatWord(line.format)) + ") has no instrument for " + what;
            return false;
        }
        std::string note = line.where(manifest.fileName) + ": " + what + ": " + plural(placed, "instrument") +
                           " from " + line.fileName;
        if (outside > 0)
            note += ", " + plural(outside, "other") + " outside the range";
        if (unnumbered > 0)
            note += ", " + plural(unnumbered, "instrument") + " without a General MIDI number left out";
        notes.push_back(note);
        for (const std::string& remark : contents.remarks)
            notes.push_back(line.fileName + ": " + remark);
    }
    return true;
}
