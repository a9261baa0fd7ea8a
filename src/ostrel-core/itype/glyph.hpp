#pragma once
// Size instances and the glyph pipeline: per-size state of a face, glyph loading
// (TrueType simple and composite glyphs, CFF glyphs), edges, scan conversion and
// the border effect.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "itype/component_cache.hpp"
#include "itype/hinting.hpp"
#include "itype/outline.hpp"
#include "itype/raster.hpp"
#include "itype/tt.hpp"

namespace ostrel::itype {

struct HintingState {
    std::vector<int16_t> cvt_units;
    std::vector<int32_t> cvt;
    std::vector<int32_t> storage;
    std::vector<FunctionDef> functions;
    std::vector<FunctionDef> instruction_defs;
    GlyphOutline twilight;
    GraphicsState stored_graphics_state;
    GraphicsState graphics_state;
    SharedBytes font_program;
    SharedBytes control_value_program;
    uint64_t instance_id = 0;
    uint16_t max_instruction_defs = 0;
    FUnitScale scale;
    uint32_t pixel_size = 0;
    uint8_t prep_begun = 0;
    uint8_t programs_failed = 0;
    // The budget of a run outside a glyph load (the fuzz harness lowers it), and what
    // is left of the budget that every run of the glyph load under way shares: one
    // load may run a program per component.
    uint32_t run_budget = kInstructionBudget;
    std::optional<uint32_t> load_budget;
    // Where the run under way records what it reads and writes of the control values
    // and storage, while a composite's component is loaded; null otherwise.
    ProgramTrace* trace = nullptr;
    // Changes whenever the definitions or the stored graphics state may have: each run
    // of the control value program, each FDEF and IDEF.
    uint64_t generation = 0;

    static HintingState make(const OutlineFace& face, const FUnitScale& scale, uint16_t pixel_size);
    bool run_control_value_program();
};

// Runs a program; true when it was cut short. Glyph and control value programs do
// not run below 2 pixels per em.
bool run_program(HintingState& state, const SharedBytes& program, bool is_font_program, GlyphOutline& zone,
                 const AutoHintHook* hook);

// The id of the instance whose control value program ran last (process-wide).
uint64_t last_prepared_instance();

// Shared by every level of one composite assembly.
struct CompositeState {
    std::array<std::pair<int32_t, int32_t>, 4> phantom{};
    uint32_t simple_count = 0;
    bool hinted_components = false;
    bool transformed = false;
    // Bounds on hostile composites: nesting depth and components loaded in total.
    uint32_t depth = 0;
    uint32_t components_loaded = 0;
};
inline constexpr uint32_t kMaxCompositeDepth = 32;
inline constexpr uint32_t kMaxCompositeComponents = 8192;

// The lists a glyph load and render work in, kept from glyph to glyph so that they
// keep their room.
struct GlyphWork {
    GlyphOutline outline;
    EdgeList edges;
    GlyphOutline base;  // a composite's own phantom points
    // Per nesting level of a composite assembly: its record, its simple components'
    // outline and its nested assemblies' outline.
    struct Level {
        OutlineFace::CompositeGlyph composite;
        GlyphOutline simple;
        GlyphOutline nested;
    };
    // Each level in a place of its own: the outer levels stay where they are while the list grows.
    std::vector<std::unique_ptr<Level>> levels;
    // A glyph's own instructions as the interpreter takes them, reused from glyph to
    // glyph while no function definition holds on to them.
    std::shared_ptr<std::vector<uint8_t>> program;
    // Simple components as loaded and hinted, and the trace of a component's program.
    ComponentCache components;
    ProgramTrace trace;
};

struct SizeInstance {
    std::optional<HintingState> hinting;
    FUnitScale scale;
    AutoHintState auto_hint_state;
    std::array<uint32_t, 3> unicode_ranges{};
    uint8_t auto_hint = 0;
    uint8_t measuring = 0;

    bool is_truetype() const { return hinting.has_value(); }
    std::optional<GlyphOutline> load_outline(const OutlineFace& face, uint16_t glyph);
    std::optional<GlyphOutline> load_glyph_outline(const OutlineFace& face, uint16_t glyph, bool hint);
    // The same into `out`, whose lists keep their room; false where the above is absent.
    bool load_glyph_outline(const OutlineFace& face, uint16_t glyph, bool hint, GlyphOutline& out);
    // Loaded with hinting where the face has it (programs or the automatic hinter).
    std::optional<GlyphBitmap> render_glyph(const OutlineFace& face, uint16_t glyph, uint16_t border_radius);
    std::optional<GlyphBitmap> render_glyph(const OutlineFace& face, uint16_t glyph, uint16_t border_radius, bool hint);
    bool run_glyph_program(GlyphOutline& outline, Bytes instructions, const AutoHintHook& hook);

    // Matrix (a, b, c, d) in 16.16 maps (x, y) to (a x + c y, b x + d y).
    using Matrix = std::array<int32_t, 4>;
    // Assembles into `result` (emptied first); false when the assembly fails.
    bool assemble_composite(const OutlineFace& face, const OutlineFace::CompositeGlyph& composite, const Matrix& transform,
                            bool hint, CompositeState& state, const GlyphOutline& base, GlyphOutline& result);

private:
    GlyphWork work_;
    // Loads, scales and hints a simple component of a composite into `out`, or takes
    // it from the kept components: the outline loaded (`out` or the kept one), null
    // when the load fails.
    const GlyphOutline* load_component(const OutlineFace& face, uint16_t glyph, bool hint, CompositeState& state,
                                       GlyphOutline& out);
    AutoHintHook hook_for(const OutlineFace& face, uint16_t glyph);
};

std::optional<std::pair<int32_t, int32_t>> measure_glyph_extent(SizeInstance& instance, const OutlineFace& face,
                                                                uint32_t code_point, bool hint);
ScriptClass script_class_of(uint32_t code_point, const std::array<uint32_t, 3>& unicode_ranges);
EdgeList build_truetype_edges(const GlyphOutline& outline);
// The same into `edges`, whose lists keep their room.
void build_truetype_edges(const GlyphOutline& outline, EdgeList& edges);
GlyphBitmap apply_glyph_effect(GlyphBitmap bitmap, uint16_t border_radius);

}  // namespace ostrel::itype
