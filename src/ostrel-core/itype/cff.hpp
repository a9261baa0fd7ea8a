#pragma once
// CFF outlines: the "CFF " table (Top DICT, Private DICT, CID FDArray/FDSelect,
// charsets; cff.cpp) and the Type 2 charstring interpreter that builds a GlyphOutline
// (cff_charstring.cpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "itype/cff_index.hpp"
#include "itype/outline.hpp"
#include "itype/raster.hpp"

namespace ostrel::itype {

struct CffFontDict {
    int32_t font_matrix[4] = {1073741824, 0, 0, 1073741824};  // 2.30, normalised so a = 1.0
    uint64_t private_offset = 0;
    uint64_t private_size = 0;
    uint64_t local_subrs_offset = 0;
    // The Subrs INDEX at local_subrs_offset, read with the dictionary.
    CffSubrs local_subrs;
    int32_t default_width_x = 0;
    int32_t nominal_width_x = 0;
};

struct CffFont {
    Bytes data;  // from the start of the table to the end of the file
    uint64_t charstrings_offset = 0;
    uint64_t global_subrs_offset = 0;
    // The CharStrings and global subroutine INDEXes, read by `parse` (the charstring
    // index absent without CharStrings or when its header leaves the data).
    std::optional<CffIndex> charstrings_index;
    CffSubrs global_subrs;
    uint64_t charset_offset = 0;
    uint64_t fd_array_offset = 0;
    uint64_t fd_select_offset = 0;
    CffFontDict top_dict;
    int32_t cid_count = 0;
    bool is_cid = false;
    // The Font DICTs of a CID-keyed font, read by `parse`, and whether FDSelect's ranges
    // run in order (searched by halves, not scanned).
    std::shared_ptr<const std::vector<CffFontDict>> font_dicts;
    bool fd_ranges_ordered = false;

    static std::optional<CffFont> parse(Bytes data);
    // The glyph's Font DICT from what `parse` read.
    CffFontDict font_dict_for_glyph(uint16_t glyph) const;
    // The same read again from the table, FDSelect scanned range by range.
    CffFontDict read_font_dict_for_glyph(uint16_t glyph) const;
    // Glyph index and charstring of a Standard Encoding code (accented characters).
    std::optional<std::pair<uint16_t, Bytes>> standard_code_charstring(int32_t code) const;
    // The glyph in font units with its phantom points; absent when the charstring fails.
    std::optional<GlyphOutline> load_outline(uint16_t glyph, int32_t outline_scale) const;
    // The same into `out`, whose lists keep their room; false, with `out` emptied, where
    // the above is absent.
    bool load_outline(uint16_t glyph, int32_t outline_scale, GlyphOutline& out) const;
    // The CharStrings entry of a glyph (empty when missing).
    Bytes charstring(uint16_t glyph) const;
    uint32_t charstring_count() const;

private:
    // FDSelect's Font DICT index of a glyph; `search` takes ordered ranges by halves.
    uint32_t font_dict_index(uint16_t glyph, bool search) const;
    CffFontDict read_font_dict(uint32_t fd) const;
};

// A two-component 16.16 vector of length 1.0 along (x, y).
std::pair<int32_t, int32_t> unit_vector(int32_t x, int32_t y);

EdgeList build_cff_edges(const GlyphOutline& outline);
// The same into `edges`, whose lists keep their room.
void build_cff_edges(const GlyphOutline& outline, EdgeList& edges);

}  // namespace ostrel::itype
