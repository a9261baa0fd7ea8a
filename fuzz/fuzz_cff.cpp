// CFF tables and Type 2 charstrings: parse the table, load, scale, edge-build and
// render a few glyphs. Never a crash or a hang; outlines stay well-formed.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "itype/cff.hpp"
#include "itype/effect.hpp"
#include "itype/glyph.hpp"
#include "itype/tt.hpp"

using namespace ostrel::itype;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto cff = CffFont::parse(std::span<const uint8_t>(data, size));
    if (!cff) return 0;
    (void)cff->standard_code_charstring(65);
    const uint16_t pixel_size = uint16_t(4 + size % 80);
    auto scale = FUnitScale::make(pixel_size, 1000);
    uint32_t count = cff->charstring_count();
    for (uint32_t g : {0u, 1u, 2u, 3u, count ? count - 1 : 0u}) {
        (void)cff->font_dict_for_glyph(uint16_t(g));
        auto outline = cff->load_outline(uint16_t(g), scale->pixel_size_16_16 / 1000);
        if (!outline) continue;
        if (outline->point_count() < 8 || outline->on_curve.size() != outline->point_count()) abort();
        for (size_t c = 0; c < outline->contour_count(); ++c)
            if (outline->contour_ends[c] >= outline->point_count() - 8) abort();
        scale_outline(*outline, *scale);
        auto bitmap = rasterize_edge_list(build_cff_edges(*outline), pixel_size);
        if (bitmap) (void)apply_glyph_effect(*bitmap, 1);
    }
    return 0;
}
