#!/usr/bin/env python3
"""The register-write budget of a real OPL3 on the ISA bus, from an --opl-log capture.

Each register write is 2 port writes and 41 status reads, about 43 bus cycles of roughly 1 us:
43 us per write. Reads a capture ("<tick> <register hex> <value hex>" per line, ticks at 1903 Hz)
and prints the average and peak write rates, the share of the bus they take, the largest burst in
one loop iteration, and which register families the writes go to.

    python3 bench/opl-log-stats.py CAPTURE.log [SECONDS]

SECONDS is the played length (default: up to the last logged tick).
"""
import sys

TICK_RATE_HZ = 1903
WRITE_COST_US = 43
# The peak is taken over any window of 1/18 s (the DOS clock's tick), in loop ticks.
WINDOW_TICKS = round(TICK_RATE_HZ / 18)

FAMILIES = [
    ("patch (20/60/80/E0)", lambda r: (r & 0xE0) in (0x20, 0x60, 0x80, 0xE0)),
    ("level (40)", lambda r: (r & 0xE0) == 0x40),
    ("frequency (A0)", lambda r: (r & 0xF0) == 0xA0),
    ("key-on/block (B0)", lambda r: (r & 0xF0) == 0xB0 and (r & 0xFF) != 0xBD),
    ("pan/connection (C0)", lambda r: (r & 0xF0) == 0xC0),
]


def family(register):
    for name, matches in FAMILIES:
        if matches(register & 0xFF):
            return name
    return "set-up (01/04/05/BD/104/105)"


def peak_window(per_tick, first_tick, last_tick):
    """The most writes in any WINDOW_TICKS consecutive ticks from first_tick on, and the window's last tick."""
    peak, peak_end, window = 0, first_tick, 0
    for tick in range(first_tick, last_tick + 1):
        window += per_tick.get(tick, 0)
        if tick - WINDOW_TICKS >= first_tick:
            window -= per_tick.get(tick - WINDOW_TICKS, 0)
        if window > peak:
            peak, peak_end = window, tick
    return peak, peak_end


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-3].strip())
    per_tick = {}
    families = {}
    last_value = {}
    repeats = {}
    total = 0
    with open(sys.argv[1]) as capture:
        for line in capture:
            tick_text, register_text, value_text = line.split()
            tick = int(tick_text)
            register = int(register_text, 16)
            value = int(value_text, 16)
            per_tick[tick] = per_tick.get(tick, 0) + 1
            name = family(register)
            families[name] = families.get(name, 0) + 1
            if last_value.get(register) == value:
                repeats[name] = repeats.get(name, 0) + 1
            last_value[register] = value
            total += 1
    if total == 0:
        sys.exit("no register writes in " + sys.argv[1])
    last_tick = max(per_tick)
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else max(last_tick, 1) / TICK_RATE_HZ

    window_seconds = WINDOW_TICKS / TICK_RATE_HZ
    peak, peak_end = peak_window(per_tick, 0, last_tick)
    # The first second holds the chip reset and the song's opening, all in the first iterations.
    later_peak, later_end = peak_window(per_tick, TICK_RATE_HZ, last_tick)
    burst_tick, burst = max(per_tick.items(), key=lambda item: (item[1], -item[0]))
    steady = [count for tick, count in per_tick.items() if tick > 0]

    average = total / seconds
    peak_rate = peak / window_seconds
    print("writes: %d in %.1f s" % (total, seconds))
    print("average: %.0f writes/s, %.1f %% of the bus" % (average, average * WRITE_COST_US / 1e4))
    print("peak (any 1/18 s): %d writes, %.0f writes/s, %.1f %% of the bus (window ending at %.2f s)"
          % (peak, peak_rate, peak_rate * WRITE_COST_US / 1e4, peak_end / TICK_RATE_HZ))
    later_rate = later_peak / window_seconds
    print("peak after the first second: %d writes, %.0f writes/s, %.1f %% of the bus (window ending at %.2f s)"
          % (later_peak, later_rate, later_rate * WRITE_COST_US / 1e4, later_end / TICK_RATE_HZ))
    print("largest burst in one loop iteration: %d writes at %.2f s, %.2f ms of bus time (an iteration has %.3f ms)"
          % (burst, burst_tick / TICK_RATE_HZ, burst * WRITE_COST_US / 1000, 1000 / TICK_RATE_HZ))
    print("iterations that write: %.1f %%, %.1f writes each on average"
          % (100 * len(steady) / max(last_tick, 1), sum(steady) / max(len(steady), 1)))
    repeated = sum(repeats.values())
    print("writes that repeat the value the register already holds: %.1f %% (%.0f writes/s)"
          % (100 * repeated / total, repeated / seconds))
    print("  %-30s %7s  %8s  %s" % ("register family", "share", "writes/s", "repeats"))
    for name, count in sorted(families.items(), key=lambda item: -item[1]):
        print("  %-30s %5.1f %%  %8.0f  %5.1f %%"
              % (name, 100 * count / total, count / seconds, 100 * repeats.get(name, 0) / count))


main()
