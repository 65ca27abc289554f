// Marks a hot loop to be built for the wider vector unit too, or a hot scalar one for the bit
// instructions of the processors that have AVX2 (BMI2's shifts by a register and low-bit masks,
// and LZCNT's count of leading zeros, each one instruction, where BSR takes several on some
// processors), the loader choosing the version the processor runs. Not under ThreadSanitizer: the loader makes that
// choice before the sanitizer's runtime is up, and the instrumented chooser crashes the program.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define SORVEL_VECTOR_CLONES
#define SORVEL_BIT_CLONES
#else
#define SORVEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define SORVEL_BIT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
