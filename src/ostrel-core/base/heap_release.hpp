#pragma once
// Giving freed memory back to the system. The heap keeps what is freed for the next
// allocation; big buffers freed by the engine's threads (decoded pictures once they are
// textures, the growing buffers of a decoded music track, textures trimmed from the
// cache, a save's picture, the scratch of a screen's first drawing) would stay in the
// process, each thread's heap holding its own. The places that free the biggest note
// their bytes; the worker calls give_back_when_due once per script step and hands the
// free pages back once enough were noted, and every few hundred steps in any case for
// what no place noted.

#include <cstdint>

namespace ostrel {

// Noted bytes past which the heap's free pages go back to the system.
inline constexpr uint64_t kGiveBackBytes = 8ull << 20;
// Calls of give_back_when_due after which they go back whatever was noted: ten seconds
// of play at one step per frame. A give-back with little to give costs well under a
// millisecond.
inline constexpr uint64_t kGiveBackEveryCalls = 600;

// Notes `bytes` of big buffers freed (or about to be) on any thread.
void note_freed_bytes(uint64_t bytes);
// Hands the heaps' free pages back when at least kGiveBackBytes were noted since the
// last time, or on every kGiveBackEveryCalls-th call; true when it did.
bool give_back_when_due();
// Hands them back now, whatever was noted (a host that asked for its memory).
void give_back_freed_memory();

}  // namespace ostrel
