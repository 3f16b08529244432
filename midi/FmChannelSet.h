#pragma once
#include <bit>
#include <cstdint>
#include <utility>

// The FM channels that a note sounds on, each with the operator pair it plays there: a map from
// FM channel to pair held inside the note, walked in ascending channel order. Erasing an entry
// leaves every iterator to another entry valid, as a node map's does.
struct FmChannelSet {
    static constexpr uint32_t Capacity = 18;  // the FM channels of one OPL3; keys stay below it

    using value_type = std::pair<const uint16_t, uint16_t>;

    struct iterator {
        using value_type = FmChannelSet::value_type;
        using difference_type = int;

        // The entry as a pair, as a map's iterator shows it.
        struct Arrow {
            value_type entry;
            const value_type* operator->() const { return &entry; }
        };

        const FmChannelSet* set = nullptr;
        uint32_t channel = Capacity;  // Capacity: the end

        value_type operator*() const { return {static_cast<uint16_t>(channel), set->pairs[channel]}; }
        Arrow operator->() const { return {**this}; }
        iterator& operator++()
        {
            channel = set->firstFrom(channel + 1);
            return *this;
        }
        iterator operator++(int)
        {
            const iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return channel == other.channel; }
    };

    iterator begin() const { return {this, firstFrom(0)}; }
    iterator end() const { return {this, Capacity}; }
    bool empty() const { return mask == 0; }
    uint32_t size() const { return static_cast<uint32_t>(std::popcount(mask)); }
    uint32_t count(uint16_t channel) const { return channel < Capacity ? (mask >> channel & 1) : 0; }

    // Find-or-create, as a map's operator[]: a new entry's pair is 0.
    uint16_t& operator[](uint16_t channel)
    {
        if (!(mask >> channel & 1)) {
            mask |= 1u << channel;
            pairs[channel] = 0;
        }
        return pairs[channel];
    }
    void erase(uint16_t channel)
    {
        if (channel < Capacity)
            mask &= ~(1u << channel);
    }
    void erase(const iterator& at) { erase(static_cast<uint16_t>(at.channel)); }

    uint32_t firstFrom(uint32_t channel) const
    {
        const uint32_t rest = channel < Capacity ? mask >> channel << channel : 0;
        return rest == 0 ? Capacity : static_cast<uint32_t>(std::countr_zero(rest));
    }

    uint32_t mask = 0;  // bit c: FM channel c is an entry
    uint16_t pairs[Capacity] = {};
};
