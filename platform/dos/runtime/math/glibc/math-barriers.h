#pragma once
// Keeps the compiler from folding or moving the expressions glibc's code marks.
#define math_opt_barrier(x) ({ __typeof(x) __value = (x); __asm__("" : "+m"(__value)); __value; })
#define math_force_eval(x) ({ __typeof(x) __value = (x); __asm__ __volatile__("" : : "m"(__value)); })
