#include "text/metric_memo.hpp"

#include <array>
#include <bit>
#include <memory>
#include <vector>

namespace ostrel::text {

namespace {

// What a set's answers depend on besides the arming of its fonts. The fonts are told
// apart by who owns their bytes and metric tables (weak references keep those owners
// from being taken for another set's, however memory is reused); the rest are the
// set's public switches.
struct SetIdentity {
    const FontSet* set = nullptr;
    std::vector<std::weak_ptr<const void>> owners;
    std::vector<uint8_t> kinds;
    std::vector<uint8_t> gpos_kerning;
    std::vector<uint32_t> sampling_periods;
    uint8_t custom_primary = 0;
    uint8_t custom_forced = 0;

    static bool same_owner(const std::weak_ptr<const void>& a, const std::shared_ptr<const void>& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    }
    // Font i's owners: its bytes and its metric font; then the bitmap font's texture.
    static std::shared_ptr<const void> owner(const FontSet& s, size_t k) {
        const size_t i = k / 2;
        if (i >= s.font_count()) return s.bitmap_font ? std::shared_ptr<const void>(s.bitmap_font->texture) : nullptr;
        if (k % 2 == 0) return i < s.slots.size() && s.slots[i] ? s.slots[i]->font_bytes : nullptr;
        return i == 0 ? s.primary_metric_font : i - 1 < s.metric_fonts.size() ? s.metric_fonts[i - 1] : nullptr;
    }
    bool matches(const FontSet& s) const {
        if (set != &s || owners.size() != 2 * s.font_count() + 1 || kinds != s.kinds || gpos_kerning != s.gpos_kerning ||
            sampling_periods != s.sampling_periods || custom_primary != s.custom_primary ||
            custom_forced != s.custom_forced)
            return false;
        for (size_t k = 0; k < owners.size(); ++k)
            if (!same_owner(owners[k], owner(s, k))) return false;
        return true;
    }
    void take(const FontSet& s) {
        set = &s;
        owners.clear();
        for (size_t k = 0; k < 2 * s.font_count() + 1; ++k) owners.push_back(owner(s, k));
        kinds = s.kinds;
        gpos_kerning = s.gpos_kerning;
        sampling_periods = s.sampling_periods;
        custom_primary = s.custom_primary;
        custom_forced = s.custom_forced;
    }
};

struct MetricMemoEntry {
    uint32_t tag = 0;  // 0: empty
    uint32_t size = 0;
    char32_t prev = 0;
    char32_t c = 0;
    uint8_t query = 0;
    uint8_t kind = 0;
    uint16_t armed = 0;
    float value = 0.0f;
};

}  // namespace

// One thread's remembered answers: a table of two-entry buckets, the one taken last
// first (a key pushed out only costs its query again), and the sets it holds answers
// of, the oldest replaced first.
struct MemoTable {
    static constexpr size_t kEntries = 8192;
    static constexpr size_t kSets = 4;
    std::array<MetricMemoEntry, kEntries> entries{};
    std::array<SetIdentity, kSets> sets;
    std::array<uint32_t, kSets> tags{};
    size_t next_set = 0;
    uint32_t next_tag = 1;

    uint32_t tag_of(const FontSet& set) {
        for (size_t i = 0; i < kSets; ++i)
            if (tags[i] != 0 && sets[i].matches(set)) return tags[i];
        const size_t i = next_set;
        next_set = (next_set + 1) % kSets;
        sets[i].take(set);
        // A tag is never given twice, so entries of a replaced set are never read.
        tags[i] = next_tag == 0 ? 0 : next_tag++;
        return tags[i];
    }
};

namespace {

MemoTable& thread_table() {
    thread_local std::unique_ptr<MemoTable> table = std::make_unique<MemoTable>();
    return *table;
}

// Which of the set's fonts are armed, one bit a font (the sixteenth and later share the
// bits of the first): a set rebuilt in place with other fonts armed is told apart even
// when as many are armed as before.
uint16_t armed_fonts(const FontSet& set) {
    uint16_t bits = 0;
    size_t i = 0;
    for (const auto& a : set.armed) {
        if (a->load(std::memory_order_relaxed) == 1) bits = uint16_t(bits | (1u << (i % 16)));
        ++i;
    }
    return bits;
}

size_t slot_of(uint32_t tag, uint8_t query, uint8_t kind, uint32_t size, char32_t prev, char32_t c) {
    uint64_t h = (uint64_t(c) << 32 | prev) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(size) << 24 | uint64_t(tag) << 8 | uint64_t(query) << 4 | kind) * 0xC2B2AE3D27D4EB4Full;
    return 2 * (size_t(h >> 40) & (MemoTable::kEntries / 2 - 1));
}

}  // namespace

MemoFonts::MemoFonts(const FontSet& set)
    : set_(set), table_(thread_table()), tag_(table_.tag_of(set)), armed_(armed_fonts(set)) {}

template <class Ask>
float MemoFonts::answer(Query query, char32_t prev, char32_t c, uint8_t kind, float size, Ask&& ask) const {
    if (tag_ == 0) return ask();
    const uint32_t size_bits = std::bit_cast<uint32_t>(size);
    const uint8_t q = uint8_t(query);
    MetricMemoEntry* bucket = &table_.entries[slot_of(tag_, q, kind, size_bits, prev, c)];
    const auto holds = [&](const MetricMemoEntry& e) {
        return e.tag == tag_ && e.size == size_bits && e.prev == prev && e.c == c && e.query == q && e.kind == kind &&
               e.armed == armed_;
    };
    if (holds(bucket[0])) return bucket[0].value;
    if (holds(bucket[1])) return bucket[1].value;
    const float value = ask();
    // A query that armed a font answered for a state that is gone: it is not kept.
    const uint16_t armed = armed_fonts(set_);
    if (armed == armed_) {
        bucket[1] = bucket[0];
        bucket[0] = MetricMemoEntry{tag_, size_bits, prev, c, q, kind, armed, value};
    }
    armed_ = armed;
    return value;
}

float MemoFonts::glyph_advance(char32_t c, uint8_t kind, float size) const {
    return answer(Query::Advance, 0, c, kind, size, [&] { return set_.glyph_advance(c, kind, size); });
}

float MemoFonts::kerning(char32_t prev, char32_t c, uint8_t kind, float size) const {
    return answer(Query::Kerning, prev, c, kind, size, [&] { return set_.kerning(prev, c, kind, size); });
}

float MemoFonts::advance_adjustment(char32_t c, uint8_t kind, float size) const {
    return answer(Query::Adjustment, 0, c, kind, size, [&] { return set_.advance_adjustment(c, kind, size); });
}

}  // namespace ostrel::text
