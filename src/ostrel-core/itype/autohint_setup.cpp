// The automatic hinter's set-up of a size instance: which faces it hints at all, and
// the reference heights it measures once from reference glyphs of the face's scripts.

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "itype/autohint.hpp"
#include "itype/fixed.hpp"
#include "itype/glyph.hpp"
#include "itype/tt.hpp"

namespace ostrel::itype {

namespace {

// OS/2 fields the set-up reads.
constexpr uint64_t kPanoseFamilyOffset = 32;
// Panose families the hinter leaves alone: hand-written, decorative and symbol faces.
constexpr uint8_t kScriptFamily = 3, kDecorativeFamily = 4, kSymbolFamily = 5;

// One script's row of reference characters. `range_bit` indexes the first Unicode range word, and
// `first` is the glyph loaded hinted as a trial before anything is measured. The flat lists give
// the capital height, baseline and small-letter height, while the two curved letters give the
// overshoots beyond them.
struct LatinReferences {
    uint32_t range_bit;
    char32_t first;
    std::initializer_list<char32_t> flat_capitals;
    char32_t curved_capital;
    std::initializer_list<char32_t> flat_smalls;
    char32_t curved_small;
};
// In the order the range bits are tried: Latin, Cyrillic, Greek.
const LatinReferences kLatinReferences[] = {
    {0, U'l', {U'B', U'E', U'H', U'T', U'Z'}, U'O', {U'w', U'x', U'y', U'z'}, U'o'},
    {9, U'\u0418', {U'\u0415'}, U'\u041E', {U'\u043B'}, U'\u043E'},
    {7, U'\u0399', {U'\u0395'}, U'\u039F', {U'\u03C0'}, U'\u03BF'},
};

// True when the cmap has a record for platform 3 with encoding 1 or 10.
bool has_windows_unicode_cmap(const OutlineFace& face) {
    // Without a cmap there is no offset to search from, so the dereference below depends on this
    // test.
    if (!face.cmap_offset) return false;
    const BeView v{face.data};
    const uint32_t cmap = *face.cmap_offset;
    return cmap_subtable(v, cmap, 1).has_value() || cmap_subtable(v, cmap, 10).has_value();
}

// Bundles what each measurement needs. `st` must refer to the state inside `inst`, because a
// hinted load reports through it and the methods read it back afterwards.
struct Measurer {
    SizeInstance& inst;
    const OutlineFace& face;
    AutoHintState& st;

    // The pair is (bottom, top), and it is empty when the glyph yields no extent.
    std::optional<std::pair<int32_t, int32_t>> extent(char32_t c, bool hint) const {
        return measure_glyph_extent(inst, face, uint32_t(c), hint);
    }
    // Loads a glyph with hinting; false when it exists and the hinter rejected it.
    bool accepted(char32_t c) const {
        // The load has to come before the read of `st.status`, which it sets. A glyph that yields
        // no extent counts as accepted, so a face lacking the trial character is still measured.
        auto e = extent(c, true);
        return !(e && st.status == 0);
    }
    std::optional<int32_t> top(char32_t c) const {
        auto e = extent(c, false);
        return e ? std::optional<int32_t>(e->second) : std::nullopt;
    }
    std::optional<int32_t> bottom(char32_t c) const {
        auto e = extent(c, false);
        return e ? std::optional<int32_t>(e->first) : std::nullopt;
    }
};

// Measures the Latin-like references; false when the first glyph was rejected.
bool measure_latin(const Measurer& m, const LatinReferences& r) {
    AutoHintState& st = m.st;
    if (!m.accepted(r.first)) return false;
    std::optional<int32_t> cap, base, xh;
    // Of the flat capitals the lowest top and the highest bottom win: tops of 1466, 1480 and 1470
    // give a capital height of 1466. Missing glyphs are skipped, and if all are missing the state
    // keeps its earlier values.
    for (char32_t c : r.flat_capitals)
        if (auto e = m.extent(c, false)) {
            cap = cap ? std::min(*cap, e->second) : e->second;
            base = base ? std::max(*base, e->first) : e->first;
        }
    if (cap) st.cap_height = *cap;
    if (base) st.baseline = *base;
    if (auto e = m.extent(r.curved_capital, false)) {
        st.cap_overshoot = e->second;
        st.baseline_undershoot = e->first;
    }
    // Only tops are read here, so the descender of a letter such as y has no effect on the result.
    for (char32_t c : r.flat_smalls)
        if (auto e = m.extent(c, false)) xh = xh ? std::min(*xh, e->second) : e->second;
    if (xh) st.x_height = *xh;
    if (auto t = m.top(r.curved_small)) st.x_overshoot = *t;
    return true;
}

void measure_digits(const Measurer& m) {
    AutoHintState& st = m.st;
    if (auto b = m.bottom(U'1')) st.baseline = *b;
    if (auto t = m.top(U'7')) st.cap_height = *t;
    if (auto e = m.extent(U'0', false)) {
        st.cap_overshoot = e->second;
        st.baseline_undershoot = e->first;
    }
    st.x_height = st.cap_height;
    st.x_overshoot = st.cap_overshoot;
}

// Measures the CJK references; false when the first glyph was rejected.
bool measure_cjk(const Measurer& m) {
    AutoHintState& st = m.st;
    if (!m.accepted(U'\u4E28')) return false;
    int64_t top = 0, bottom = 0, found = 0;
    for (char32_t c : {U'\u9748', U'\u9706'}) {
        // The extent itself is dropped. The hinted load is made for the stem edges it leaves in
        // the state, which must be read before the next load replaces them.
        if (!m.extent(c, true)) continue;
        top += st.last_stem_top;
        bottom += st.last_stem_bottom;
        ++found;
    }
    // The mean of the glyphs found, truncated toward zero: tops of 101 and 104 give 102. With a
    // single glyph its own value stands, and with none the division is avoided.
    st.cjk_stem_top = found ? wrap32(top / found) : kUnmeasured;
    st.cjk_stem_bottom = found ? wrap32(bottom / found) : kUnmeasured;
    auto box = m.extent(U'\u6797', true);
    st.cjk_top = box ? box->second : kUnmeasured;
    st.cjk_bottom = box ? box->first : kUnmeasured;
    return true;
}

void measure_other_scripts(const Measurer& m, const std::array<uint32_t, 3>& ranges) {
    int32_t* v = m.st.script_values;
    const uint32_t r1 = ranges[0] == 0 ? 1 : ranges[0], r2 = ranges[1], r3 = ranges[2];
    auto bit = [](uint32_t word, int b) { return ((word >> b) & 1) != 0; };
    // A missing glyph leaves both slots as they were.
    auto top_bottom = [&](char32_t c, ScriptValue top, ScriptValue bottom) {
        if (auto e = m.extent(c, false)) {
            v[top] = e->second;
            v[bottom] = e->first;
        }
    };
    auto top_only = [&](char32_t c, ScriptValue top) {
        if (auto t = m.top(c)) v[top] = *t;
    };
    auto bottom_only = [&](char32_t c, ScriptValue bottom) {
        if (auto b = m.bottom(c)) v[bottom] = *b;
    };
    if (bit(r1, 15)) top_bottom(U'\u093E', kDevanagariTop, kDevanagariBottom);
    if (bit(r1, 16)) top_bottom(U'\u0995', kBengaliTop, kBengaliBottom);
    if (bit(r1, 17)) top_bottom(U'\u0A38', kGurmukhiTop, kGurmukhiBottom);
    if (bit(r1, 18)) {
        top_bottom(U'\u0A9F', kGujaratiTop2, kGujaratiBottom2);
        if (auto t = m.top(U'\u0ABE')) {
            v[kGujaratiTop] = *t;
            v[kGujaratiBottom] = 0;
        }
        // Keeps the larger top in `kGujaratiTop2`: 1200 there and 1300 in `kGujaratiTop` trade
        // places.
        if (v[kGujaratiTop2] < v[kGujaratiTop]) std::swap(v[kGujaratiTop2], v[kGujaratiTop]);
    }
    if (bit(r1, 20)) {
        top_bottom(U'\u0BAA', kTamilTop, kTamilBottom);
        top_only(U'\u0BB1', kTamilTop2);
        bottom_only(U'\u0B95', kTamilBottom2);
    }
    if (bit(r1, 21)) top_bottom(U'\u0C05', kTeluguTop, kTeluguBottom);
    if (bit(r1, 23)) {
        top_bottom(U'\u0D20', kMalayalamTop2, kMalayalamBottom2);
        top_bottom(U'\u0D1A', kMalayalamTop, kMalayalamBottom);
    }
    if (bit(r1, 19)) {
        top_bottom(U'\u0B20', kOriyaTop2, kOriyaBottom2);
        if (auto e = m.extent(U'\u0B3E', false)) {
            // The second glyph's top counts only when it stands exactly on zero; otherwise the
            // first glyph's top is reused, so `kOriyaTop2` has to be filled beforehand.
            v[kOriyaTop] = e->first == 0 ? e->second : v[kOriyaTop2];
            v[kOriyaBottom] = 0;
        }
    }
    if (bit(r3, 9)) {
        v[kSinhalaTop2] = v[kSinhalaTop] = v[kSinhalaBottom] = 0;
        bottom_only(U'\u0DA7', kSinhalaBottom2);
    }
    if (bit(r1, 24)) {
        top_only(U'\u0E01', kThaiTopA);
        top_only(U'\u0E40', kThaiTopB);
        bottom_only(U'\u0E07', kThaiBottomA);
        bottom_only(U'\u0E1A', kThaiBottomB);
    }
    if (bit(r3, 16)) {
        bottom_only(U'\u1783', kKhmerBottom);
        top_bottom(U'\u1791', kKhmerTop, kKhmerBottom2);
    }
    // Any one of three range bits, spread over the three words, is enough to measure the shared
    // Arabic reference.
    if (bit(r2, 31) || bit(r3, 3) || bit(r1, 13)) bottom_only(U'\u062A', kArabicBottom);
}

}  // namespace

// Decides whether the face is hinted, then fills the state in `inst`. Clearing `auto_hint`
// switches the hinter off, and each such exit skips the measurements that follow.
void set_up_auto_hinter(SizeInstance& inst, const OutlineFace& face) {
    auto os2 = face.find_table(make_tag("OS/2"));
    BeView v{face.data};
    if (!os2 || !v.has(uint64_t(*os2) + kPanoseFamilyOffset, 1)) {
        inst.auto_hint = 0;
        return;
    }
    uint8_t family = v.u8(uint64_t(*os2) + kPanoseFamilyOffset);
    if (family == kScriptFamily || family == kDecorativeFamily || family == kSymbolFamily) {
        inst.auto_hint = 0;
        return;
    }
    // This exit leaves `auto_hint` as it was and measures nothing.
    if (!has_windows_unicode_cmap(face)) return;

    AutoHintState& st = inst.auto_hint_state;
    const Measurer m{inst, face, st};
    const auto& ranges = inst.unicode_ranges;
    // A face that declares no ranges in the first word is treated as Latin, bit 0.
    const uint32_t r1 = ranges[0] == 0 ? 1 : ranges[0];
    const LatinReferences* script = nullptr;
    // The first matching row wins, in table order and not bit order: with bits 7 and 9 both set,
    // the row for bit 9 is used.
    for (const auto& r : kLatinReferences)
        if ((r1 >> r.range_bit) & 1) {
            script = &r;
            break;
        }
    if (script && !measure_latin(m, *script)) {
        inst.auto_hint = 0;
        return;
    }
    if (st.right_bearing == 0) st.right_bearing = 64;
    // Heights must descend from capital overshoot to baseline undershoot, equal neighbours
    // allowed. 1490, 1466, 1100, 1082, 0, -24 passes; a curved small letter at 1080 under a flat
    // height of 1082 fails. Six zeros pass too, which lets a face without these letters reach the
    // digits below.
    if (!(st.cap_overshoot >= st.cap_height && st.cap_height >= st.x_overshoot && st.x_overshoot >= st.x_height &&
          st.x_height >= st.baseline && st.baseline >= st.baseline_undershoot)) {
        inst.auto_hint = 0;
        return;
    }
    if (st.cap_height == 0 && st.cap_overshoot == 0) measure_digits(m);
    // Bit 27 of the second word declares CJK ideographs. A rejected trial glyph here turns hinting
    // off for the whole face, even if the Latin references succeeded.
    if ((ranges[1] & 0x08000000) && !measure_cjk(m)) {
        inst.auto_hint = 0;
        return;
    }
    // Bit 24 of the second word declares Hangul syllables. The two references are independent, so
    // one may be missing without affecting the other.
    if (ranges[1] & 0x01000000) {
        if (auto e = m.extent(U'\uD4F0', false)) {
            st.hangul_ref_top = e->second;
            st.hangul_ref_bottom = e->first;
        }
        if (auto e = m.extent(U'\uAC00', false)) {
            st.hangul_top = e->second;
            st.hangul_bottom = e->first;
        }
    }
    measure_other_scripts(m, ranges);
}

}  // namespace ostrel::itype
