/*
 * Reads a CFF font program: its header, INDEXes and DICTs go into a `CffFont`, which then answers
 * lookups by glyph. Parsing is in two layers: a generic DICT reader collects operands and hands
 * them over at each operator, and callbacks store the values wanted here. The Top DICT comes
 * first, because the Private DICT, the charstrings and, in a CID font, the Font DICTs are all
 * found through offsets it states. A Font DICT starts as a copy of the Top DICT, so whatever it
 * leaves out is inherited. Later lookups pick a glyph's Font DICT through FDSelect, or a standard
 * character code's charstring through the charset.
 */
#include "itype/cff.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "base/numeric.hpp"
#include "itype/cff_index.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {

namespace {

// ---------------------------------------------------------------- DICT

enum class Kind : uint8_t { Int, F16, F30 };
// A DICT number in one of three scales: a whole number, 16.16 or 2.30 fixed point. The kind
// travels with the value because the same operand may be wanted as an integer or as a matrix
// entry.
struct Operand {
    int32_t value;
    Kind kind;
    // The shifts round towards minus infinity, so a 16.16 value of -2.5 gives -3, not -2.
    int32_t integer() const { return kind == Kind::Int ? value : kind == Kind::F16 ? value >> 16 : value >> 30; }
    // Shifts are made on the unsigned value, which keeps them defined for negative numbers: the
    // integer -1 becomes -(1 << 30), that is -1.0 in 2.30.
    int32_t to_f30() const {
        uint32_t u = uint32_t(value);
        if (kind == Kind::Int) return int32_t(u << 30);
        if (kind == Kind::F16) return int32_t(u << 14);
        return value;
    }
    // Negative offsets read as 0, the same value a missing operand gives.
    uint64_t offset() const {
        int32_t i = integer();
        return i > 0 ? uint64_t(i) : 0;
    }
};

Operand real_operand(const std::string& text) {
    double x = 0;
    if (!text.empty()) {
        auto r = std::from_chars(text.data(), text.data() + text.size(), x);
        // Only the whole text is a number: "1e" or "1.2.3" read 0, not their prefix.
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) x = 0;
    }
    double m = std::fabs(x);
    if (m < 2) return {round_sat<int32_t>(x * 1073741824.0), Kind::F30};
    if (m < 32768) return {round_sat<int32_t>(x * 65536.0), Kind::F16};
    return {trunc_sat<int32_t>(x), Kind::Int};
}

// Calls op(operator, operands) for each operator of the DICT.
template <typename Fn>
void parse_dict(Bytes dict, Fn&& op) {
    // Operands come before their operator, so they pile up here until one arrives and are cleared
    // after it. A number cut off by the end of the data ends the parse without an error; operators
    // already handed over keep their effect.
    std::vector<Operand> operands;
    operands.reserve(48);
    size_t i = 0, n = dict.size();
    while (i < n) {
        uint8_t b = dict[i];
        // One-byte integers are centred on 139: byte 139 is 0, 32 is -107 and 246 is 107.
        if (b >= 32 && b <= 246) {
            operands.push_back({int32_t(b) - 139, Kind::Int});
            i += 1;
        } else if (b >= 247 && b <= 254) {
            if (i + 1 >= n) return;
            // Two-byte integers go on where the one-byte form stops: bytes 247, 0 give 108 and
            // 251, 0 give -108, up to 1131 either way for 254, 255.
            int32_t w = (int32_t(b >= 251 ? b - 251 : b - 247) << 8) + dict[i + 1] + 108;
            operands.push_back({b >= 251 ? -w : w, Kind::Int});
            i += 2;
        } else if (b == 28) {
            if (i + 2 >= n) return;
            operands.push_back({int16_t(load_u16be(dict.data() + i + 1)), Kind::Int});
            i += 3;
        } else if (b == 29) {
            if (i + 4 >= n) return;
            operands.push_back({int32_t(load_u32be(dict.data() + i + 1)), Kind::Int});
            i += 5;
        } else if (b == 30) {
            std::string text;
            bool done = false;
            // Decimal text is packed two digits to a byte, high half first. The half-byte 0xF ends
            // it, and after a closing high half the low one is ignored. `j` then stands on the
            // byte after the number, as the loop steps once more before it sees `done`.
            size_t j = i + 1;
            for (; j < n && !done; ++j) {
                for (int shift = 4; shift >= 0 && !done; shift -= 4) {
                    uint8_t nib = (dict[j] >> shift) & 0xF;
                    if (nib <= 9) text.push_back(char('0' + nib));
                    else if (nib == 0xA) text.push_back('.');
                    else if (nib == 0xB) text.push_back('e');
                    else if (nib == 0xC) text += "e-";
                    else if (nib == 0xE) text.push_back('-');
                    else if (nib == 0xF) done = true;
                }
            }
            if (!done) return;
            // Far longer than any number a font writes: read as 0.
            operands.push_back(real_operand(text.size() > 64 ? std::string() : text));
            i = j;
        } else if (b == 255) {
            return;
        } else {
            // Two-byte operators become 0x0C00 plus their second byte, so they cannot collide with
            // the one-byte ones. Every byte that starts no number lands here, and operators the
            // callback does not know still clear the operands.
            int code = b;
            if (b == 12) {
                if (i + 1 >= n) return;
                code = 0x0C00 | dict[i + 1];
                i += 2;
            } else {
                i += 1;
            }
            op(code, operands);
            operands.clear();
        }
    }
}

// A missing operand reads as 0, so callers need not check how many were given.
int32_t arg_integer(const std::vector<Operand>& ops, size_t k) { return k < ops.size() ? ops[k].integer() : 0; }

// Top DICT (font != null) or Font DICT operators.
void apply_dict_operator(int code, const std::vector<Operand>& ops, CffFontDict& dict, CffFont* font, int32_t matrix[4],
                         bool& matrix_seen) {
    auto offset = [&](size_t k) { return k < ops.size() ? ops[k].offset() : 0; };
    switch (code) {
        // The Private operator gives the size first and the offset second. It is taken from Top
        // and Font DICTs alike, whereas the cases that test `font` are skipped for a Font DICT.
        case 18:
            dict.private_size = uint64_t(std::max(arg_integer(ops, 0), 0));
            dict.private_offset = uint64_t(std::max(arg_integer(ops, 1), 0));
            break;
        case 0x0C07:
            // Only the four linear entries are kept; the two translation operands that follow them
            // are dropped.
            for (int k = 0; k < 4; ++k) matrix[k] = size_t(k) < ops.size() ? ops[k].to_f30() : 0;
            matrix_seen = true;
            break;
        case 15: if (font) font->charset_offset = offset(0); break;
        case 17: if (font) font->charstrings_offset = offset(0); break;
        case 0x0C1E: if (font) font->is_cid = !ops.empty() && ops[0].integer() != 0; break;
        case 0x0C22: if (font) font->cid_count = arg_integer(ops, 0); break;
        case 0x0C24: if (font) font->fd_array_offset = offset(0); break;
        case 0x0C25: if (font) font->fd_select_offset = offset(0); break;
        default: break;
    }
}

void parse_cff_dict(Bytes bytes, CffFontDict& dict, CffFont* font) {
    int32_t matrix[4] = {1073742, 0, 0, 1073742};  // 0.001 0 0 0.001
    bool matrix_seen = false;
    parse_dict(bytes, [&](int code, const std::vector<Operand>& ops) {
        apply_dict_operator(code, ops, dict, font, matrix, matrix_seen);
    });
    // A Font DICT without a FontMatrix keeps the Top DICT's (a synthetic oblique stays).
    if (font == nullptr && !matrix_seen) return;
    // The matrix is stored relative to its first entry, which becomes exactly 1.0 in 2.30. With
    // 0.001 0 0.0002 0.001 the third entry comes out near 0.2 and the fourth at 1.0, so a slant
    // survives while the common scale goes.
    int32_t a = matrix[0];
    for (int k = 1; k < 4; ++k) {
        int32_t v = matrix[k];
        // A zero first entry cannot divide, so the others go to the largest magnitude with their
        // sign, zero counting as positive.
        dict.font_matrix[k] = a == 0 ? (v < 0 ? -kFixedMax : kFixedMax) : div_shift(v, a, 30);
    }
    dict.font_matrix[0] = 1 << 30;
}

void parse_private_dict(CffFontDict& dict, Bytes data) {
    // The dict may be a copy of the Top DICT, so its old values are reset first; otherwise
    // operators absent from this Private DICT would leave another's widths in place.
    dict.local_subrs_offset = 0;
    dict.default_width_x = 0;
    dict.nominal_width_x = 0;
    BeView v{data};
    if (!v.has(dict.private_offset, dict.private_size)) {
        dict.local_subrs = read_subrs(v, 0);
        return;
    }
    int32_t subrs = 0;
    if (dict.private_size != 0) {
        parse_dict(data.subspan(dict.private_offset, dict.private_size), [&](int code, const std::vector<Operand>& ops) {
            if (code == 19) subrs = arg_integer(ops, 0);
            else if (code == 20) dict.default_width_x = arg_integer(ops, 0);
            else if (code == 21) dict.nominal_width_x = arg_integer(ops, 0);
        });
    }
    // The Subrs operand counts from the start of the Private DICT, not of the font: an offset of
    // 2000 with Subrs 120 gives 2120. The sum is made in 64 bits and a negative one becomes 0.
    int64_t local = int64_t(dict.private_offset) + subrs;
    dict.local_subrs_offset = uint64_t(std::max<int64_t>(local, 0));
    dict.local_subrs = read_subrs(v, dict.local_subrs_offset);
}

// ---------------------------------------------------------------- charsets

// Standard Encoding: SID of codes 32..255 (0 for unassigned codes).
constexpr uint8_t kStandardEncoding[224] = {
      1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,  15,  16,
     17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,
     33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,
     49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,
     65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,
     81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,  96,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
      0, 111, 112, 113, 114,   0, 115, 116, 117, 118, 119, 120, 121, 122,   0, 123,
      0, 124, 125, 126, 127, 128, 129, 130, 131,   0, 132, 133,   0, 134, 135, 136,
    137,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0, 138,   0, 139,   0,   0,   0,   0, 140, 141, 142, 143,   0,   0,   0,   0,
      0, 144,   0,   0,   0, 145,   0,   0, 146, 147, 148, 149,   0,   0,   0,   0,
};

// SIDs by glyph index for the predefined charset that a charset offset of 1 selects; the table
// after it serves offset 2.
constexpr uint16_t kExpertCharset[] = {
    0,   1,   229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 13,  14,  15,  99,  239, 240, 241, 242, 243, 244,
    245, 246, 247, 248, 27,  28,  249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264,
    265, 266, 109, 110, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284,
    285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305, 306,
    307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 158, 155, 163, 319, 320, 321, 322, 323, 324, 325,
    326, 150, 164, 169, 327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 344,
    345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359, 360, 361, 362, 363, 364, 365, 366,
    367, 368, 369, 370, 371, 372, 373, 374, 375, 376, 377, 378};
// Pins the length that `standard_code_charstring` repeats as a plain number to bound its walk;
// change both together.
static_assert(sizeof(kExpertCharset) / sizeof(kExpertCharset[0]) == 166);

constexpr uint16_t kExpertSubsetCharset[] = {
    0,   1,   231, 232, 235, 236, 237, 238, 13,  14,  15,  99,  239, 240, 241, 242, 243, 244, 245, 246, 247, 248,
    27,  28,  249, 250, 251, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 109, 110, 267,
    268, 269, 270, 272, 300, 301, 302, 305, 314, 315, 158, 155, 163, 320, 321, 322, 323, 324, 325, 326, 150, 164,
    169, 327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 345, 346};
static_assert(sizeof(kExpertSubsetCharset) / sizeof(kExpertSubsetCharset[0]) == 87);

}  // namespace

// ---------------------------------------------------------------- CffFont

namespace {

// How many FDSelect format 3 ranges lie wholly within the data, of those it claims.
uint64_t readable_fd_ranges(const BeView& v, uint64_t fd_select) {
    // Ranges start after the format byte and the 16-bit count, three bytes each: a 16-bit first
    // glyph and a font DICT number.
    const uint64_t r0 = fd_select + 3;
    if (!v.has(r0, 3)) return 0;
    // The check above keeps this subtraction from wrapping. With 10 bytes left from `r0`, (10 - 3)
    // / 3 + 1 gives 3 whole ranges, even if the count claims 5.
    return std::min<uint64_t>(v.u16(fd_select + 1), (v.d.size() - r0 - 3) / 3 + 1);
}

// Whether FDSelect is of format 3 with starts that never fall: then the last range
// starting at or below a glyph, which the scan finds, can be searched by halves.
bool fd_ranges_in_order(const BeView& v, uint64_t fd_select) {
    // Equal neighbouring starts count as in order, since the search by halves also ends on the
    // last of them.
    if (!v.has(fd_select, 1) || v.u8(fd_select) != 3) return false;
    const uint64_t n = readable_fd_ranges(v, fd_select);
    for (uint64_t i = 1; i < n; ++i)
        if (v.u16(fd_select + 3 + 3 * (i - 1)) > v.u16(fd_select + 3 + 3 * i)) return false;
    return true;
}

}  // namespace

// Fails only when the header, one of the first three INDEXes or the first Top DICT cannot be read.
// Unreadable charstrings still give a font, one whose `charstring_count` is 0.
std::optional<CffFont> CffFont::parse(Bytes data) {
    if (data.size() < 3) return std::nullopt;
    BeView v{data};
    CffFont f;
    f.data = data;
    // The third header byte is the header's size, where the Name INDEX begins. The Top DICT,
    // String and Global Subr INDEXes follow back to back, so each can be found only once the one
    // before it has been read.
    auto name = read_index(v, data[2]);
    if (!name) return std::nullopt;
    auto top = read_index(v, name->end);
    if (!top) return std::nullopt;
    auto strings = read_index(v, top->end);
    if (!strings) return std::nullopt;
    f.global_subrs_offset = strings->end;
    f.global_subrs = read_subrs(v, f.global_subrs_offset);
    if (top->count == 0) return std::nullopt;
    auto entry = index_entry(v, *top, 0);
    if (!entry) return std::nullopt;
    // Must run before the Private DICT is read, as it sets the offset and size used there, and
    // `is_cid` and the offsets tested below.
    parse_cff_dict(*entry, f.top_dict, &f);
    parse_private_dict(f.top_dict, data);
    if (f.charstrings_offset != 0) f.charstrings_index = read_index(v, f.charstrings_offset);
    if (f.is_cid) {
        // The Font DICTs FDSelect can name (its entries are bytes), each with its Private
        // DICT, read once for every glyph load.
        std::vector<CffFontDict> dicts;
        // `read_font_dict` works from `f.data`, `f.top_dict` and `f.fd_array_offset`, so all three
        // must be final by now.
        if (auto fds = read_index(v, f.fd_array_offset))
            for (uint32_t fd = 0; fd < std::min<uint32_t>(fds->count, 256); ++fd) dicts.push_back(f.read_font_dict(fd));
        // Set even when the INDEX was unreadable: the empty list then sends every glyph to the Top
        // DICT, as `read_font_dict` would. Copies of the font share this one constant list.
        f.font_dicts = std::make_shared<const std::vector<CffFontDict>>(std::move(dicts));
        f.fd_ranges_ordered = fd_ranges_in_order(v, f.fd_select_offset);
    }
    return f;
}

// `search` may be true only if `fd_ranges_in_order` held for this data; the scan gives the right
// answer either way. Glyphs at or past `cid_count`, and formats other than 0 and 3, get font DICT
// 0.
uint32_t CffFont::font_dict_index(uint16_t glyph, bool search) const {
    BeView v{data};
    if (int64_t(glyph) >= int64_t(cid_count) || !v.has(fd_select_offset, 1)) return 0;
    const uint8_t format = v.u8(fd_select_offset);
    if (format == 0) return v.u8(fd_select_offset + 1 + glyph);
    if (format != 3) return 0;
    const uint16_t ranges = v.u16(fd_select_offset + 1);
    const uint64_t r0 = fd_select_offset + 3;
    if (ranges == 0 || ranges >= 0x8000 || v.u16(r0) > glyph) return 0;
    if (search) {
        // Starts that never fall: the last range starting at or below the glyph, by halves.
        uint64_t lo = 0, hi = readable_fd_ranges(v, fd_select_offset);
        // `lo` ends as the number of ranges starting at or below the glyph. For starts 0, 10, 20
        // and glyph 12, the middle 10 moves `lo` to 2, then 20 moves `hi` to 2, and range 1 is the
        // answer.
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (v.u16(r0 + 3 * mid) <= glyph) lo = mid + 1;
            else hi = mid;
        }
        return lo == 0 ? 0 : v.u8(r0 + 3 * (lo - 1) + 2);
    }
    // No early exit at a start above the glyph, because the starts may be out of order here: the
    // last match in the list wins.
    uint32_t fd = 0;
    for (uint32_t i = 0; i < ranges; ++i) {
        uint64_t r = r0 + 3 * uint64_t(i);
        if (!v.has(r, 3)) break;
        if (v.u16(r) <= glyph) fd = v.u8(r + 2);
    }
    return fd;
}

// Falls back to the Top DICT whenever the Font DICT cannot be reached, so callers always get a
// usable value.
CffFontDict CffFont::read_font_dict(uint32_t fd) const {
    BeView v{data};
    auto fds = read_index(v, fd_array_offset);
    if (!fds || fd >= fds->count) return top_dict;
    auto entry = index_entry(v, *fds, fd);
    if (!entry) return top_dict;
    CffFontDict d = top_dict;
    parse_cff_dict(*entry, d, nullptr);
    // With a size of 0 the copied Top DICT's subroutines and widths stay in force.
    if (d.private_size != 0) parse_private_dict(d, data);
    return d;
}

// The quick path for glyph loads: uses the list and the ordering flag `parse` prepared, and reads
// the DICT afresh only when there is no list.
CffFontDict CffFont::font_dict_for_glyph(uint16_t glyph) const {
    if (!is_cid) return top_dict;
    const uint32_t fd = font_dict_index(glyph, fd_ranges_ordered);
    if (font_dicts) return fd < font_dicts->size() ? (*font_dicts)[fd] : top_dict;
    return read_font_dict(fd);
}

// Reaches the same result as `font_dict_for_glyph` straight from the data, with neither the
// prepared list nor the search by halves.
CffFontDict CffFont::read_font_dict_for_glyph(uint16_t glyph) const {
    if (!is_cid) return top_dict;
    return read_font_dict(font_dict_index(glyph, false));
}

uint32_t CffFont::charstring_count() const { return charstrings_index ? charstrings_index->count : 0; }

Bytes CffFont::charstring(uint16_t glyph) const {
    if (!charstrings_index) return {};
    return index_entry(BeView{data}, *charstrings_index, glyph).value_or(Bytes{});
}

// Maps the code to a SID, then the SID to a glyph: code 65 is entry 33 of the table, SID 34. Codes
// outside 32 to 255 and unassigned ones take SID 0, which glyph 0 matches at once.
std::optional<std::pair<uint16_t, Bytes>> CffFont::standard_code_charstring(int32_t code) const {
    uint16_t sid = (code >= 32 && code <= 255) ? kStandardEncoding[code - 32] : 0;
    uint32_t glyphs = charstring_count();
    BeView v{data};
    // Walks the charset: visit(glyph, sid) until it answers true.
    auto walk = [&](auto&& visit) {
        // Charset data leaves out glyph 0, whose SID is 0, so it is visited here and the loops
        // below start at 1.
        if (visit(0u, uint16_t(0))) return;
        // Offset 0 selects the predefined charset in which SID and glyph index are equal; an
        // offset outside the data is treated the same way.
        if (charset_offset == 0 || (charset_offset > 2 && !v.has(charset_offset, 1))) {
            for (uint32_t g = 1; g < glyphs; ++g)
                if (visit(g, uint16_t(g))) return;
            return;
        }
        if (charset_offset == 1 || charset_offset == 2) {
            const uint16_t* table = charset_offset == 1 ? kExpertCharset : kExpertSubsetCharset;
            uint32_t size = charset_offset == 1 ? 166 : 87;
            for (uint32_t g = 1; g < glyphs && g < size; ++g)
                if (visit(g, table[g])) return;
            return;
        }
        if (glyphs <= 1) return;
        uint8_t format = v.u8(charset_offset);
        uint64_t pos = charset_offset + 1;
        uint32_t g = 1;
        if (format == 0) {
            for (; g < glyphs && v.has(pos, 2); ++g, pos += 2)
                if (visit(g, v.u16(pos))) return;
        } else if (format == 1 || format == 2) {
            uint64_t rec = format == 1 ? 3 : 4;
            while (g < glyphs && v.has(pos, rec)) {
                uint16_t first = v.u16(pos);
                // `left` counts the glyphs after the first, so the loop runs `left` + 1 times:
                // first 34 with 25 left covers SIDs 34 to 59. Formats 1 and 2 differ only in the
                // width of this count.
                uint32_t left = format == 1 ? v.u8(pos + 2) : v.u16(pos + 2);
                pos += rec;
                for (uint32_t k = 0; k <= left && g < glyphs; ++k, ++g)
                    if (visit(g, uint16_t(first + k))) return;
            }
        }
    };
    uint32_t found = 0;
    bool have = false;
    // The first pass accepts only a glyph whose index equals the SID, so that where a charset
    // lists a SID twice, that glyph wins over an earlier one. The second pass takes the first
    // glyph with the SID.
    walk([&](uint32_t g, uint16_t s) {
        if (g == sid && s == sid) {
            found = g;
            have = true;
            return true;
        }
        return false;
    });
    if (!have) {
        walk([&](uint32_t g, uint16_t s) {
            if (s == sid) {
                found = g;
                have = true;
                return true;
            }
            return false;
        });
    }
    // A SID the charset lacks falls back to glyph 0, so the test below fails only for a font
    // without charstrings.
    if (!have) found = 0;
    if (found >= glyphs) return std::nullopt;
    Bytes cs = charstring(uint16_t(found));
    if (cs.empty()) return std::nullopt;
    return std::pair<uint16_t, Bytes>{uint16_t(found), cs};
}

}  // namespace ostrel::itype
