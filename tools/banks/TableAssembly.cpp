/*
 * Builds the pair, entry and bank tables from the sources in stages that depend on each other.
 * Instruments without durations are gathered and measured in one batch, because an entry's
 * identity includes its durations. Entries are then numbered, pairs are numbered by walking the
 * finished entries, and last the slots' keys are replaced by entry indices. Pairs and entries
 * share one numbering scheme, IndexAssigner, in which pinned records keep their place and the
 * others fill the gaps.
 */
#include "tools/banks/TableAssembly.h"

#include <map>
#include <optional>
#include <tuple>

namespace {

constexpr int MiddleC = 60;

using SoundKey = std::tuple<PairBytes, PairBytes, bool, uint8_t>;
using MeasureKey = std::tuple<SoundKey, int>;
using EntryKey = std::tuple<SoundKey, uint16_t, uint16_t>;

// A two-op instrument gets zeros for its second pair, so leftover bytes there cannot split one
// sound into two keys. This matches sameSound, which ignores the second pair as well.
SoundKey soundOf(const SourceInstrument& instrument)
{
    return {pairBytes(instrument.first), instrument.fourOp ? pairBytes(instrument.second) : PairBytes{}, instrument.fourOp,
            instrument.noteMapping};
}

// Only the note mapping of this temporary entry is filled in, as the note is wanted before the
// real entry exists.
int soundedNote(const SourceInstrument& instrument, uint32_t slot)
{
    const InstrumentEntry entry{0, 0, instrument.noteMapping, 0, 0};
    return mappedNote(entry, measuredKeyOf(slot));
}

// Indices for records that are pinned or come in order of first use, the pinned ones taking their
// own and the others filling the gaps from 0 up.
template <typename Key>
struct IndexAssigner {
    std::string whats;  // what the records are, in messages
    // This map and pinOwner hold the same pins seen from either side; pin() keeps them one to one,
    // so a clash shows up whichever side it comes from.
    std::map<Key, uint16_t> pinned;
    std::map<uint16_t, Key> pinOwner;
    // Each listed key's position in the vector below; it keeps a key from being listed twice.
    std::map<Key, size_t> unpinnedOrder;
    std::vector<Key> unpinned;

    // Repeating the same pin is harmless. Both checks run before either map changes, so a refused
    // pin leaves the assigner as it was.
    bool pin(const Key& key, uint16_t index, std::string& error)
    {
        if (auto owner = pinOwner.find(index); owner != pinOwner.end() && owner->second != key) {
            error = "two different " + whats + " are pinned at " + std::to_string(index);
            return false;
        }
        if (auto known = pinned.find(key); known != pinned.end() && known->second != index) {
            error = "one of the " + whats + " is pinned at both " + std::to_string(known->second) + " and " +
                    std::to_string(index);
            return false;
        }
        pinned[key] = index;
        pinOwner[index] = key;
        return true;
    }

    void use(const Key& key)
    {
        if (!pinned.count(key) && !unpinnedOrder.count(key)) {
            unpinnedOrder[key] = unpinned.size();
            unpinned.push_back(key);
        }
    }

    // The index of every key; false when the records do not reach a pinned index.
    bool assign(std::map<Key, uint16_t>& indices, size_t& count, std::string& error)
    {
        // Indices must run from 0 without holes, so each pin has to lie below the total. Pins at 0
        // and 3 with two other records make 4, and the others get 1 and 2; with only one other the
        // total is 3 and the pin at 3 is refused.
        count = pinned.size() + unpinned.size();
        if (count > 65535) {
            error = "more than 65535 " + whats;
            return false;
        }
        for (const auto& [index, key] : pinOwner)
            if (index >= count) {
                error = "only " + std::to_string(count) + " " + whats + ": not enough to reach the one pinned at " +
                        std::to_string(index);
                return false;
            }
        indices = pinned;
        uint16_t next = 0;
        for (const Key& key : unpinned) {
            // Steps over pinned indices, which already have their owners.
            while (pinOwner.count(next))
                ++next;
            indices[key] = next++;
        }
        return true;
    }
};

} // namespace

int measuredKeyOf(uint32_t slot)
{
    // Slot 163, for example, is played with key 35.
    return slot < 128 ? MiddleC : static_cast<int>(slot - 128);
}

bool assembleTables(const BankSources& sources, const MeasurementOptions& options, AssembledTables& tables,
                    std::string& error, uint16_t blankIndex)
{
    tables = AssembledTables{};

    // Every instrument to be measured, once for each note it is measured at.
    std::map<MeasureKey, size_t> requestIndex;
    std::vector<MeasurementRequest> requests;
    auto request = [&](const SourceInstrument& instrument, uint32_t slot) {
        if (instrument.durations)
            return;
        // The sounded note is part of the key because durations are measured per note: slots that
        // share sound and note share one request, while another note gets its own.
        const MeasureKey key{soundOf(instrument), soundedNote(instrument, slot)};
        if (requestIndex.count(key))
            return;
        // Taken before the push, the size is the position the new request will have.
        requestIndex[key] = requests.size();
        requests.push_back({instrument.first, instrument.second, instrument.fourOp, std::get<1>(key)});
    };
    // Pinned instruments are measured as if in slot 0, thus at middle C. The entry keys below must
    // be built with the same slot, or the lookup of the measurement would throw.
    for (const SourceInstrument& instrument : sources.pinnedInstruments)
        request(instrument, 0);
    for (const BankSources::Bank& bank : sources.banks)
        for (uint32_t slot = 0; slot < SlotCount; ++slot)
            if (bank[slot])
                request(*bank[slot], slot);
    // Results are read back by request position, so measured[i] has to belong to requests[i].
    const std::vector<InstrumentDurations> measured = measureDurations(requests, options);
    tables.measuredCount = requests.size();

    auto entryKeyOf = [&](const SourceInstrument& instrument, uint32_t slot) -> EntryKey {
        const InstrumentDurations d =
            instrument.durations ? *instrument.durations : measured[requestIndex.at({soundOf(instrument), soundedNote(instrument, slot)})];
        return {soundOf(instrument), d.keyOnMs, d.releaseMs};
    };

    IndexAssigner<EntryKey> entryAssigner;
    entryAssigner.whats = "instrument entries";
    std::map<EntryKey, std::string> entryName;
    std::optional<EntryKey> blank;
    for (const SourceInstrument& instrument : sources.pinnedInstruments) {
        const EntryKey key = entryKeyOf(instrument, 0);
        if (!entryAssigner.pin(key, *instrument.pinnedIndex, error))
            return false;
        // emplace keeps an existing name, so an entry is called after its first appearance, with
        // pinned instruments ahead of the banks.
        entryName.emplace(key, instrument.name);
        if (*instrument.pinnedIndex == blankIndex)
            blank = key;
    }
    if (!blank) {
        error = "no instrument is pinned at " + std::to_string(blankIndex) + ", the blank slots' instrument";
        return false;
    }
    // Slots hold keys for now, since no index is final until every bank has been walked.
    std::vector<std::array<EntryKey, SlotCount>> slotKeys(sources.banks.size());
    for (size_t b = 0; b < sources.banks.size(); ++b)
        for (uint32_t slot = 0; slot < SlotCount; ++slot) {
            const std::optional<SourceInstrument>& instrument = sources.banks[b][slot];
            if (!instrument) {
                // The blank's key is pinned already, so it needs no use() call.
                slotKeys[b][slot] = *blank;
                continue;
            }
            const EntryKey key = entryKeyOf(*instrument, slot);
            // The durations in the key are those for this slot's note. If they differ from the
            // ones the index was pinned with, the index meets a second key and pin() refuses it.
            if (instrument->pinnedIndex && !entryAssigner.pin(key, *instrument->pinnedIndex, error)) {
                error += " (" + instrument->name + " in bank " + std::to_string(b) + ", slot " + std::to_string(slot) +
                         ", measures differently there)";
                return false;
            }
            entryAssigner.use(key);
            entryName.emplace(key, instrument->name);
            slotKeys[b][slot] = key;
        }
    std::map<EntryKey, uint16_t> entryIndex;
    size_t entryCount = 0;
    if (!entryAssigner.assign(entryIndex, entryCount, error))
        return false;
    std::vector<EntryKey> entryAt(entryCount);
    for (const auto& [key, index] : entryIndex)
        entryAt[index] = key;

    IndexAssigner<PairBytes> pairAssigner;
    pairAssigner.whats = "operator pairs";
    for (const auto& [pair, index] : sources.pinnedPairs)
        if (!pairAssigner.pin(pairBytes(pair), index, error))
            return false;
    // Pairs are numbered by first use in entry order, not slot order, so the entry indices have to
    // be settled first.
    for (const EntryKey& key : entryAt) {
        const auto& [sound, keyOnMs, releaseMs] = key;
        const auto& [first, second, fourOp, mapping] = sound;
        // An entry has no four-op flag: a two-op one is written with the same index for both
        // pairs, so a four-op one with equal pairs would look just like it.
        if (fourOp && first == second) {
            error = "four-op instrument " + entryName[key] + " has two identical pairs";
            return false;
        }
        pairAssigner.use(first);
        if (fourOp)
            pairAssigner.use(second);
    }
    std::map<PairBytes, uint16_t> pairIndex;
    size_t pairCount = 0;
    if (!pairAssigner.assign(pairIndex, pairCount, error))
        return false;
    tables.pairs.resize(pairCount);
    for (const auto& [bytes, index] : pairIndex)
        tables.pairs[index] = pairFromBytes(bytes);

    // Walking entryAt again puts each entry at the index the banks will refer to.
    for (const EntryKey& key : entryAt) {
        const auto& [sound, keyOnMs, releaseMs] = key;
        const auto& [first, second, fourOp, mapping] = sound;
        const uint16_t firstPair = pairIndex.at(first);
        tables.entries.push_back({firstPair, fourOp ? pairIndex.at(second) : firstPair, mapping, keyOnMs, releaseMs});
        tables.entryNames.push_back(entryName[key]);
    }
    for (const auto& keys : slotKeys) {
        std::array<uint16_t, SlotCount> bank{};
        for (uint32_t slot = 0; slot < SlotCount; ++slot)
            bank[slot] = entryIndex.at(keys[slot]);
        tables.banks.push_back(bank);
    }
    return true;
}
