/*
 * Turns a glyph index of a parsed face into a scaled, hinted outline at one pixel size, and that
 * outline into a cropped coverage bitmap. A size instance is made first: it fixes the scale and,
 * for TrueType, runs the font program and then the control value program, whose results later
 * glyph loads start from. A load reads a simple glyph, or assembles a composite by recursion, then
 * runs the glyph's own program or the automatic hinter over the points. Rendering turns the loaded
 * outline into edges, rasterizes them and applies the border effect. The buffers in `work_` are
 * reused from load to load, and a process-wide marker says which instance was prepared last, so
 * that a load on another one prepares its state again.
 */
#include "itype/glyph.hpp"

#include <algorithm>
#include <cstring>

#include "base/error.hpp"
#include "base/numeric.hpp"
#include "itype/effect.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {

namespace {

// Id of the hinting state that last claimed or finished its preparation. Ids start at 1, so the
// initial 0 matches no instance.
std::atomic<uint64_t> g_last_prepared{0};
std::atomic<uint64_t> g_next_instance_id{1};

// The program that hands the glyph zone to the automatic hinter: push 11, then the
// engine's extension instruction.
const SharedBytes& auto_hint_program() {
    static const SharedBytes program = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0xB0, 0x0B, 0x7F});
    return program;
}

// A table's bytes when its record's offset + length lies within the file.
std::optional<Bytes> table_bytes(const OutlineFace& face, Tag tag) {
    BeView v{face.data};
    // The table count is the two bytes at directory + 4, so the data has to reach directory + 6
    // before it is read.
    if (!v.reaches(face.directory + 6)) return std::nullopt;
    uint16_t count = v.u16(face.directory + 4);
    for (uint32_t i = 0; i < count; ++i) {
        // Records of 16 bytes follow a 12-byte header: record 2 starts at directory + 12 + 32 =
        // directory + 44. The sum is kept in 64 bits so that a large directory offset cannot wrap.
        uint64_t rec = face.directory + 12 + 16 * uint64_t(i);
        if (!v.has(rec, 16)) {
            // A record cut off by the end of the file still counts if its four tag bytes are
            // there: a match means the table is named but cannot be located, so the search ends.
            // With not even a tag left, no later record can fit either.
            if (!v.has(rec, 4)) break;
            if (std::memcmp(face.data.data() + rec, tag.data(), 4) == 0) return std::nullopt;
            continue;
        }
        if (std::memcmp(face.data.data() + rec, tag.data(), 4) != 0) continue;
        uint64_t off = v.u32(rec + 8), len = v.u32(rec + 12);
        // The first record with the tag decides. If its range leaves the file, a later duplicate
        // is not tried.
        if (!v.has(off, len)) return std::nullopt;
        return face.data.subspan(off, len);
    }
    return std::nullopt;
}

SharedBytes share(Bytes b) { return std::make_shared<const std::vector<uint8_t>>(b.begin(), b.end()); }

// The instructions in `buffer`, which is taken again unless a function definition of an
// earlier program still holds it.
SharedBytes share_into(std::shared_ptr<std::vector<uint8_t>>& buffer, Bytes b) {
    // A use count of 1 means that `buffer` itself is the sole holder. Assigning over bytes that a
    // function definition still refers to would change that function's code, so in that case a new
    // vector takes the buffer's place.
    if (!buffer || buffer.use_count() != 1) buffer = std::make_shared<std::vector<uint8_t>>();
    buffer->assign(b.begin(), b.end());
    return buffer;
}

// The assembly's original positions are its current ones, set once it is whole: the
// two appends below leave them out. The first `count` points of `src` are appended
// moved by (dx, dy).
void append_points(GlyphOutline& dst, const GlyphOutline& src, size_t count, int32_t dx, int32_t dy) {
    // `count` is cut to the length of each list separately, so a source list shorter than the
    // others adds what it has and is not read past its end.
    auto add = [&](auto& d, const auto& s) { d.insert(d.end(), s.begin(), s.begin() + std::min(count, s.size())); };
    auto add_moved = [&](std::vector<int32_t>& d, const std::vector<int32_t>& s, int32_t by) {
        const size_t at = d.size(), m = std::min(count, s.size());
        d.resize(at + m);
        // Taken after the resize, which may move the list's storage.
        int32_t* const to = d.data() + at;
        const int32_t* const from = s.data();
        for (size_t i = 0; i < m; ++i) to[i] = wrap_add(from[i], by);
    };
    add_moved(dst.cur_x, src.cur_x, dx);
    add_moved(dst.cur_y, src.cur_y, dy);
    add(dst.orus_x, src.orus_x);
    add(dst.orus_y, src.orus_y);
    add(dst.on_curve, src.on_curve);
    add(dst.touch, src.touch);
}

void append_last_points(GlyphOutline& dst, const GlyphOutline& src, size_t count) {
    // Takes the tail of each list, where an outline keeps its phantom points.
    auto add = [&](auto& d, const auto& s) { d.insert(d.end(), s.end() - std::min(count, s.size()), s.end()); };
    add(dst.cur_x, src.cur_x);
    add(dst.cur_y, src.cur_y);
    add(dst.orus_x, src.orus_x);
    add(dst.orus_y, src.orus_y);
    add(dst.on_curve, src.on_curve);
    add(dst.touch, src.touch);
}

// Room in an assembly for the points and contours of its simple components (as their
// headers give them, up to a bound) and its phantom points.
void reserve_for_components(const OutlineFace& face, const OutlineFace::CompositeGlyph& composite, GlyphOutline& o) {
    // The counts come from glyph headers that have not been checked yet, so this bound limits what
    // a false header can make the program allocate. A larger assembly still works, its lists
    // growing as points are appended.
    constexpr size_t kMostReserved = 4096;
    size_t points = kPhantomCount, contours = 0;
    for (const auto& c : composite.components) {
        BeView v{face.glyph_data(c.glyph)};
        const int16_t n = v.i16(0);
        if (n <= 0) continue;
        // The contour end indices start at byte 10, after the glyph header, and the last one plus
        // one is the point count. With n = 2 the last end is at byte 12; a value of 7 there means
        // 8 points. Glyphs with no contours or a negative count (composites) add nothing.
        points += size_t(v.u16(10 + 2 * uint64_t(n - 1))) + 1;
        contours += size_t(n);
    }
    points = std::min(points, kMostReserved);
    contours = std::min(contours, kMostReserved);
    for (auto* list : {&o.cur_x, &o.cur_y, &o.org_x, &o.org_y, &o.orus_x, &o.orus_y}) list->reserve(points);
    o.on_curve.reserve(points);
    o.touch.reserve(points);
    o.contour_starts.reserve(contours);
    o.contour_ends.reserve(contours);
}

// Phantom points sit at the end of the lists, so the points below this count are the drawn ones.
// The comparison keeps the unsigned subtraction from wrapping on a short outline.
size_t contour_point_count(const GlyphOutline& o) { return o.point_count() >= kPhantomCount ? o.point_count() - kPhantomCount : 0; }

}  // namespace

uint64_t last_prepared_instance() { return g_last_prepared.load(); }

SizeInstance OutlineFace::new_size_instance(uint16_t pixel_size) const {
    SizeInstance inst;
    auto scale = FUnitScale::make(pixel_size, units_per_em);
    OSTREL_CHECK(scale.has_value(), "a parsed face has units per em");
    inst.scale = *scale;
    BeView v{data};
    if (auto os2 = find_table(make_tag("OS/2"))) {
        // Reads the three words from offset 42 of OS/2, the first three Unicode range fields.
        // script_class_of tests their bits when a code point does not tell the script. Without the
        // table they keep their initial values.
        for (int i = 0; i < 3; ++i) inst.unicode_ranges[i] = v.u32(uint64_t(*os2) + 42 + 4 * i);
    }
    // Faces that are not TrueType leave `hinting` unset, and load_glyph_outline refuses a face
    // whose kind does not match the instance's.
    if (is_truetype()) inst.hinting = HintingState::make(*this, inst.scale, pixel_size);
    inst.auto_hint_state = AutoHintState{};
    inst.auto_hint_state.pixel_size = pixel_size;
    inst.auto_hint_state.outline_kind_code = is_truetype() ? 0 : 7;
    inst.auto_hint_state.status = 1;
    inst.auto_hint = 1;
    // While this is set, loads with auto hinting on take the automatic hinter's program even where
    // a glyph has instructions, component programs are left out and the component cache is
    // bypassed. It has to be back at 0 before the instance is returned, or ordinary loads would be
    // hinted in the same way.
    inst.measuring = 1;
    set_up_auto_hinter(inst, *this);
    inst.measuring = 0;
    return inst;
}

HintingState HintingState::make(const OutlineFace& face, const FUnitScale& scale, uint16_t pixel_size) {
    HintingState h;
    uint16_t twilight = 0, storage = 0, functions = 0, idefs = 0;
    if (auto maxp = table_bytes(face, make_tag("maxp"))) {
        BeView m{*maxp};
        // Each count is read only if the table is long enough to hold it, so a short maxp, such as
        // the 6-byte form, leaves the counts at zero.
        if (maxp->size() >= 18) twilight = m.u16(16);
        if (maxp->size() >= 20) storage = m.u16(18);
        if (maxp->size() >= 22) functions = m.u16(20);
        if (maxp->size() >= 24) idefs = m.u16(22);
    }
    GlyphOutline& t = h.twilight;
    t.cur_x.assign(twilight, 0);
    t.cur_y.assign(twilight, 0);
    t.org_x.assign(twilight, 0);
    t.org_y.assign(twilight, 0);
    t.orus_x.assign(twilight, 0);
    t.orus_y.assign(twilight, 0);
    t.on_curve.assign(twilight, 0);
    t.touch.assign(twilight, 0);
    // The twilight points form one contour: 16 points give the range 0 to 15. The test keeps a
    // count of 0 from becoming an end index of 65535.
    if (twilight > 0) {
        t.contour_starts.push_back(0);
        t.contour_ends.push_back(uint16_t(twilight - 1));
    }
    if (auto cvt = table_bytes(face, make_tag("cvt "))) {
        // An odd last byte is dropped: a table of 7 bytes gives 3 entries. `cvt` below gets the
        // same length, which run_control_value_program relies on when it fills one list from the
        // other.
        h.cvt_units.resize(cvt->size() / 2);
        for (size_t i = 0; i < h.cvt_units.size(); ++i) h.cvt_units[i] = int16_t(load_u16be(cvt->data() + 2 * i));
    }
    h.cvt.assign(h.cvt_units.size(), 0);
    h.storage.assign(std::max<uint16_t>(storage, 4), 0);
    h.functions.assign(functions, FunctionDef{});
    h.max_instruction_defs = idefs;
    // A missing table gives an empty program, not a null one, so the emptiness test below can
    // dereference it.
    h.font_program = share(table_bytes(face, make_tag("fpgm")).value_or(Bytes{}));
    h.control_value_program = share(table_bytes(face, make_tag("prep")).value_or(Bytes{}));
    h.stored_graphics_state = GraphicsState{};
    h.graphics_state = GraphicsState::zeroed();
    h.instance_id = g_next_instance_id.fetch_add(1);
    h.scale = scale;
    h.pixel_size = pixel_size;
    // The font program goes first because it defines the functions that the control value program
    // and the glyph programs may call. If it fails, the state is returned marked as failed and
    // TrueType loads on it are refused.
    if (!h.font_program->empty()) {
        GlyphOutline empty;
        if (run_program(h, h.font_program, true, empty, nullptr)) {
            h.programs_failed = 1;
            return h;
        }
    }
    bool cut = h.run_control_value_program();
    h.programs_failed = cut ? 1 : 0;
    // A state whose control value program failed does not claim the marker, so the instance
    // prepared before it keeps its place.
    if (!cut) g_last_prepared.store(h.instance_id);
    return h;
}

bool run_program(HintingState& state, const SharedBytes& program, bool is_font_program, GlyphOutline& zone,
                 const AutoHintHook* hook) {
    // Below 2 pixels per em the control value and glyph programs are skipped. This returns false,
    // as does an empty program, because true tells the callers that a run failed: skipped hinting
    // still leaves a usable outline.
    if (!is_font_program && state.pixel_size < 2) return false;
    if (!program || program->empty()) return false;
    return run_truetype_program(state, program, is_font_program, zone, hook);
}

bool HintingState::run_control_value_program() {
    ++generation;
    prep_begun = 1;
    // Both states go back to the defaults first, so nothing set by an earlier glyph or an earlier
    // run reaches this one.
    graphics_state = GraphicsState{};
    stored_graphics_state = GraphicsState{};
    // Scaled afresh from font units, since programs can write to the table and an earlier run may
    // have left changed values in it.
    for (size_t i = 0; i < cvt_units.size(); ++i) cvt[i] = scale.scale(cvt_units[i]);
    std::fill(twilight.cur_x.begin(), twilight.cur_x.end(), 0);
    std::fill(twilight.cur_y.begin(), twilight.cur_y.end(), 0);
    std::fill(twilight.org_x.begin(), twilight.org_x.end(), 0);
    std::fill(twilight.org_y.begin(), twilight.org_y.end(), 0);
    GlyphOutline empty;
    bool cut = run_program(*this, control_value_program, false, empty, nullptr);
    // Glyph loads start from `stored_graphics_state`. With bit 1 of instruction_control set, the
    // program has asked for its settings to be ignored, so the defaults assigned above stay in
    // place.
    if (!(graphics_state.instruction_control & 2)) stored_graphics_state = graphics_state;
    return cut;
}

bool SizeInstance::run_glyph_program(GlyphOutline& outline, Bytes instructions, const AutoHintHook& hook) {
    if (instructions.empty()) return false;
    OSTREL_CHECK(hinting.has_value(), "glyph programs run on TrueType instances only");
    // The bytes are copied into the work buffer because a function defined by a glyph program can
    // outlive the glyph data it came from. An empty instruction list was already answered as
    // success.
    return run_program(*hinting, share_into(work_.program, instructions), false, outline, &hook);
}

AutoHintHook SizeInstance::hook_for(const OutlineFace& face, uint16_t glyph) {
    // The hook points into this instance and at `face`, so it is good for one run and must not
    // outlive either of them.
    AutoHintHook hook{&auto_hint_state, auto_hint, 0, 0xFFFF};
    hook.face = &face;
    hook.unicode_ranges = &unicode_ranges;
    hook.glyph = glyph;
    return hook;
}

std::optional<GlyphOutline> SizeInstance::load_outline(const OutlineFace& face, uint16_t glyph) {
    return load_glyph_outline(face, glyph, is_truetype() || auto_hint != 0);
}

std::optional<GlyphOutline> SizeInstance::load_glyph_outline(const OutlineFace& face, uint16_t glyph, bool h) {
    // Loaded into the kept outline, whose lists have their room, and copied out at their
    // sizes: one allocation a list, however far the load grew them.
    if (!load_glyph_outline(face, glyph, h, work_.outline)) return std::nullopt;
    return work_.outline;
}

// Leaves the glyph's points in `out` with the phantom points at the end. On false, `out` may hold
// a partly loaded outline and must not be used.
bool SizeInstance::load_glyph_outline(const OutlineFace& face, uint16_t glyph, bool h, GlyphOutline& out) {
    if (!face.is_truetype()) {
        if (is_truetype()) return false;
        // The integer division drops the remainder: for 16 pixels held as 16 * 65536 and 1000
        // units per em the result is 1048.
        int32_t outline_scale = scale.pixel_size_16_16 / int32_t(face.units_per_em);
        if (!face.cff->load_outline(glyph, outline_scale, out)) return false;
        scale_outline(out, scale);
        size_t p0 = out.point_count() - kPhantomCount;
        out.cur_x[p0] = round_pixel(out.cur_x[p0]);
        if (h && out.contour_count() >= 1 && auto_hint) {
            auto_hint_state.status = 1;
            uint32_t c = face.code_point_of_glyph(glyph);
            run_auto_hinter(out, script_class_of(c, unicode_ranges), c, auto_hint_state);
        }
        return true;
    }

    // A TrueType face needs a state whose set-up programs succeeded; otherwise the functions and
    // control values that glyph programs depend on would be incomplete.
    if (!hinting || hinting->programs_failed) return false;
    HintingState& hs = *hinting;
    // Every program of this load (a control value program run again, the programs of
    // the components, the glyph's own) draws on one budget.
    hs.load_budget = hs.run_budget;
    // Clears the budget on every way out of the load, including the early failures. load_component
    // takes a present budget as the sign that it may use the cache.
    struct BudgetScope {
        HintingState& h;
        ~BudgetScope() { h.load_budget.reset(); }
    } budget_scope{hs};
    // Claims the marker and learns the previous holder in one atomic step. If that was another
    // instance, the control value program is run again, which rebuilds the control values,
    // twilight positions and graphics state. Loads that alternate between two instances therefore
    // pay for it each time.
    if (g_last_prepared.exchange(hs.instance_id) != hs.instance_id) {
        if (hs.run_control_value_program()) return false;
    }
    // Bit 0 of instruction_control turns glyph programs off. The load goes on as an unhinted one,
    // so the phantom points are fitted accordingly and no program is chosen below.
    if (hs.graphics_state.instruction_control & 1) h = false;

    Bytes instructions;
    if (face.load_simple_glyph(glyph, out, instructions)) {
        GlyphOutline& o = out;
        scale_outline(o, scale);
        fit_phantom_points(o, scale, face.units_per_em, h);
        const SharedBytes* program = nullptr;
        // Declared outside the branch because `program` may point at it until the run below has
        // ended.
        SharedBytes own;
        if (h && o.contour_count() >= 1) {
            // With auto hinting on, the automatic hinter takes glyphs that have no instructions,
            // and while measuring those that have them too. With it off, a glyph without
            // instructions is just scaled.
            if (auto_hint && (instructions.empty() || measuring)) {
                program = &auto_hint_program();
            } else if (!instructions.empty()) {
                own = share_into(work_.program, instructions);
                program = &own;
            }
        }
        // Starts the glyph from the prepared state, so changes made by the previous glyph's
        // program do not carry over.
        hs.graphics_state = hs.stored_graphics_state;
        if (program) {
            AutoHintHook hook = hook_for(face, glyph);
            if (run_program(hs, *program, false, o, &hook)) return false;
        }
        return true;
    }

    if (work_.levels.empty()) work_.levels.push_back(std::make_unique<GlyphWork::Level>());
    // Levels are held by pointer, so this reference stays good when assemble_composite adds levels
    // to the list.
    const OutlineFace::CompositeGlyph& composite = work_.levels[0]->composite;
    if (!face.read_composite_glyph(glyph, work_.levels[0]->composite)) return false;
    GlyphOutline& base = work_.base;
    // `base` holds nothing but the composite's own phantom points, scaled and fitted. They are the
    // metrics of the result unless a component flagged 0x0200 replaces them in `state.phantom`.
    base.clear();
    append_phantom_points(face, base, glyph, composite.x_min, composite.y_max);
    scale_outline(base, scale);
    fit_phantom_points(base, scale, face.units_per_em, h);
    CompositeState state;
    size_t b0 = base.point_count() - kPhantomCount;
    for (int i = 0; i < 4; ++i) state.phantom[i] = {base.cur_x[b0 + i], base.cur_y[b0 + i]};
    if (!assemble_composite(face, composite, Matrix{0x10000, 0, 0, 0x10000}, h, state, base, out)) return false;
    // Component programs may have marked points as touched. The composite's own program has to
    // start with untouched points, as interpolation instructions depend on the marks.
    std::fill(out.touch.begin(), out.touch.end(), 0);
    const SharedBytes* program = nullptr;
    SharedBytes own;
    if (h && out.contour_count() >= 1) {
        if (auto_hint) {
            // While measuring, the automatic hinter is used throughout. Otherwise the composite's
            // own instructions win, and a composite flagged as having instructions but with an
            // empty list gets no program.
            if (measuring) {
                program = &auto_hint_program();
            } else if (composite.has_instructions) {
                if (!composite.instructions.empty()) {
                    own = share_into(work_.program, composite.instructions);
                    program = &own;
                }
            } else if (!state.hinted_components) {
                // Reached when the composite has no instructions of its own. The automatic hinter
                // then runs only if no component was hinted by its own program, since a second
                // pass would move points that are already fitted.
                program = &auto_hint_program();
            }
        } else if (composite.has_instructions && !composite.instructions.empty()) {
            own = share_into(work_.program, composite.instructions);
            program = &own;
        }
    }
    if (program) {
        // append_points copies the font unit positions without the component offsets, so the
        // assembled outline has to go through this before a program reads them.
        unscale_outline(out, face.units_per_em, scale.pixel_size_16_16);
        hs.graphics_state = hs.stored_graphics_state;
        AutoHintHook hook = hook_for(face, glyph);
        if (run_program(hs, *program, false, out, &hook)) return false;
    } else {
        // Needed even though nothing runs here: component programs may have changed the state, and
        // the next load tests its instruction_control before resetting it.
        hs.graphics_state = hs.stored_graphics_state;
    }
    return true;
}

// Returns the component's hinted outline, either a cache entry read in place or `comp`, and null
// on failure. The caller must copy a cache entry before changing it. Requires `hinting` to be set.
const GlyphOutline* SizeInstance::load_component(const OutlineFace& face, uint16_t glyph, bool hint,
                                                 CompositeState& state, GlyphOutline& comp) {
    HintingState& hs = *hinting;
    // The set-up's measuring loads are left out: they hint differently.
    ComponentCache& kept = work_.components;
    const bool keeping = !measuring && hs.load_budget.has_value();
    if (keeping) {
        if (const ComponentEntry* e = kept.find(face, glyph, hint, hs, *hs.load_budget)) {
            // A hit skips the program, so the entry is applied to the hinting state in its place.
            // `hinted` is passed on too, so that the composite chooses its own hinting just as it
            // would after a real run.
            apply_component(*e, hs);
            if (e->hinted) state.hinted_components = true;
            return &e->outline;
        }
    }
    Bytes instructions;
    if (!face.load_simple_glyph(glyph, comp, instructions)) return nullptr;
    scale_outline(comp, scale);
    fit_phantom_points(comp, scale, face.units_per_em, hint);
    hs.graphics_state = hs.stored_graphics_state;
    // When the set-up measures with auto hinting, components stay unhinted and the automatic
    // hinter works on the whole assembly.
    const bool runs = !instructions.empty() && hint && !(measuring && auto_hint);
    uint32_t taken = 0;
    if (runs) {
        state.hinted_components = true;
        const bool traced = keeping && kept.keeps(face, glyph, hint);
        if (traced) work_.trace.begin();
        // Recording is on for this one run. The pointer is cleared before the result is tested, so
        // a failed run does not leave later programs recording.
        hs.trace = traced ? &work_.trace : nullptr;
        const uint32_t before = hs.load_budget.value_or(0);
        const bool cut = run_glyph_program(comp, instructions, hook_for(face, glyph));
        hs.trace = nullptr;
        if (cut) return nullptr;
        if (!traced) return &comp;
        // The share of the load's budget this run used: 1000 before and 940 after give 60. It is
        // kept with the entry. A component that ran no program is kept with 0.
        taken = before - hs.load_budget.value_or(0);
    }
    if (keeping) kept.keep(face, glyph, hint, comp, hs, work_.trace, taken, runs);
    return &comp;
}

bool SizeInstance::assemble_composite(const OutlineFace& face, const OutlineFace::CompositeGlyph& composite,
                                      const Matrix& t, bool hint, CompositeState& state, const GlyphOutline& base,
                                      GlyphOutline& result) {
    // Stops a composite that contains itself, directly or through others, from recursing without
    // end. The guard below takes the depth back on each return.
    if (state.depth >= kMaxCompositeDepth) return false;
    const size_t level = state.depth;
    ++state.depth;
    struct DepthGuard {
        CompositeState& s;
        ~DepthGuard() { --s.depth; }
    } guard{state};

    result.clear();
    reserve_for_components(face, composite, result);
    HintingState& hs = *hinting;
    // This level's component outlines and the next level's record, kept from glyph to
    // glyph.
    while (work_.levels.size() < level + 2) work_.levels.push_back(std::make_unique<GlyphWork::Level>());
    GlyphWork::Level& here = *work_.levels[level];
    // The nested record belongs to the next level, and a deeper call reads its own nested records
    // one level further on. It is therefore still intact after the recursion, when its
    // instructions are needed.
    OutlineFace::CompositeGlyph& nested_record = work_.levels[level + 1]->composite;
    for (const auto& c : composite.components) {
        // Counted over the whole tree, because `state` is shared by the nested calls. Depth alone
        // is not enough of a limit: composites of two components each double the work at every
        // level.
        if (++state.components_loaded > kMaxCompositeComponents) return false;
        Matrix tc = t;
        if (c.has_transform) {
            // Stays set for the rest of the load, so a simple component without a transform of its
            // own still gets the matrix of the composite around it.
            state.transformed = true;
            // The component's matrix combined with its parent's, in 16.16. With the identity as
            // parent and an x_scale of 0x8000, tc[0] is 0x8000, and an x of 640 becomes 320.
            // Nested composites receive the product, so points are transformed once, at the simple
            // components.
            tc = {wrap_add(mul16(c.x_scale, t[0]), mul16(c.scale_10, t[1])),
                  wrap_add(mul16(c.scale_01, t[0]), mul16(c.y_scale, t[1])),
                  wrap_add(mul16(c.x_scale, t[2]), mul16(c.scale_10, t[3])),
                  wrap_add(mul16(c.scale_01, t[2]), mul16(c.y_scale, t[3]))};
        }
        const bool nested = face.read_composite_glyph(c.glyph, nested_record);
        // A simple component is read where it was loaded (a kept one in place) and moved
        // as it is appended; a nested assembly is moved in place, as its program may run
        // on it.
        const GlyphOutline* simple = nullptr;
        if (!nested) {
            simple = load_component(face, c.glyph, hint, state, here.simple);
            if (!simple) return false;
            if (state.transformed) {
                // A cache entry is copied first, since the transform below works in place and
                // would spoil it for later uses.
                if (simple != &here.simple) here.simple = *simple;
                simple = &here.simple;
                GlyphOutline& comp = here.simple;
                size_t n = comp.point_count();
                for (size_t i = 0; i < n; ++i) {
                    int32_t x = comp.cur_x[i], y = comp.cur_y[i];
                    comp.cur_x[i] = wrap_add(mul16(tc[0], x), mul16(tc[2], y));
                    comp.cur_y[i] = wrap_add(mul16(tc[1], x), mul16(tc[3], y));
                }
                size_t p0 = n - 8, p1 = n - 7;
                int32_t tx = comp.cur_x[p1], ux = comp.orus_x[p1];
                // If the transform has mirrored x, the scaled position and the font unit position
                // have opposite signs, as with 500 units ending at -300. The two points then trade
                // places.
                if ((tx < 0 && ux > 0) || (tx > 0 && ux < 0)) {
                    std::swap(comp.cur_x[p0], comp.cur_x[p1]);
                    std::swap(comp.cur_y[p0], comp.cur_y[p1]);
                }
            }
        } else if (!assemble_composite(face, nested_record, tc, hint, state, base, here.nested)) {
            return false;
        }
        const GlyphOutline& comp = nested ? here.nested : *simple;

        int32_t dx = 0, dy = 0;
        // With flag 0x0002 the arguments are an offset in font units; without it they are point
        // numbers to be matched.
        if (c.flags & 0x0002) {
            dx = scale.scale(c.arg1);
            dy = scale.scale(c.arg2);
            // The offset is scaled by the parent's matrix `t`, not by `tc`: a component's own
            // scale does not apply to its own offset. With t[0] at 0x8000 an offset of 640 becomes
            // 320, and only then is it rounded to whole pixels if flag 0x0004 asks for it.
            if (t[1] == 0 && t[2] == 0) {
                dx = mul16(dx, t[0]);
                dy = mul16(dy, t[3]);
            }
            if (c.flags & 0x0004) {
                dx = round_pixel(dx);
                dy = round_pixel(dy);
            }
        } else if (state.simple_count != 0) {
            // Moves the component so that its point a2 lands on point a1 of what is assembled so
            // far: (640, 128) and (100, 28) give an offset of (540, 100). The casts turn a
            // negative argument into a huge index, and an index out of range counts as position 0.
            // Before the first simple component there is nothing to match, so the offset stays 0.
            size_t a1 = uint32_t(c.arg1), a2 = uint32_t(c.arg2);
            size_t comp_points = contour_point_count(comp);
            int32_t rx = a1 < result.cur_x.size() ? result.cur_x[a1] : 0;
            int32_t ry = a1 < result.cur_y.size() ? result.cur_y[a1] : 0;
            int32_t cx = a2 < comp_points ? comp.cur_x[a2] : 0;
            int32_t cy = a2 < comp_points ? comp.cur_y[a2] : 0;
            dx = wrap_sub(rx, cx);
            dy = wrap_sub(ry, cy);
        }
        if (nested) {
            GlyphOutline& placed = here.nested;
            for (size_t i = 0; i < placed.cur_x.size(); ++i) {
                placed.cur_x[i] = wrap_add(placed.cur_x[i], dx);
                placed.cur_y[i] = wrap_add(placed.cur_y[i], dy);
            }
            // The nested points have just been moved in place, so the offset is cleared to keep
            // the phantom and append steps below from adding it again.
            dx = dy = 0;
            hs.graphics_state = hs.stored_graphics_state;
            if (nested_record.has_instructions && hint && !nested_record.instructions.empty()) {
                // The nested assembly's program starts from its placed points.
                placed.org_x = placed.cur_x;
                placed.org_y = placed.cur_y;
                unscale_outline(placed, face.units_per_em, scale.pixel_size_16_16);
                state.hinted_components = true;
                if (run_glyph_program(placed, nested_record.instructions, hook_for(face, c.glyph))) return false;
            }
        } else {
            ++state.simple_count;
        }
        size_t n = comp.point_count(), p0 = n - kPhantomCount;
        // Flag 0x0200 makes this component's metrics those of the composite. A later component
        // with the flag overrides an earlier one, and one inside a nested composite counts too, as
        // `state` is shared.
        if (c.flags & 0x0200)
            for (int i = 0; i < 4; ++i)
                state.phantom[i] = {wrap_add(comp.cur_x[p0 + i], dx), wrap_add(comp.cur_y[p0 + i], dy)};

        // Contour indices are shifted by the points already there: a contour 0 to 3 appended after
        // 10 points becomes 10 to 13. The component's phantom points are not appended, so contours
        // stay next to each other.
        uint16_t before = uint16_t(result.point_count());
        if (result.point_count() + p0 > kMaxContourPoints) return false;
        append_points(result, comp, p0, dx, dy);
        for (size_t i = 0; i < comp.contour_count(); ++i) {
            result.contour_starts.push_back(uint16_t(comp.contour_starts[i] + before));
            result.contour_ends.push_back(uint16_t(comp.contour_ends[i] + before));
        }
    }
    // Supplies the font unit positions and flags of the phantom points. Their current positions
    // are then overwritten from `state.phantom`, which may come from a component.
    append_last_points(result, base, kPhantomCount);
    size_t p0 = result.point_count() - kPhantomCount;
    for (int i = 0; i < 4; ++i) {
        result.cur_x[p0 + i] = state.phantom[i].first;
        result.cur_y[p0 + i] = state.phantom[i].second;
    }
    result.org_x = result.cur_x;
    result.org_y = result.cur_y;
    return true;
}

// Gives the lowest and highest y over the drawn points, control points included. A code point
// without a glyph gives nothing, as does a failed load, while a glyph of fewer than 3 points gives
// {0, 0}.
std::optional<std::pair<int32_t, int32_t>> measure_glyph_extent(SizeInstance& instance, const OutlineFace& face,
                                                                uint32_t code_point, bool hint) {
    uint16_t g = face.glyph_index(code_point);
    if (g == 0) return std::nullopt;
    auto o = instance.load_glyph_outline(face, g, hint);
    if (!o) return std::nullopt;
    size_t n = contour_point_count(*o);
    if (n < 3) return std::pair<int32_t, int32_t>{0, 0};
    auto [lo, hi] = std::minmax_element(o->cur_y.begin(), o->cur_y.begin() + n);
    return std::pair<int32_t, int32_t>{*lo, *hi};
}

ScriptClass script_class_of(uint32_t c, const std::array<uint32_t, 3>& r) {
    // Each script's code point ranges, in the order of their first code points; no two
    // overlap, so the last range starting at or below a code point is the only one that
    // may hold it.
    struct Range {
        uint32_t first, last;
        ScriptClass cls;
    };
    static constexpr Range ranges[] = {
        {0x20, 0x7F, 1},       {0x80, 0xFF, 1},       {0x100, 0x17F, 1},     {0x180, 0x2AF, 1},
        {0x370, 0x3FF, 2},     {0x400, 0x52F, 3},     {0x590, 0x5FF, 4},     {0x600, 0x6FF, 5},
        {0x750, 0x77F, 5},     {0x900, 0x97F, 8},     {0x980, 0x9FF, 9},     {0xA00, 0xA7F, 10},
        {0xA80, 0xAFF, 19},    {0xB00, 0xB7F, 15},    {0xB80, 0xBFF, 14},    {0xC00, 0xC7F, 11},
        {0xC80, 0xCFF, 12},    {0xD00, 0xD7F, 13},    {0xD80, 0xDFF, 16},    {0xE00, 0xE7F, 17},
        {0x1780, 0x17FF, 18},  {0x1D00, 0x1D7F, 1},   {0x1E00, 0x1EFF, 1},   {0x1F00, 0x1FFF, 2},
        {0x2C60, 0x2C7F, 1},   {0x2C80, 0x2CFF, 2},   {0x2DE0, 0x2DFF, 3},   {0x2E80, 0x2FD5, 7},
        {0x31C0, 0x31EF, 7},   {0x3400, 0x4DBF, 7},   {0x4E00, 0x9FFF, 7},   {0xA640, 0xA69F, 3},
        {0xA720, 0xA7FF, 1},   {0xAC00, 0xD7AF, 6},   {0xF900, 0xF9FF, 7},   {0xFB00, 0xFB06, 1},
        {0xFB1D, 0xFB4F, 4},   {0xFB50, 0xFDFF, 5},   {0xFE70, 0xFEFF, 5},
    };
    // 0xFFFF and the private use area name no script, so the face's Unicode range bits are asked
    // instead, and they answer only if exactly one listed script is set. Bit 13 alone gives 5;
    // bits 13 and 11 together give 0. Classes 1 to 3 are not listed, so a face that also covers
    // those can still be told.
    if (c == 0xFFFF || (c >= 0xE000 && c <= 0xF8FF)) {
        auto bit = [&](int word, int b) { return ((r[word] >> b) & 1) != 0; };
        struct Indicator {
            ScriptClass cls;
            bool set;
        };
        const Indicator ind[] = {
            {4, bit(0, 11)},
            {5, bit(0, 13) || bit(1, 31) || bit(2, 3)},
            {6, bit(1, 20) || bit(1, 24)},
            {7, bit(1, 16) || bit(1, 22) || bit(1, 23) || bit(1, 27) || bit(1, 29)},
            {8, bit(0, 15)},  {9, bit(0, 16)},  {10, bit(0, 17)}, {19, bit(0, 18)}, {15, bit(0, 19)},
            {14, bit(0, 20)}, {11, bit(0, 21)}, {12, bit(0, 22)}, {13, bit(0, 23)}, {16, bit(2, 9)},
            {17, bit(0, 24)}, {18, bit(2, 16)},
        };
        ScriptClass found = 0;
        int count = 0;
        for (const auto& i : ind)
            if (i.set) {
                found = i.cls;
                ++count;
            }
        return count == 1 ? found : 0;
    }
    // Finds the first range that starts after `c`; the one before it is the candidate. For 0x2B0
    // that is 0x180 to 0x2AF, which ends too early, so the result is 0. Below 0x20 there is no
    // candidate.
    const Range* after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                          [](uint32_t code, const Range& range) { return code < range.first; });
    if (after == std::begin(ranges)) return 0;
    const Range& range = after[-1];
    return c <= range.last ? range.cls : 0;
}

EdgeList build_truetype_edges(const GlyphOutline& o) {
    EdgeList e;
    build_truetype_edges(o, e);
    return e;
}

// Writes the contours as a tag list and a point list: tag 0 starts a contour, 1 is a line and 2 a
// quadratic curve. Tags 0 and 1 take one point, tag 2 a control point and an end point. The bounds
// include control points. The lists of `e` are reused, and their old contents are overwritten.
void build_truetype_edges(const GlyphOutline& o, EdgeList& e) {
    e.x_min = e.x_max = e.y_min = e.y_max = 0;
    // The shortest list sets the limit, so lists of unequal length are not read past their ends.
    // Too few points for one triangle beside the phantom points gives a limit of 0, and nothing is
    // drawn.
    size_t n = std::min({o.point_count(), o.cur_x.size(), o.cur_y.size(), o.on_curve.size()});
    const size_t limit = n < kPhantomCount + 3 ? 0 : n - kPhantomCount;
    // Contours outside the points, and single points, are skipped.
    auto drawn = [&](size_t s, size_t end) { return s < end && end < limit; };
    // A contour of m points gives at most m + 1 elements and 2 m + 1 points (one
    // implied midpoint per point, the start, the close).
    size_t tag_room = 0, point_room = 0;
    // The writes below are not checked against the lists' sizes, so this count must use the same
    // `drawn` test as the loop that writes.
    for (size_t c = 0; c < o.contour_count(); ++c) {
        const size_t s = o.contour_starts[c], end = o.contour_ends[c];
        if (!drawn(s, end)) continue;
        tag_room += end - s + 2;
        point_room += 2 * (end - s + 1) + 1;
    }
    // The lists are written through pointers and cut to what was written; the bounds
    // are kept in locals as the points go.
    if (e.tags.size() < tag_room) e.tags.resize(tag_room);
    if (e.xs.size() < point_room) e.xs.resize(point_room);
    if (e.ys.size() < point_room) e.ys.resize(point_room);
    uint8_t* const tags = e.tags.data();
    int32_t* const xs = e.xs.data();
    int32_t* const ys = e.ys.data();
    size_t tag_count = 0, point_count = 0;
    int32_t x_min = INT32_MAX, x_max = INT32_MIN, y_min = INT32_MAX, y_max = INT32_MIN;
    // From 1/64 pixel to 16.16: 64 becomes 65536.
    auto to16 = [](int32_t v) { return wrap_mul<int32_t>(v, 1024); };
    auto mid = [](int32_t a, int32_t b) {
        // Half of the sum, cut down to a whole 1/64 pixel before it is converted: 64 and 67 sum to
        // 131, which becomes 130, and 130 * 512 is 66560, or 65 in 1/64 pixels.
        return wrap_mul<int32_t>(int32_t(uint32_t(wrap_add(a, b)) & ~1u), 512);
    };
    auto tag = [&](uint8_t t) { tags[tag_count++] = t; };
    auto point = [&](int32_t x, int32_t y) {
        xs[point_count] = x;
        ys[point_count] = y;
        ++point_count;
        x_min = std::min(x_min, x);
        x_max = std::max(x_max, x);
        y_min = std::min(y_min, y);
        y_max = std::max(y_max, y);
    };
    // The outline's lists through pointers in locals: the byte stores to the tags could
    // otherwise reach the lists' own pointers, which would be loaded again after each.
    const int32_t* const cur_x = o.cur_x.data();
    const int32_t* const cur_y = o.cur_y.data();
    const uint8_t* const on_curve = o.on_curve.data();
    const uint16_t* const starts = o.contour_starts.data();
    const uint16_t* const ends = o.contour_ends.data();
    const size_t contours = o.contour_count();
    auto px = [&](size_t i) { return to16(cur_x[i]); };
    auto py = [&](size_t i) { return to16(cur_y[i]); };
    for (size_t c = 0; c < contours; ++c) {
        size_t s = starts[c], end = ends[c];
        if (!drawn(s, end)) continue;
        int32_t fx, fy;
        size_t walk;
        bool pending = false;
        size_t q = 0;  // pending control point
        // A contour has to start on the curve. If its first point is off the curve, the second
        // serves as the start, or the midpoint of the two when that is off as well; the first
        // point is then left for the closing curve.
        if (on_curve[s]) {
            fx = px(s), fy = py(s);
            walk = s + 1;
        } else if (on_curve[s + 1]) {
            fx = px(s + 1), fy = py(s + 1);
            walk = s + 2;
        } else {
            fx = mid(cur_x[s], cur_x[s + 1]);
            fy = mid(cur_y[s], cur_y[s + 1]);
            walk = s + 2;
            pending = true;
            q = s + 1;
        }
        tag(0);
        point(fx, fy);
        for (size_t k = walk; k <= end; ++k) {
            if (on_curve[k]) {
                if (pending) {
                    tag(2);
                    point(px(q), py(q));
                    point(px(k), py(k));
                    pending = false;
                } else {
                    tag(1);
                    point(px(k), py(k));
                }
            } else {
                if (pending) {
                    // Two control points in a row imply an on-curve point halfway between them,
                    // which ends the waiting curve. The new control point then waits in its turn.
                    tag(2);
                    point(px(q), py(q));
                    point(mid(cur_x[q], cur_x[k]), mid(cur_y[q], cur_y[k]));
                }
                pending = true;
                q = k;
            }
        }
        // Closes the contour back to (fx, fy), using up a control point still waiting at its end.
        // For four off-curve points 0 to 3 the start is mid(0, 1), the loop gives curves by 1 and
        // 2, and the closing gives 3 to mid(3, 0) and then 0 to the start: 5 tags and 9 points,
        // exactly the room counted.
        if (on_curve[s]) {
            if (on_curve[end]) {
                tag(1);
                point(fx, fy);
            } else {
                tag(2);
                point(px(end), py(end));
                point(fx, fy);
            }
        } else {
            if (!on_curve[end]) {
                tag(2);
                point(px(end), py(end));
                point(mid(cur_x[end], cur_x[s]), mid(cur_y[end], cur_y[s]));
            }
            tag(2);
            point(px(s), py(s));
            point(fx, fy);
        }
    }
    e.tags.resize(tag_count);
    e.xs.resize(point_count);
    e.ys.resize(point_count);
    // Marks the first element of the whole list. `tags` is still good here, because the resizes
    // above can only shorten the lists.
    if (tag_count != 0) tags[0] |= 0x80;
    // With nothing drawn the bounds stay at the zeros set on entry, not at the extreme values the
    // search starts from.
    if (point_count != 0) {
        e.x_min = x_min, e.x_max = x_max;
        e.y_min = y_min, e.y_max = y_max;
    }
}

std::optional<GlyphBitmap> SizeInstance::render_glyph(const OutlineFace& face, uint16_t glyph, uint16_t radius) {
    return render_glyph(face, glyph, radius, face.is_truetype() || auto_hint != 0);
}

std::optional<GlyphBitmap> SizeInstance::render_glyph(const OutlineFace& face, uint16_t glyph, uint16_t radius,
                                                      bool hint) {
    // Uses the kept outline and edge list, so the result of an earlier render or load in `work_`
    // is overwritten.
    if (!load_glyph_outline(face, glyph, hint, work_.outline)) return std::nullopt;
    if (face.is_truetype())
        build_truetype_edges(work_.outline, work_.edges);
    else
        build_cff_edges(work_.outline, work_.edges);
    // The pixel size is read from the automatic hinter's state, which new_size_instance fills in
    // for both kinds of face, whether or not the hinter is used.
    auto bitmap = rasterize_edge_list(work_.edges, auto_hint_state.pixel_size);
    if (!bitmap) return std::nullopt;
    return apply_glyph_effect(std::move(*bitmap), radius);
}

GlyphBitmap apply_glyph_effect(GlyphBitmap g, uint16_t radius) {
    if (radius == 0) return crop_to_ink(std::move(g));
    GrownBorder grown = grow_border_and_ring(g, radius);
    GlyphBitmap a = crop_to_ink(std::move(grown.solid));
    GlyphBitmap b = crop_to_ink(std::move(grown.ring));
    GlyphBitmap out;
    out.left = a.left;
    out.top = a.top;
    out.width = a.width;
    // The result takes its position and width from the solid shape and its height from the taller
    // of the two. Ring columns beyond that width are dropped.
    out.height = std::max(a.height, b.height);
    // Sizes are signed 16-bit values, so a negative one is raised to 0 before it becomes a size_t,
    // where it would turn into an enormous count.
    size_t w = size_t(std::max<int16_t>(out.width, 0)), h = size_t(std::max<int16_t>(out.height, 0));
    size_t aw = size_t(std::max<int16_t>(a.width, 0)), ah = size_t(std::max<int16_t>(a.height, 0));
    size_t bw = size_t(std::max<int16_t>(b.width, 0)), bh = size_t(std::max<int16_t>(b.height, 0));
    out.coverage.assign(w * h, 0);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            uint8_t av = (y < ah && x < aw) ? a.coverage[y * aw + x] : 0;
            uint8_t bv = (y < bh && x < bw) ? b.coverage[y * bw + x] : 0;
            // Half of the ring's coverage is taken off the solid shape's: 255 with a ring value of
            // 200 gives 155. Outside its own bitmap either one counts as 0.
            out.coverage[y * w + x] = uint8_t(av - (bv >> 1));
        }
    }
    return out;
}

}  // namespace ostrel::itype
