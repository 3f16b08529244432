"""Small Standard MIDI File writer shared by the project's song and fixture generators."""
import struct


def vlq(value):
    """A MIDI variable-length quantity."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(events, end=True):
    """An MTrk chunk from (tick, bytes) events in any order; same-tick events keep their order."""
    data = bytearray()
    now = 0
    for tick, message in sorted(events, key=lambda e: e[0]):
        data += vlq(tick - now) + message
        now = tick
    if end:
        data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def meta(kind, text):
    """A meta event (without its delta time); text is str or bytes."""
    raw = text.encode("ascii") if isinstance(text, str) else text
    return bytes([0xFF, kind]) + vlq(len(raw)) + raw


def note(events, channel, tick, key, length, velocity=100):
    """Appends a note-on and its note-off."""
    events.append((tick, bytes([0x90 | channel, key, velocity])))
    events.append((tick + length, bytes([0x80 | channel, key, 0x40])))


def header(track_count, division, fmt=1):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, track_count, division)
