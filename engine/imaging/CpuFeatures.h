// What the processor offers beyond the build's baseline, asked once.
#pragma once

namespace imaging {

// True where the vector code built for AVX2 may run.
inline bool HasAvx2() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// True where AVX2 code may use fused multiply-adds as well.
inline bool HasAvx2AndFma() {
#if defined(__x86_64__)
    static const bool has = HasAvx2() && __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

}  // namespace imaging
