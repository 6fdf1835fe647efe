// The Windows runtime's pseudo-random generator: srand/rand with its linear congruential step and
// a 15-bit result (0 to 32767). The C library here has a wider RAND_MAX, and the serial number
// randomizer scales its draws for 15 bits, so the programmer uses this one. Named in vxplat so
// that it never clashes with the C library's own srand/rand.
#pragma once

namespace vxplat {

inline constexpr int kCrtRandMax = 32767;

// Seeds the calling thread's generator (each thread starts as if seeded with 1, as on Windows).
void srand(unsigned seed);
// The next value of the calling thread's generator, 0 to 32767.
int rand();

}  // namespace vxplat
