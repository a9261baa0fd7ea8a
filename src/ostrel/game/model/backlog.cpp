/*
 * Keeps the backlog as a ring over slots_: head_ is the oldest entry's slot and slot() wraps
 * offsets past the end, so appends and drops move indices, not entries.
 */
#include "game/model/backlog.hpp"

#include <algorithm>
#include <utility>

namespace ostrel::game {

const BacklogEntry* Backlog::find(uint64_t id) const {
    for (size_t i = 0; i < count_; ++i)
        if (at(i).id == id) return &at(i);
    return nullptr;
}

void Backlog::append(BacklogEntry entry) {
    if (count_ == slots_.size()) {
        // Full: the entries move in order into more slots, oldest first.
        const size_t grown = slots_.size() < kCapacity ? std::clamp<size_t>(slots_.size() * 2, 16, kCapacity)
                                                       : slots_.size() * 2;
        std::vector<BacklogEntry> slots(grown);
        for (size_t i = 0; i < count_; ++i) slots[i] = std::move(at(i));
        slots_ = std::move(slots);
        head_ = 0;
    }
    slots_[slot(count_)] = std::move(entry);
    ++count_;
}

// Needs a non-empty ring: count_ is unsigned and would wrap.
void Backlog::drop_oldest() {
    slots_[head_] = BacklogEntry{};
    head_ = slot(1);
    --count_;
}

void Backlog::drop_newest() {
    newest() = BacklogEntry{};
    --count_;
}

void Backlog::keep_oldest(size_t count) {
    while (count_ > count) drop_newest();
}

void Backlog::clear() {
    keep_oldest(0);
    head_ = 0;
}

}  // namespace ostrel::game
