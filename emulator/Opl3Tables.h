#pragma once
#include <array>
#include <cstdint>

// The exact core's constant tables: the chip's two ROMs and what the core derives from them once,
// at compile time. Nothing here is mutable, so chips in any number of threads share it.
namespace opl3 {

// A quarter sine wave as attenuation, in 1/256 of a power of two (-log2(sin((i + 0.5) * pi / 512)) * 256,
// rounded): index 0 is the wave's foot, 255 its crest.
inline constexpr std::array<uint16_t, 256> QuarterSineAttenuation = {
    2137, 1731, 1543, 1419, 1326, 1252, 1190, 1137, 1091, 1050, 1013, 979, 949, 920, 894, 869,
    846, 825, 804, 785, 767, 749, 732, 717, 701, 687, 672, 659, 646, 633, 621, 609,
    598, 587, 576, 566, 556, 546, 536, 527, 518, 509, 501, 492, 484, 476, 468, 461,
    453, 446, 439, 432, 425, 418, 411, 405, 399, 392, 386, 380, 375, 369, 363, 358,
    352, 347, 341, 336, 331, 326, 321, 316, 311, 307, 302, 297, 293, 289, 284, 280,
    276, 271, 267, 263, 259, 255, 251, 248, 244, 240, 236, 233, 229, 226, 222, 219,
    215, 212, 209, 205, 202, 199, 196, 193, 190, 187, 184, 181, 178, 175, 172, 169,
    167, 164, 161, 159, 156, 153, 151, 148, 146, 143, 141, 138, 136, 134, 131, 129,
    127, 125, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100, 98, 96,
    94, 92, 91, 89, 87, 85, 83, 82, 80, 78, 77, 75, 74, 72, 70, 69,
    67, 66, 64, 63, 62, 60, 59, 57, 56, 55, 53, 52, 51, 49, 48, 47,
    46, 45, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30,
    29, 28, 27, 26, 25, 24, 23, 23, 22, 21, 20, 20, 19, 18, 17, 17,
    16, 15, 15, 14, 13, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8, 7,
    7, 7, 6, 6, 5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2,
    2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The fraction of a power of two, 1024 * (2^(i / 256) - 1) rounded: turns attenuation back into level.
inline constexpr std::array<uint16_t, 256> PowerFraction = {
    0, 3, 6, 8, 11, 14, 17, 20, 22, 25, 28, 31, 34, 37, 40, 42,
    45, 48, 51, 54, 57, 60, 63, 66, 69, 72, 75, 78, 81, 84, 87, 90,
    93, 96, 99, 102, 105, 108, 111, 114, 117, 120, 123, 126, 130, 133, 136, 139,
    142, 145, 148, 152, 155, 158, 161, 164, 168, 171, 174, 177, 181, 184, 187, 190,
    194, 197, 200, 204, 207, 210, 214, 217, 220, 224, 227, 231, 234, 237, 241, 244,
    248, 251, 255, 258, 262, 265, 268, 272, 276, 279, 283, 286, 290, 293, 297, 300,
    304, 308, 311, 315, 318, 322, 326, 329, 333, 337, 340, 344, 348, 352, 355, 359,
    363, 367, 370, 374, 378, 382, 385, 389, 393, 397, 401, 405, 409, 412, 416, 420,
    424, 428, 432, 436, 440, 444, 448, 452, 456, 460, 464, 468, 472, 476, 480, 484,
    488, 492, 496, 501, 505, 509, 513, 517, 521, 526, 530, 534, 538, 542, 547, 551,
    555, 560, 564, 568, 572, 577, 581, 585, 590, 594, 599, 603, 607, 612, 616, 621,
    625, 630, 634, 639, 643, 648, 652, 657, 661, 666, 670, 675, 680, 684, 689, 693,
    698, 703, 708, 712, 717, 722, 726, 731, 736, 741, 745, 750, 755, 760, 765, 770,
    774, 779, 784, 789, 794, 799, 804, 809, 814, 819, 824, 829, 834, 839, 844, 849,
    854, 859, 864, 869, 874, 880, 885, 890, 895, 900, 906, 911, 916, 921, 927, 932,
    937, 942, 948, 953, 959, 964, 969, 975, 980, 986, 991, 996, 1002, 1007, 1013, 1018,
};

// An operator's output level for a total attenuation of 0 to 0x1FFF (1/256 of a power of two a step):
// past 0x1FFF the chip clamps, and from 0xC00 on the level is already 0.
inline constexpr int MaxAttenuation = 0x1FFF;
inline constexpr std::array<int16_t, MaxAttenuation + 1> AttenuationLevel = [] {
    std::array<int16_t, MaxAttenuation + 1> level{};
    for (int a = 0; a <= MaxAttenuation; ++a)
        level[a] = static_cast<int16_t>(((PowerFraction[(a & 0xFF) ^ 0xFF] | 0x400) << 1) >> (a >> 8));
    return level;
}();

// The eight waveforms over the 1024 steps of a period, as attenuation (0x1000: a muted part of the
// wave) with bit 15 set where the output is negated. Waveform 7 (the exponential saw) is the phase
// itself times eight.
inline constexpr uint16_t NegatedWave = 0x8000;
inline constexpr uint16_t MutedWave = 0x1000;
inline constexpr std::array<std::array<uint16_t, 1024>, 8> WaveAttenuation = [] {
    std::array<std::array<uint16_t, 1024>, 8> wave{};
    for (int p = 0; p < 1024; ++p) {
        const bool secondHalf = p & 0x200;
        const uint16_t sine = QuarterSineAttenuation[(p & 0x100) ? (p & 0xFF) ^ 0xFF : p & 0xFF];
        // Twice the speed: the half period squeezed into each half of the first half.
        const uint16_t doubled = QuarterSineAttenuation[(p & 0x80) ? ((p ^ 0xFF) << 1) & 0xFF : (p << 1) & 0xFF];
        wave[0][p] = static_cast<uint16_t>(sine | (secondHalf ? NegatedWave : 0));
        wave[1][p] = secondHalf ? MutedWave : sine;
        wave[2][p] = sine;
        wave[3][p] = (p & 0x100) ? MutedWave : QuarterSineAttenuation[p & 0xFF];
        wave[4][p] = static_cast<uint16_t>((secondHalf ? MutedWave : doubled) | ((p & 0x300) == 0x100 ? NegatedWave : 0));
        wave[5][p] = secondHalf ? MutedWave : doubled;
        wave[6][p] = secondHalf ? NegatedWave : 0;
        wave[7][p] = static_cast<uint16_t>(secondHalf ? (((p & 0x1FF) ^ 0x1FF) << 3) | NegatedWave : p << 3);
    }
    return wave;
}();

// Frequency multiplier (register 0x20 bits 0-3) times two.
inline constexpr std::array<uint8_t, 16> DoubledMultiplier = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key scale attenuation by the frequency number's top four bits, before the block's share is taken off.
inline constexpr std::array<uint8_t, 16> KeyScaleLevel = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Register 0x40 bits 6-7 to the right shift of the key scale attenuation: off, 3, 1.5 and 6 dB an octave.
inline constexpr std::array<uint8_t, 4> KeyScaleShift = {8, 1, 2, 0};

// The envelope's steps. A rate of 0 to 60 (register rate times four plus the key scale share) steps
// the envelope on every 2^shift-th sample, by an amount from a pattern of eight that the chip-wide
// timer walks; the fastest rates step on every sample by up to 8.
inline constexpr std::array<uint8_t, 16> EnvelopeRateShift = {0, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0};
inline constexpr std::array<std::array<uint8_t, 8>, 64> EnvelopeSteps = [] {
    constexpr uint8_t patterns[3][4][8] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}},
        {{1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 2, 2, 1, 1}, {2, 2, 2, 2, 2, 2, 1, 1}},
    };
    std::array<std::array<uint8_t, 8>, 64> steps{};
    for (int rate = 0; rate < 64; ++rate) {
        const int high = rate >> 2;
        const int pattern = high == 0 ? 0 : high < 13 ? 1 : 2;
        const int scale = high == 14 ? 1 : high == 15 ? 2 : 0;
        for (int i = 0; i < 8; ++i)
            steps[rate][i] = static_cast<uint8_t>(patterns[pattern][rate & 3][i] << scale);
    }
    return steps;
}();

} // namespace opl3
