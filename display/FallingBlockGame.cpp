/*
 * Plays a falling-block puzzle in small steps: gameStep looks at gameState, does one piece of work
 * and leaves the state from which the next call goes on. A round runs from spawning through
 * falling, landing, clearing, scoring and a short pause to collapsing; a blocked spawn leads into
 * filling and wiping the well before a new game. The well array holds only the frame and landed
 * blocks. The falling piece and its shadow live in the position fields and on the screen, so they
 * must be erased at their old place before those fields change.
 */
#include "display/FallingBlockGame.h"

#include <algorithm>
#include <cinttypes>
#include <limits>

#include "display/GameTables.h"
#include "platform/Console.h"

namespace {

// Where the next call continues; values between the named ones are pauses of one call each.
constexpr int32_t StateInitialise = -1;
constexpr int32_t StateSpawn = 0;
constexpr int32_t StateFalling = 1;
constexpr int32_t StateFullRows = 2;
constexpr int32_t StateScore = 3;
// scoreStep raises StateScore to 4, and the values 4 to 11 use up one call each, so cleared rows
// stay visible as gaps for eight calls before the collapse.
constexpr int32_t StateCollapse = 12;
constexpr int32_t StateGameOverFill = 50;
constexpr int32_t StateGameOverReset = 51;
// Must stay one below StateNextGame, because scoreStep leaves by adding one to the state: 52
// becomes 53 with no pause between.
constexpr int32_t StateFinalScore = 52;
constexpr int32_t StateNextGame = 53;

// Walls stand in columns 0 and 11 and the floor in row 16, which leaves a field of 10 by 16 cells
// without a ceiling.
constexpr int WellColumns = 12;
constexpr int WellRows = 17;
constexpr int RightWall = WellColumns - 1;
constexpr int FloorRow = WellRows - 1;
constexpr int FirstFieldColumn = 1;
constexpr int LastFieldColumn = 10;
constexpr int FirstCountedRow = 1;  // row 0 is never cleared nor collapsed
constexpr int LastFieldRow = 15;

constexpr int SpawnColumn = 4;
constexpr int FirstSpawnRow = -10;
// Lies below the 17 rows of the well, so erasing a shadow at this row touches no cell.
constexpr int32_t NoShadowRow = 25;
constexpr int32_t BaseFallIntervalCalls = 50;
constexpr int32_t RowsPerSpeedUp = 50;
constexpr int32_t SettleSteps = 3;
constexpr int32_t GainShownSteps = 14;
// This and the next limit are compared with drawCount, which counts cell updates and not calls.
// Neither initialiseGame nor gameOverReset sets it back, so a later game keeps the changed frame.
constexpr int32_t FloorAmpersandDraws = 500;
constexpr int32_t WallAmpersandDraws = 700;
// Keys beyond this wait for the next step, so that a keyboard that never runs dry cannot hold
// the step (a DOS keyboard buffer holds 15 keys).
constexpr int MaxKeysPerStep = 256;

constexpr int WellGridColumn = 2;
constexpr int PreviewGridColumn = 15;
constexpr int PreviewGridRow = 13;
constexpr int CounterGridColumn = 2;
constexpr int GainGridColumn = 15;
constexpr int MaxCards = 3;  // the display has rows for 54 FM channels at most

constexpr int BlueAttribute = 1;
constexpr int SettledAttribute = 3;
constexpr int GameOverAttribute = 4;
constexpr int PieceAttribute = 8;
constexpr int GainAttribute = 10;
constexpr int FreshAttribute = 11;
constexpr int ValueAttribute = 14;
constexpr int LabelAttribute = 15;

struct Look {
    char ch;
    int attribute;
};

struct Layout {
    int wellTopRow;
    int scoreRow;
};

// A count of 0 is treated as one card and anything above three as three. One card puts the well at
// row 0 and the score at row 18, two give 11 and 36, three give 29 and 54.
Layout layoutFor(uint32_t cardCount)
{
    const int cards = static_cast<int>(std::clamp<uint32_t>(cardCount, 1, MaxCards));
    return {std::max(0, 18 * cards - 25), 18 * cards};
}

// The sample generator from the C standard, returning 0 to 32767; a state of 1 yields 16838.
// Unsigned arithmetic makes the overflow a defined wrap. repairFrame takes two numbers per falling
// step, so the coming pieces depend on the number of steps played as well as on the starting
// state.
uint32_t nextRandom(FallingBlockGame& game)
{
    game.randomState = game.randomState * 1103515245u + 12345u;
    return (game.randomState / 65536u) % 32768u;
}

// Compares before adding, since signed overflow is undefined. The comparison itself needs an
// amount of 0 or more.
void saturatingAdd(int32_t& value, int32_t amount)
{
    value = value > std::numeric_limits<int32_t>::max() - amount ? std::numeric_limits<int32_t>::max()
                                                                 : value + amount;
}

// The second modulo brings negative values into range: a rotation of -1 becomes RotationCount - 1.
// The table lists all pieces in rotation 0 first, then all in rotation 1, and so on.
uint16_t maskOf(int32_t rotation, int32_t piece)
{
    const int r = ((rotation % RotationCount) + RotationCount) % RotationCount;
    const int p = ((piece % PieceCount) + PieceCount) % PieceCount;
    return pieceShapes[r * PieceCount + p];
}

uint16_t currentMask(const FallingBlockGame& game)
{
    return maskOf(game.rotation, game.currentPiece);
}

// Needed before a piece's cells are used as indices into well, because fits also accepts rows
// outside the array.
bool insideWell(int x, int y)
{
    return x >= 0 && x < WellColumns && y >= 0 && y < WellRows;
}

const char* currentRowMessage(const FallingBlockGame& game)
{
    return rowMessages[std::clamp(game.fullRows, 0, MaxFullRows)];
}

// The column picks the character, so a row of empty cells spells the message for the current
// fullRows. A change of fullRows shows only in cells drawn after it.
Look emptyLook(const FallingBlockGame& game, int x)
{
    return {currentRowMessage(game)[x], BlueAttribute};
}

Look lookOfValue(const FallingBlockGame& game, int x, int y)
{
    switch (game.well[x][y]) {
    case FrameCell:
        // The floor is tested before the walls, so the two bottom corners, which belong to both,
        // follow the floor's character and threshold.
        if (y == FloorRow)
            return {game.drawCount < FloorAmpersandDraws ? '-' : '&', BlueAttribute};
        return {game.drawCount < WallAmpersandDraws ? ':' : '&', BlueAttribute};
    case SettledCell:
        return {'#', SettledAttribute};
    case GameOverCell:
        return {'#', GameOverAttribute};
    case FreshCell:
        return {'#', FreshAttribute};
    default:
        return emptyLook(game, x);
    }
}

void countDraw(FallingBlockGame& game)
{
    saturatingAdd(game.drawCount, 1);
}

void putWellCell(FallingBlockGame& game, int x, int y, Look look)
{
    const Layout layout = layoutFor(game.cardCount);
    game.screenLog.setCell(x + WellGridColumn, y + layout.wellTopRow, look.ch, look.attribute);
}

// The appearance is chosen after counting, so the update that reaches a threshold already
// shows the frame's "&".
void updateFromValue(FallingBlockGame& game, int x, int y)
{
    countDraw(game);
    putWellCell(game, x, y, lookOfValue(game, x, y));
}

// Ignores the value in well. This suits the falling piece and its shadow, whose cells are still
// empty there.
void updateAsEmpty(FallingBlockGame& game, int x, int y)
{
    countDraw(game);
    putWellCell(game, x, y, emptyLook(game, x));
}

void updatePreviewCell(FallingBlockGame& game, int r, int k, Look look)
{
    countDraw(game);
    const Layout layout = layoutFor(game.cardCount);
    game.screenLog.setCell(PreviewGridColumn + k, layout.wellTopRow + PreviewGridRow + r, look.ch, look.attribute);
}

// The mask is a 4 by 4 box read row by row from its lowest bit: bit 6 is column 2, row 1. A mask
// of 0x33 has bits 0, 1, 4 and 5 set and visits a 2 by 2 square in the top left corner.
template <typename Visit>
void forEachMaskCell(uint16_t mask, int px, int py, Visit visit)
{
    for (int bit = 0; bit < 16; ++bit)
        if ((mask >> bit) & 1)
            visit(px + bit % 4, py + bit / 4);
}

// Cells outside the well (above it while the first piece falls in) are skipped.
void drawMask(FallingBlockGame& game, uint16_t mask, int px, int py, Look look)
{
    forEachMaskCell(mask, px, py, [&](int x, int y) {
        if (insideWell(x, y)) {
            countDraw(game);
            putWellCell(game, x, y, look);
        }
    });
}

void eraseMask(FallingBlockGame& game, uint16_t mask, int px, int py)
{
    forEachMaskCell(mask, px, py, [&](int x, int y) {
        if (insideWell(x, y))
            updateAsEmpty(game, x, y);
    });
}

void drawPiece(FallingBlockGame& game)
{
    drawMask(game, currentMask(game), game.pieceX, game.pieceY, {'#', PieceAttribute});
}

// Call this before drawPiece, so that the piece wins where the two overlap near the ground.
void drawShadow(FallingBlockGame& game)
{
    drawMask(game, currentMask(game), game.pieceX, game.landingRow, {'+', BlueAttribute});
}

// Rows above and below the well count as free; only the columns are walled in.
bool fits(const FallingBlockGame& game, int px, int py, uint16_t mask)
{
    bool free = true;
    forEachMaskCell(mask, px, py, [&](int x, int y) {
        // Testing the column first also keeps x within the array for the lookup in the next
        // branch.
        if (x < FirstFieldColumn || x > LastFieldColumn)
            free = false;
        else if (y >= 0 && y < WellRows && game.well[x][y] != EmptyCell)
            free = false;
    });
    return free;
}

// Moves down while the next row fits and returns the last row that did. The starting row is not
// tested, so the caller must pass a position that fits. Above a bare floor, a shape whose lowest
// cell is in mask row 1 ends at row 14, with that cell in row 15.
int32_t landingRowOf(const FallingBlockGame& game, int px, int py, uint16_t mask)
{
    int32_t y = py;
    // The floor stops every piece above row 16; the bound only guards a well without one.
    while (y < FloorRow && fits(game, px, y + 1, mask))
        ++y;
    return y;
}

// Leaves the cursor behind the text; scoreStep relies on this to print each number right after its
// label.
void writeText(FallingBlockGame& game, int x, int y, int attribute, const char* text)
{
    game.screenLog.moveTo(x, y);
    game.screenLog.setColour(attribute);
    printDisplay(game.screenLog.console, "%s", text);
    game.screenLog.console.flushDisplay();
}

// Sets up the game's data without drawing. Field cells reach the screen as later steps change
// them, and the frame through repairFrame.
void initialiseGame(FallingBlockGame& game)
{
    for (int x = 0; x < WellColumns; ++x)
        for (int y = 0; y < WellRows; ++y)
            game.well[x][y] = x == 0 || x == RightWall || y == FloorRow ? FrameCell : EmptyCell;
    game.gameState = StateSpawn;
    game.linesCleared = 0;
    game.score = 0;
    // Two pieces are chosen because spawnPiece shifts a queue: nextPiece becomes the current piece
    // and previewPiece takes its place.
    game.nextPiece = static_cast<int32_t>(nextRandom(game) % PieceCount);
    game.previewPiece = static_cast<int32_t>(nextRandom(game) % PieceCount);
    game.landingRow = NoShadowRow;
}

// Spawning returns false when the start position is taken: the game is over.
bool spawnPiece(FallingBlockGame& game)
{
    // A negative fallCounter marks the first spawn. The zero stored below means that later pieces
    // start at row 0.
    game.pieceY = game.fallCounter < 0 ? FirstSpawnRow : 0;
    game.fallCounter = 0;
    game.rotation = 0;
    game.pieceX = SpawnColumn;
    game.currentPiece = game.nextPiece;
    game.nextPiece = game.previewPiece;
    game.gameState = StateFalling;
    game.fullRows = 0;
    // Ends a drop started for the previous piece, which would otherwise carry over to this one.
    game.dropMode = 0;
    if (!fits(game, SpawnColumn, game.pieceY, currentMask(game))) {
        // gameOverFill uses pieceY as its row counter and has to start from 0.
        game.pieceY = 0;
        game.gameState = StateGameOverFill;
        return false;
    }
    // The first piece of the run comes in from above and gets its shadow at its first move.
    if (game.pieceY == 0) {
        game.landingRow = landingRowOf(game, SpawnColumn, 0, currentMask(game));
        drawShadow(game);
    }
    drawPiece(game);
    return true;
}

// Draws one random frame cell per falling step. As the frame is drawn nowhere else, this is how it
// gradually appears and later changes to "&". Row 16 leads to one of the 12 floor cells, any other
// row to its left or right wall.
void repairFrame(FallingBlockGame& game)
{
    const int r = static_cast<int>(nextRandom(game) % WellRows);
    if (r == FloorRow)
        updateFromValue(game, static_cast<int>(nextRandom(game) % WellColumns), FloorRow);
    else
        updateFromValue(game, RightWall * static_cast<int>(nextRandom(game) % 2), r);
}

// A proposed position that takes effect only once fits accepts it; tried is false when no key or
// fall asks for one.
struct Move {
    int32_t column;
    int32_t row;
    int32_t rotation;
    bool tried;
};

enum class KeyEffect { Continue, TryMove, EndReading };

// Changes the flags, the drop mode or the proposed move, but not the piece itself. Quitting only
// sets flags, so the current step still runs to its end.
KeyEffect actOnKey(FallingBlockGame& game, uint8_t code, Move& move)
{
    switch (code) {
    case 3:
    case 27:
    case 'Q':
    case 'q':
        game.flags.quitRequested = true;
        return KeyEffect::Continue;
    case 'b':
        game.flags.tsrRequested = true;
        game.flags.quitRequested = true;
        return KeyEffect::Continue;
    case ' ':
        game.dropMode = 2;
        return KeyEffect::Continue;
    case 'B':
    case 'P':  // Down arrow's scan code
    case 's':
        game.dropMode = 1;
        return KeyEffect::Continue;
    case 'A':
    case 'H':  // Up arrow
    case 'w':
        move.rotation = (game.rotation + 1) % RotationCount;
        return KeyEffect::TryMove;
    case 'C':
    case 'M':  // Right arrow
    case 'd':
        move.column = game.pieceX + 1;
        return KeyEffect::TryMove;
    case 'D':
    case 'K':  // Left arrow
    case 'a':
        move.column = game.pieceX - 1;
        return KeyEffect::TryMove;
    case 0:  // an extended key: its scan code is read by the next step
        return KeyEffect::EndReading;
    default:
        return KeyEffect::Continue;
    }
}

// Returns at most one proposal. A movement key returns at once, before gravity is counted, so it
// does not bring the next fall nearer. Otherwise drop mode 0 waits until fallCounter reaches the
// interval, while modes 1 and 2 go down one row per pass. The caller owns keysRead, so the key
// limit spans all passes of one step.
Move readKeysAndGravity(FallingBlockGame& game, int32_t fallIntervalCalls, int& keysRead)
{
    Move move{game.pieceX, game.pieceY, game.rotation, false};
    const Keyboard& keyboard = game.keyboard;
    // With either keyboard function unset no key is read, and gravity alone moves the piece.
    while (keysRead < MaxKeysPerStep && keyboard.keyWaiting && keyboard.readKey && keyboard.keyWaiting()) {
        ++keysRead;
        const KeyEffect effect = actOnKey(game, keyboard.readKey(), move);
        if (effect == KeyEffect::TryMove) {
            move.tried = true;
            return move;
        }
        if (effect == KeyEffect::EndReading)
            break;
    }
    if (game.dropMode == 0) {
        ++game.fallCounter;
        if (game.fallCounter < fallIntervalCalls)
            return move;
    }
    game.fallCounter = 0;
    move.row = game.pieceY + 1;
    move.tried = true;
    return move;
}

// Acts only when the timer goes from 1 to 0; testing for 0 first keeps an expired timer from
// counting into the negatives. An empty string padded to 7 and 5 characters blanks the gain and
// the row count below it.
void tickGainTimer(FallingBlockGame& game, const Layout& layout)
{
    if (game.gainTimer <= 0 || --game.gainTimer != 0)
        return;
    game.screenLog.moveTo(GainGridColumn, layout.scoreRow);
    printDisplay(game.screenLog.console, "%*s", 7, "");
    game.screenLog.console.flushDisplay();
    game.screenLog.moveTo(GainGridColumn, layout.scoreRow + 1);
    printDisplay(game.screenLog.console, "%*s", 5, "");
    game.screenLog.console.flushDisplay();
}

// Searches the whole well because collapse may have moved the fresh cells since the landing. The
// timer runs only in falling steps, so the blocks keep their fresh colour through the pause and
// change on the third pass of the next piece.
void tickSettleTimer(FallingBlockGame& game)
{
    if (game.settleTimer <= 0 || --game.settleTimer != 0)
        return;
    for (int y = 0; y < WellRows; ++y)
        for (int x = 0; x < WellColumns; ++x)
            if (game.well[x][y] == FreshCell) {
                game.well[x][y] = SettledCell;
                updateFromValue(game, x, y);
            }
}

void landPiece(FallingBlockGame& game)
{
    // The shadow is erased before the blocks are drawn, since it normally lies on the same cells
    // and erasing it later would blank them.
    eraseMask(game, currentMask(game), game.pieceX, game.landingRow);
    forEachMaskCell(currentMask(game), game.pieceX, game.pieceY, [&](int x, int y) {
        if (insideWell(x, y)) {
            game.well[x][y] = FreshCell;
            updateFromValue(game, x, y);
        }
    });
    game.gameState = StateFullRows;
    game.settleTimer = SettleSteps;
}

void fallingStep(FallingBlockGame& game)
{
    const Layout layout = layoutFor(game.cardCount);
    // Whole-number division: 49 cleared lines keep the interval at 50 calls, 50 lines make it 49
    // and 120 lines make it 48.
    const int32_t fallIntervalCalls = BaseFallIntervalCalls - game.linesCleared / RowsPerSpeedUp;
    repairFrame(game);
    int keysRead = 0;
    // A pass repeats only after a blocked key move in drop mode 1, which is then switched off. A
    // key can switch it on again, but the shared keysRead limits how often.
    for (;;) {
        const Move move = readKeysAndGravity(game, fallIntervalCalls, keysRead);
        tickGainTimer(game, layout);
        tickSettleTimer(game);
        if (!move.tried)
            return;
        const uint16_t mask = maskOf(move.rotation, game.currentPiece);
        if (fits(game, move.column, move.row, mask)) {
            // A plain fall keeps the landing row, so only a new column or rotation calls for a new
            // shadow.
            const bool shadowMoves = move.column != game.pieceX || move.rotation != game.rotation;
            if (shadowMoves && game.landingRow < FloorRow)
                eraseMask(game, currentMask(game), game.pieceX, game.landingRow);
            // Both erasures need the old position and rotation, so they must come before the three
            // assignments below.
            eraseMask(game, currentMask(game), game.pieceX, game.pieceY);
            game.pieceX = move.column;
            game.pieceY = move.row;
            game.rotation = move.rotation;
            if (shadowMoves) {
                game.landingRow = landingRowOf(game, game.pieceX, game.pieceY, mask);
                drawShadow(game);
            }
            drawPiece(game);
            return;
        }
        // Key moves keep the row, so a proposal one row lower is a blocked fall: the piece has
        // landed.
        if (move.row == game.pieceY + 1) {
            landPiece(game);
            return;
        }
        // No wall kick: a blocked move or rotation only ends a soft drop, which lets the
        // keys and gravity have another go in this step.
        if (game.dropMode != 1)
            return;
        game.dropMode = 0;
    }
}

bool rowIsFull(const FallingBlockGame& game, int y)
{
    for (int x = FirstFieldColumn; x <= LastFieldColumn; ++x)
        if (game.well[x][y] == EmptyCell)
            return false;
    return true;
}

bool rowHoldsBlock(const FallingBlockGame& game, int y)
{
    for (int x = FirstFieldColumn; x <= LastFieldColumn; ++x)
        if (game.well[x][y] != EmptyCell)
            return true;
    return false;
}

void emptyRow(FallingBlockGame& game, int y)
{
    for (int x = FirstFieldColumn; x <= LastFieldColumn; ++x) {
        game.well[x][y] = EmptyCell;
        updateFromValue(game, x, y);
    }
}

// Only empties the full rows; the blocks above stay where they are until collapse. Emptying one
// row does not affect another, so the second loop finds the same rows as the first.
void clearFullRows(FallingBlockGame& game)
{
    game.fullRows = 0;
    for (int y = FirstCountedRow; y <= LastFieldRow; ++y)
        game.fullRows += rowIsFull(game, y);
    // fullRows is final before the first cell is drawn, so every cleared row spells the message.
    for (int y = FirstCountedRow; y <= LastFieldRow; ++y)
        if (rowIsFull(game, y))
            emptyRow(game, y);
    game.gameState = StateScore;
}

// The gain is the table value for the row count times 100, plus 50 for each directly preceding
// landing that cleared rows, plus twice the landing row. A clearing landing at row 14 with combo
// at 1 adds 50 + 28 to the table part and raises combo to 2; a landing without a full row sets
// combo back to 0.
void scoreStep(FallingBlockGame& game)
{
    const Layout layout = layoutFor(game.cardCount);
    const int32_t n = game.fullRows;
    int64_t gain = int64_t{lineScores[std::clamp(n, 0, MaxFullRows)]} * 100;
    if (n == 0) {
        game.combo = 0;
    } else {
        gain += int64_t{game.combo} * 50;
        saturatingAdd(game.combo, 1);
    }
    saturatingAdd(game.linesCleared, std::max(n, 0));
    gain += int64_t{game.pieceY} * 2;
    // The score wraps modulo 2^32, whereas linesCleared and combo stop at their largest value.
    game.score += static_cast<uint32_t>(gain);

    ScreenLog& screenLog = game.screenLog;
    const Console& console = screenLog.console;
    writeText(game, CounterGridColumn, layout.scoreRow, LabelAttribute, "Score:");
    screenLog.setColour(ValueAttribute);
    printDisplay(console, "%6u", static_cast<unsigned>(game.score));
    console.flushDisplay();
    writeText(game, CounterGridColumn, layout.scoreRow + 1, LabelAttribute, "Lines:");
    screenLog.setColour(ValueAttribute);
    printDisplay(console, "%6u", static_cast<unsigned>(game.linesCleared));
    console.flushDisplay();
    screenLog.moveTo(GainGridColumn, layout.scoreRow);
    screenLog.setColour(GainAttribute);
    printDisplay(console, "%+" PRId64, gain);
    console.flushDisplay();
    writeText(game, GainGridColumn, layout.scoreRow - 5, LabelAttribute, "Next:");

    // nextPiece is the piece about to spawn and this is the one after it. The spawn moves it into
    // nextPiece, so while a piece falls the box shows its successor.
    game.previewPiece = static_cast<int32_t>(nextRandom(game) % PieceCount);
    // The box shows the piece that became next at the last spawn.
    forEachMaskCell(maskOf(0, game.nextPiece), 0, 0,
                    [&](int k, int r) { updatePreviewCell(game, r, k, {'.', BlueAttribute}); });
    forEachMaskCell(maskOf(0, game.previewPiece), 0, 0,
                    [&](int k, int r) { updatePreviewCell(game, r, k, {'#', PieceAttribute}); });
    if (n != 0) {
        // Left in whatever colour the preview drawing selected.
        screenLog.moveTo(GainGridColumn, layout.scoreRow + 1);
        printDisplay(console, "%+d", static_cast<int>(n));
        console.flushDisplay();
    }
    game.gainTimer = GainShownSteps;
    ++game.gameState;
}

void collapse(FallingBlockGame& game)
{
    if (game.fullRows != 0) {
        // Reset before any cell is redrawn, so that empty cells go back to the message for no full
        // rows.
        game.fullRows = 0;
        // Works from the bottom up, and target moves up only after a row with blocks. If rows 15
        // and 13 are empty, row 14 goes to 15, the empty row 13 is copied to 14, and row 12 then
        // overwrites it there.
        int target = LastFieldRow;
        for (int source = LastFieldRow; source >= FirstCountedRow; --source) {
            const bool heldBlock = rowHoldsBlock(game, source);
            if (source != target)
                for (int x = FirstFieldColumn; x <= LastFieldColumn; ++x) {
                    game.well[x][target] = game.well[x][source];
                    updateFromValue(game, x, target);
                }
            if (heldBlock)
                --target;
        }
        // These top rows have already been copied down or were empty, so what is left in them must
        // go.
        for (int y = target; y >= FirstCountedRow; --y)
            emptyRow(game, y);
    }
    game.gameState = StateSpawn;
    game.fullRows = 0;
}

// pieceY counts the rows: 0 to 15 fill the field with red blocks, 16 to 31 wipe it again
// from the top, so the next game starts in an empty well.
void gameOverFill(FallingBlockGame& game)
{
    constexpr int32_t FieldRows = LastFieldRow + 1;
    // The first 32 calls draw one row each, for example row 2 filled at pieceY 2 and wiped at 18.
    // The call after them finds 32 and only changes the state.
    if (game.pieceY >= 2 * FieldRows) {
        game.gameState = StateGameOverReset;
        return;
    }
    const bool wiping = game.pieceY >= FieldRows;
    const int y = wiping ? game.pieceY - FieldRows : game.pieceY;
    if (y >= 0)
        for (int x = FirstFieldColumn; x <= LastFieldColumn; ++x) {
            game.well[x][y] = wiping ? EmptyCell : GameOverCell;
            updateFromValue(game, x, y);
        }
    ++game.pieceY;
}

// Clears what scoreStep is about to read, so the final display starts from zero. pieceY is 32
// after the wipe and would otherwise add 64 points.
void gameOverReset(FallingBlockGame& game)
{
    game.pieceY = 0;
    game.linesCleared = 0;
    game.score = 0;
    game.combo = 0;
    game.fullRows = 0;
    game.gameState = StateFinalScore;
}

} // namespace

void FallingBlockGame::gameStep()
{
    switch (gameState) {
    case StateInitialise:
    case StateNextGame:
        initialiseGame(*this);
        return;
    case StateSpawn:
        // A new piece gets its first falling step in the same call; a failed spawn leaves the
        // game-over fill to the next call.
        if (spawnPiece(*this))
            fallingStep(*this);
        return;
    case StateFalling:
        fallingStep(*this);
        return;
    case StateFullRows:
        // Clearing must come first: scoreStep reads the fullRows counted here and counts on from
        // the state set here.
        clearFullRows(*this);
        scoreStep(*this);
        return;
    case StateScore:
    case StateFinalScore:
        scoreStep(*this);
        return;
    case StateCollapse:
        collapse(*this);
        return;
    case StateGameOverFill:
        gameOverFill(*this);
        return;
    case StateGameOverReset:
        gameOverReset(*this);
        return;
    default:
        // A pause of one call; counting on past the largest value wraps round to the negatives.
        gameState = static_cast<int32_t>(static_cast<uint32_t>(gameState) + 1u);
        return;
    }
}
