/*
 * Lays out a font file front to back and fills in the offsets as the sections get their places.
 * Each section is appended zero-filled, and its fields are then written by offset. The width and
 * map sections form two linked lists that start in FINF, and the sheet comes last, on a 16-byte
 * boundary. The offsets gathered on the way are handed to a caller that asks for them.
 */
#include "testing/bffnt_writer.hpp"

#include <cstring>

#include "format/bntx.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/byte_writer.hpp"

namespace ostrel::testing {

namespace {

struct Out {
    std::vector<uint8_t> b;
    void u8(size_t at, uint8_t v) { b[at] = v; }
    void u16(size_t at, uint16_t v) { ByteWriter(b).u16_at(at, v); }
    void u32(size_t at, uint32_t v) { ByteWriter(b).u32_at(at, v); }
    // Appends a section with its magic and size word; returns the offset of its data.
    size_t section(const char* magic, size_t data_size) {
        // Pads to 4 bytes before the section starts, so the padding is not counted in any
        // section's size word.
        b.resize((b.size() + 3) / 4 * 4);
        const size_t at = b.size();
        b.resize(at + 8 + data_size);
        std::memcpy(b.data() + at, magic, 4);
        u32(at + 4, uint32_t(8 + data_size));
        return at + 8;
    }
};

}  // namespace

std::vector<uint8_t> write_bffnt(const BffntWriterFont& s, BffntLayout* layout) {
    Out o;
    o.b.resize(0x14);
    std::memcpy(o.b.data(), "FFNT", 4);
    o.b[4] = 0xFF, o.b[5] = 0xFE;
    o.u16(6, 0x14);
    // section returns the data offset; taking 8 off makes finf the start of the section, magic
    // included, while the other offsets kept here point at data.
    const size_t finf = o.section("FINF", 0x18) - 8;
    o.u8(finf + 0x09, s.height);
    o.u8(finf + 0x0A, s.width);
    o.u8(finf + 0x0B, s.ascent);
    o.u16(finf + 0x0C, uint16_t(s.line_feed));
    o.u16(finf + 0x0E, s.alternate);

    const size_t tglp = o.section("TGLP", 24);
    o.u32(finf + 0x14, uint32_t(tglp));
    o.u8(tglp, s.cell_width);
    o.u8(tglp + 1, s.cell_height);
    o.u8(tglp + 2, s.sheet_count);
    o.u16(tglp + 8, s.baseline);
    o.u16(tglp + 12, s.cells_per_row);

    BffntLayout l;
    l.finf = finf;
    l.tglp_data = tglp;
    // `link` is where the next section's data offset has to be written: first a FINF field, then
    // the next field of the section just added. The last such field keeps its 0, which ends the
    // chain; an empty list leaves 0 in FINF.
    size_t link = finf + 0x18;
    for (const BffntWidths& w : s.widths) {
        const size_t at = o.section("CWDH", 8 + 3 * w.entries.size());
        o.u32(link, uint32_t(at));
        o.u16(at, w.first);
        o.u16(at + 2, w.last);
        for (size_t i = 0; i < w.entries.size(); ++i)
            for (int k = 0; k < 3; ++k) o.u8(at + 8 + 3 * i + k, uint8_t(w.entries[i][k]));
        link = at + 4;
        l.widths_data.push_back(at);
    }
    link = finf + 0x1C;
    for (const BffntMap& m : s.maps) {
        // Room after the 16 fixed bytes: one 2-byte index for direct, 2 bytes per table entry, or
        // a 4-byte count and 8 bytes per scan pair, of which the last 2 stay zero.
        size_t data = 2;
        if (m.method == 1) data = 2 * m.table.size();
        if (m.method > 1) data = 4 + 8 * m.scan.size();
        const size_t at = o.section("CMAP", 16 + data);
        o.u32(link, uint32_t(at));
        o.u32(at, m.first);
        o.u32(at + 4, m.last);
        o.u16(at + 8, m.method);
        if (m.method == 0) o.u16(at + 16, m.direct_index);
        if (m.method == 1)
            for (size_t i = 0; i < m.table.size(); ++i) o.u16(at + 16 + 2 * i, m.table[i]);
        if (m.method > 1) {
            o.u32(at + 16, uint32_t(m.scan.size()));
            for (size_t i = 0; i < m.scan.size(); ++i) {
                o.u32(at + 20 + 8 * i, m.scan[i].first);
                o.u16(at + 24 + 8 * i, m.scan[i].second);
            }
        }
        link = at + 12;
        l.map_data.push_back(at);
    }
    o.b.resize((o.b.size() + 15) / 16 * 16);
    l.sheet = o.b.size();
    // Can only be filled in now, since the width and map sections lie between TGLP and the sheet.
    o.u32(tglp + 20, uint32_t(l.sheet));
    o.b.insert(o.b.end(), s.sheet.begin(), s.sheet.end());
    if (layout) *layout = l;
    return o.b;
}

std::vector<uint8_t> small_font_sheet(uint32_t width, uint32_t height) {
    BntxWriterTexture t;
    t.name = "sheet";
    t.format = format::BntxFormat::R8;
    t.width = width;
    t.height = height;
    t.data.resize(size_t(width) * height);
    // The bytes wrap at 256, and as 7 is odd, 256 texels in a row all differ, so a misplaced texel
    // shows up.
    for (size_t i = 0; i < t.data.size(); ++i) t.data[i] = uint8_t(i * 7);
    return write_bntx({t});
}

}  // namespace ostrel::testing
