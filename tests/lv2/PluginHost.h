#pragma once
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lv2/PluginPorts.h"
#include "support/AllocationCounter.h"

// One MIDI event of a block, at its frame offset; `midi` false makes it an atom of another type,
// a `claimedSize` makes its header claim that many bytes instead of its own.
struct BlockEvent {
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
    bool midi = true;
    uint32_t claimedSize = 0;
    const char* type = nullptr;  // an atom type's URI in place of MIDI's
};

// The controls as a host sets them before it activates an instance (a saved session's).
struct HostControls {
    float bank = 0.0f;
    float fourOp = -1.0f;
};

// A small LV2 host for one instance: a URID map, a worker done in the host's thread right
// after each run (as a host may do), an atom sequence of MIDI events and the two outputs. What
// the plugin may call from run() (the map, schedule_work) takes no memory, so that a test can
// count the allocations of run() alone.
struct PluginHost {
    static constexpr size_t MaxBlockFrames = 8192;
    static constexpr size_t SequenceBytes = 1 << 16;

    // Work requests or responses waiting, copied into fixed room.
    struct WorkQueue {
        std::array<uint8_t, 1 << 14> bytes{};
        std::array<uint32_t, 64> sizes{};
        size_t count = 0;
        size_t used = 0;

        bool push(uint32_t size, const void* data)
        {
            if (count == sizes.size() || used + size > bytes.size())
                return false;
            std::memcpy(bytes.data() + used, data, size);
            sizes[count++] = size;
            used += size;
            return true;
        }
    };

    // `sequenceOffset` 4 places the sequence on 4 bytes only, as some hosts do.
    explicit PluginHost(const LilvPlugin* plugin, HostControls initial = {}, size_t sequenceOffset = 0,
                        double rate = 44100.0)
        : bank(initial.bank), fourOp(initial.fourOp),
          sequenceStart(reinterpret_cast<uint8_t*>(sequence.data()) + sequenceOffset)
    {
        uris.reserve(64);
        instance = lilv_plugin_instantiate(plugin, rate, features);
        if (!instance)
            return;
        worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        lilv_instance_connect_port(instance, MidiInPort, sequenceStart);
        lilv_instance_connect_port(instance, LeftOutPort, left.data());
        lilv_instance_connect_port(instance, RightOutPort, right.data());
        lilv_instance_connect_port(instance, BankPort, &bank);
        lilv_instance_connect_port(instance, FourOpPort, &fourOp);
        lilv_instance_connect_port(instance, EmulatorPort, &emulator);
        lilv_instance_connect_port(instance, GainPort, &gainDb);
        lilv_instance_connect_port(instance, NotifyPort, notify.data());
        lilv_instance_activate(instance);
    }
    ~PluginHost()
    {
        if (instance) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    LV2_URID mapped(const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID>(i + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }

    // One block: the events (in order of their offsets) in the sequence, run(), then the work
    // it asked for and the answers. The outputs hold the block's frames. A window, when given,
    // counts what run() and the answers' delivery allocate, not the worker's work.
    void run(uint32_t frames, const std::vector<BlockEvent>& events, AllocationWindow* window = nullptr)
    {
        writeSequence(events);
        // An output sequence's size is its room until the plugin writes it.
        auto* out = reinterpret_cast<LV2_Atom*>(notify.data());
        out->size = static_cast<uint32_t>(notify.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
        out->type = 0;
        if (window)
            window->resume();
        lilv_instance_run(instance, frames);
        if (window)
            window->pause();
        WorkQueue asked = requests;
        requests = WorkQueue{};
        size_t at = 0;
        for (size_t i = 0; i < asked.count; ++i) {
            worker->work(lilv_instance_get_handle(instance), respond, this, asked.sizes[i], asked.bytes.data() + at);
            at += asked.sizes[i];
        }
        if (window)
            window->resume();
        at = 0;
        for (size_t i = 0; i < responses.count; ++i) {
            worker->work_response(lilv_instance_get_handle(instance), responses.sizes[i], responses.bytes.data() + at);
            at += responses.sizes[i];
        }
        responses = WorkQueue{};
        if (worker->end_run)
            worker->end_run(lilv_instance_get_handle(instance));
        if (window)
            window->pause();
    }

    const char* unmapped(LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    float bank = 0.0f;
    float fourOp = -1.0f;
    float emulator = 0.0f;
    float gainDb = 0.0f;
    std::vector<float> left = std::vector<float>(MaxBlockFrames);
    std::vector<float> right = std::vector<float>(MaxBlockFrames);
    // 64-bit words: an atom sequence is 8-byte aligned, unless placed off on purpose.
    std::vector<uint64_t> sequence = std::vector<uint64_t>(SequenceBytes / 8);
    uint8_t* sequenceStart;
    std::vector<uint64_t> notify = std::vector<uint64_t>(1024);
    WorkQueue requests;
    WorkQueue responses;

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<PluginHost*>(handle)->mapped(uri);
    }
    static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        return static_cast<PluginHost*>(handle)->unmapped(urid);
    }
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
    {
        return static_cast<PluginHost*>(handle)->requests.push(size, data) ? LV2_WORKER_SUCCESS
                                                                             : LV2_WORKER_ERR_NO_SPACE;
    }
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
    {
        return static_cast<PluginHost*>(handle)->responses.push(size, data) ? LV2_WORKER_SUCCESS
                                                                              : LV2_WORKER_ERR_NO_SPACE;
    }

    void writeSequence(const std::vector<BlockEvent>& events)
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequenceStart);
        seq->atom.type = mapped(LV2_ATOM__Sequence);
        seq->body.unit = 0;
        seq->body.pad = 0;
        uint32_t size = sizeof(LV2_Atom_Sequence_Body);
        const LV2_URID midiType = mapped(LV2_MIDI__MidiEvent);
        const LV2_URID otherType = mapped(LV2_ATOM__Chunk);
        for (const BlockEvent& e : events) {
            // Written through a copy: the place may be only 4-byte aligned.
            LV2_Atom_Event event{};
            event.time.frames = e.offset;
            event.body.size = e.claimedSize ? e.claimedSize : static_cast<uint32_t>(e.bytes.size());
            event.body.type = e.type ? mapped(e.type) : e.midi ? midiType : otherType;
            uint8_t* place = sequenceStart + sizeof(LV2_Atom) + size;
            std::memcpy(place, &event, sizeof event);
            if (!e.bytes.empty())
                std::memcpy(place + sizeof event, e.bytes.data(), e.bytes.size());
            size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + e.bytes.size()));
        }
        seq->atom.size = size;
    }

    std::vector<std::string> uris;

public:
    // The host's map and unmap, for lilv's state functions as well.
    LV2_URID_Map map{this, mapUri};
    LV2_URID_Unmap unmap{this, unmapUri};

private:
    LV2_Worker_Schedule schedule{this, scheduleWork};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature scheduleFeature{LV2_WORKER__schedule, &schedule};
    const LV2_Feature* features[3] = {&mapFeature, &scheduleFeature, nullptr};
};

// A patch:Set of the bank file, as the body of an atom:Object event.
inline BlockEvent bankFileSet(PluginHost& host, const std::string& path, uint32_t offset = 0)
{
    std::vector<uint8_t> body;
    const auto put32 = [&](uint32_t value) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        body.insert(body.end(), bytes, bytes + 4);
    };
    put32(0);
    put32(host.mapped(LV2_PATCH__Set));
    for (const uint32_t word : {host.mapped(LV2_PATCH__property), 0u, 4u, host.mapped(LV2_ATOM__URID),
                                host.mapped(BankFileUri), 0u})
        put32(word);
    for (const uint32_t word : {host.mapped(LV2_PATCH__value), 0u, static_cast<uint32_t>(path.size() + 1),
                                host.mapped(LV2_ATOM__Path)})
        put32(word);
    body.insert(body.end(), path.begin(), path.end());
    body.resize(lv2_atom_pad_size(body.size() + 1));
    BlockEvent event{offset, body};
    event.type = LV2_ATOM__Object;
    return event;
}
