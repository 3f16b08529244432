#pragma once
#include <cstdint>

// The falling-block game's constant data: what a well cell holds, the piece shapes, the
// messages shown in cleared rows and the points per landing.

// Values of a well cell.
constexpr int8_t EmptyCell = 0;
constexpr int8_t FrameCell = 2;
constexpr int8_t SettledCell = 3;
constexpr int8_t GameOverCell = 4;
constexpr int8_t FreshCell = 11;

constexpr int PieceCount = 7;
constexpr int RotationCount = 4;

// Index rotation x 7 + piece (square, S, straight, Z, T, J, L). Bit 4r + k is the cell in row r
// (downwards) and column k (rightwards) of the piece's 4 x 4 box; one rotation step turns the
// shape clockwise on the screen.
inline constexpr uint16_t pieceShapes[RotationCount * PieceCount] = {
    0xCC, 0x8C4, 0x4444, 0x264, 0xE4,  0x8E,  0x2E,
    0xCC, 0x6C,  0xF0,   0xC6,  0x4C4, 0xC88, 0x88C,
    0xCC, 0x8C4, 0x4444, 0x264, 0x4E0, 0xE2,  0xE8,
    0xCC, 0x6C,  0xF0,   0xC6,  0x464, 0x226, 0x622,
};

constexpr int MaxFullRows = 4;

// By the number of rows the last landing filled: character x is what an empty cell of well
// column x shows, so cleared rows spell the message until the collapse.
inline constexpr const char* rowMessages[MaxFullRows + 1] = {
    "!..........!", "!..SINGLE..!", "!..DOUBLE..!", "!..TRIPLE..!", "!..TETRIS..!",
};

// Hundreds of points for a landing that fills 0 to 4 rows.
inline constexpr int32_t lineScores[MaxFullRows + 1] = {0, 1, 4, 9, 25};
