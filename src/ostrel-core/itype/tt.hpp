#pragma once
// sfnt font files: the container, the parsed face (table offsets and header values
// over borrowed bytes), character maps, metrics, the font-unit scale, and the
// TrueType glyph outlines read from glyf.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.hpp"
#include "base/wrapping.hpp"
#include "itype/cff.hpp"
#include "itype/fixed.hpp"
#include "itype/outline.hpp"

namespace ostrel::itype {

using Tag = std::array<char, 4>;
constexpr Tag make_tag(const char (&s)[5]) { return {s[0], s[1], s[2], s[3]}; }

// Offset of the first face's table directory: 0 for a single font, the first face
// offset of a "ttcf" collection. `need_fonts` adds the collection checks of the
// face parser (numFonts non-zero, at least 16 bytes).
std::optional<uint64_t> sfnt_directory(Bytes data, bool need_fonts);
// First table record with the tag; absent when none, or when the record's offset
// field is not readable.
std::optional<uint32_t> find_sfnt_table(Bytes data, uint64_t directory, Tag tag);

// The encoding subtable of the first cmap record with platform 3 and the encoding
// (cmap = the table's offset), or absent.
std::optional<uint64_t> cmap_subtable(const BeView& v, uint32_t cmap, uint16_t encoding);
// The glyph of a code point in a format 4 or 12 subtable; 0 when it maps none.
uint16_t lookup_subtable(const BeView& v, uint64_t sub, uint32_t code);
// Whether the subtable's ranges run in order (format 12 groups increasing without
// overlap, format 4 end codes never falling), so that `lookup_ordered_subtable`, which
// searches by halves, finds what `lookup_subtable` finds.
bool subtable_is_ordered(const BeView& v, uint64_t sub);
uint16_t lookup_ordered_subtable(const BeView& v, uint64_t sub, uint32_t code);

struct OutlineFace;
// The reverse character-map search itself, without the face's table: the code point
// that maps to the glyph, 0xFFFF when none does.
uint32_t reverse_cmap_lookup(const OutlineFace& face, uint16_t glyph);

struct GlyphUnitMetrics {
    int16_t left_bearing = 0;
    uint16_t advance_width = 0;
    int16_t top_bearing = 0;
    uint16_t advance_height = 0;
};

// Font units to 26.6 pixels for one pixel size.
struct FUnitScale {
    int32_t pixel_size_16_16 = 0;
    int32_t multiplier = 0;
    int32_t divisor = 1;
    int32_t fixed_scale = 0;
    uint32_t shift = 0;
    uint8_t mode = 0;

    // Absent for unitsPerEm 0, which has no scale.
    static std::optional<FUnitScale> make(uint16_t pixel_size, uint16_t units_per_em);
    // Inline: outlines scale every point through it, and the mode test then leaves the loop.
    int32_t scale(int32_t value) const;
    // Scales `count` values, picking the mode once for the whole list.
    void scale_all(const int32_t* values, int32_t* scaled, size_t count) const;
};

inline int32_t FUnitScale::scale(int32_t v) const {
    switch (mode) {
        case 0: return wrap_add(wrap_mul(v, multiplier), divisor / 2) >> shift;
        case 1:
            if (v >= 0) return wrap_div(wrap_add(wrap_mul(v, multiplier), divisor / 2), divisor);
            return wrap_neg(wrap_div(wrap_sub(divisor / 2, wrap_mul(v, multiplier)), divisor));
        default: {
            if (v == 0 || fixed_scale == 0) return 0;
            uint64_t p = uint64_t(abs_u32(v)) * abs_u32(fixed_scale) + 0x8000;
            return with_sign_capped(p >> 16, (v < 0) != (fixed_scale < 0));
        }
    }
}

struct SizeInstance;

struct OutlineFace {
    Bytes data;
    uint64_t directory = 0;
    bool vertical_metrics = false;
    uint32_t vmtx_offset = 0;
    uint16_t long_vertical_metrics = 0;
    std::optional<uint32_t> cmap_offset;
    std::optional<CffFont> cff;
    uint32_t loca_offset = 0, glyf_offset = 0;
    uint32_t hmtx_offset = 0;
    uint16_t units_per_em = 0;
    uint16_t glyph_count = 0;
    uint16_t long_horizontal_metrics = 0;
    int16_t ascender = 0, descender = 0;
    bool long_loca = false;
    // The code point of each glyph below glyph_count, as the reverse character-map
    // search finds it, read once by `parse`: the automatic hinter asks it of every glyph
    // it hints. Empty when the map has no usable subtable or is too costly to invert.
    std::shared_ptr<const std::vector<uint32_t>> glyph_code_points;
    // The character map's subtable that `glyph_index` reads, found by `parse`, and
    // whether it is ordered (searched by halves, not scanned).
    std::optional<uint64_t> glyph_subtable;
    bool glyph_subtable_ordered = false;

    // Absent for anything the engine cannot use, unitsPerEm 0 included.
    static std::optional<OutlineFace> parse(Bytes data);

    bool is_truetype() const { return !cff.has_value(); }
    uint16_t glyph_index(uint32_t code_point) const;
    uint32_t code_point_of_glyph(uint16_t glyph) const;
    GlyphUnitMetrics glyph_unit_metrics(uint16_t glyph) const;
    Bytes glyph_data(uint16_t glyph) const;
    std::optional<uint32_t> find_table(Tag tag) const { return find_sfnt_table(data, directory, tag); }

    struct SimpleGlyph {
        GlyphOutline outline;  // font units, phantom points appended
        Bytes instructions;
    };
    std::optional<SimpleGlyph> load_simple_glyph(uint16_t glyph) const;
    // The same into `outline` and `instructions`; the outline's lists keep their room,
    // and its scaled ones (cur, org) are left as they were, for scale_outline to size and
    // write. False where the above is absent.
    bool load_simple_glyph(uint16_t glyph, GlyphOutline& outline, Bytes& instructions) const;

    struct CompositeComponent {
        bool has_transform = false;
        int32_t x_scale = 0, scale_01 = 0, scale_10 = 0, y_scale = 0;  // 16.16
        int32_t arg1 = 0, arg2 = 0;
        uint16_t flags = 0;
        uint16_t glyph = 0;
    };
    struct CompositeGlyph {
        std::vector<CompositeComponent> components;
        Bytes instructions;
        bool has_instructions = false;
        int32_t x_min = 0, y_max = 0;
    };
    std::optional<CompositeGlyph> read_composite_glyph(uint16_t glyph) const;
    // The same into `out`, whose component list keeps its room; false where the above is absent.
    bool read_composite_glyph(uint16_t glyph, CompositeGlyph& out) const;

    SizeInstance new_size_instance(uint16_t pixel_size) const;
};

bool outline_font_is_refused(Bytes data);
uint32_t outline_font_sampling_period(Bytes data);

struct FontVerticalMetrics {
    uint16_t units_per_em = 0;
    uint16_t win_ascent = 0;
    uint16_t win_descent = 0;
    int16_t y_min = 0;
    int16_t y_max = 0;
    bool operator==(const FontVerticalMetrics&) const = default;
};

struct LineMetrics {
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t height_alt = 0;
    int32_t ascent_alt = 0;
    bool operator==(const LineMetrics&) const = default;

    static LineMetrics merge(const LineMetrics& first, const std::optional<LineMetrics>& second);
};

std::optional<FontVerticalMetrics> read_font_vertical_metrics(Bytes data);
std::optional<LineMetrics> pick_line_metrics(std::span<const FontVerticalMetrics> fonts, float pixel_size);

// Outline operations shared by the loaders, the interpreter and the automatic hinter.
void append_phantom_points(const OutlineFace& face, GlyphOutline& outline, uint16_t glyph, int32_t x_min, int32_t y_max);
void scale_outline(GlyphOutline& outline, const FUnitScale& scale);
void fit_phantom_points(GlyphOutline& outline, const FUnitScale& scale, uint16_t units_per_em, bool round);
void unscale_outline(GlyphOutline& outline, uint16_t units_per_em, int32_t pixel_size_16_16);
void interpolate_untouched_points(GlyphOutline& outline, bool x_axis);

}  // namespace ostrel::itype
