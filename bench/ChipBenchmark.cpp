// One register write with its delay discipline (2 port writes, 41 status reads) through the
// machine's port functions on the null machine, and the key-on that every pitch refresh makes.
// Multiplied by the writes per second of a song, this is the floor of the player's cost.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/BenchPlatform.h"
#include "fm/OplChip.h"

namespace {

void registerWrite(benchmark::State& state)
{
    BenchPlatform platform;
    OplChip chip(platform.machine);
    chip.resetChip(0);
    uint8_t value = 0;
    for (auto _ : state)
        chip.writeRegister(0x0A0, ++value);
}

void keyOn(benchmark::State& state)
{
    BenchPlatform platform;
    OplChip chip(platform.machine);
    chip.resetChip(0);
    double note = 60.0;
    for (auto _ : state) {
        chip.keyOn(3, OplChip::frequencyFromNote(note));
        note = note < 72.0 ? note + 0.01 : 60.0;
    }
}

} // namespace

BENCHMARK(registerWrite)->Name("Chip/writeRegister");
BENCHMARK(keyOn)->Name("Chip/keyOn");
