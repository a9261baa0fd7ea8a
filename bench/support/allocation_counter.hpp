#pragma once
// Counts the program's heap allocations. A benchmark that calls allocation_count()
// links the counting operator new and delete of allocation_counter.cpp into its
// program; the others keep the library's.

#include <cstdint>

namespace ostrel::bench {

uint64_t allocation_count();

}  // namespace ostrel::bench
