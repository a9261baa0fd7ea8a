// CFF tables and Type 2 charstrings: parse the table, load, scale, edge-build and
// render a few glyphs; then, wrapped in an OpenType font whose character map names
// the automatic hinter's reference characters, through a size instance (with the
// hinter's set-up) and whole renders. Never a crash or a hang; outlines stay
// well-formed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <vector>

#include "itype/cff.hpp"
#include "itype/effect.hpp"
#include "itype/glyph.hpp"
#include "itype/tt.hpp"
#include "../tests/itype/font_builder.hpp"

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
    if (count < 2 || count > 0xFFFF) return 0;

    namespace tf = ostrel::itype::testfont;
    // Reference characters of the Latin, CJK and Hangul set-ups, in code order.
    static const uint16_t kCodes[] = {'0', '1', '7', 'B', 'E', 'H', 'O', 'T', 'Z', 'l', 'o', 'w', 'x', 'y', 'z',
                                      0x4E28, 0x6797, 0x9706, 0x9748, 0xAC00, 0xD4F0};
    std::vector<tf::Seg> segs;
    for (size_t i = 0; i < std::size(kCodes); ++i) {
        uint16_t glyph = uint16_t(1 + i % (count - 1));
        segs.push_back({kCodes[i], kCodes[i], int16_t(uint16_t(glyph - kCodes[i])), {}});
    }
    tf::Os2Params os2;
    os2.ranges[0] = 1;
    os2.ranges[1] = 0x08000000 | 0x01000000;
    std::vector<std::pair<uint16_t, int16_t>> metrics(count, {500, 0});
    auto font = tf::sfnt({{"head", tf::head()},
                          {"hhea", tf::hhea(800, -200, uint16_t(count))},
                          {"maxp", tf::maxp(uint16_t(count))},
                          {"OS/2", tf::os2(os2)},
                          {"hmtx", tf::hmtx(metrics)},
                          {"cmap", tf::cmap({{3, 1, tf::cmap4(segs)}})},
                          {"CFF ", tf::Buf(data, data + size)}});
    auto face = OutlineFace::parse(font);
    if (!face) return 0;
    SizeInstance inst = face->new_size_instance(pixel_size);
    for (uint32_t g : {1u, 2u, count - 1}) {
        auto bitmap = inst.render_glyph(*face, uint16_t(g), 0);
        if (bitmap && bitmap->coverage.size() < size_t(std::max<int16_t>(bitmap->width, 0)) *
                                                    size_t(std::max<int16_t>(bitmap->height, 0)))
            abort();
    }
    return 0;
}
