#pragma once
// The x87 runs at 53-bit precision, so a double in a register is already narrowed.
#define math_narrow_eval(x) (x)
