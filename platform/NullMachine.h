#pragma once
#include "platform/Machine.h"

// A machine with nothing behind it: writes go nowhere, reads give 0, halting returns at once and no
// real chip needs the write delays. Its owner adds what it listens to (writeOplRegister).
inline Machine nullMachine()
{
    Machine machine;
    machine.writePort = [](uint16_t, uint8_t) {};
    machine.readPort = [](uint16_t) { return uint8_t{0}; };
    machine.readMemory32 = [](uint32_t) { return uint32_t{0}; };
    machine.writeMemory32 = [](uint32_t, uint32_t) {};
    machine.disableInterrupts = [] {};
    machine.enableInterrupts = [] {};
    machine.halt = [] {};
    machine.oplNeedsWriteDelays = false;
    return machine;
}
