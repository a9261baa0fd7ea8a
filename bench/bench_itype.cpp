// Glyphs per second of the outline font engine (load + outline + rasterise, with and
// without a border) on DejaVu Sans and the first face of Noto Sans CJK, unhinted, with
// FreeType's unhinted load + render of the same glyphs beside it (with its stroker for
// the border of 2 pixels); hinted loads and renders of DejaVu Sans and Liberation Sans
// beside FreeType's version 35 interpreter; glyphs fitted by the automatic hinter
// (DejaVu Sans ExtraLight, whose simple glyphs carry no programs, and the CJK face)
// beside FreeType's forced automatic hinting; size-instance creation (with the hinter's
// reference glyphs), instance switches and the worst-case program. DejaVu Sans's hinted
// rows are also split by glyph kind, each part beside the reference on the same glyphs:
// glyphs that run a program (beside version 35) and glyphs that run none, which the
// engine fits by the automatic hinter (beside FreeType's forced automatic hinting, its
// unhinted load and what version 35 does with them).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_SIZES_H
#include FT_STROKER_H

#include <memory>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "assets/files.hpp"
#include "support/allocation_counter.hpp"
#include "itype/effect.hpp"
#include "itype/glyph.hpp"
#include "itype/tt.hpp"

namespace {

using namespace ostrel::itype;

struct BenchFont {
    std::vector<uint8_t> bytes;
    std::optional<OutlineFace> face;
    std::vector<uint16_t> glyphs;
};

// DejaVu Sans: every glyph. The CJK face: every 16th of its 65535 glyphs. Liberation
// Sans and DejaVu Sans ExtraLight: every glyph.
const BenchFont& font(int which) {
    static BenchFont fonts[4];
    static const char* paths[4] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                   "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf"};
    BenchFont& f = fonts[which];
    if (f.bytes.empty()) {
        f.bytes = ostrel::assets::read_whole_file(paths[which]).value_or(std::vector<uint8_t>{});
        f.face = OutlineFace::parse(f.bytes);
        if (f.face)
            for (uint32_t g = 0; g < f.face->glyph_count; g += which == 1 ? 16 : 1) f.glyphs.push_back(uint16_t(g));
    }
    return f;
}

// Whether a hinted load of the glyph runs a TrueType program: its own, or that of a
// component at any depth. The engine fits the glyphs that run none by the automatic
// hinter; version 35 leaves them unhinted.
bool runs_a_program(const OutlineFace& face, uint16_t glyph, uint32_t depth) {
    GlyphOutline outline;
    ostrel::Bytes instructions;
    if (face.load_simple_glyph(glyph, outline, instructions)) return !instructions.empty() && outline.contour_count() > 0;
    auto composite = face.read_composite_glyph(glyph);
    if (!composite || depth >= kMaxCompositeDepth) return false;
    if (composite->has_instructions && !composite->instructions.empty()) return true;
    for (const auto& c : composite->components)
        if (runs_a_program(face, c.glyph, depth + 1)) return true;
    return false;
}

enum class GlyphKind { kWithPrograms, kWithoutPrograms };

// The font's benchmark glyphs of one kind.
const std::vector<uint16_t>& glyphs_of_kind(int which, GlyphKind kind) {
    static std::vector<uint16_t> sets[4][2];
    const BenchFont& f = font(which);
    std::vector<uint16_t>& set = sets[which][int(kind)];
    if (set.empty() && f.face)
        for (uint16_t g : f.glyphs)
            if (runs_a_program(*f.face, g, 0) == (kind == GlyphKind::kWithPrograms)) set.push_back(g);
    return set;
}

struct FreeTypeFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // `v35` selects the version 35 interpreter (the installed library defaults to 40).
    FreeTypeFace(const BenchFont& f, bool v35) {
        if (FT_Init_FreeType(&lib)) return;
        if (v35) {
            FT_UInt version = TT_INTERPRETER_VERSION_35;
            FT_Property_Set(lib, "truetype", "interpreter-version", &version);
        }
        if (FT_New_Memory_Face(lib, f.bytes.data(), FT_Long(f.bytes.size()), 0, &face)) face = nullptr;
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

// Runs `load` on the glyphs in turn, one glyph per iteration.
template <class Load>
void over_glyphs(benchmark::State& state, const std::vector<uint16_t>& glyphs, Load load) {
    if (glyphs.empty()) {
        state.SkipWithError("no glyphs");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        load(glyphs[i]);
        if (++i == glyphs.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
template <class Load>
void over_glyphs(benchmark::State& state, const BenchFont& f, Load load) {
    over_glyphs(state, f.glyphs, load);
}

// The engine's size instance of the benchmark's font and size, or none (skipped).
std::optional<SizeInstance> engine_instance(benchmark::State& state, const BenchFont& f) {
    if (!f.face) {
        state.SkipWithError("font missing");
        return std::nullopt;
    }
    return f.face->new_size_instance(uint16_t(state.range(1)));
}

// FreeType loads of the benchmark's font and size with `flags`, beside the engine: of
// `glyphs`, or of all the font's benchmark glyphs when null.
void freetype_loads(benchmark::State& state, bool v35, FT_Int32 flags, bool outline_only,
                    const std::vector<uint16_t>* glyphs = nullptr) {
    const BenchFont& f = font(int(state.range(0)));
    FreeTypeFace ft(f, v35);
    if (!f.face || !ft.face) {
        state.SkipWithError("font missing");
        return;
    }
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(state.range(1)));
    over_glyphs(state, glyphs ? *glyphs : f.glyphs, [&](uint16_t g) {
        FT_Load_Glyph(ft.face, g, flags);
        if (outline_only)
            benchmark::DoNotOptimize(ft.face->glyph->outline.points);
        else
            benchmark::DoNotOptimize(ft.face->glyph->bitmap.buffer);
    });
}

// The engine's own render (scaled outline, edges, scan conversion, border), unhinted.
void BM_Engine(benchmark::State& state) {
    const BenchFont& f = font(int(state.range(0)));
    auto inst = engine_instance(state, f);
    if (!inst) return;
    const uint16_t radius = uint16_t(state.range(2));
    const uint64_t before = ostrel::bench::allocation_count();
    over_glyphs(state, f, [&](uint16_t g) {
        auto bitmap = inst->render_glyph(*f.face, g, radius, false);
        benchmark::DoNotOptimize(bitmap);
    });
    state.counters["allocs_per_glyph"] = double(ostrel::bench::allocation_count() - before) / double(state.iterations());
}

void BM_FreeType(benchmark::State& state) {
    freetype_loads(state, false, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER, false);
}

// The bordered glyph through FreeType's stroker: the outline's outside border at the
// same radius, rendered, and the glyph itself rendered (the engine's border holds both).
void BM_FreeTypeBorder(benchmark::State& state) {
    const BenchFont& f = font(int(state.range(0)));
    FreeTypeFace ft(f, false);
    FT_Stroker stroker = nullptr;
    if (!f.face || !ft.face || FT_Stroker_New(ft.lib, &stroker)) {
        state.SkipWithError("font missing");
        return;
    }
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(state.range(1)));
    FT_Stroker_Set(stroker, FT_Fixed(state.range(2) * 64), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    over_glyphs(state, f, [&](uint16_t g) {
        if (FT_Load_Glyph(ft.face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return;
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(ft.face->glyph, &glyph) == 0) {
            if (FT_Glyph_StrokeBorder(&glyph, stroker, false, true) == 0 &&
                FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, true) == 0)
                benchmark::DoNotOptimize(reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap.buffer);
            FT_Done_Glyph(glyph);
        }
        FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL);
        benchmark::DoNotOptimize(ft.face->glyph->bitmap.buffer);
    });
    FT_Stroker_Done(stroker);
}

// Load + render of `glyphs` (all the font's benchmark glyphs when null), hinted or not.
void engine_renders(benchmark::State& state, const std::vector<uint16_t>* glyphs, bool hint) {
    const BenchFont& f = font(int(state.range(0)));
    auto inst = engine_instance(state, f);
    if (!inst) return;
    const uint64_t before = ostrel::bench::allocation_count();
    over_glyphs(state, glyphs ? *glyphs : f.glyphs, [&](uint16_t g) {
        auto bitmap = hint ? inst->render_glyph(*f.face, g, 0) : inst->render_glyph(*f.face, g, 0, false);
        benchmark::DoNotOptimize(bitmap);
    });
    state.counters["allocs_per_glyph"] = double(ostrel::bench::allocation_count() - before) / double(state.iterations());
}

// Hinted load + render: through the glyph programs, or fitted by the automatic
// hinter (glyphs without programs, CFF glyphs).
void BM_EngineHinted(benchmark::State& state) { engine_renders(state, nullptr, true); }

void BM_FreeTypeHinted35(benchmark::State& state) {
    freetype_loads(state, true, FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT | FT_LOAD_RENDER, false);
}

// Hinted loads of `glyphs` (all the font's benchmark glyphs when null). With `into`,
// every load fills one outline, whose lists keep their room from glyph to glyph (as
// the render's own outline and FreeType's glyph slot do); else each load returns an
// outline of its own, whose lists are allocated anew.
void engine_hinted_loads(benchmark::State& state, const std::vector<uint16_t>* glyphs, bool into) {
    const BenchFont& f = font(int(state.range(0)));
    auto inst = engine_instance(state, f);
    if (!inst) return;
    GlyphOutline kept;
    const bool hint = inst->is_truetype() || inst->auto_hint != 0;
    const uint64_t before = ostrel::bench::allocation_count();
    over_glyphs(state, glyphs ? *glyphs : f.glyphs, [&](uint16_t g) {
        if (into) {
            benchmark::DoNotOptimize(inst->load_glyph_outline(*f.face, g, hint, kept));
            benchmark::DoNotOptimize(kept.cur_x.data());
        } else {
            auto outline = inst->load_outline(*f.face, g);
            benchmark::DoNotOptimize(outline);
        }
    });
    state.counters["allocs_per_glyph"] = double(ostrel::bench::allocation_count() - before) / double(state.iterations());
}

// Hinted loads alone (glyph programs, no scan conversion) on both sides.
void BM_EngineHintedLoad(benchmark::State& state) { engine_hinted_loads(state, nullptr, false); }
void BM_EngineHintedLoadInto(benchmark::State& state) { engine_hinted_loads(state, nullptr, true); }

void BM_FreeTypeHintedLoad35(benchmark::State& state) {
    freetype_loads(state, true, FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT, true);
}

// FreeType hinting each glyph the way the engine does: a glyph with a program runs it on
// the version 35 interpreter, one without is fitted by the automatic hinter. The rows
// above leave glyphs without programs unhinted, which is less work than the engine does
// (DejaVu Sans has programs for about a third of its glyphs, Liberation Sans for nearly all).
void freetype_matched_loads(benchmark::State& state, bool render) {
    const BenchFont& f = font(int(state.range(0)));
    FreeTypeFace ft(f, true);
    if (!f.face || !ft.face) {
        state.SkipWithError("font missing");
        return;
    }
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(state.range(1)));
    std::vector<bool> has_program(f.face->glyph_count, false);
    size_t programs = 0;
    for (uint16_t g : f.glyphs)
        if (FT_Load_Glyph(ft.face, g, FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP) == 0 && ft.face->glyph->control_len > 0)
            has_program[g] = true, ++programs;
    const FT_Int32 extra = render ? FT_LOAD_RENDER : 0;
    over_glyphs(state, f, [&](uint16_t g) {
        FT_Load_Glyph(ft.face, g,
                      FT_LOAD_NO_BITMAP | extra | (has_program[g] ? FT_LOAD_NO_AUTOHINT : FT_LOAD_FORCE_AUTOHINT));
        if (render)
            benchmark::DoNotOptimize(ft.face->glyph->bitmap.buffer);
        else
            benchmark::DoNotOptimize(ft.face->glyph->outline.points);
    });
    state.counters["with_program"] = double(programs) / double(f.glyphs.size());
}

void BM_FreeTypeHintedMatched(benchmark::State& state) { freetype_matched_loads(state, true); }
void BM_FreeTypeHintedLoadMatched(benchmark::State& state) { freetype_matched_loads(state, false); }

void BM_FreeTypeAutoHinted(benchmark::State& state) {
    freetype_loads(state, false, FT_LOAD_FORCE_AUTOHINT | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER, false);
}

// The benchmark font's glyphs of one kind, their count shown beside the row.
const std::vector<uint16_t>& glyphs_for(benchmark::State& state, GlyphKind kind) {
    const std::vector<uint16_t>& glyphs = glyphs_of_kind(int(state.range(0)), kind);
    state.counters["glyphs"] = double(glyphs.size());
    return glyphs;
}

// The hinted rows split by glyph kind, each part beside the reference on the same
// glyphs. The engine's loads fill one outline that keeps its room, as FreeType's slot.
void BM_EngineHintedOn(benchmark::State& state, GlyphKind kind) {
    engine_renders(state, &glyphs_for(state, kind), true);
}
void BM_EngineUnhintedOn(benchmark::State& state, GlyphKind kind) {
    engine_renders(state, &glyphs_for(state, kind), false);
}
void BM_EngineHintedLoadOn(benchmark::State& state, GlyphKind kind) {
    engine_hinted_loads(state, &glyphs_for(state, kind), true);
}

// FreeType's ways of loading a glyph beside the engine's: the version 35 interpreter
// (which leaves glyphs without programs unhinted), forced automatic hinting, and no hinting.
enum class FreeTypeHinting { kVersion35, kAutomatic, kNone };

void freetype_loads_on(benchmark::State& state, GlyphKind kind, FreeTypeHinting hinting, bool render) {
    const FT_Int32 flags = FT_LOAD_NO_BITMAP | (render ? FT_LOAD_RENDER : 0) |
                           (hinting == FreeTypeHinting::kVersion35   ? FT_LOAD_NO_AUTOHINT
                            : hinting == FreeTypeHinting::kAutomatic ? FT_LOAD_FORCE_AUTOHINT
                                                                     : FT_LOAD_NO_HINTING);
    freetype_loads(state, hinting == FreeTypeHinting::kVersion35, flags, !render,
                   &glyphs_for(state, kind));
}
void BM_FreeTypeOn(benchmark::State& state, GlyphKind kind, FreeTypeHinting hinting) {
    freetype_loads_on(state, kind, hinting, true);
}
void BM_FreeTypeLoadOn(benchmark::State& state, GlyphKind kind, FreeTypeHinting hinting) {
    freetype_loads_on(state, kind, hinting, false);
}

void BM_EngineInstance(benchmark::State& state) {
    const BenchFont& f = font(int(state.range(0)));
    if (!f.face) {
        state.SkipWithError("font missing");
        return;
    }
    for (auto _ : state) {
        SizeInstance inst = f.face->new_size_instance(40);
        benchmark::DoNotOptimize(inst);
    }
}

void BM_FreeTypeInstance35(benchmark::State& state) {
    const BenchFont& f = font(int(state.range(0)));
    FreeTypeFace ft(f, true);
    if (!f.face || !ft.face) {
        state.SkipWithError("font missing");
        return;
    }
    for (auto _ : state) {
        FT_Size size;
        FT_New_Size(ft.face, &size);
        FT_Activate_Size(size);
        FT_Set_Pixel_Sizes(ft.face, 0, 40);
        // FreeType runs the programs of a new size at its first hinted load.
        FT_Load_Glyph(ft.face, 0, FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT);
        FT_Done_Size(size);
    }
}

// Alternate loads from a 40 and an 80 px instance: each switch runs the control
// value program again before the glyph program.
void BM_EngineSwitch(benchmark::State& state) {
    const BenchFont& f = font(int(state.range(0)));
    if (!f.face) {
        state.SkipWithError("font missing");
        return;
    }
    SizeInstance a = f.face->new_size_instance(40), b = f.face->new_size_instance(80);
    const uint16_t g = f.face->glyph_index('a');
    bool odd = false;
    for (auto _ : state) {
        auto o = (odd ? b : a).load_outline(*f.face, g);
        benchmark::DoNotOptimize(o);
        odd = !odd;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The same glyph from one instance, for the cost of the switch by difference.
void BM_EngineNoSwitch(benchmark::State& state) {
    const BenchFont& f = font(int(state.range(0)));
    if (!f.face) {
        state.SkipWithError("font missing");
        return;
    }
    SizeInstance a = f.face->new_size_instance(40);
    const uint16_t g = f.face->glyph_index('a');
    for (auto _ : state) {
        auto o = a.load_outline(*f.face, g);
        benchmark::DoNotOptimize(o);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A hostile program: an endless loop ended by the 10,000,000-instruction budget.
void BM_WorstCaseProgram(benchmark::State& state) {
    const BenchFont& f = font(0);
    if (!f.face) {
        state.SkipWithError("font missing");
        return;
    }
    SizeInstance inst = f.face->new_size_instance(40);
    auto program = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0xB8, 0xFF, 0xFD, 0x1C});
    for (auto _ : state) {
        GlyphOutline empty;
        bool cut = run_truetype_program(*inst.hinting, program, false, empty, nullptr);
        benchmark::DoNotOptimize(cut);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstructionBudget);
}

// Arguments: font (0 DejaVu Sans, 1 Noto Sans CJK), pixel size, border radius.
BENCHMARK(BM_Engine)->ArgsProduct({{0, 1}, {40, 80}, {0, 2}})->ArgNames({"font", "px", "border"});
BENCHMARK(BM_FreeType)->ArgsProduct({{0, 1}, {40, 80}})->ArgNames({"font", "px"});
BENCHMARK(BM_FreeTypeBorder)->ArgsProduct({{0, 1}, {40, 80}, {2}})->ArgNames({"font", "px", "border"});
// Arguments: font (0 DejaVu Sans, 2 Liberation Sans), pixel size.
BENCHMARK(BM_EngineHinted)->ArgsProduct({{0, 2}, {16, 40, 80}})->ArgNames({"font", "px"});
BENCHMARK(BM_FreeTypeHinted35)->ArgsProduct({{0, 2}, {16, 40, 80}})->ArgNames({"font", "px"});
BENCHMARK(BM_EngineHintedLoad)->ArgsProduct({{0, 2}, {16, 40, 80}})->ArgNames({"font", "px"});
BENCHMARK(BM_FreeTypeHintedLoad35)->ArgsProduct({{0, 2}, {16, 40, 80}})->ArgNames({"font", "px"});
BENCHMARK(BM_EngineHintedLoadInto)->ArgsProduct({{0, 2}, {16, 40, 80}})->ArgNames({"font", "px"});
BENCHMARK(BM_FreeTypeHintedMatched)->ArgsProduct({{0, 2}, {16, 40, 80}})->ArgNames({"font", "px"});
BENCHMARK(BM_FreeTypeHintedLoadMatched)->ArgsProduct({{0, 2}, {16, 40, 80}})->ArgNames({"font", "px"});
BENCHMARK(BM_EngineHinted)->ArgsProduct({{3, 1}, {40, 80}})->ArgNames({"font", "px"})->Name("BM_EngineAutoHinted");
BENCHMARK(BM_FreeTypeAutoHinted)->ArgsProduct({{3, 1}, {40, 80}})->ArgNames({"font", "px"});
// DejaVu Sans's hinted rows by glyph kind. Arguments: font, pixel size.
void dejavu_sizes(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{0}, {16, 40, 80}})->ArgNames({"font", "px"});
}
constexpr GlyphKind kPrograms = GlyphKind::kWithPrograms, kNoPrograms = GlyphKind::kWithoutPrograms;
BENCHMARK_CAPTURE(BM_EngineHintedOn, programs, kPrograms)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_FreeTypeOn, hinted35_programs, kPrograms, FreeTypeHinting::kVersion35)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_EngineHintedOn, no_programs, kNoPrograms)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_FreeTypeOn, auto_hinted_no_programs, kNoPrograms, FreeTypeHinting::kAutomatic)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_FreeTypeOn, hinted35_no_programs, kNoPrograms, FreeTypeHinting::kVersion35)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_EngineUnhintedOn, no_programs, kNoPrograms)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_FreeTypeOn, unhinted_no_programs, kNoPrograms, FreeTypeHinting::kNone)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_EngineHintedLoadOn, programs, kPrograms)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_FreeTypeLoadOn, hinted35_programs, kPrograms, FreeTypeHinting::kVersion35)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_EngineHintedLoadOn, no_programs, kNoPrograms)->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_FreeTypeLoadOn, auto_hinted_no_programs, kNoPrograms, FreeTypeHinting::kAutomatic)
    ->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_FreeTypeLoadOn, hinted35_no_programs, kNoPrograms, FreeTypeHinting::kVersion35)
    ->Apply(dejavu_sizes);
BENCHMARK_CAPTURE(BM_FreeTypeLoadOn, unhinted_no_programs, kNoPrograms, FreeTypeHinting::kNone)->Apply(dejavu_sizes);
BENCHMARK(BM_EngineInstance)->Arg(0)->Arg(2)->Arg(3)->Arg(1)->ArgName("font");
BENCHMARK(BM_FreeTypeInstance35)->Arg(0)->Arg(2)->ArgName("font");
BENCHMARK(BM_EngineSwitch)->Arg(0)->Arg(2)->ArgName("font");
BENCHMARK(BM_EngineNoSwitch)->Arg(0)->Arg(2)->ArgName("font");
BENCHMARK(BM_WorstCaseProgram)->Unit(benchmark::kMillisecond);

}  // namespace
