#pragma once
#include <string>

#include "render/RenderOptions.h"

// What an output records of the settings that made it, as its comment tag (every output format
// carries one): "tonvex, bank N: NAME; four-op C, emulator E, loops L, fade F s", with the four-op
// count in effect (the bank's choice resolved) and the emulator as --emulator spells it. A resume
// keeps an output only when its record is the one that the asked settings give. The format and
// the rate are not in it: the file itself says those.
std::string outputSettingsRecord(const RenderOptions& options);

// The bank's part of the record, "bank N: NAME": whatever else picks the instruments (a bank file)
// joins it here, so that an output of other instruments is never taken for this run's.
std::string bankIdentity(const RenderOptions& options);
