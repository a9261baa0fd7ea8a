/*
 * Builds a BffntFont from the bytes of a font file, or returns an error and no partial font.
 * parse_bffnt checks the header, takes metrics and section offsets from fixed positions, has
 * parse_bntx unpack the sheet, then follows two linked chains of sections: widths and the
 * character map. The widths must be read first, because each glyph copies its cell's widths
 * through Layout at the moment it is added.
 */
#include "format/bffnt.hpp"

#include <array>
#include <cstring>
#include <unordered_set>

#include "base/bytes.hpp"

namespace ostrel::format {

namespace {

constexpr const char* kTruncated = "bffnt truncated";

struct WidthEntry {
    int8_t left = 0;
    uint8_t glyph_width = 0;
    uint8_t char_width = 0;
};

// Checked little-endian reads over borrowed bytes. Offsets are 64-bit so that a 32-bit file offset
// plus a field position cannot wrap.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    Result<uint8_t> u8(uint64_t at) const {
        if (!range_ok(bytes_.size(), at, 1)) return fail("{}", kTruncated);
        return bytes_[at];
    }
    Result<uint16_t> u16(uint64_t at) const {
        if (!range_ok(bytes_.size(), at, 2)) return fail("{}", kTruncated);
        return load_u16le(bytes_.data() + at);
    }
    Result<uint32_t> u32(uint64_t at) const {
        if (!range_ok(bytes_.size(), at, 4)) return fail("{}", kTruncated);
        return load_u32le(bytes_.data() + at);
    }
    Result<const uint8_t*> span(uint64_t at, uint64_t length) const {
        if (!range_ok(bytes_.size(), at, length)) return fail("{}", kTruncated);
        return bytes_.data() + at;
    }

private:
    std::span<const uint8_t> bytes_;
};

// Guards a section chain against links that lead back to a section already read.
class ChainGuard {
public:
    Result<void> visit(uint32_t offset) {
        if (!seen_.insert(offset).second) return fail("BFFNT: section chain loops");
        return {};
    }

private:
    std::unordered_set<uint32_t> seen_;
};

// Maps a cell index to its place in the sheet. It only points at the width table, which must
// outlive it, and cells_per_row must not be zero.
struct Layout {
    uint8_t cell_width, cell_height;
    uint16_t cells_per_row;
    const std::vector<WidthEntry>* widths;

    BffntCell cell(uint32_t index) const {
        BffntCell c;
        // Cells run left to right, then down, with one pixel before each. With 24 x 30 cells, 10
        // to a row, index 12 is column 2, row 1, so x = 2 * 25 + 1 = 51 and y = 1 * 31 + 1 = 32.
        const uint32_t column = index % cells_per_row, row = index / cells_per_row;
        c.cell_x = column * (uint32_t(cell_width) + 1) + 1;
        c.cell_y = row * (uint32_t(cell_height) + 1) + 1;
        if (index < widths->size()) {
            const WidthEntry& w = (*widths)[index];
            c.left = w.left, c.glyph_width = w.glyph_width, c.char_width = w.char_width;
        } else {
            c.glyph_width = c.char_width = cell_width;
        }
        return c;
    }
};

Result<void> read_widths(const Reader& r, uint32_t offset, std::vector<WidthEntry>& table) {
    ChainGuard guard;
    while (offset != 0) {
        TRY(guard.visit(offset));
        const uint16_t first = TRY(r.u16(offset));
        const uint16_t last = TRY(r.u16(uint64_t(offset) + 2));
        const uint32_t next = TRY(r.u32(uint64_t(offset) + 4));
        // An empty section has first one above last: 5 and 4 give a count of 0, while 6 and 4 are
        // refused before the subtraction below can wrap.
        if (uint32_t(first) > uint32_t(last) + 1) return fail("BFFNT: bad width section");
        const uint32_t count = uint32_t(last) + 1 - first;
        const uint8_t* e = TRY(r.span(uint64_t(offset) + 8, uint64_t(count) * 3));
        // The table only grows, and later sections overwrite earlier ones. Uncovered indexes below
        // its end keep zero widths; those past its end get the full cell width in Layout::cell.
        if (table.size() < size_t(last) + 1) table.resize(size_t(last) + 1);
        for (uint32_t i = 0; i < count; ++i, e += 3)
            table[first + i] = WidthEntry{static_cast<int8_t>(e[0]), e[1], e[2]};
        offset = next;
    }
    return {};
}

Result<void> read_maps(const Reader& r, uint32_t offset, const Layout& layout, std::vector<BffntGlyph>& glyphs) {
    ChainGuard guard;
    auto add = [&](uint32_t code, uint32_t index) {
        if (index == 0xFFFF) return;
        const BffntCell c = layout.cell(index);
        glyphs.push_back(BffntGlyph{code, c.cell_x, c.cell_y, c.left, c.glyph_width, c.char_width});
    };
    // Limits the total over all sections before any glyph of the section is added, since a short
    // method 0 section can name billions of codes. Codes that add() skips for index 0xFFFF count
    // too.
    auto reserve = [&](uint64_t more) -> Result<void> {
        if (glyphs.size() + more > kMaxBffntGlyphs) return fail("BFFNT: glyph map too large");
        glyphs.reserve(glyphs.size() + more);
        return {};
    };
    while (offset != 0) {
        TRY(guard.visit(offset));
        const uint64_t at = offset;
        const uint32_t first = TRY(r.u32(at));
        const uint32_t last = TRY(r.u32(at + 4));
        const uint16_t method = TRY(r.u16(at + 8));
        const uint32_t next = TRY(r.u32(at + 12));
        // A reversed range is an empty section, not an error. The 64-bit sum keeps 0 to 0xFFFFFFFF
        // at 2^32 codes instead of wrapping to 0.
        const uint64_t codes = last >= first ? uint64_t(last) - first + 1 : 0;
        // Consecutive codes take consecutive cells: with first 0x20 and base 5, code 0x22 gets
        // cell 7.
        if (method == 0) {
            const uint16_t base = TRY(r.u16(at + 16));
            TRY(reserve(codes));
            for (uint64_t i = 0; i < codes; ++i) add(uint32_t(first + i), uint32_t(base + i));
        } else if (method == 1) {
            const uint8_t* table = TRY(r.span(at + 16, codes * 2));
            TRY(reserve(codes));
            for (uint64_t i = 0; i < codes; ++i) add(uint32_t(first + i), load_u16le(table + 2 * i));
        } else {
            // Any other method is read as a list of 8-byte entries, each a 32-bit code and a
            // 16-bit index; first and last play no part.
            const uint32_t count = TRY(r.u32(at + 16));
            const uint8_t* entries = TRY(r.span(at + 20, uint64_t(count) * 8));
            TRY(reserve(count));
            for (uint32_t i = 0; i < count; ++i, entries += 8) add(load_u32le(entries), load_u16le(entries + 4));
        }
        offset = next;
    }
    return {};
}

}  // namespace

std::optional<BffntGlyph> BffntFont::glyph(uint32_t code) const {
    for (const BffntGlyph& g : glyphs)
        if (g.code == code) return g;
    return std::nullopt;
}

Result<BffntFont> parse_bffnt(std::span<const uint8_t> bytes) {
    if (bytes.size() < 6 || std::memcmp(bytes.data(), "FFNT", 4) != 0 || bytes[4] != 0xFF || bytes[5] != 0xFE)
        return fail("not a little-endian BFFNT");
    if (bytes.size() < 8) return fail("{}", kTruncated);
    const Reader r(bytes);
    const uint64_t finf = load_u16le(bytes.data() + 6);
    if (!range_ok(bytes.size(), finf, 4) || std::memcmp(bytes.data() + finf, "FINF", 4) != 0)
        return fail("BFFNT: no FINF");
    // These 32 bytes reach past the field at 0x1C, so the plain loads from FINF below need no
    // check of their own.
    if (!range_ok(bytes.size(), finf, 32)) return fail("{}", kTruncated);

    BffntFont font;
    const uint32_t tglp = TRY(r.u32(finf + 0x14));
    font.cell_width = TRY(r.u8(tglp));
    font.cell_height = TRY(r.u8(uint64_t(tglp) + 1));
    const uint8_t sheets = TRY(r.u8(uint64_t(tglp) + 2));
    font.height = bytes[finf + 0x09];
    font.width = bytes[finf + 0x0A];
    font.ascent = bytes[finf + 0x0B];
    font.line_feed = static_cast<int16_t>(load_u16le(bytes.data() + finf + 0x0C));
    const uint32_t cwdh = load_u32le(bytes.data() + finf + 0x18);
    const uint32_t cmap = load_u32le(bytes.data() + finf + 0x1C);
    font.baseline = TRY(r.u16(uint64_t(tglp) + 8));
    const uint16_t cells_per_row = TRY(r.u16(uint64_t(tglp) + 12));
    const uint32_t sheet_offset = TRY(r.u32(uint64_t(tglp) + 20));

    if (sheets != 1) return fail("BFFNT: {} sheets", sheets);
    if (cells_per_row == 0) return fail("BFFNT: no cells per row");
    if (sheet_offset > bytes.size()) return fail("{}", kTruncated);
    auto textures = TRY(parse_bntx(bytes.subspan(sheet_offset)));
    // A container with no textures parses without error, so front() depends on this check.
    if (textures.empty()) return fail("BFFNT: empty sheet");
    font.sheet = std::move(textures.front());

    std::vector<WidthEntry> widths;
    TRY(read_widths(r, cwdh, widths));
    const Layout layout{font.cell_width, font.cell_height, cells_per_row, &widths};

    const uint16_t alternate = load_u16le(bytes.data() + finf + 0x0E);
    if (alternate != 0xFFFF) font.alternate = layout.cell(alternate);

    TRY(read_maps(r, cmap, layout, font.glyphs));
    return font;
}

}  // namespace ostrel::format
