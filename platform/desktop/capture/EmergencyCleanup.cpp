#include "platform/desktop/capture/EmergencyCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

constexpr int MaxActions = 16;

struct Slot {
    std::atomic<EmergencyAction> action{nullptr};
    void* context = nullptr;
};

Slot slots[MaxActions];
std::atomic<int> slotCount{0};

void onSignal(int signalNumber)
{
    runEmergencyActions();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void registerEmergencyAction(EmergencyAction action, void* context)
{
    int index = slotCount.load();
    while (index > 0 && slots[index - 1].action.load() == nullptr)
        --index;
    if (index >= MaxActions)
        return;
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
        EmergencyAction action = slots[i].action.exchange(nullptr);
        if (action)
            action(slots[i].context);
    }
}

void installEmergencySignalHandlers()
{
    constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    // A second signal must wait until the first one's actions are done: run nested, it would
    // skip the action in progress and end the program with that action half done.
    sigset_t duringHandler;
    sigemptyset(&duringHandler);
    for (int signalNumber : HandledSignals)
        sigaddset(&duringHandler, signalNumber);
    for (int signalNumber : HandledSignals) {
        struct sigaction handler;
        std::memset(&handler, 0, sizeof handler);
        handler.sa_handler = onSignal;
        handler.sa_mask = duringHandler;
        sigaction(signalNumber, &handler, nullptr);
    }
}
