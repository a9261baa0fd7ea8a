/*
 * Turns a font's positioning data into horizontal adjustments between glyphs, by two independent
 * routes. In the first, build_kern_palt_table finds GPOS and head, follows script, feature and
 * lookup offsets to the subtables, and lets Builder gather entries, which are then sorted by a
 * 32-bit key for the KernTable queries to search. In the second, the sfnt_kern functions search
 * the font's bytes in place and keep nothing. Offsets passed between helpers count from the start
 * of the font data, and both routes give font units, which funits_to_pixels scales to whole
 * pixels.
 */
#include "itype/kern.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/numeric.hpp"
#include "itype/fixed.hpp"

namespace ostrel::itype {

namespace {

// Table offset by tag in the first face's directory; absent when no record matches.
std::optional<uint64_t> locate_table(Bytes font, const char* tag) {
    BeView v{font};
    if (font.size() < 4) return std::nullopt;
    uint64_t dir = 0;
    if (std::memcmp(font.data(), "ttcf", 4) == 0) {
        if (font.size() < 12 || v.u32(8) == 0) return std::nullopt;
        // A collection keeps its list of face directories from byte 12, so this is the first
        // face's; a plain font's directory starts at 0.
        dir = v.u32(12);
    }
    uint16_t count = v.u16(dir + 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t rec = dir + 12 + 16 * uint64_t(i);
        if (!v.has(rec, 4)) break;
        // Records are 16 bytes: tag, checksum, offset, length. The offset is returned as stored,
        // without the length, so bounds are left to the caller.
        if (std::memcmp(font.data() + rec, tag, 4) == 0) return v.u32(rec + 8);
    }
    return std::nullopt;
}

// Each set format bit stands for one 16-bit field, so format 5 takes 4 bytes.
int value_record_size(uint16_t format) { return 2 * std::popcount(format); }
int16_t x_placement(const BeView& v, uint64_t rec, uint16_t format) { return (format & 1) ? v.i16(rec) : 0; }
// Fields are stored in bit order with absent ones left out, so the advance (bit 4) follows
// whichever of the two placements are present: at byte 0 for format 4, 2 for format 5 and 4 for
// format 7.
int16_t x_advance(const BeView& v, uint64_t rec, uint16_t format) {
    if (!(format & 4)) return 0;
    return v.i16(rec + 2 * ((format & 1) + ((format >> 1) & 1)));
}

// Collects entries from the subtables of one font. The budget and the entry limit are shared by
// every subtable walked, so what one uses up is gone for the next.
struct Builder {
    BeView v;
    std::vector<KernEntry> entries;
    // Records visited in total; hostile offsets can make tables refer to the same
    // data over and over, so the walk has a fixed amount of work.
    uint64_t budget = uint64_t(1) << 24;

    bool spend(uint64_t n = 1) {
        if (budget < n) {
            // Emptying the budget makes a refusal final: a later, smaller request cannot succeed
            // and resume a walk that was cut short.
            budget = 0;
            return false;
        }
        budget -= n;
        return true;
    }
    // False means the table is full, and callers give up the subtable at once.
    bool add(uint16_t g1, uint16_t g2, int16_t adv, int16_t place) {
        if (entries.size() >= kMaxKernEntries) return false;
        entries.push_back({g1, g2, adv, place});
        return true;
    }

    // Glyphs at coverage indices 0 .. limit-1 (fewer when the coverage holds fewer).
    std::vector<uint16_t> coverage_glyphs(uint64_t cov, uint64_t limit) {
        std::vector<uint16_t> out;
        if (v.u16(cov) == 1) {
            uint64_t n = std::min<uint64_t>(v.u16(cov + 2), limit);
            out.reserve(n);
            for (uint64_t i = 0; i < n && spend(); ++i) out.push_back(v.u16(cov + 4 + 2 * i));
            return out;
        }
        // Any format but 1 is read as ranges. Coverage indices come from the running position, not
        // from the index stored in the record: ranges 5-7 and 10-11 give glyph 10 index 3. A
        // reversed range takes no indices.
        uint16_t ranges = v.u16(cov + 2);
        for (uint32_t r = 0; r < ranges && out.size() < limit; ++r) {
            uint64_t rec = cov + 4 + 6 * uint64_t(r);
            uint16_t start = v.u16(rec), end = v.u16(rec + 2);
            if (end < start) continue;
            // The counter is wider than a glyph id so that a range ending at 0xFFFF can finish
            // instead of wrapping to 0.
            for (uint32_t g = start; g <= end && out.size() < limit; ++g) {
                if (!spend()) return out;
                out.push_back(uint16_t(g));
            }
        }
        return out;
    }

    // Glyph lists of classes 0 .. count-1 of a ClassDef.
    std::vector<std::vector<uint16_t>> class_lists(uint64_t cd, uint16_t count) {
        std::vector<std::vector<uint16_t>> lists(count);
        if (v.u16(cd) == 1) {
            uint16_t start = v.u16(cd + 2), n = v.u16(cd + 4);
            for (uint32_t j = 0; j < n && spend(); ++j) {
                uint16_t c = v.u16(cd + 6 + 2 * uint64_t(j));
                // Classes at or past `count` have no row or column in the caller's matrix, so
                // their glyphs are dropped.
                if (c < count) lists[c].push_back(uint16_t(start + j));
            }
            return lists;
        }
        uint16_t ranges = v.u16(cd + 2);
        for (uint32_t r = 0; r < ranges; ++r) {
            uint64_t rec = cd + 4 + 6 * uint64_t(r);
            uint16_t start = v.u16(rec), end = v.u16(rec + 2), c = v.u16(rec + 4);
            if (end < start || c >= count) continue;
            // The range is paid for whole before it is expanded; if the budget cannot cover it,
            // the lists built so far are returned.
            if (!spend(uint64_t(end) - start + 1)) return lists;
            for (uint32_t g = start; g <= end; ++g) lists[c].push_back(uint16_t(g));
        }
        return lists;
    }

    // Takes the first script record, in table order, tagged DFLT, kana or latn that has a usable
    // language system, then the first feature with `tag` in that system. Later scripts are not
    // tried when that system lacks the feature.
    std::optional<uint64_t> find_feature(uint64_t gpos, const char* tag) {
        uint64_t scripts = gpos + v.u16(gpos + 4), features = gpos + v.u16(gpos + 6);
        uint16_t count = v.u16(scripts);
        std::optional<uint64_t> langsys;
        for (uint32_t i = 0; i < count && !langsys; ++i) {
            uint64_t rec = scripts + 2 + 6 * uint64_t(i);
            if (!v.has(rec, 4)) break;
            const uint8_t* t = v.d.data() + rec;
            if (std::memcmp(t, "DFLT", 4) != 0 && std::memcmp(t, "kana", 4) != 0 && std::memcmp(t, "latn", 4) != 0) continue;
            uint64_t script = scripts + v.u16(rec + 4);
            // An offset of 0 means the script has no default language system; its first listed one
            // then serves, whose offset follows a 4-byte tag at script + 4.
            if (uint16_t def = v.u16(script)) langsys = script + def;
            else if (v.u16(script + 2) > 0) langsys = script + v.u16(script + 8);
        }
        if (!langsys) return std::nullopt;
        uint16_t n = v.u16(*langsys + 4);
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t index = v.u16(*langsys + 6 + 2 * uint64_t(i));
            uint64_t rec = features + 2 + 6 * uint64_t(index);
            if (v.has(rec, 4) && std::memcmp(v.d.data() + rec, tag, 4) == 0) return features + v.u16(rec + 4);
        }
        return std::nullopt;
    }

    // Gathers the subtables of the feature's lookups whose own type field equals `type`, in
    // feature order, as one flat list.
    std::vector<uint64_t> lookup_subtables(uint64_t gpos, uint64_t feature, uint16_t type) {
        std::vector<uint64_t> out;
        uint64_t lookups = gpos + v.u16(gpos + 8);
        uint16_t n = v.u16(feature + 2);
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t lookup = lookups + v.u16(lookups + 2 + 2 * uint64_t(v.u16(feature + 4 + 2 * uint64_t(i))));
            if (v.u16(lookup) != type) continue;
            uint16_t subs = v.u16(lookup + 4);
            for (uint32_t k = 0; k < subs && spend(); ++k) out.push_back(lookup + v.u16(lookup + 6 + 2 * uint64_t(k)));
        }
        return out;
    }

    void pair_subtable(uint64_t sub) {
        uint16_t format = v.u16(sub);
        uint16_t vf1 = v.u16(sub + 4), vf2 = v.u16(sub + 6);
        // The second glyph's values are never read, but their size counts towards the distance
        // between records.
        uint64_t rec_values = 2 * uint64_t(std::popcount(vf1) + std::popcount(vf2));
        if (format == 1) {
            uint16_t sets = v.u16(sub + 8);
            std::vector<uint16_t> firsts = coverage_glyphs(sub + v.u16(sub + 2), sets);
            for (uint32_t i = 0; i < sets; ++i) {
                uint16_t first = i < firsts.size() ? firsts[i] : 0;
                uint64_t set = sub + v.u16(sub + 10 + 2 * uint64_t(i));
                uint16_t count = v.u16(set);
                for (uint32_t k = 0; k < count; ++k) {
                    if (!spend()) return;
                    uint64_t rec = set + 2 + (2 + rec_values) * k;
                    // This ends the current set only, since the next set has an offset of its own
                    // and may lie within the data.
                    if (!v.has(rec, 2)) break;
                    int16_t adv = x_advance(v, rec + 2, vf1), place = x_placement(v, rec + 2, vf1);
                    if ((adv != 0 || place != 0) && !add(first, v.u16(rec), adv, place)) return;
                }
            }
        } else if (format == 2) {
            uint16_t c1n = v.u16(sub + 12), c2n = v.u16(sub + 14);
            // Bits 1 and 4 are x placement and x advance; with neither, every pair would come out
            // zero, so the class lists are not built.
            if (c1n == 0 || c2n == 0 || !(vf1 & 5)) return;
            auto lists1 = class_lists(sub + v.u16(sub + 8), c1n);
            auto lists2 = class_lists(sub + v.u16(sub + 10), c2n);
            for (uint32_t c1 = 0; c1 < c1n; ++c1) {
                for (uint32_t c2 = 0; c2 < c2n; ++c2) {
                    if (!spend()) return;
                    // The matrix is stored row by row: with 10 second classes and 2-byte records,
                    // classes (2, 3) lie at 16 + 23 * 2 = 62.
                    uint64_t rec = sub + 16 + (uint64_t(c1) * c2n + c2) * rec_values;
                    if (!v.has(rec, 2)) return;  // every later record lies past the data as well
                    int16_t adv = x_advance(v, rec, vf1), place = x_placement(v, rec, vf1);
                    if (adv == 0 && place == 0) continue;
                    for (uint16_t g1 : lists1[c1])
                        for (uint16_t g2 : lists2[c2])
                            if (!add(g1, g2, adv, place)) return;
                }
            }
        }
    }

    // Format 1 gives one value record to the whole coverage, format 2 one per coverage index.
    // Entries get 0xFFFF as second glyph, the key that single_offset and single_placement look up.
    void single_subtable(uint64_t sub) {
        uint16_t format = v.u16(sub), vf = v.u16(sub + 4);
        std::vector<uint16_t> glyphs = coverage_glyphs(sub + v.u16(sub + 2), UINT64_MAX);
        if (format == 1) {
            int16_t adv = x_advance(v, sub + 6, vf), place = x_placement(v, sub + 6, vf);
            if (adv == 0 && place == 0) return;
            for (uint16_t g : glyphs)
                if (!add(g, 0xFFFF, adv, place)) return;
        } else if (format == 2) {
            uint64_t size = uint64_t(value_record_size(vf));
            for (size_t i = 0; i < glyphs.size(); ++i) {
                uint64_t rec = sub + 8 + size * i;
                int16_t adv = x_advance(v, rec, vf), place = x_placement(v, rec, vf);
                if ((adv != 0 || place != 0) && !add(glyphs[i], 0xFFFF, adv, place)) return;
            }
        }
    }
};

// Binary search on glyph << 16 | second glyph, so (3, 5) is 196613. It relies on the order
// build_kern_palt_table sorts by. Where several entries share a key, one is returned and their
// values are not summed.
template <typename Key>
const KernEntry* find_entry(const std::vector<KernEntry>& e, Key key) {
    auto it = std::lower_bound(e.begin(), e.end(), key, [](const KernEntry& a, Key k) {
        return (uint32_t(a.glyph) << 16 | a.second_glyph) < k;
    });
    if (it == e.end() || (uint32_t(it->glyph) << 16 | it->second_glyph) != key) return nullptr;
    return &*it;
}

}  // namespace

// Gives nothing when GPOS or head cannot be found, but a table without entries when GPOS has
// neither feature, which the queries answer with 0.
std::optional<KernTable> build_kern_palt_table(Bytes font, bool skip_palt) {
    auto gpos = locate_table(font, "GPOS");
    if (!gpos || *gpos >= font.size()) return std::nullopt;
    auto head = locate_table(font, "head");
    if (!head) return std::nullopt;
    Builder b;
    b.v = BeView{font};
    KernTable t;
    t.scale = 1.0f / float(b.v.u16(*head + 18));
    // Pairs are gathered before singles, so they have first call on the shared budget and entry
    // limit.
    if (auto kern = b.find_feature(*gpos, "kern"))
        for (uint64_t sub : b.lookup_subtables(*gpos, *kern, 2)) b.pair_subtable(sub);
    if (!skip_palt)
        if (auto palt = b.find_feature(*gpos, "palt"))
            for (uint64_t sub : b.lookup_subtables(*gpos, *palt, 1)) b.single_subtable(sub);
    // The comparison must stay the same as the key in find_entry, or lookups miss entries that are
    // present.
    std::sort(b.entries.begin(), b.entries.end(), [](const KernEntry& a, const KernEntry& c) {
        return (uint32_t(a.glyph) << 16 | a.second_glyph) < (uint32_t(c.glyph) << 16 | c.second_glyph);
    });
    t.entries = std::move(b.entries);
    return t;
}

// What the adjustment adds after the glyph once it has been shifted: with advance -200 and
// placement -100, the remaining -100.
int16_t KernTable::single_offset(uint16_t glyph) const {
    const KernEntry* e = find_entry(entries, uint32_t(glyph) << 16 | 0xFFFF);
    return e ? wrap_sub<int16_t>(e->x_advance, e->x_placement) : 0;
}

int16_t KernTable::single_placement(uint16_t glyph) const {
    const KernEntry* e = find_entry(entries, uint32_t(glyph) << 16 | 0xFFFF);
    return e ? e->x_placement : 0;
}

// The change in distance between the two drawn glyphs: what remains after `a`, the shift of `b`,
// and the pair's advance. With -100 left after `a`, a placement of -80 for `b` and a pair advance
// of -20, the result is -200. Sums wrap at 16 bits, and the pair's own placement is not used.
int16_t KernTable::pair_value(uint16_t a, uint16_t b) const {
    const KernEntry* pair = find_entry(entries, uint32_t(a) << 16 | b);
    int16_t v = wrap_add<int16_t>(single_offset(a), single_placement(b));
    return wrap_add<int16_t>(v, pair ? pair->x_advance : 0);
}

std::optional<uint64_t> sfnt_kern_subtable(Bytes font) {
    auto kern = locate_table(font, "kern");
    if (!kern) return std::nullopt;
    BeView v{font};
    uint16_t tables = v.u16(*kern + 2);
    uint64_t sub = *kern + 4;
    for (uint32_t i = 0; i < tables; ++i) {
        if (v.u16(sub) == 0) return sub;
        // The second field is the subtable's length, which leads to the next one. The loop is
        // bounded by the table count, so a length of 0 cannot hold it here forever.
        sub += v.u16(sub + 2);
    }
    return std::nullopt;
}

// `sub` must come from sfnt_kern_subtable on the same font. The 6-byte records, from byte 14, must
// be in ascending order of left then right glyph; reading both ids as one big-endian number
// compares them in that order.
int16_t sfnt_kern_subtable_pair_value(Bytes font, uint64_t sub, uint16_t left, uint16_t right) {
    BeView v{font};
    uint16_t pairs = v.u16(sub + 6);
    if (pairs == 0) return 0;
    uint32_t key = uint32_t(left) << 16 | right;
    // Signed bounds let `high` reach -1 when the key is below the first record, which ends the
    // loop.
    int64_t low = 0, high = int64_t(pairs) - 1;
    while (low <= high) {
        int64_t mid = (low + high) / 2;
        uint64_t rec = sub + 14 + 6 * uint64_t(mid);
        uint32_t k = v.u32(rec);
        if (k == key) return v.i16(rec + 4);
        if (k < key) low = mid + 1;
        else high = mid - 1;
    }
    return 0;
}

// Locates the subtable on every call; callers with many pairs can keep its offset and use the two
// steps directly.
int16_t sfnt_kern_pair_value(Bytes font, uint16_t left, uint16_t right) {
    const auto sub = sfnt_kern_subtable(font);
    return sub ? sfnt_kern_subtable_pair_value(font, *sub, left, right) : 0;
}

int32_t funits_to_pixels(int16_t value, uint16_t units_per_em, uint32_t size) {
    if (value == 0 || units_per_em == 0) return 0;
    // Widening before the negation keeps -32768 representable.
    uint64_t mag = uint64_t(value < 0 ? -int32_t(value) : value);
    unsigned __int128 n = static_cast<unsigned __int128>(mag) * size * 65536 + units_per_em / 2;
    unsigned __int128 q = n / units_per_em;
    int32_t m = q > static_cast<unsigned __int128>(kFixedMax) ? kFixedMax : int32_t(q);
    // The quotient is 16.16, rounded by magnitude, and the shift then floors: 100 units at size 16
    // and 1000 units per em is about 1.6 and gives 1, while -100 gives -2.
    return (value < 0 ? -m : m) >> 16;
}

}  // namespace ostrel::itype
