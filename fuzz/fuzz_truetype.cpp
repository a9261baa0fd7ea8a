// Font files: the face, its tables and maps, size instances and whole glyph renders
// (TrueType and CFF faces alike), positioning tables. Never a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "itype/glyph.hpp"
#include "itype/kern.hpp"
#include "itype/tt.hpp"

using namespace ostrel::itype;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    (void)outline_font_is_refused(bytes);
    (void)outline_font_sampling_period(bytes);
    if (auto vm = read_font_vertical_metrics(bytes)) {
        FontVerticalMetrics list[1] = {*vm};
        (void)pick_line_metrics(list, 40.0f);
    }
    (void)sfnt_kern_pair_value(bytes, 1, 2);
    if (auto kern = build_kern_palt_table(bytes, false)) {
        if (kern->entries.size() > kMaxKernEntries) abort();
        (void)kern->pair_value(1, 2);
    }
    auto face = OutlineFace::parse(bytes);
    if (!face) return 0;
    for (uint32_t c : {0x20u, 0x41u, 0x3042u, 0x1F600u}) {
        uint16_t g = face->glyph_index(c);
        (void)face->code_point_of_glyph(g);
    }
    // The pixel size comes from the data so that small and large sizes are both reached.
    const uint16_t pixel_size = uint16_t(1 + size % 96);
    SizeInstance inst = face->new_size_instance(pixel_size);
    const uint16_t last = face->glyph_count ? uint16_t(face->glyph_count - 1) : 0;
    for (uint16_t g : {uint16_t(0), uint16_t(1), uint16_t(2), face->glyph_index('A'), last}) {
        for (uint16_t radius : {uint16_t(0), uint16_t(2)}) {
            auto bitmap = inst.render_glyph(*face, g, radius);
            if (bitmap && bitmap->coverage.size() < size_t(std::max<int16_t>(bitmap->width, 0)) *
                                                        size_t(std::max<int16_t>(bitmap->height, 0)))
                abort();
        }
    }
    return 0;
}
