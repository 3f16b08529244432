#include "tools/banks/BankFormatHmi.h"

#include <set>

#include "tools/banks/BankFormatAdlibBnk.h"
#include "tools/banks/BankFormatMapping.h"

namespace {

constexpr uint16_t HmiSlotsPerRole = 128;
constexpr uint16_t HmiPercussionSlotBase = 128;

} // namespace

// How HMI's driver finds an instrument in a bank is not documented. We take the instrument's
// index into the data as its number: program n in a melodic bank, percussion key n in a drum bank.
// The data index rather than the position in the name list, because AdLib's tools may keep that
// list sorted by name.
bool readHmiBnk(std::span<const uint8_t> bytes, const std::string& fileName, BankRole role,
                BankFileContents& contents, BankFormatError& error)
{
    std::vector<uint16_t> dataIndices;
    if (!readBnkLayout(bytes, fileName, BnkUnusedRecords::Read, contents, dataIndices, error))
        return false;
    const uint16_t slotBase = role == BankRole::Percussion ? HmiPercussionSlotBase : 0;
    std::set<uint16_t> placed;
    for (size_t i = 0; i < contents.records.size(); ++i) {
        BankFileRecord& record = contents.records[i];
        const uint16_t index = dataIndices[i];
        if (index >= HmiSlotsPerRole)
            addRemark(record.remarks, "data index " + std::to_string(index) + " is no General MIDI number");
        else if (!placed.insert(index).second)
            addRemark(record.remarks, "a second name for data index " + std::to_string(index) +
                                          ": the first one keeps the slot");
        else
            record.slot = static_cast<uint16_t>(slotBase + index);
    }
    return true;
}
