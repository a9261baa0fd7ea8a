/*
 * Turns remembered focus keys into positions by searching the entries from the start for each key,
 * so the result follows the order of the keys.
 */
#include "ui/core/focus_keys.hpp"

namespace ostrel::ui {
namespace {

constexpr uint8_t kAnyValueKind = 1;
constexpr uint8_t kSubKeyedKind = 6;
constexpr uint8_t kLastKind = 9;

bool matches(const FocusKey& key, const FocusKey& entry) {
    if (entry.kind != key.kind) return false;
    if (key.kind == kAnyValueKind) return true;
    if (key.kind == kSubKeyedKind && entry.sub != key.sub) return false;
    return entry.value == key.value;
}

}  // namespace

std::vector<size_t> collect_focus_positions(std::span<const FocusKey> keys, std::span<const FocusKey> entries) {
    std::vector<size_t> positions;
    for (const FocusKey& key : keys) {
        if (key.kind > kLastKind) continue;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (matches(key, entries[i])) {
                // Only the first match counts. Repeated keys repeat its position, and unmatched
                // keys leave no gap, so result indices need not line up with `keys`.
                positions.push_back(i);
                break;
            }
        }
    }
    return positions;
}

}  // namespace ostrel::ui
