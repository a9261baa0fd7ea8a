#pragma once
// What the processor offers beyond the baseline instruction set, for the few kernels
// that carry a second, wider form. The wider form is a function marked
// OSTREL_TARGET_AVX2 and chosen at run time; no load-time resolver is involved, so the
// choice works under every sanitizer.

#if defined(__x86_64__) && defined(__GNUC__)
#define OSTREL_X86_KERNELS 1
#define OSTREL_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace ostrel {

// True where AVX2 instructions may run (false on other processors and architectures).
// Asked once per process.
bool cpu_has_avx2();

}  // namespace ostrel
