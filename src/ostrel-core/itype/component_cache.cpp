/*
 * Replays the effect of loading a glyph instead of loading it again. After a load, `keep` copies
 * the outline, the state left behind and the traced slots into an entry; `find` hands that entry
 * back only if the current state would lead to the same result, and `apply_component` then writes
 * its effects into the state. Entries belong to one face at a time.
 */
#include "itype/component_cache.hpp"

#include "itype/glyph.hpp"

namespace ostrel::itype {

namespace {

// The top bit picks the array and the rest is the index: 0x80000005 is storage[5], 5 is cvt[5].
int32_t& slot_value(HintingState& state, uint32_t slot) {
    const size_t index = slot & ~ProgramTrace::kStorage;
    return (slot & ProgramTrace::kStorage) ? state.storage[index] : state.cvt[index];
}

int32_t slot_value(const HintingState& state, uint32_t slot) {
    const size_t index = slot & ~ProgramTrace::kStorage;
    return (slot & ProgramTrace::kStorage) ? state.storage[index] : state.cvt[index];
}

}  // namespace

void ProgramTrace::begin() {
    // Room for a whole trace at once, kept from run to run.
    reads.reserve(kMostSteps);
    writes.reserve(kMostSteps);
    reads.clear();
    writes.clear();
    repeatable = true;
}

bool ComponentCache::same_face(const OutlineFace& face) const {
    return face_data_ == face.data.data() && face_glyphs_ == face.glyph_count;
}

uint32_t ComponentCache::slot_of(uint32_t key) const {
    auto it = slots_.find(key);
    return it == slots_.end() ? 0 : it->second;
}

// Marks for another face don't count, since the next `keep` drops them.
bool ComponentCache::keeps(const OutlineFace& face, uint16_t glyph, bool hint) const {
    return !same_face(face) || slot_of(key_of(glyph, hint)) != kNever;
}

const ComponentEntry* ComponentCache::find(const OutlineFace& face, uint16_t glyph, bool hint,
                                           const HintingState& state, uint32_t budget) const {
    if (!same_face(face)) return nullptr;
    const uint32_t slot = slot_of(key_of(glyph, hint));
    if (slot == 0 || slot == kNever) return nullptr;
    const ComponentEntry& e = *entries_[slot - 1];
    // An entry costing more than the budget left is refused, so the subtraction in
    // `apply_component` can't wrap when given that same budget.
    if (e.generation != state.generation || e.instructions > budget) return nullptr;
    for (const ProgramTrace::Value& r : e.reads)
        if (slot_value(state, r.slot) != r.value) return nullptr;
    return &e;
}

void ComponentCache::keep(const OutlineFace& face, uint16_t glyph, bool hint, const GlyphOutline& outline,
                          const HintingState& state, const ProgramTrace& trace, uint32_t instructions, bool hinted) {
    // A new face frees every entry, so pointers from earlier `find` calls die here.
    if (!same_face(face)) {
        entries_.clear();
        slots_.clear();
        points_kept_ = 0;
        face_data_ = face.data.data();
        face_glyphs_ = face.glyph_count;
    }
    const uint32_t key = key_of(glyph, hint);
    uint32_t slot = slot_of(key);
    if (slot == kNever) return;
    if (hinted && !trace.repeatable) {
        slots_[key] = kNever;
        return;
    }
    if (slot == 0) {
        const size_t points = outline.point_count();
        // Being too big leaves no mark: with 65000 points kept, a 600-point glyph is turned away
        // but a 500-point one still fits.
        if (points > kMostEntryPoints || points_kept_ + points > kMostPoints) return;
        points_kept_ += points;
        entries_.push_back(std::make_unique<ComponentEntry>());
        slot = uint32_t(entries_.size());
        slots_[key] = slot;
    }
    ComponentEntry& e = *entries_[slot - 1];
    e.outline = outline;
    e.graphics_state = state.graphics_state;
    e.generation = state.generation;
    e.instructions = instructions;
    e.hinted = hinted;
    e.reads.clear();
    e.writes.clear();
    if (!hinted) return;
    e.reads.assign(trace.reads.begin(), trace.reads.end());
    // Values come from `state` as it is now, so call this before another program runs. A slot
    // written twice gets the same final value twice.
    for (uint32_t w : trace.writes) e.writes.push_back({w, slot_value(state, w)});
}

void apply_component(const ComponentEntry& e, HintingState& state) {
    state.graphics_state = e.graphics_state;
    for (const ProgramTrace::Value& w : e.writes) slot_value(state, w.slot) = w.value;
    if (state.load_budget) *state.load_budget -= e.instructions;
}

}  // namespace ostrel::itype
