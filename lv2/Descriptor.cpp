// The LV2 entry points: the descriptor and the worker interface, each a thin call into the
// plugin object.
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstring>
#include <new>

#include "lv2/PluginPorts.h"
#include "lv2/TonvexPlugin.h"

namespace {

constexpr double MinSampleRateHz = 8000.0;
constexpr double MaxSampleRateHz = 192000.0;

// The handle the host passes back is the pointer instantiate returned, so the cast only undoes the
// conversion to void pointer.
TonvexPlugin& plugin(LV2_Handle instance)
{
    return *static_cast<TonvexPlugin*>(instance);
}

// Looks for the host's features by URI. The map and the scheduler are required and the log may be
// missing. The rate test is written as a negated range, so that a NaN, which fails both
// comparisons, is refused as well.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    LV2_URID_Map* map = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_Log_Log* log = nullptr;
    // The list ends with a null entry, and a null list counts as empty.
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<LV2_URID_Map*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_WORKER__schedule) == 0)
            schedule = static_cast<LV2_Worker_Schedule*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_LOG__log) == 0)
            log = static_cast<LV2_Log_Log*>((*f)->data);
    }
    // The rate is the host's; the synth takes 8000 to 192000 Hz, in whole hertz.
    if (!map || !schedule || !(rate >= MinSampleRateHz && rate <= MaxSampleRateHz))
        return nullptr;
    auto* instance = new (std::nothrow) TonvexPlugin;
    if (!instance)
        return nullptr;
    // The rate is rounded to whole hertz, so 44099.6 opens at 44100.
    if (!instance->start(static_cast<uint32_t>(std::lround(rate)), map, schedule, log)) {
        // start may fail after opening its first synth. The host gets no handle then and will not
        // call cleanup, so what was opened is given back here.
        instance->finish();
        delete instance;
        return nullptr;
    }
    return instance;
}

// Only stores the pointers, which run reads in each block. The host may move a port between
// blocks, so nothing derived from an address is kept. An unknown port number is ignored.
void connectPort(LV2_Handle instance, uint32_t port, void* data)
{
    TonvexPlugin& p = plugin(instance);
    switch (port) {
    case MidiInPort:
        p.midiIn = static_cast<const LV2_Atom_Sequence*>(data);
        break;
    case LeftOutPort:
        p.outputs[0] = static_cast<float*>(data);
        break;
    case RightOutPort:
        p.outputs[1] = static_cast<float*>(data);
        break;
    case BankPort:
        p.bankControl = static_cast<const float*>(data);
        break;
    case FourOpPort:
        p.fourOpControl = static_cast<const float*>(data);
        break;
    case EmulatorPort:
        p.emulatorControl = static_cast<const float*>(data);
        break;
    case GainPort:
        p.gainControl = static_cast<const float*>(data);
        break;
    case NotifyPort:
        p.notify = static_cast<LV2_Atom_Sequence*>(data);
        break;
    default:
        break;
    }
}

void activate(LV2_Handle instance)
{
    plugin(instance).activate();
}

void run(LV2_Handle instance, uint32_t frameCount)
{
    plugin(instance).run(frameCount);
}

void cleanup(LV2_Handle instance)
{
    plugin(instance).finish();
    delete &plugin(instance);
}

// The host calls this in its worker thread, while workResponse below comes in the audio thread.
LV2_Worker_Status work(LV2_Handle instance, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       uint32_t size, const void* data)
{
    return plugin(instance).work(respond, handle, size, data);
}

LV2_Worker_Status workResponse(LV2_Handle instance, uint32_t size, const void* data)
{
    return plugin(instance).takeResponse(size, data);
}

// The null entry is end_run: answers are taken up at the start of the next run instead.
const LV2_Worker_Interface workerInterface = {work, workResponse, nullptr};

// A host may save while run is going, which is why the path saved is a separate copy behind a
// lock.
LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const* features)
{
    return plugin(instance).saveState(store, handle, features);
}

// restoreState changes the bank members that run reads, without a lock. It relies on LV2's rule
// that restore is not called while run is active.
LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const* features)
{
    return plugin(instance).restoreState(retrieve, handle, features);
}

const LV2_State_Interface stateInterface = {save, restore};

const void* extensionData(const char* uri)
{
    if (std::strcmp(uri, LV2_WORKER__interface) == 0)
        return &workerInterface;
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
}

// The null entry is deactivate: activate does the whole work of starting afresh.
const LV2_Descriptor descriptor = {PluginUri, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData};

} // namespace

// A host counts up from 0 until it gets null, so this announces a single plugin.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
