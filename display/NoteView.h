#pragma once
#include <cstdint>

#include "display/ScreenLog.h"

constexpr char SustainMark = '%';

// One coloured character cell per sounding note, in the row of its FM channel and the column
// of its pitch.
struct NoteView {
    explicit NoteView(ScreenLog& screenLog) : screenLog(screenLog) {}

    uint8_t instrumentColours[256] = {};  // 0 means not yet assigned
    uint32_t coloursAssigned = 0;
    bool shown = true;  // false: the cells are not drawn (a player nobody watches)

    void drawNoteCell(uint32_t fmChannel, int tone, char ch, int attribute);
    void clearNoteCell(uint32_t fmChannel, int tone);
    static char noteGlyph(double bend, uint32_t slot);
    uint8_t instrumentColour(uint32_t slot);
    static int noteColumn(int tone);
    static int channelRow(uint32_t fmChannel);

    ScreenLog& screenLog;
};
