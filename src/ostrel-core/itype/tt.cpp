/*
 * Reads sfnt fonts straight from borrowed bytes: it finds tables, maps characters to glyphs and
 * back, and derives metrics and the font-unit scale. `OutlineFace::parse` picks the face's
 * directory, rejects faces it can't use, and records table offsets, header values, the character
 * subtable and a reverse table in the face. The later lookups work from those fields and the same
 * bytes, so the bytes must outlive the face. Positions are held in 64 bits, so that adding 32-bit
 * file offsets can't wrap before a range check. A failed lookup gives an absent value, glyph 0,
 * code point 0xFFFF or empty bytes.
 */
#include "itype/tt.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/numeric.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {

namespace {

// Tags are compared as four raw bytes, so a three-letter name needs its trailing space: "CFF "
// matches a record and "CFF" could not.
constexpr Tag kHead = make_tag("head"), kHhea = make_tag("hhea"), kMaxp = make_tag("maxp"), kVhea = make_tag("vhea"),
              kVmtx = make_tag("vmtx"), kOs2 = make_tag("OS/2"), kLoca = make_tag("loca"), kGlyf = make_tag("glyf"),
              kCff = make_tag("CFF "), kHmtx = make_tag("hmtx"), kCmap = make_tag("cmap");

// The size test comes first, since `memcmp` reads four bytes whatever the length of the data.
bool is_collection(Bytes data) { return data.size() >= 4 && std::memcmp(data.data(), "ttcf", 4) == 0; }

}  // namespace

// Encoding records are 8 bytes each from `cmap` + 4 on: platform, encoding, then an offset counted
// from the start of cmap and not of the file. With cmap at 1000, record 1 lies at 1012, and an
// offset field of 28 there gives 1028. The result isn't checked against the data; the readers of
// the subtable do that.
std::optional<uint64_t> cmap_subtable(const BeView& v, uint32_t cmap, uint16_t encoding) {
    uint16_t count = v.u16(uint64_t(cmap) + 2);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t rec = uint64_t(cmap) + 4 + 8 * uint64_t(i);
        if (!v.has(rec, 8)) break;
        if (v.u16(rec) == 3 && v.u16(rec + 2) == encoding) return uint64_t(cmap) + v.u32(rec + 4);
    }
    return std::nullopt;
}

namespace {

// Scans the groups in file order, and the first one holding the code point wins, even where groups
// overlap. A group 65..90 with first glyph 36 maps 67 to 36 + 2 = 38. The sum is cut to 16 bits,
// the width of a glyph number.
uint16_t lookup_format12(const BeView& v, uint64_t sub, uint32_t code) {
    if (!v.has(sub, 16)) return 0;
    uint32_t groups = v.u32(sub + 12);
    for (uint64_t i = 0; i < groups; ++i) {
        uint64_t g = sub + 16 + 12 * i;
        if (!v.has(g, 12)) break;  // every later group lies past the data too
        uint32_t start = v.u32(g), end = v.u32(g + 4);
        if (start <= code && code <= end) return uint16_t(v.u32(g + 8) + (code - start));
    }
    return 0;
}

// Positions of the four parallel arrays of a format 4 subtable, with one 2-byte entry per segment
// in each. Two unused bytes follow the end codes, which is why the starts begin at 16 + 2n and not
// at 14 + 2n. For two segments the arrays begin at 14, 20, 24 and 28 past `sub`.
struct Format4 {
    uint64_t sub;
    uint32_t seg_count;
    uint64_t end_at(uint32_t i) const { return sub + 14 + 2 * uint64_t(i); }
    uint64_t start_at(uint32_t i) const { return sub + 16 + 2 * uint64_t(seg_count) + 2 * uint64_t(i); }
    uint64_t delta_at(uint32_t i) const { return sub + 16 + 4 * uint64_t(seg_count) + 2 * uint64_t(i); }
    uint64_t range_at(uint32_t i) const { return sub + 16 + 6 * uint64_t(seg_count) + 2 * uint64_t(i); }
};

// Glyph of `code` in segment i of a format 4 subtable (reads outside the data give 0).
uint16_t format4_glyph(const BeView& v, const Format4& f, uint32_t i, uint32_t code) {
    uint64_t start_pos = f.start_at(i), delta_pos = f.delta_at(i), range_pos = f.range_at(i);
    if (!v.has(start_pos, 2) || !v.has(delta_pos, 2) || !v.has(range_pos, 2)) return 0;
    uint16_t start = v.u16(start_pos), delta = v.u16(delta_pos), range = v.u16(range_pos);
    // The caller has matched the end code only, so a code point in the gap before this segment is
    // caught here. It also keeps `code - start` below from wrapping.
    if (code < start) return 0;
    // The addition is modulo 65536, which lets a delta act as a negative number: code 65 with
    // delta 0xFFC3 (-61) gives glyph 4.
    if (range == 0) return uint16_t(code + delta);
    // The range value counts bytes from its own position in the file, not from the start of the
    // subtable, so `range_pos` is part of the sum.
    uint64_t at = range_pos + range + 2 * uint64_t(code - start);
    if (!v.has(at, 2)) return 0;
    uint16_t g = v.u16(at);
    // A stored 0 means that no glyph exists and must stay 0; adding the delta would turn it into
    // some unrelated glyph.
    return g == 0 ? 0 : uint16_t(g + delta);
}

uint16_t lookup_format4(const BeView& v, uint64_t sub, uint32_t code) {
    // Format 4 holds 16-bit codes, so a larger code point can't be in it.
    if (code > 0xFFFF || !v.reaches(sub + 8)) return 0;
    Format4 f{sub, uint32_t(v.u16(sub + 6) / 2)};
    if (f.seg_count == 0) return 0;
    for (uint32_t i = 0; i < f.seg_count; ++i) {
        if (!v.has(f.end_at(i), 2)) break;
        // The first segment ending at or past the code point settles the answer, even if it starts
        // after it; later segments aren't tried. `lookup_ordered_subtable` relies on the same
        // rule.
        if (v.u16(f.end_at(i)) >= code) return format4_glyph(v, f, i, code);
    }
    return 0;
}

}  // namespace

uint16_t lookup_subtable(const BeView& v, uint64_t sub, uint32_t code) {
    if (!v.has(sub, 2)) return 0;
    switch (v.u16(sub)) {
        case 12: return lookup_format12(v, sub, code);
        case 4: return lookup_format4(v, sub, code);
        default: return 0;
    }
}

namespace {

// How many of `count` records of `size` bytes, `stride` apart from `first` on, lie
// wholly within the data: the plain scans stop at the first that does not.
uint64_t readable_records(const BeView& v, uint64_t first, uint64_t stride, uint64_t size, uint64_t count) {
    // This test also guards the subtraction below, which is unsigned and would wrap if the first
    // record did not fit.
    if (!v.has(first, size)) return 0;
    // With 40 bytes of data, `first` 16 and records of 12 bytes 12 apart, (40 - 16 - 12) / 12 + 1
    // = 2 records fit, at 16 and 28.
    return std::min<uint64_t>(count, (v.d.size() - first - size) / stride + 1);
}

uint64_t format12_groups(const BeView& v, uint64_t sub) {
    return v.has(sub, 16) ? readable_records(v, sub + 16, 12, 12, v.u32(sub + 12)) : 0;
}

uint64_t format4_segments(const BeView& v, uint64_t sub) {
    if (!v.reaches(sub + 8)) return 0;
    return readable_records(v, sub + 14, 2, 2, v.u16(sub + 6) / 2);
}

}  // namespace

namespace {
// The subtable that glyph lookups read: the full repertoire first, then the basic one.
std::optional<uint64_t> glyph_lookup_subtable(const BeView& v, const std::optional<uint32_t>& cmap) {
    // Encoding 10 is tried before encoding 1 here, while `reverse_cmap_subtable` tries them the
    // other way round. In a font with both, the two directions can therefore read different
    // subtables.
    if (!cmap || !v.reaches(uint64_t(*cmap) + 4) || v.u16(uint64_t(*cmap) + 2) == 0) return std::nullopt;
    auto sub = cmap_subtable(v, *cmap, 10);
    if (!sub) sub = cmap_subtable(v, *cmap, 1);
    return sub;
}
}  // namespace

// Only readable records are checked, the same ones that the scan and the halving search reach. A
// subtable with none of them counts as ordered, and both searches then give 0.
bool subtable_is_ordered(const BeView& v, uint64_t sub) {
    if (!v.has(sub, 2)) return false;
    const uint16_t format = v.u16(sub);
    if (format == 12) {
        // Groups in increasing order that do not overlap: the one group holding a code
        // point is the first the scan meets.
        const uint64_t n = format12_groups(v, sub);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t g = sub + 16 + 12 * i;
            // Touching ends count as overlap: after 10..20, a group 20..30 would hold code 20
            // twice, and the halving search would take the later group where the scan takes the
            // earlier.
            if (v.u32(g) > v.u32(g + 4) || (i > 0 && v.u32(g - 12 + 4) >= v.u32(g))) return false;
        }
        return true;
    }
    if (format == 4) {
        // End codes that never fall: the first segment ending at or past a code point is
        // the first of those the scan meets.
        const uint64_t n = format4_segments(v, sub);
        // Equal end codes are allowed, because the halving search settles on the first of them, as
        // the scan does.
        for (uint64_t i = 1; i < n; ++i)
            if (v.u16(sub + 14 + 2 * (i - 1)) > v.u16(sub + 14 + 2 * i)) return false;
        return true;
    }
    return false;
}

// Requires `subtable_is_ordered` to have said yes for this subtable; on unordered ranges the
// halving can step over the range that holds the code point.
uint16_t lookup_ordered_subtable(const BeView& v, uint64_t sub, uint32_t code) {
    if (!v.has(sub, 2)) return 0;
    const uint16_t format = v.u16(sub);
    if (format == 12) {
        // The last group starting at or below the code point.
        uint64_t lo = 0, hi = format12_groups(v, sub);
        // Ends with `lo` as the number of groups starting at or below the code point. For starts
        // 32, 160 and 8192 and code 200 it ends at 2, so group 1 is the one candidate.
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (v.u32(sub + 16 + 12 * mid) <= code) lo = mid + 1;
            else hi = mid;
        }
        if (lo == 0) return 0;
        const uint64_t g = sub + 16 + 12 * (lo - 1);
        // The candidate may end before the code point, which then lies in a gap and has no glyph.
        return code <= v.u32(g + 4) ? uint16_t(v.u32(g + 8) + (code - v.u32(g))) : 0;
    }
    if (format == 4) {
        if (code > 0xFFFF || !v.reaches(sub + 8)) return 0;
        const Format4 f{sub, uint32_t(v.u16(sub + 6) / 2)};
        // The first segment ending at or past the code point.
        uint64_t lo = 0, hi = format4_segments(v, sub);
        // For end codes 90, 122 and 65535 and code 100, the middle 122 is not below 100, so `hi`
        // becomes 1; then 90 is below it and `lo` becomes 1, the segment ending at 122.
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (v.u16(f.end_at(uint32_t(mid))) < code) lo = mid + 1;
            else hi = mid;
        }
        // `lo` equal to the segment count means that every readable segment ends before the code
        // point.
        return lo < format4_segments(v, sub) ? format4_glyph(v, f, uint32_t(lo), code) : 0;
    }
    return 0;
}

namespace {

// Walks the subtable in file order and returns the first code point found for the glyph, or
// 0xFFFF. `reverse_table` must keep the same order and the same skips, because
// `code_point_of_glyph` answers from either.
uint32_t reverse_subtable(const BeView& v, uint64_t sub, uint16_t glyph) {
    if (!v.has(sub, 2)) return 0xFFFF;
    uint16_t format = v.u16(sub);
    if (format == 12) {
        if (!v.has(sub, 16)) return 0xFFFF;
        uint32_t groups = v.u32(sub + 12);
        for (uint64_t i = 0; i < groups; ++i) {
            uint64_t g = sub + 16 + 12 * i;
            if (!v.has(g, 12)) break;
            uint64_t start = v.u32(g), end = v.u32(g + 4), first = v.u32(g + 8);
            // A reversed range holds nothing, and `end - start` would wrap to a huge length if it
            // went on.
            if (end < start) continue;
            if (first <= glyph && glyph <= first + (end - start)) return uint32_t(start + (glyph - first));
        }
        return 0xFFFF;
    }
    if (format != 4 || !v.reaches(sub + 8)) return 0xFFFF;
    Format4 f{sub, uint32_t(v.u16(sub + 6) / 2)};
    for (uint32_t i = 0; i < f.seg_count; ++i) {
        if (!v.has(f.end_at(i), 2)) break;
        if (!v.has(f.start_at(i), 2) || !v.has(f.delta_at(i), 2) || !v.has(f.range_at(i), 2)) continue;
        uint32_t end = v.u16(f.end_at(i)), start = v.u16(f.start_at(i));
        uint16_t delta = v.u16(f.delta_at(i));
        if (end < start) continue;
        if (v.u16(f.range_at(i)) == 0) {
            // Undoes the delta modulo 65536: glyph 4 with delta 0xFFC3 gives 4 + 61 = 65, which
            // counts only if the segment covers it.
            uint16_t code = uint16_t(glyph - delta);
            if (start <= code && code <= end) return code;
            continue;
        }
        // Scan the segment's glyph array directly: an entry e maps to e + delta unless it is 0.
        if (glyph == 0) continue;
        uint16_t want = uint16_t(glyph - delta);
        // A stored entry of 0 means no glyph, so finding one would be a false match.
        if (want == 0) continue;
        uint64_t first = f.range_at(i) + v.u16(f.range_at(i));
        if (first >= v.d.size()) continue;
        // Entries past the data read nothing.
        uint64_t available = (v.d.size() - first) / 2;
        // The last segment's array may run past the data, so the scan is cut to the whole entries
        // that exist.
        uint64_t count = std::min<uint64_t>(uint64_t(end - start) + 1, available);
        const uint8_t* p = v.d.data() + first;
        // Entries are stored high byte first, so comparing the two bytes finds `want` without
        // assembling each entry.
        const uint8_t hi = uint8_t(want >> 8), lo = uint8_t(want);
        for (uint64_t k = 0; k < count; ++k)
            if (p[2 * k] == hi && p[2 * k + 1] == lo) return uint32_t(start + k);
    }
    return 0xFFFF;
}

// A glyph's entry in the table `reverse_table` builds when nothing maps to it.
constexpr uint32_t kNoCodePoint = 0xFFFFFFFF;
// Entries the table may visit before it gives up (hostile maps list overlapping ranges).
constexpr uint64_t kReverseTableWork = uint64_t(1) << 21;

// The answers of `reverse_subtable` for glyphs 0 .. count - 1 (glyph 0 left out): the
// same walk in the same order, each glyph keeping the first code point that maps to it.
std::vector<uint32_t> reverse_table(const BeView& v, uint64_t sub, uint16_t count) {
    std::vector<uint32_t> table(count, kNoCodePoint);
    uint64_t work = 0;
    auto set = [&](uint32_t glyph, uint32_t code) {
        // The first code point stays, as in the search. The test for 0 also drops sums of entry
        // and delta that wrap round to glyph 0.
        if (glyph != 0 && glyph < count && table[glyph] == kNoCodePoint) table[glyph] = code;
    };
    if (count == 0 || !v.has(sub, 2)) return {};
    const uint16_t format = v.u16(sub);
    if (format == 12) {
        if (!v.has(sub, 16)) return {};
        const uint32_t groups = v.u32(sub + 12);
        for (uint64_t i = 0; i < groups; ++i) {
            const uint64_t g = sub + 16 + 12 * i;
            if (!v.has(g, 12)) break;
            const uint64_t start = v.u32(g), end = v.u32(g + 4), first = v.u32(g + 8);
            // Each group costs one step even when it is skipped below, so a long list of useless
            // groups also uses up the limit.
            if (++work > kReverseTableWork) return {};
            if (end < start || first >= count) continue;
            // Glyphs past the table are cut off before the work is counted. With `count` 100, a
            // group of 95 codes from glyph 90 on fills 90..99 and costs 1 + 9 = 10. `count` is not
            // 0 here, so `count - 1` can't go negative.
            const uint64_t last = std::min<uint64_t>(first + (end - start), count - 1);
            work += last - first;
            if (work > kReverseTableWork) return {};
            for (uint64_t glyph = first; glyph <= last; ++glyph) set(uint32_t(glyph), uint32_t(start + (glyph - first)));
        }
        return table;
    }
    if (format != 4 || !v.reaches(sub + 8)) return {};
    const uint32_t seg_count = uint32_t(v.u16(sub + 6) / 2);
    const uint64_t end_at = sub + 14, start_at = sub + 16 + 2 * uint64_t(seg_count);
    const uint64_t delta_at = start_at + 2 * uint64_t(seg_count), range_at = delta_at + 2 * uint64_t(seg_count);
    for (uint32_t i = 0; i < seg_count; ++i) {
        const uint64_t e = end_at + 2 * uint64_t(i), s = start_at + 2 * uint64_t(i);
        const uint64_t d = delta_at + 2 * uint64_t(i), r = range_at + 2 * uint64_t(i);
        if (!v.has(e, 2)) break;
        if (!v.has(s, 2) || !v.has(d, 2) || !v.has(r, 2)) continue;
        const uint32_t end = v.u16(e), start = v.u16(s);
        const uint16_t delta = v.u16(d);
        if (end < start) continue;
        // Counted before the loops run, so one segment can't overshoot the limit unnoticed. A
        // segment covers at most 65536 codes, and the limit of 2097152 leaves room for 32 such
        // segments.
        work += uint64_t(end - start) + 1;
        if (work > kReverseTableWork) return {};
        if (v.u16(r) == 0) {
            // `code` is 32 bits wide so that the loop ends for a segment reaching 0xFFFF; a 16-bit
            // counter would wrap to 0 and run on.
            for (uint32_t code = start; code <= end; ++code) set(uint16_t(code + delta), code);
            continue;
        }
        const uint64_t first = r + v.u16(r);
        if (first >= v.d.size()) continue;
        const uint64_t available = (v.d.size() - first) / 2;
        const uint64_t n = std::min<uint64_t>(uint64_t(end - start) + 1, available);
        const uint8_t* p = v.d.data() + first;
        for (uint64_t k = 0; k < n; ++k) {
            const uint16_t entry = uint16_t(p[2 * k] << 8 | p[2 * k + 1]);
            if (entry != 0) set(uint16_t(entry + delta), uint32_t(start + k));
        }
    }
    return table;
}

// The subtable the reverse search walks.
std::optional<uint64_t> reverse_cmap_subtable(const BeView& v, const std::optional<uint32_t>& cmap) {
    if (!cmap || !v.reaches(uint64_t(*cmap) + 4)) return std::nullopt;
    auto sub = cmap_subtable(v, *cmap, 1);
    if (!sub) sub = cmap_subtable(v, *cmap, 10);
    return sub;
}

}  // namespace

uint32_t reverse_cmap_lookup(const OutlineFace& face, uint16_t glyph) {
    BeView v{face.data};
    if (glyph == 0) return 0xFFFF;
    const auto sub = reverse_cmap_subtable(v, face.cmap_offset);
    return sub ? reverse_subtable(v, *sub, glyph) : 0xFFFF;
}

// A plain font has its directory at 0; a collection stores the first face's offset at byte 12. The
// 16-byte minimum applies to collections for either value of `need_fonts`, which only adds the
// test for a zero font count.
std::optional<uint64_t> sfnt_directory(Bytes data, bool need_fonts) {
    if (data.size() < 4) return std::nullopt;
    if (!is_collection(data)) return 0;
    BeView v{data};
    if (data.size() < 16) return std::nullopt;
    if (need_fonts && v.u32(8) == 0) return std::nullopt;
    return v.u32(12);
}

// Records are 16 bytes, from 12 past the directory on, with the tag first and the table offset 8
// bytes in. The first record with the tag decides. The offset counts from the start of the data,
// also within a collection, and isn't checked here, so callers must test each read they make
// through it.
std::optional<uint32_t> find_sfnt_table(Bytes data, uint64_t directory, Tag tag) {
    BeView v{data};
    if (!v.reaches(directory + 6)) return std::nullopt;
    uint16_t count = v.u16(directory + 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t rec = directory + 12 + 16 * uint64_t(i);
        if (!v.has(rec, 4)) break;  // later records lie past the end as well
        if (std::memcmp(data.data() + rec, tag.data(), 4) != 0) continue;
        if (!v.has(rec + 8, 4)) return std::nullopt;
        return v.u32(rec + 8);
    }
    return std::nullopt;
}

// Answers true only once a head record has been found. Data too short to search, an empty
// directory or a missing head gives false, so false alone doesn't mean that the face can be
// parsed; `parse` tests those cases itself.
bool outline_font_is_refused(Bytes data) {
    if (data.size() < 4) return false;
    uint64_t dir = 0;
    BeView v{data};
    if (is_collection(data)) {
        if (data.size() < 16 || v.u32(8) == 0) return false;
        dir = v.u32(12);
    }
    if (!v.reaches(dir + 6) || v.u16(dir + 4) == 0) return false;
    // The first head record decides, even when its offset field is unreadable.
    uint16_t count = v.u16(dir + 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t rec = dir + 12 + 16 * uint64_t(i);
        if (!v.has(rec, 4)) break;
        if (std::memcmp(data.data() + rec, "head", 4) != 0) continue;
        if (!v.has(rec + 8, 4)) return true;
        uint64_t head = v.u32(rec + 8);
        if (!v.reaches(head + 16) || !v.reaches(head + 54)) return true;
        // The magic number that the sfnt format requires in each head table.
        if (v.u32(head + 12) != 0x5F0F3CF5) return true;
        uint16_t w = v.u16(head + 52);
        uint8_t hi = uint8_t(w >> 8);
        // Of the words with high byte 6, only 0x0600 and 0x0601 get through.
        return hi == 2 || hi == 4 || hi == 5 || hi == 7 || (w >= 0x0602 && w <= 0x06FF) || w == 0x9654 || w == 0x9655;
    }
    return false;
}

std::optional<OutlineFace> OutlineFace::parse(Bytes data) {
    BeView v{data};
    auto dir = sfnt_directory(data, true);
    if (!dir) return std::nullopt;
    if (!v.reaches(*dir + 6) || v.u16(*dir + 4) == 0) return std::nullopt;
    OutlineFace f;
    f.data = data;
    f.directory = *dir;
    auto head = f.find_table(kHead);
    if (!head) return std::nullopt;
    if (outline_font_is_refused(data)) return std::nullopt;
    auto hhea = f.find_table(kHhea);
    if (!hhea) return std::nullopt;
    auto maxp = f.find_table(kMaxp);
    if (!maxp) return std::nullopt;
    auto vhea = f.find_table(kVhea), vmtx = f.find_table(kVmtx);
    // Both tables are needed; with just one the face counts as having no vertical metrics, and
    // `glyph_unit_metrics` derives them. A vhea that is present but too short fails the whole
    // face.
    if (vhea && vmtx) {
        if (!v.reaches(uint64_t(*vhea) + 36)) return std::nullopt;
        f.vertical_metrics = true;
        f.vmtx_offset = *vmtx;
        f.long_vertical_metrics = v.u16(uint64_t(*vhea) + 34);
    }
    // The OS/2 values take precedence over those of hhea. An OS/2 table that is too short fails
    // the face and doesn't fall back to hhea.
    if (auto os2 = f.find_table(kOs2)) {
        if (!v.reaches(uint64_t(*os2) + 72)) return std::nullopt;
        f.ascender = v.i16(uint64_t(*os2) + 68);
        f.descender = v.i16(uint64_t(*os2) + 70);
    } else {
        if (!v.reaches(uint64_t(*hhea) + 8)) return std::nullopt;
        f.ascender = v.i16(uint64_t(*hhea) + 4);
        f.descender = v.i16(uint64_t(*hhea) + 6);
    }
    auto loca = f.find_table(kLoca), glyf = f.find_table(kGlyf);
    // Where a font has both kinds of outline, loca and glyf win and the CFF table is not read, so
    // `is_truetype` holds.
    if (loca && glyf) {
        f.loca_offset = *loca;
        f.glyf_offset = *glyf;
    } else {
        auto cff = f.find_table(kCff);
        // `subspan` is undefined for an offset past the end, so the offset is tested first.
        if (!cff || *cff >= data.size()) return std::nullopt;
        f.cff = CffFont::parse(data.subspan(*cff));
        if (!f.cff) return std::nullopt;
    }
    if (!v.reaches(uint64_t(*head) + 20) || !v.reaches(uint64_t(*maxp) + 6) || !v.reaches(uint64_t(*head) + 52))
        return std::nullopt;
    f.units_per_em = v.u16(uint64_t(*head) + 18);
    f.glyph_count = v.u16(uint64_t(*maxp) + 4);
    f.long_loca = v.i16(uint64_t(*head) + 50) != 0;
    auto hmtx = f.find_table(kHmtx);
    if (!hmtx || !v.reaches(uint64_t(*hhea) + 36)) return std::nullopt;
    f.hmtx_offset = *hmtx;
    f.long_horizontal_metrics = v.u16(uint64_t(*hhea) + 34);
    // The character map is optional: without it the face still parses, and `glyph_index` answers
    // 0.
    f.cmap_offset = f.find_table(kCmap);
    // A face without units per em has no scale at any size.
    if (f.units_per_em == 0) return std::nullopt;
    f.glyph_subtable = glyph_lookup_subtable(v, f.cmap_offset);
    f.glyph_subtable_ordered = f.glyph_subtable && subtable_is_ordered(v, *f.glyph_subtable);
    if (const auto sub = reverse_cmap_subtable(v, f.cmap_offset)) {
        // `glyph_count` sets the table's size, so it has to be read before this point.
        auto table = reverse_table(v, *sub, f.glyph_count);
        if (!table.empty()) f.glyph_code_points = std::make_shared<const std::vector<uint32_t>>(std::move(table));
    }
    return f;
}

uint16_t OutlineFace::glyph_index(uint32_t code_point) const {
    if (!glyph_subtable) return 0;
    BeView v{data};
    return glyph_subtable_ordered ? lookup_ordered_subtable(v, *glyph_subtable, code_point)
                                  : lookup_subtable(v, *glyph_subtable, code_point);
}

uint32_t OutlineFace::code_point_of_glyph(uint16_t glyph) const {
    if (glyph != 0 && glyph_code_points && glyph < glyph_code_points->size()) {
        const uint32_t code = (*glyph_code_points)[glyph];
        // The table marks a glyph without a code point by a 32-bit value, turned here into the
        // 0xFFFF that the search returns.
        return code == kNoCodePoint ? 0xFFFF : code;
    }
    return reverse_cmap_lookup(*this, glyph);
}

GlyphUnitMetrics OutlineFace::glyph_unit_metrics(uint16_t glyph) const {
    BeView v{data};
    GlyphUnitMetrics m;
    // The table holds `longs` pairs of advance and bearing, then bare bearings for the remaining
    // glyphs, which share the last advance. With `longs` 3, glyph 5 takes its advance at byte 8
    // and its bearing at 12 + 2 * 2 = 16. With `longs` 0 there is no last advance, and the test
    // avoids reading before the table.
    auto read = [&](uint64_t table, uint16_t longs, uint16_t& advance, int16_t& bearing) {
        if (glyph < longs) {
            advance = v.u16(table + 4 * uint64_t(glyph));
            bearing = v.i16(table + 4 * uint64_t(glyph) + 2);
        } else {
            advance = longs == 0 ? 0 : v.u16(table + 4 * uint64_t(longs) - 4);
            bearing = v.i16(table + 4 * uint64_t(longs) + 2 * uint64_t(glyph - longs));
        }
    };
    read(hmtx_offset, long_horizontal_metrics, m.advance_width, m.left_bearing);
    if (vertical_metrics) {
        read(vmtx_offset, long_vertical_metrics, m.advance_height, m.top_bearing);
    } else {
        m.top_bearing = 0;
        // Without vertical tables each glyph is as tall as the line: ascender 1900 and descender
        // -500 give 2400.
        m.advance_height = uint16_t(ascender - descender);
    }
    return m;
}

Bytes OutlineFace::glyph_data(uint16_t glyph) const {
    if (!is_truetype()) return {};
    // Glyph numbers out of range show glyph 0, the font's missing-glyph shape, and not nothing.
    if (glyph >= glyph_count) glyph = 0;
    BeView v{data};
    uint64_t start, end;
    if (long_loca) {
        uint64_t at = uint64_t(loca_offset) + 4 * uint64_t(glyph);
        if (!v.has(at, 8)) return {};
        start = v.u32(at);
        end = v.u32(at + 4);
    } else {
        uint64_t at = uint64_t(loca_offset) + 2 * uint64_t(glyph);
        if (!v.has(at, 4)) return {};
        // Short loca entries hold half the offset: 150 stands for byte 300 of glyf.
        start = uint64_t(v.u16(at)) * 2;
        end = uint64_t(v.u16(at + 2)) * 2;
    }
    // Equal offsets mark a glyph without an outline, such as a space. Falling offsets end here
    // too, before `end - start` could wrap.
    if (start >= end) return {};
    uint64_t from = uint64_t(glyf_offset) + start;
    if (!v.has(from, end - start)) return {};
    return data.subspan(from, end - start);
}

void FUnitScale::scale_all(const int32_t* values, int32_t* scaled, size_t count) const {
    // A copy in a local, which the stores cannot reach: each case then knows its mode.
    const FUnitScale k = *this;
    // The loops read alike, but within each case `scale` can be expanded with its mode settled;
    // merging them would put the mode test back into the loop. Each value is read before its
    // result is stored, so `values` and `scaled` may be the same array.
    switch (k.mode) {
        case 0:
            for (size_t i = 0; i < count; ++i) scaled[i] = k.scale(values[i]);
            break;
        case 1:
            for (size_t i = 0; i < count; ++i) scaled[i] = k.scale(values[i]);
            break;
        default:
            for (size_t i = 0; i < count; ++i) scaled[i] = k.scale(values[i]);
            break;
    }
}

// Scaling is value * pixel_size * 64 / units_per_em, and this picks the cheapest form of it. Size
// 16 with 2048 units reduces to 1 / 128, so multiplier 64, divisor 128 and shift 7: 1024 units
// give (65536 + 64) >> 7 = 512, which is 8 pixels in 26.6.
std::optional<FUnitScale> FUnitScale::make(uint16_t pixel_size, uint16_t units_per_em) {
    if (units_per_em == 0) return std::nullopt;
    FUnitScale s;
    int32_t a = wrap_mul<int32_t>(pixel_size, 65536), b = wrap_mul<int32_t>(units_per_em, 65536);
    s.pixel_size_16_16 = a;
    // The trailing zeros common to both numbers cancel out of the fraction; other common factors
    // stay in.
    uint32_t both = uint32_t(a) | uint32_t(b);
    int sh = both == 0 ? 31 : std::countr_zero(both);
    int32_t pa = a >> sh, pb = b >> sh;
    if (pa < 0x2000000) {
        s.multiplier = wrap_mul<int32_t>(pa, 64);
        s.divisor = pb;
    } else {
        s.multiplier = pa;
        s.divisor = pb >> 6;
    }
    // With a multiplier of at most 0x7FFF, the product with a 16-bit font unit fits in 32 bits.
    // Larger ones use the 16.16 factor and a 64-bit product.
    if (s.multiplier <= 0x7FFF) {
        if (std::popcount(uint32_t(s.divisor)) == 1) {
            s.mode = 0;
            s.shift = uint32_t(std::countr_zero(uint32_t(s.divisor)));
        } else {
            // Size 12 with 1000 units gives 192 / 250, where no shift can replace the division.
            s.mode = 1;
            s.shift = 0;
        }
        s.fixed_scale = 0;
    } else {
        s.mode = 2;
        s.shift = 0;
        if (s.divisor == 0) {
            s.fixed_scale = kFixedMax;
        } else {
            uint64_t d = abs_u32(s.divisor);
            // The quotient in 16.16, rounded to nearest. Size 513 with 1000 units has multiplier
            // 32832 and gives 2151678, about 32.832.
            uint64_t q = (uint64_t(abs_u32(s.multiplier)) * 65536 + d / 2) / d;
            s.fixed_scale = with_sign_capped(q, (s.multiplier < 0) != (s.divisor < 0));
        }
    }
    return s;
}

// A tenth of the glyph count, at least 256, rounded to the nearest power of two with ties going
// up: 3840 glyphs give 384, midway between 256 and 512, so 512, while 3830 give 256. Fonts that
// can't be read get 256.
uint32_t outline_font_sampling_period(Bytes data) {
    uint32_t n = 256;
    auto dir = sfnt_directory(data, true);
    if (dir) {
        BeView v{data};
        auto maxp = v.reaches(*dir + 6) && v.u16(*dir + 4) != 0 ? find_sfnt_table(data, *dir, kMaxp) : std::nullopt;
        if (maxp && v.has(uint64_t(*maxp) + 4, 2)) n = std::max<uint32_t>(v.u16(uint64_t(*maxp) + 4) / 10, 256);
    }
    uint32_t low = std::bit_floor(n);
    return n - low >= 2 * low - n ? 2 * low : low;
}

// OS/2 is required here, unlike in `parse`. A units-per-em of 0 is passed on as it is, and
// `pick_line_metrics` divides by at least 1.
std::optional<FontVerticalMetrics> read_font_vertical_metrics(Bytes data) {
    auto dir = sfnt_directory(data, false);
    if (!dir) return std::nullopt;
    BeView v{data};
    auto head = find_sfnt_table(data, *dir, kHead);
    auto os2 = find_sfnt_table(data, *dir, kOs2);
    if (!head || !os2) return std::nullopt;
    uint64_t h = *head, o = *os2;
    if (!v.reaches(h + 20) || !v.reaches(h + 40) || !v.reaches(h + 44) || !v.reaches(o + 76) || !v.reaches(o + 78))
        return std::nullopt;
    return FontVerticalMetrics{v.u16(h + 18), v.u16(o + 74), v.u16(o + 76), v.i16(h + 38), v.i16(h + 42)};
}

std::optional<LineMetrics> pick_line_metrics(std::span<const FontVerticalMetrics> fonts, float pixel_size) {
    if (fonts.empty()) return std::nullopt;
    auto ratio = [](const FontVerticalMetrics& m) {
        return float(int32_t(m.y_max) - int32_t(m.y_min)) / float(std::max<uint16_t>(m.units_per_em, 1));
    };
    const FontVerticalMetrics* best = &fonts[0];
    float best_k = ratio(fonts[0]);
    for (const auto& m : fonts.subspan(1)) {
        float k = ratio(m);
        // A strict comparison, so among equally tall fonts the earliest in the list is kept.
        if (k > best_k) {
            best = &m;
            best_k = k;
        }
    }
    float u = float(std::max<uint16_t>(best->units_per_em, 1));
    auto r = [](float x) { return trunc_sat<int32_t>(x + 0.5f); };
    LineMetrics lm;
    // The sum is rounded once, not each part. Ascent 1900 and descent 500 of 2000 units at size 16
    // give 19.2, so 19. Both heights come from this value; only the ascents have separate sources.
    lm.height = lm.height_alt = r(float(uint32_t(best->win_ascent) + best->win_descent) * pixel_size / u);
    lm.ascent = r(float(best->win_ascent) * pixel_size / u);
    lm.ascent_alt = r(float(best->y_max) * pixel_size / u);
    return lm;
}

LineMetrics LineMetrics::merge(const LineMetrics& a, const std::optional<LineMetrics>& second) {
    if (!second) return a;
    const LineMetrics& b = *second;
    // Both ascents come from the one taller line, so they stay a matching pair, while each height
    // takes its own maximum. On equal heights the second line's ascents are used.
    const LineMetrics& taller = a.height > b.height ? a : b;
    return LineMetrics{std::max(a.height, b.height), taller.ascent, std::max(a.height_alt, b.height_alt),
                       taller.ascent_alt};
}

}  // namespace ostrel::itype
