#pragma once
// The program keeps the x87 at round-to-nearest and 53-bit precision throughout.
#define SET_RESTORE_ROUND_53BIT(mode)
#define SET_RESTORE_ROUND(mode)
