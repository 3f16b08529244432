/*
 * Keeps the actions in a fixed table of atomic slots, so running them needs no allocation;
 * registration appends above the highest occupied slot, and running walks down from the top.
 */
#include "platform/desktop/capture/EmergencyCleanup.h"

#include <atomic>

namespace {

constexpr int MaxActions = 16;

struct Slot {
    std::atomic<EmergencyAction> action{nullptr};
    void* context = nullptr;
};

Slot slots[MaxActions];
std::atomic<int> slotCount{0};

} // namespace

void registerEmergencyAction(EmergencyAction action, void* context)
{
    int index = slotCount.load();
    while (index > 0 && slots[index - 1].action.load() == nullptr)
        --index;
    if (index >= MaxActions)
        return;
    // The context is stored before the action, so a signal in between cannot find the action with
    // a stale context.
    slots[index].context = context;
    slots[index].action.store(action);
    slotCount.store(index + 1);
}

void unregisterEmergencyAction(EmergencyAction action, void* context)
{
    for (int i = 0; i < slotCount.load(); ++i)
        if (slots[i].action.load() == action && slots[i].context == context)
            slots[i].action.store(nullptr);
    // Free the slots at the top, so that objects that come and go do not use the table up.
    int count = slotCount.load();
    while (count > 0 && slots[count - 1].action.load() == nullptr)
        --count;
    slotCount.store(count);
}

void runEmergencyActions()
{
    for (int i = slotCount.load() - 1; i >= 0; --i) {
        // The exchange empties the slot before the call, so a signal during the action cannot
        // start it again.
        EmergencyAction action = slots[i].action.exchange(nullptr);
        if (action)
            action(slots[i].context);
    }
}
