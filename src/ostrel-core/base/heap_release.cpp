/*
 * Decides from two process-wide counters, freed bytes and calls, when to run malloc_trim over the
 * heap.
 */
#include "base/heap_release.hpp"

#include <atomic>

#include <malloc.h>

namespace ostrel {

namespace {
std::atomic<uint64_t> noted{0};
std::atomic<uint64_t> calls{0};
}  // namespace

void note_freed_bytes(uint64_t bytes) { noted.fetch_add(bytes, std::memory_order_relaxed); }

bool give_back_when_due() {
    // fetch_add returns the count before this call, so the 600th call sees 599 and is due.
    const bool by_count = calls.fetch_add(1, std::memory_order_relaxed) % kGiveBackEveryCalls == kGiveBackEveryCalls - 1;
    if (!by_count && noted.load(std::memory_order_relaxed) < kGiveBackBytes) return false;
    give_back_freed_memory();
    return true;
}

void give_back_freed_memory() {
    noted.store(0, std::memory_order_relaxed);
    malloc_trim(0);
}

}  // namespace ostrel
