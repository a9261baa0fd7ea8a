/*
 * Answers the AVX2 query at run time through the compiler's processor-detection builtins.
 */
#include "base/cpu_features.hpp"

namespace ostrel {

bool cpu_has_avx2() {
#if defined(OSTREL_X86_KERNELS)
    // Concurrent first callers wait here until the one initialisation finishes.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

}  // namespace ostrel
