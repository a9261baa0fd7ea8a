#include "game/model/var_slots.hpp"

#include <algorithm>

namespace ostrel::game {

uint32_t VarSlots::append(std::string name, int32_t value) {
    const uint32_t slot = count_;
    if (slot % kChunk == 0) {
        auto names = std::make_shared<NameChunk>();
        names->names.reserve(kChunk);
        names_.push_back(std::move(names));
        values_.push_back(std::make_shared<ValueChunk>());
    }
    NameChunk& names = own(names_.back());
    names.names.push_back(std::move(name));
    ++count_;
    write(slot, value);
    return slot;
}

void VarSlots::write(uint32_t slot, int32_t value) {
    const uint64_t bit = uint64_t(1) << (slot % kChunk);
    ValueChunk& chunk = *values_[slot / kChunk];
    if ((chunk.present & bit) && chunk.values[slot % kChunk] == value) return;
    ValueChunk& mine = own(values_[slot / kChunk]);
    if (!(mine.present & bit)) ++present_;
    mine.present |= bit;
    mine.values[slot % kChunk] = value;
}

void VarSlots::forget(uint32_t slot) {
    const uint64_t bit = uint64_t(1) << (slot % kChunk);
    if (!(values_[slot / kChunk]->present & bit)) return;
    ValueChunk& mine = own(values_[slot / kChunk]);
    mine.present &= ~bit;
    mine.values[slot % kChunk] = 0;
    --present_;
}

bool VarSlots::same_values(const VarSlots& other) const {
    if (present_ != other.present_) return false;
    // Positions of one game list their variables in the same order; others are compared
    // as sorted lists.
    std::vector<std::pair<std::string_view, int32_t>> mine, theirs;
    uint32_t a = 0, b = 0;
    for (bool in_order = true;;) {
        while (a < count_ && !present(a)) ++a;
        while (b < other.count_ && !other.present(b)) ++b;
        if (a == count_ || b == other.count_) break;
        if (in_order && name(a) == other.name(b)) {
            if (value(a) != other.value(b)) return false;
        } else {
            in_order = false;
            mine.emplace_back(name(a), value(a));
            theirs.emplace_back(other.name(b), other.value(b));
        }
        ++a;
        ++b;
    }
    std::ranges::sort(mine);
    std::ranges::sort(theirs);
    return mine == theirs;
}

std::optional<int32_t> SnapshotVars::get(std::string_view name) const {
    if (!slots_) return std::nullopt;
    for (uint32_t slot = 0; slot < slots_->slot_count(); ++slot)
        if (slots_->present(slot) && slots_->name(slot) == name) return slots_->value(slot);
    return std::nullopt;
}

void SnapshotVars::set(std::string_view name, int32_t value) {
    if (slots_)
        for (uint32_t slot = 0; slot < slots_->slot_count(); ++slot)
            if (slots_->name(slot) == name) {
                if (!slots_->present(slot) || slots_->value(slot) != value) own().write(slot, value);
                return;
            }
    emplace_back(std::string(name), value);
}

bool SnapshotVars::operator==(const SnapshotVars& other) const {
    if (slots_ == other.slots_) return true;
    if (!slots_ || !other.slots_) return size() == 0 && other.size() == 0;
    return slots_->same_values(*other.slots_);
}

VarSlots& SnapshotVars::own() {
    if (!slots_)
        slots_ = std::make_shared<VarSlots>();
    else if (slots_.use_count() > 1)
        slots_ = std::make_shared<VarSlots>(*slots_);
    // Every VarSlots is made without const (above, or by the variable store), and this
    // copy is its only owner.
    return const_cast<VarSlots&>(*slots_);
}

}  // namespace ostrel::game
