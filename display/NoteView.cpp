#include "display/NoteView.h"

#include "fm/banks/BankTable.h"

namespace {

constexpr int PaletteSize = 6;
constexpr uint8_t melodicPalette[PaletteSize] = {10, 11, 12, 13, 14, 15};
constexpr uint8_t percussionPalette[PaletteSize] = {2, 3, 4, 5, 6, 7};
constexpr uint32_t FirstPercussionSlot = 128;
constexpr int ColumnSpan = 77;
constexpr int FirstColumn = 2;
constexpr uint32_t RowsPerCard = 54;

} // namespace

void NoteView::drawNoteCell(uint32_t fmChannel, int tone, char ch, int attribute)
{
    if (!shown)
        return;
    // The game gets its step even when the cell already shows this note.
    screenLog.wakeDisplay();
    screenLog.showCell(noteColumn(tone), channelRow(fmChannel), ch, attribute);
}

void NoteView::clearNoteCell(uint32_t fmChannel, int tone)
{
    if (!shown)
        return;
    screenLog.wakeDisplay();
    screenLog.restoreCell(noteColumn(tone), channelRow(fmChannel));
}

char NoteView::noteGlyph(double bend, uint32_t slot)
{
    if (bend < 0.0)
        return '<';
    if (bend > 0.0)
        return '>';
    return slotCategoryLetters[slot % SlotCount];
}

uint8_t NoteView::instrumentColour(uint32_t slot)
{
    uint8_t& colour = instrumentColours[slot % SlotCount];
    if (colour != 0)
        return colour;
    // One counter over both palettes: a slot's entry depends on every slot coloured before it.
    const uint8_t* palette = slot % SlotCount >= FirstPercussionSlot ? percussionPalette : melodicPalette;
    colour = palette[coloursAssigned % PaletteSize];
    ++coloursAssigned;
    return colour;
}

int NoteView::noteColumn(int tone)
{
    // Taken as unsigned 16-bit, as the tone field was: tones below 0 land at the right end.
    return (static_cast<uint16_t>(tone) + 55) % ColumnSpan + FirstColumn;
}

int NoteView::channelRow(uint32_t fmChannel)
{
    return static_cast<int>(fmChannel % RowsPerCard) + 1;
}
