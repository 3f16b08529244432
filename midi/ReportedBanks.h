#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>

// The undefined-bank reports already made, so that each appears once: a bank MSB with the slot
// it was asked for (msb x 256 + slot, below 65536) or a bank LSB alone (lsb x 65536). A fixed
// set of bits: marking one never takes memory.
struct ReportedBanks {
    // Marks `key`; true when it was not marked before.
    bool insert(uint32_t key)
    {
        if (key < SlotKeys) {
            const bool fresh = !slotKeys.test(key);
            slotKeys.set(key);
            return fresh;
        }
        const uint32_t lsb = key >> 16;
        if ((key & 0xFFFF) != 0 || lsb >= LsbKeys)
            return false;  // no key the reports make
        const bool fresh = !lsbKeys.test(lsb);
        lsbKeys.set(lsb);
        return fresh;
    }
    bool contains(uint32_t key) const
    {
        if (key < SlotKeys)
            return slotKeys.test(key);
        return (key & 0xFFFF) == 0 && (key >> 16) < LsbKeys && lsbKeys.test(key >> 16);
    }
    size_t size() const { return slotKeys.count() + lsbKeys.count(); }

    static constexpr uint32_t SlotKeys = 256 * 256;  // every MSB byte with every slot
    static constexpr uint32_t LsbKeys = 256;
    std::bitset<SlotKeys> slotKeys;
    std::bitset<LsbKeys> lsbKeys;
};
