/*
 * Stands in for the PC by filling a Machine with lambdas that write into this object's records.
 * Code under test is handed the machine member, and the test then reads the lists and counters.
 * The lambdas capture this object's address, which is why it cannot be copied and must outlive the
 * machine's users.
 */
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/Machine.h"

// A PC double: records every port access and pairs OPL3 index and data writes into register
// writes; memory is a map; halting counts.
struct RecordingMachine {
    struct PortAccess {
        bool write;
        uint16_t port;
        uint8_t value;
        bool operator==(const PortAccess&) const = default;
    };
    struct RegisterWrite {
        uint16_t reg;
        uint8_t value;
        bool operator==(const RegisterWrite&) const = default;
    };

    std::vector<PortAccess> accesses;
    std::vector<RegisterWrite> registerWrites;
    std::map<uint32_t, uint32_t> memory;
    int halts = 0;
    int interruptsDisabled = 0;
    // Switches off the raw port log only; register writes are still paired.
    bool recordAccesses = true;
    uint8_t statusValue = 0;
    Machine machine;

    RecordingMachine()
    {
        machine.writePort = [this](uint16_t port, uint8_t value) {
            if (recordAccesses)
                accesses.push_back({true, port, value});
            if (port == 0x220 || port == 0x222)
                pendingIndex[(port - 0x220) / 2] = value;
            else if (port == 0x221 || port == 0x223) {
                const int set = (port - 0x221) / 2;
                // The second port pair selects the upper registers: 0x05 to 0x222 and then a value
                // to 0x223 is recorded as register 0x105.
                registerWrites.push_back({static_cast<uint16_t>(set * 0x100 + pendingIndex[set]), value});
            }
        };
        machine.readPort = [this](uint16_t port) {
            if (recordAccesses)
                accesses.push_back({false, port, 0});
            return statusValue;
        };
        // An address never written reads as zero and gains an entry in the map.
        machine.readMemory32 = [this](uint32_t address) { return memory[address]; };
        machine.writeMemory32 = [this](uint32_t address, uint32_t value) { memory[address] = value; };
        machine.disableInterrupts = [this] { ++interruptsDisabled; };
        // Balanced calls bring the counter back to zero.
        machine.enableInterrupts = [this] { --interruptsDisabled; };
        machine.halt = [this] { ++halts; };
    }
    RecordingMachine(const RecordingMachine&) = delete;
    RecordingMachine& operator=(const RecordingMachine&) = delete;

    // Memory, the counters and the selected indexes survive.
    void clear()
    {
        accesses.clear();
        registerWrites.clear();
    }

private:
    uint8_t pendingIndex[2] = {0, 0};
};
