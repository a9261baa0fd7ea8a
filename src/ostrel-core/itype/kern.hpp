#pragma once
// Horizontal positioning between glyphs: GPOS pair adjustments ("kern") and single
// adjustments ("palt") flattened into one sorted table, and the classic "kern" table.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.hpp"

namespace ostrel::itype {

struct KernEntry {
    uint16_t glyph = 0;
    uint16_t second_glyph = 0;  // 0xFFFF: a single adjustment of `glyph`
    int16_t x_advance = 0;
    int16_t x_placement = 0;
};

// Class pairs are expanded into single entries; a hostile table could ask for
// billions, so the expansion stops at this many entries.
inline constexpr size_t kMaxKernEntries = size_t(1) << 22;

struct KernTable {
    std::vector<KernEntry> entries;  // sorted by (glyph, second glyph)
    float scale = 0;                 // 1 / unitsPerEm

    int16_t pair_value(uint16_t a, uint16_t b) const;
    int16_t single_offset(uint16_t glyph) const;
    int16_t single_placement(uint16_t glyph) const;
};

std::optional<KernTable> build_kern_palt_table(Bytes font, bool skip_palt);
int16_t sfnt_kern_pair_value(Bytes font, uint16_t left, uint16_t right);
// The same in two steps, for callers that keep the subtable's place per font: where the
// first format 0 subtable of the 'kern' table lies, then a pair's value in it.
std::optional<uint64_t> sfnt_kern_subtable(Bytes font);
int16_t sfnt_kern_subtable_pair_value(Bytes font, uint64_t subtable, uint16_t left, uint16_t right);
int32_t funits_to_pixels(int16_t value, uint16_t units_per_em, uint32_t size);

}  // namespace ostrel::itype
