// The start-up's symbols, so that the program links to a whole ELF before the start-up exists.
// Never run.
#include "platform/dos/runtime/DosStartInterface.h"

extern "C" {

uint32_t dosImageBase;
uint16_t dosTransferSegment;
uint32_t dosTransferSize;
uint8_t* dosHeapStart;
uint8_t* dosHeapEnd;
uint16_t dosPspSegment;
volatile uint32_t dosBreakCount;

void dosInterrupt(uint8_t, DosRegisters*) {}

void dosExit(int)
{
    for (;;) {
    }
}

} // extern "C"
