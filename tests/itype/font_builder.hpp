/*
 * Builds small fonts in memory, byte by byte, so a test can choose exactly which tables and field
 * values the parser sees. A big-endian writer fills each table, table builders return plain byte
 * buffers, and the font builders pair those buffers with tags and place them behind a directory.
 * Offsets are worked out from sizes before the data they point to is appended, so sizes and write
 * order must agree. Checksums and binary-search hints are left zero throughout. Two helpers go
 * beyond bytes: one fills an outline directly, and one parses a buffer while keeping it alive.
 */
#pragma once
// Hand-made sfnt fonts for the engine's tests: big-endian byte writing, the tables a
// face needs, glyf entries, cmaps, CFF tables and GPOS structures.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "itype/outline.hpp"
#include "itype/tt.hpp"

namespace ostrel::itype::testfont {

using Buf = std::vector<uint8_t>;

// Append-only big-endian writer. Each call returns the writer, so a table reads as one chain of
// fields in file order.
struct W {
    Buf b;
    W& u8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    // The high byte goes first; u8 drops everything above eight bits, so 0x1234 becomes 12 34
    // without masking.
    W& u16(uint32_t v) { u8(v >> 8); return u8(v); }
    // Negative values become two's complement: -200 is written as FF 38. Values outside 16 bits
    // lose their upper bits silently.
    W& i16(int32_t v) { return u16(uint32_t(v) & 0xFFFF); }
    W& u32(uint32_t v) { u16(v >> 16); return u16(v); }
    // Reads exactly four characters, so a shorter tag must be padded with spaces by the caller, as
    // in "CFF ".
    W& tag(const char* t) { for (int i = 0; i < 4; ++i) u8(uint8_t(t[i])); return *this; }
    W& raw(const Buf& x) { b.insert(b.end(), x.begin(), x.end()); return *this; }
    W& zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
    size_t size() const { return b.size(); }
    // Overwrites two bytes already written, for lengths known only at the end. There is no bounds
    // check, so at + 1 must be below size().
    void put16(size_t at, uint32_t v) { b[at] = uint8_t(v >> 8); b[at + 1] = uint8_t(v); }
};

// An sfnt of the given tables (in this order), directory at `base` within the file.
inline Buf sfnt(const std::vector<std::pair<std::string, Buf>>& tables, uint32_t base = 0) {
    W w;
    w.u32(0x00010000).u16(uint32_t(tables.size())).u16(0).u16(0).u16(0);
    // Table offsets count from the start of the file, not of this font, hence `base`. With base 0
    // and two tables the first one starts at 12 + 32 = 44.
    uint32_t offset = base + 12 + 16 * uint32_t(tables.size());
    for (const auto& [tag, data] : tables) {
        w.tag(tag.c_str()).u32(0).u32(offset).u32(uint32_t(data.size()));
        // Rounds up to a multiple of four, so a 5-byte table takes 8 bytes, while the directory
        // keeps the true length 5. The padding loop below must use the same rounding or later
        // offsets drift.
        offset += uint32_t((data.size() + 3) & ~size_t(3));
    }
    for (const auto& [tag, data] : tables) {
        w.raw(data);
        w.zeros(((data.size() + 3) & ~size_t(3)) - data.size());
    }
    return w.b;
}

// A collection of faces; only the first is ever used by the engine.
inline Buf collection(const std::vector<std::vector<std::pair<std::string, Buf>>>& faces, uint32_t num_fonts) {
    // Twelve bytes of fixed header plus one 32-bit offset per face. `num_fonts` is written
    // separately, so a test can declare a count that differs from the faces supplied.
    uint32_t header = 12 + 4 * uint32_t(faces.size());
    W w;
    w.tag("ttcf").u16(1).u16(0).u32(num_fonts);
    std::vector<Buf> bodies;
    uint32_t at = header;
    for (const auto& f : faces) {
        w.u32(at);
        // Each face is built with its own position as base, because its directory must hold
        // offsets from the start of the collection.
        bodies.push_back(sfnt(f, at));
        at += uint32_t(bodies.back().size());
    }
    for (const auto& body : bodies) w.raw(body);
    return w.b;
}

// Only the fields tests vary; the defaults make a plausible table, and changing `magic` or
// `glyph_data_format` gives an unusual one.
struct HeadParams {
    uint16_t units_per_em = 1000;
    int16_t y_min = -200, y_max = 800;
    int16_t loca_format = 0;
    uint16_t glyph_data_format = 0;
    uint32_t magic = 0x5F0F3CF5;
};
inline Buf head(const HeadParams& h = {}) {
    W w;
    // The 16 zero bytes are the created and modified times, which brings the bounding box to
    // offset 36.
    w.u32(0x00010000).u32(0).u32(0).u32(h.magic).u16(0).u16(h.units_per_em).zeros(16);
    w.i16(0).i16(h.y_min).i16(0).i16(h.y_max).u16(0).u16(8).i16(2).i16(h.loca_format).u16(h.glyph_data_format);
    return w.b;  // 54 bytes
}
inline Buf hhea(int16_t ascender, int16_t descender, uint16_t long_metrics) {
    W w;
    // The 26 zeros span everything from the line gap to the metric data format. `long_metrics`
    // must match the number of full records in hmtx.
    w.u32(0x00010000).i16(ascender).i16(descender).zeros(26).u16(long_metrics);
    return w.b;  // 36 bytes
}
inline Buf maxp(uint16_t glyphs, uint16_t twilight = 0, uint16_t storage = 0, uint16_t functions = 0) {
    W w;
    // The 2 is the maximum zone count, so the twilight zone is available to instructions; the
    // twilight, storage and function limits follow it.
    w.u32(0x00010000).u16(glyphs).zeros(8).u16(2).u16(twilight).u16(storage).u16(functions).u16(0).zeros(8);
    return w.b;  // 32 bytes
}
struct Os2Params {
    int16_t typo_ascender = 760, typo_descender = -240;
    uint16_t win_ascent = 900, win_descent = 300;
    uint32_t ranges[3] = {1, 0, 0};
    uint8_t family = 2;
    // Final table size. 78 ends just after the Windows descent; a smaller value cuts fields off
    // and a larger one adds zeros.
    size_t length = 78;
};
inline Buf os2(const Os2Params& o = {}) {
    W w;
    // The family byte lands at offset 32, the first PANOSE byte, and the Unicode ranges start at
    // 42.
    w.zeros(32).u8(o.family).zeros(9).u32(o.ranges[0]).u32(o.ranges[1]).u32(o.ranges[2]).u32(0);
    // Fills up to offset 68, where the typographic ascender belongs; 58 bytes are written so far,
    // so this adds 10.
    w.zeros(68 - w.size()).i16(o.typo_ascender).i16(o.typo_descender).i16(0).u16(o.win_ascent).u16(o.win_descent);
    w.b.resize(o.length, 0);
    return w.b;
}
inline Buf hmtx(const std::vector<std::pair<uint16_t, int16_t>>& longs, const std::vector<int16_t>& bearings = {}) {
    W w;
    // Full records come first, then bare bearings for glyphs that share the last advance.
    for (auto [adv, lsb] : longs) w.u16(adv).i16(lsb);
    for (int16_t lsb : bearings) w.i16(lsb);
    return w.b;
}

// A format 4 subtable from segments (start, end, delta, glyph ids when not by delta).
struct Seg {
    uint16_t start, end;
    int16_t delta;
    std::vector<uint16_t> glyphs;  // non-empty: by idRangeOffset
};
inline Buf cmap4(std::vector<Seg> segs) {
    // The format requires a final segment ending at 0xFFFF. Delta 1 maps that code to glyph 0,
    // since the sum wraps at 16 bits. Callers pass their segments in ascending order, without this
    // one.
    segs.push_back({0xFFFF, 0xFFFF, 1, {}});
    uint16_t n = uint16_t(segs.size());
    W w;
    w.u16(4).u16(0).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
    for (auto& s : segs) w.u16(s.end);
    w.u16(0);
    for (auto& s : segs) w.u16(s.start);
    for (auto& s : segs) w.i16(s.delta);
    size_t glyph_words = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
        if (segs[i].glyphs.empty()) {
            w.u16(0);
        } else {
            // The offset is counted from this very entry: n - i words reach the end of the offset
            // array, then the glyph ids already claimed are skipped. With n = 3 and two ids in
            // segment 0, segment 0 gets 6 and segment 1 gets 4 + 4 = 8.
            w.u16(uint32_t(2 * (n - i) + 2 * glyph_words));
            glyph_words += segs[i].glyphs.size();
        }
    }
    for (auto& s : segs)
        for (uint16_t g : s.glyphs) w.u16(g);
    // The length field at offset 2 can be filled only now that all glyph ids are written.
    w.put16(2, uint32_t(w.size()));
    return w.b;
}
inline Buf cmap12(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& groups) {
    W w;
    w.u16(12).u16(0).u32(16 + 12 * uint32_t(groups.size())).u32(0).u32(uint32_t(groups.size()));
    for (auto [s, e, g] : groups) w.u32(s).u32(e).u32(g);
    return w.b;
}
// A cmap of (platform, encoding, subtable) records.
inline Buf cmap(const std::vector<std::tuple<uint16_t, uint16_t, Buf>>& subtables) {
    W w;
    w.u16(0).u16(uint32_t(subtables.size()));
    // Subtable offsets count from the start of the cmap table, past the 4-byte header and the
    // 8-byte records.
    uint32_t at = 4 + 8 * uint32_t(subtables.size());
    for (auto& [p, e, t] : subtables) {
        w.u16(p).u16(e).u32(at);
        at += uint32_t(t.size());
    }
    for (auto& [p, e, t] : subtables) w.raw(t);
    return w.b;
}

struct P {
    int32_t x, y;
    bool on = true;
};
// A simple glyf entry with 16-bit deltas throughout.
inline Buf simple_glyph(const std::vector<std::vector<P>>& contours, const Buf& instructions = {}, int16_t x_min = 0,
                        int16_t y_max = 0) {
    W w;
    w.i16(int16_t(contours.size())).i16(x_min).i16(0).i16(0).i16(y_max);
    // End points are inclusive indices, so counting starts at -1: contours of 4 and 3 points give
    // 3 and 6.
    int end = -1;
    for (auto& c : contours) w.u16(uint32_t(end += int(c.size())));
    w.u16(uint32_t(instructions.size())).raw(instructions);
    // Only the on-curve bit is ever set. With the short and same bits clear, a reader expects a
    // 16-bit delta for each coordinate.
    for (auto& c : contours)
        for (auto& p : c) w.u8(p.on ? 1 : 0);
    // Deltas run on across contour boundaries, so `last` is reset only between the x and y passes.
    int32_t last = 0;
    for (auto& c : contours)
        for (auto& p : c) w.i16(p.x - last), last = p.x;
    last = 0;
    for (auto& c : contours)
        for (auto& p : c) w.i16(p.y - last), last = p.y;
    return w.b;
}

struct Component {
    uint16_t glyph = 0;
    uint16_t flags = 0x0003;  // words, x/y values
    int32_t arg1 = 0, arg2 = 0;
    // The number of values selects the scale flag when the glyph is written, so `flags` need not
    // include it.
    std::vector<int16_t> transform;  // 1, 2 or 4 F2Dot14 values
};
inline Component comp(uint16_t glyph) {
    Component c;
    c.glyph = glyph;
    return c;
}
inline Buf composite_glyph(const std::vector<Component>& parts, const Buf* instructions = nullptr) {
    W w;
    // A contour count of -1 marks the entry as composite.
    w.i16(-1).i16(0).i16(0).i16(0).i16(0);
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& c = parts[i];
        // The more-components bit is set on all but the last part, which tells a reader where the
        // list stops.
        uint16_t flags = c.flags | (i + 1 < parts.size() ? 0x0020 : 0);
        if (c.transform.size() == 1) flags |= 0x0008;
        if (c.transform.size() == 2) flags |= 0x0040;
        if (c.transform.size() == 4) flags |= 0x0080;
        // A non-null pointer sets the flag even when the buffer is empty, which then writes an
        // instruction length of zero.
        if (instructions) flags |= 0x0100;
        w.u16(flags).u16(c.glyph);
        // Without the words flag each argument shrinks to one byte, keeping its low eight bits.
        if (flags & 1) w.i16(c.arg1).i16(c.arg2);
        else w.u8(uint32_t(c.arg1)).u8(uint32_t(c.arg2));
        for (int16_t t : c.transform) w.i16(t);
    }
    if (instructions) w.u16(uint32_t(instructions->size())).raw(*instructions);
    return w.b;
}

// A TrueType font of the given glyf entries (long loca), one hmtx record each.
struct TrueTypeParams {
    std::vector<Buf> glyphs;
    std::vector<std::pair<uint16_t, int16_t>> metrics;  // defaults to (500, 0)
    HeadParams head;
    Os2Params os2;
    bool with_os2 = true;
    Buf cmap_table;
    std::vector<std::pair<std::string, Buf>> extra;
    uint16_t twilight = 0, storage = 0, functions = 0;
};
inline Buf truetype(const TrueTypeParams& s) {
    W loca, glyf;
    for (const auto& g : s.glyphs) {
        loca.u32(uint32_t(glyf.size()));
        glyf.raw(g);
        // Pads each glyph to an even length. An empty entry adds nothing, so its two loca offsets
        // are equal, meaning no outline.
        glyf.zeros(glyf.size() % 2);
    }
    // loca has one entry more than there are glyphs, so the last glyph's length can be found too.
    loca.u32(uint32_t(glyf.size()));
    HeadParams h = s.head;
    // Overrides the caller's value, because the offsets above are written as 32 bits.
    h.loca_format = 1;
    auto metrics = s.metrics;
    // Missing records are filled with the default and surplus ones dropped, keeping hmtx, hhea and
    // maxp in step.
    metrics.resize(s.glyphs.size(), {500, 0});
    std::vector<std::pair<std::string, Buf>> t = {
        {"head", head(h)},
        {"hhea", hhea(800, -200, uint16_t(metrics.size()))},
        {"maxp", maxp(uint16_t(s.glyphs.size()), s.twilight, s.storage, s.functions)},
    };
    if (s.with_os2) t.push_back({"OS/2", os2(s.os2)});
    t.push_back({"hmtx", hmtx(metrics)});
    if (!s.cmap_table.empty()) t.push_back({"cmap", s.cmap_table});
    t.push_back({"loca", loca.b});
    t.push_back({"glyf", glyf.b});
    for (const auto& e : s.extra) t.push_back(e);
    return sfnt(t);
}

// ---------------------------------------------------------------- CFF

inline Buf cff_index(const std::vector<Buf>& entries) {
    W w;
    w.u16(uint32_t(entries.size()));
    // An empty INDEX is just its two-byte count, with no offset size or offsets.
    if (entries.empty()) return w.b;
    w.u8(4);
    // INDEX offsets are relative to the byte before the data, so they start at 1; entries of 3 and
    // 5 bytes give 1, 4, 9.
    uint32_t off = 1;
    w.u32(off);
    for (const auto& e : entries) w.u32(off += uint32_t(e.size()));
    for (const auto& e : entries) w.raw(e);
    return w.b;
}
// DICT and charstring number encodings.
inline Buf dict_int(int32_t v) {
    W w;
    // Always the five-byte form, even for small values; cff() relies on this fixed size.
    w.u8(29).u32(uint32_t(v));
    return w.b;
}
inline Buf cs_int(int32_t v) {
    W w;
    // The three-byte form, holding -32768 to 32767.
    w.u8(28).i16(v);
    return w.b;
}
inline Buf cat(std::initializer_list<Buf> parts) {
    Buf out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct CffParams {
    std::vector<Buf> charstrings;
    std::vector<Buf> local_subrs;
    std::vector<Buf> global_subrs;
    int32_t default_width = 0, nominal_width = 0;
    Buf extra_top;      // more Top DICT operators
    Buf extra_private;  // more Private DICT operators
    // When false, the local subroutines are still appended but the Private DICT holds no reference
    // to them.
    bool subrs_operator = true;
};
// A CFF table: header, Name, Top DICT, String and Global Subrs INDEXes, CharStrings,
// then the Private DICT and its local Subrs.
inline Buf cff(const CffParams& s) {
    Buf name = cff_index({Buf{'T'}});
    Buf strings = cff_index({});
    Buf gsubrs = cff_index(s.global_subrs);
    Buf charstrings = cff_index(s.charstrings);
    // Top DICT of fixed size: CharStrings, Private (5-byte integers each).
    auto top_dict = [&](uint32_t cs_off, uint32_t priv_size, uint32_t priv_off) {
        return cat({dict_int(int32_t(cs_off)), Buf{17}, dict_int(int32_t(priv_size)), dict_int(int32_t(priv_off)), Buf{18},
                    s.extra_top});
    };
    // The Top DICT contains offsets that depend on its own length, so it is first measured with
    // zeros. Fixed-width integers make the real one equally long.
    size_t top_len = top_dict(0, 0, 0).size();
    size_t top_index_len = cff_index({Buf(top_len)}).size();
    uint32_t cs_off = uint32_t(4 + name.size() + top_index_len + strings.size() + gsubrs.size());
    uint32_t priv_off = cs_off + uint32_t(charstrings.size());
    Buf priv_body = cat({dict_int(s.default_width), Buf{20}, dict_int(s.nominal_width), Buf{21}, s.extra_private});
    // The six bytes are the Subrs operand and its operator. The operand counts from the start of
    // the Private DICT, so it equals the full size including itself, and the subroutines follow
    // directly.
    size_t priv_size = priv_body.size() + (s.subrs_operator ? 6 : 0);
    Buf priv = priv_body;
    if (s.subrs_operator) priv = cat({priv_body, dict_int(int32_t(priv_size)), Buf{19}});
    Buf out = {1, 0, 4, 4};
    out = cat({out, name, cff_index({top_dict(cs_off, uint32_t(priv.size()), priv_off)}), strings, gsubrs, charstrings, priv,
               cff_index(s.local_subrs)});
    return out;
}
// An OpenType font around a CFF table.
inline Buf cff_font(const Buf& cff_table, uint16_t glyphs, uint16_t units_per_em = 1000) {
    HeadParams h;
    h.units_per_em = units_per_em;
    // Each glyph gets advance 500 and bearing 0, whatever widths the charstrings state.
    std::vector<std::pair<uint16_t, int16_t>> m(glyphs, {500, 0});
    return sfnt({{"head", head(h)}, {"hhea", hhea(800, -200, glyphs)}, {"maxp", maxp(glyphs)}, {"OS/2", os2()},
                 {"hmtx", hmtx(m)}, {"CFF ", cff_table}});
}

// A scaled outline of the given contours (26.6 units; the same values serve as font
// units), with the eight phantom points after them: the origin at 0 and the advance
// point at `advance`.
inline GlyphOutline outline_of(const std::vector<std::vector<P>>& contours, int32_t advance = 0) {
    GlyphOutline o;
    for (const auto& c : contours) {
        o.contour_starts.push_back(uint16_t(o.cur_x.size()));
        for (const auto& p : c) {
            o.cur_x.push_back(p.x);
            o.cur_y.push_back(p.y);
            o.on_curve.push_back(p.on ? 1 : 0);
        }
        // Ends are inclusive, so each contour needs at least one point.
        o.contour_ends.push_back(uint16_t(o.cur_x.size() - 1));
    }
    for (size_t i = 0; i < kPhantomCount; ++i) {
        // Phantom points sit after the last contour end, so they belong to no contour; index 1
        // carries the advance.
        o.cur_x.push_back(i == 1 ? advance : 0);
        o.cur_y.push_back(0);
        o.on_curve.push_back(0);
    }
    // Original, unscaled and current positions start out identical, with no point marked as
    // touched.
    o.org_x = o.orus_x = o.cur_x;
    o.org_y = o.orus_y = o.cur_y;
    o.touch.assign(o.cur_x.size(), 0);
    return o;
}
// A clockwise rectangle (the outer direction of TrueType outlines).
inline std::vector<P> rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Runs up the left side, across the top and down the right. Clockwise holds for x0 < x1 and y0
    // < y1 with y pointing up; swapping one pair reverses the direction.
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// A face over bytes that stay alive for the rest of the test run (faces borrow).
inline std::optional<OutlineFace> parse_kept(Buf b) {
    // A deque, because push_back leaves references to earlier elements valid, so buffers of faces
    // parsed before stay in place.
    static std::deque<Buf> keep;
    keep.push_back(std::move(b));
    return OutlineFace::parse(keep.back());
}

}  // namespace ostrel::itype::testfont
