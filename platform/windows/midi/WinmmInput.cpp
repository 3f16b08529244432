/*
 * Carries the messages of one or more Windows MIDI inputs into a single byte ring. open turns the
 * wanted numbers or names into device numbers and opens them with arrived as their callback, but
 * nothing is passed on until start has set the ring, queued the exclusive buffers and raised
 * started. From then on arrived unpacks what winmm delivers and hand writes it out under a lock.
 * The destructor relies on stop having ended the requeueing of buffers before it closes the
 * devices.
 */
#include "midi/WinmmInput.h"

#include <cstdlib>

#include "midi/MessageLength.h"
#include "platform/desktop/midi/MidiInputThread.h"
#include "system/WideText.h"

namespace {

constexpr size_t ExclusiveBufferBytes = 4096;
constexpr size_t ExclusiveBuffers = 4;

// The bytes of a short message as winmm packs it: status, then up to two data bytes (a channel
// message's as the parsers count them; song position takes two, time code and song select one).
size_t shortMessageLength(uint8_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xF0)
        return 1 + channelDataBytes(status);
    if (status == 0xF2)
        return 3;
    return status == 0xF1 || status == 0xF3 ? 2 : 1;
}

std::string errorText(MMRESULT result)
{
    wchar_t text[MAXERRORLENGTH] = {};
    midiInGetErrorTextW(result, text, MAXERRORLENGTH);
    return utf8FromWide(text);
}

// A number of the devices listed, or a device's name.
int deviceFor(const std::string& wanted, const std::vector<std::string>& names)
{
    char* end = nullptr;
    const long number = std::strtol(wanted.c_str(), &end, 10);
    // The whole text has to be a number in range: with two devices "1" picks the second, while "7"
    // and "1x" go on to the name search. An empty text is ruled out first, since strtol would
    // leave end at its terminator too.
    if (!wanted.empty() && end && *end == '\0' && number >= 0 && static_cast<size_t>(number) < names.size())
        return static_cast<int>(number);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted)
            return static_cast<int>(i);
    return -1;
}

} // namespace

std::vector<std::string> WinmmInput::deviceNames()
{
    std::vector<std::string> names;
    const UINT count = midiInGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        MIDIINCAPSW caps{};
        // A device that cannot be queried still gets an empty entry, so that an index in the list
        // stays the device's number.
        names.push_back(midiInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR ? utf8FromWide(caps.szPname)
                                                                                     : std::string());
    }
    return names;
}

std::unique_ptr<WinmmInput> WinmmInput::open(const std::vector<std::string>& wanted, std::string& error)
{
    const std::vector<std::string> names = deviceNames();
    if (names.empty()) {
        error = "no MIDI input: Windows has no MIDI input device; say which to use with --input=FILE (- for "
                "standard input)";
        return nullptr;
    }
    std::vector<int> chosen;
    for (const std::string& name : wanted) {
        const int device = deviceFor(name, names);
        if (device < 0) {
            error = "no MIDI input device '" + name + "' (tonvex-synth --list-inputs lists them)";
            return nullptr;
        }
        chosen.push_back(device);
    }
    if (chosen.empty())
        chosen.push_back(0);
    // The callbacks are given this object's address, which stays the same when the unique_ptr is
    // returned. If a later device fails to open, destroying input closes those opened before it.
    auto input = std::make_unique<WinmmInput>();
    for (const int device : chosen) {
        Device opened;
        const MMRESULT result = midiInOpen(&opened.handle, static_cast<UINT>(device),
                                           reinterpret_cast<DWORD_PTR>(&WinmmInput::arrived),
                                           reinterpret_cast<DWORD_PTR>(input.get()), CALLBACK_FUNCTION);
        if (result != MMSYSERR_NOERROR) {
            error = "MIDI input device " + std::to_string(device) + " (" + names[static_cast<size_t>(device)] +
                    "): " + errorText(result);
            return nullptr;
        }
        input->name += (input->name.empty() ? "" : ", ") + names[static_cast<size_t>(device)];
        input->devices.push_back(std::move(opened));
    }
    return input;
}

WinmmInput::~WinmmInput()
{
    stop();
    for (Device& device : devices) {
        // The reset gives back the buffers still queued, through arrived, which does not queue
        // them again now that stopping is set. Their headers can then be unprepared.
        midiInReset(device.handle);
        for (MIDIHDR& header : device.headers)
            midiInUnprepareHeader(device.handle, &header, sizeof header);
        midiInClose(device.handle);
    }
}

void WinmmInput::start(SpscRing<uint8_t>& target)
{
    ring = &target;
    for (Device& device : devices) {
        // System exclusive messages arrive in buffers of the program's, each handed back when read.
        device.buffers.assign(ExclusiveBuffers, std::vector<char>(ExclusiveBufferBytes));
        device.headers.assign(ExclusiveBuffers, MIDIHDR{});
        for (size_t i = 0; i < ExclusiveBuffers; ++i) {
            // winmm keeps the addresses of the header and its data, so neither vector may be
            // resized while the device is open.
            MIDIHDR& header = device.headers[i];
            header.lpData = device.buffers[i].data();
            header.dwBufferLength = static_cast<DWORD>(ExclusiveBufferBytes);
            midiInPrepareHeader(device.handle, &header, sizeof header);
            midiInAddBuffer(device.handle, &header, sizeof header);
        }
    }
    // Raised after ring is set and before the devices start: hand drops what comes while started
    // is false, and its acquire load makes the ring pointer visible on the callback's thread.
    started.store(true, std::memory_order_release);
    for (Device& device : devices)
        midiInStart(device.handle);
}

void WinmmInput::stop()
{
    stopping.store(true, std::memory_order_release);
    for (Device& device : devices)
        midiInStop(device.handle);
}

void WinmmInput::hand(const uint8_t* bytes, size_t size)
{
    if (!started.load(std::memory_order_acquire) || size == 0)
        return;
    // The ring takes a single producer: the lock makes the callbacks of several devices act as
    // one.
    const std::lock_guard<std::mutex> guard(handing);
    handOver(*ring, bytes, size, stopping);
}

void CALLBACK WinmmInput::arrived(HMIDIIN device, UINT message, DWORD_PTR self, DWORD_PTR first, DWORD_PTR)
{
    WinmmInput& input = *reinterpret_cast<WinmmInput*>(self);
    if (message == MIM_DATA) {
        // The status is in the lowest byte: 0x007F3C90 unpacks to 90 3C 7F.
        const uint8_t bytes[3] = {static_cast<uint8_t>(first & 0xFF), static_cast<uint8_t>(first >> 8 & 0xFF),
                                  static_cast<uint8_t>(first >> 16 & 0xFF)};
        input.hand(bytes, shortMessageLength(bytes[0]));
    } else if (message == MIM_LONGDATA) {
        MIDIHDR& header = *reinterpret_cast<MIDIHDR*>(first);
        input.hand(reinterpret_cast<const uint8_t*>(header.lpData), header.dwBytesRecorded);
        if (!input.stopping.load(std::memory_order_acquire))
            midiInAddBuffer(device, &header, sizeof header);
    }
}
