// Glyphs per second of the outline font engine (load + outline + rasterise, with and
// without a border) on DejaVu Sans and the first face of Noto Sans CJK, and FreeType's
// unhinted load + render of the same glyphs beside it.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include <benchmark/benchmark.h>

#include "assets/files.hpp"
#include "itype/glyph.hpp"
#include "itype/tt.hpp"

namespace {

using namespace ostrel::itype;

struct BenchFont {
    std::vector<uint8_t> bytes;
    std::optional<OutlineFace> face;
    std::vector<uint16_t> glyphs;
};

// DejaVu: every glyph. The CJK face: every 16th of its 65535 glyphs.
const BenchFont& font(int which) {
    static BenchFont fonts[2];
    static const char* paths[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
    BenchFont& f = fonts[which];
    if (f.bytes.empty()) {
        f.bytes = ostrel::assets::read_whole_file(paths[which]).value_or(std::vector<uint8_t>{});
        f.face = OutlineFace::parse(f.bytes);
        if (f.face)
            for (uint32_t g = 0; g < f.face->glyph_count; g += which == 0 ? 1 : 16) f.glyphs.push_back(uint16_t(g));
    }
    return f;
}

void BM_Engine(benchmark::State& state) {
    const BenchFont& f = font(int(state.range(0)));
    if (!f.face) {
        state.SkipWithError("font missing");
        return;
    }
    SizeInstance inst = f.face->new_size_instance(uint16_t(state.range(1)));
    const uint16_t radius = uint16_t(state.range(2));
    size_t i = 0;
    for (auto _ : state) {
        auto bitmap = inst.render_glyph(*f.face, f.glyphs[i], radius);
        benchmark::DoNotOptimize(bitmap);
        if (++i == f.glyphs.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_FreeType(benchmark::State& state) {
    const BenchFont& f = font(int(state.range(0)));
    FT_Library lib;
    FT_Face face;
    if (!f.face || FT_Init_FreeType(&lib) || FT_New_Memory_Face(lib, f.bytes.data(), FT_Long(f.bytes.size()), 0, &face)) {
        state.SkipWithError("font missing");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(1)));
    size_t i = 0;
    for (auto _ : state) {
        FT_Load_Glyph(face, f.glyphs[i], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        if (++i == f.glyphs.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

// Arguments: font (0 DejaVu Sans, 1 Noto Sans CJK), pixel size, border radius.
BENCHMARK(BM_Engine)->ArgsProduct({{0, 1}, {40, 80}, {0, 2}})->ArgNames({"font", "px", "border"});
BENCHMARK(BM_FreeType)->ArgsProduct({{0, 1}, {40, 80}})->ArgNames({"font", "px"});

}  // namespace
