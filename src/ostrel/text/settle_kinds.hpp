#pragma once
// The settling rounds of a text list: each text's request kind comes from the text
// before it (with `wrap`, the first text's from the last one's) until the kind the list
// leaves in force comes back to the kind it started from, a fixed number of rounds at most.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel::text {

inline constexpr int kSettleRounds = 8;

// `next(i, from)` is the kind text i leaves in force for the incoming kind `from`. Writes
// each text's incoming kind into `incoming` (one per text); `kind` comes in as the start
// and leaves as the kind the last text leaves in force.
template <typename Next>
void settle_incoming_kinds(uint8_t& kind, std::span<uint8_t> incoming, bool wrap, Next&& next) {
    for (int round = 0; round < kSettleRounds; ++round) {
        const uint8_t start = kind;
        uint8_t from = start;
        if (wrap)
            for (size_t i = 0; i < incoming.size(); ++i) from = next(i, from);
        for (size_t i = 0; i < incoming.size(); ++i) {
            incoming[i] = from;
            from = next(i, from);
        }
        kind = from;
        if (kind == start) break;
    }
}

}  // namespace ostrel::text
