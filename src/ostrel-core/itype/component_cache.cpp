#include "itype/component_cache.hpp"

#include "itype/glyph.hpp"

namespace ostrel::itype {

namespace {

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
    return face_data_ == face.data.data() && slots_.size() == size_t(face.glyph_count) * 2;
}

bool ComponentCache::keeps(const OutlineFace& face, uint16_t glyph, bool hint) const {
    if (!same_face(face)) return glyph < face.glyph_count;
    return slots_[slot_of(glyph, hint)] != kNever;
}

const ComponentEntry* ComponentCache::find(const OutlineFace& face, uint16_t glyph, bool hint,
                                           const HintingState& state, uint32_t budget) const {
    if (!same_face(face) || glyph >= face.glyph_count) return nullptr;
    const uint32_t slot = slots_[slot_of(glyph, hint)];
    if (slot == 0 || slot == kNever) return nullptr;
    const ComponentEntry& e = entries_[slot - 1];
    if (e.generation != state.generation || e.instructions > budget) return nullptr;
    for (const ProgramTrace::Value& r : e.reads)
        if (slot_value(state, r.slot) != r.value) return nullptr;
    return &e;
}

void ComponentCache::keep(const OutlineFace& face, uint16_t glyph, bool hint, const GlyphOutline& outline,
                          const HintingState& state, const ProgramTrace& trace, uint32_t instructions, bool hinted) {
    if (glyph >= face.glyph_count) return;
    if (!same_face(face)) {
        entries_.clear();
        slots_.assign(size_t(face.glyph_count) * 2, 0);
        face_data_ = face.data.data();
    }
    uint32_t& slot = slots_[slot_of(glyph, hint)];
    if (slot == kNever) return;
    if (hinted && !trace.repeatable) {
        slot = kNever;
        return;
    }
    if (slot == 0) {
        if (entries_.size() >= kMostEntries || outline.point_count() > kMostPoints) return;
        entries_.emplace_back();
        slot = uint32_t(entries_.size());
    }
    ComponentEntry& e = entries_[slot - 1];
    e.outline = outline;
    e.graphics_state = state.graphics_state;
    e.generation = state.generation;
    e.instructions = instructions;
    e.hinted = hinted;
    e.reads.clear();
    e.writes.clear();
    if (!hinted) return;
    e.reads.assign(trace.reads.begin(), trace.reads.end());
    for (uint32_t w : trace.writes) e.writes.push_back({w, slot_value(state, w)});
}

void apply_component(const ComponentEntry& e, HintingState& state, GlyphOutline& out) {
    out = e.outline;
    state.graphics_state = e.graphics_state;
    for (const ProgramTrace::Value& w : e.writes) slot_value(state, w.slot) = w.value;
    if (state.load_budget) *state.load_budget -= e.instructions;
}

}  // namespace ostrel::itype
