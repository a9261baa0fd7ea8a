#pragma once
// Focus keys: how a screen names a focusable entry independently of its position, and
// the mapping of remembered keys back to positions in a screen's entry list.

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::ui {

// An entry's key: its kind (0..9 are meaningful), a second byte and a value.
struct FocusKey {
    uint8_t kind = 0;
    uint8_t sub = 0;
    uint64_t value = 0;
};

// For each key in order, the position of the first entry matching it: kind 1 matches
// any entry of kind 1; kind 6 needs the same second byte and value; every other kind
// the same value. Keys without a match, and keys of kind above 9, add nothing.
std::vector<size_t> collect_focus_positions(std::span<const FocusKey> keys, std::span<const FocusKey> entries);

}  // namespace ostrel::ui
