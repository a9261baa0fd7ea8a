#pragma once
// The simple components of composite glyphs as one size instance loaded, scaled and
// hinted them, kept so that the composites sharing a component (a base letter under
// each of its accents) load it and run its program once.
//
// A component's program may read the instance's control values and storage, which
// other glyph programs write; its entry holds every value the run read and the final
// value of every slot it wrote, and stands for a new run only while the values read
// are unchanged and the instance's generation (definitions, stored graphics state)
// is the one it ran under. Runs that reach the twilight zone or the automatic hinter
// are not kept: what they read is not traced.

#include <cstdint>
#include <memory>
#include <vector>  // with std::hash of the integers

#include "base/flat_map.hpp"
#include "itype/hinting.hpp"
#include "itype/outline.hpp"

namespace ostrel::itype {

struct HintingState;

// What one glyph program run read and wrote of its instance's control values and
// storage, in the order it did.
struct ProgramTrace {
    // A slot names a control value by its index, a storage location by its index with this bit.
    static constexpr uint32_t kStorage = 0x80000000u;
    // A run that reads or writes more than this many times is not traced further.
    static constexpr size_t kMostSteps = 512;
    struct Value {
        uint32_t slot;
        int32_t value;
    };
    std::vector<Value> reads;
    std::vector<uint32_t> writes;
    // False once the run did what the trace cannot stand for.
    bool repeatable = true;

    void begin();
    void read(uint32_t slot, int32_t value) {
        if (reads.size() < kMostSteps) reads.push_back({slot, value});
        else repeatable = false;
    }
    void wrote(uint32_t slot) {
        if (writes.size() < kMostSteps) writes.push_back(slot);
        else repeatable = false;
    }
};

struct ComponentEntry {
    GlyphOutline outline;           // loaded, scaled, its phantom points fitted, hinted when `hinted`
    GraphicsState graphics_state;   // as the load left it
    std::vector<ProgramTrace::Value> reads;
    std::vector<ProgramTrace::Value> writes;  // each written slot with its final value
    uint64_t generation = 0;
    uint32_t instructions = 0;  // what the program took of the load's budget
    bool hinted = false;        // its program ran
};

class ComponentCache {
public:
    // The entry of the glyph of `face` loaded with `hint`, when one is kept and a new
    // load would give the same under `state` with `budget` instructions left.
    const ComponentEntry* find(const OutlineFace& face, uint16_t glyph, bool hint, const HintingState& state,
                               uint32_t budget) const;
    // Keeps the glyph as loaded into `outline`, its program (when `hinted`) traced by
    // `trace` and taking `instructions`; a run the trace cannot stand for is marked so
    // that its glyph is not traced again.
    void keep(const OutlineFace& face, uint16_t glyph, bool hint, const GlyphOutline& outline, const HintingState& state,
              const ProgramTrace& trace, uint32_t instructions, bool hinted);
    // Whether the glyph's loads are traced and kept.
    bool keeps(const OutlineFace& face, uint16_t glyph, bool hint) const;

private:
    static constexpr uint32_t kNever = 0xFFFFFFFFu;
    // Points kept at most per instance, and per entry.
    static constexpr size_t kMostPoints = 65536;
    static constexpr size_t kMostEntryPoints = 1024;

    static uint32_t key_of(uint16_t glyph, bool hint) { return uint32_t(glyph) * 2 + (hint ? 1 : 0); }
    bool same_face(const OutlineFace& face) const;
    // The slot of the glyph and hint: the entry's index + 1, 0 for none, kNever for a
    // run not kept.
    uint32_t slot_of(uint32_t key) const;

    const uint8_t* face_data_ = nullptr;
    uint16_t face_glyphs_ = 0;
    FlatMap<uint32_t, uint32_t, std::hash<uint32_t>> slots_;
    // Each entry in a place of its own: a found entry stays where it is while others are kept.
    std::vector<std::unique_ptr<ComponentEntry>> entries_;
    size_t points_kept_ = 0;
};

// Leaves the state as a new load of the entry's component would: the graphics state,
// the control values and storage written, and the budget taken. The outline is read
// from the entry where it is kept.
void apply_component(const ComponentEntry& entry, HintingState& state);

}  // namespace ostrel::itype
