#pragma once

// Work that must happen on every way out of the program, a fatal signal included: giving the
// terminal back, finishing a WAV header. Each action must be async-signal-safe. Actions run in
// reverse order of registration, each at most once.
using EmergencyAction = void (*)(void* context);

void registerEmergencyAction(EmergencyAction action, void* context);
void unregisterEmergencyAction(EmergencyAction action, void* context);
// Runs every registered action (and forgets it). Safe to call from a signal handler.
void runEmergencyActions();
// Installs handlers for SIGINT, SIGTERM, SIGHUP and the fatal signals: they run the actions,
// then let the signal take its default course.
void installEmergencySignalHandlers();
