#pragma once
// The start-up's interface, with its register block packed: DPMI's layout is 0x32 bytes with no
// padding after the segment words, which DosStart.h asserts but does not yet ask the compiler for.
// Harmless once it does.
#pragma pack(push, 1)
#include "platform/dos/start/DosStart.h"
#pragma pack(pop)
