/*
 * Reads a font's metrics and character map straight from its sfnt bytes, without touching
 * outlines. from_bytes checks that the fields it reads lie inside the data and stores table
 * offsets; glyph_index and advance later read the shared bytes through those offsets. Once handed
 * out the font is const, and the one part that still changes, the glyph cache, is guarded by a
 * mutex.
 */
#include "text/metric_font.hpp"

#include "itype/fixed.hpp"
#include "itype/tt.hpp"

namespace ostrel::text {

Result<std::shared_ptr<const MetricFont>> MetricFont::from_bytes(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    std::shared_ptr<MetricFont> font(new MetricFont());
    font->bytes_ = std::move(bytes);
    const Bytes data = *font->bytes_;
    const itype::BeView v{data};
    const auto dir = itype::sfnt_directory(data, true);
    if (!dir || !v.reaches(*dir + 6)) return fail("invalid font: no table directory");
    // The need is the end of the last field read below: units per em sits at byte 18 of head, so
    // 18 + 2 = 20, and the count at byte 34 of hhea gives 36.
    auto table = [&](const char(&tag)[5], uint64_t need) -> Result<uint32_t> {
        const auto at = itype::find_sfnt_table(data, *dir, itype::make_tag(tag));
        if (!at) return fail("invalid font: no {} table", tag);
        if (!v.reaches(uint64_t(*at) + need)) return fail("invalid font: {} truncated", tag);
        return *at;
    };
    const uint32_t head = TRY(table("head", 20));
    const uint32_t hhea = TRY(table("hhea", 36));
    font->hmtx_ = TRY(table("hmtx", 4));
    font->cmap_ = TRY(table("cmap", 4));
    font->units_per_em_ = v.u16(uint64_t(head) + 18);
    font->ascent_ = v.i16(uint64_t(hhea) + 4);
    font->descent_ = v.i16(uint64_t(hhea) + 6);
    font->long_metrics_ = v.u16(uint64_t(hhea) + 34);
    font->subtable_ = itype::cmap_subtable(v, font->cmap_, 10);
    if (!font->subtable_) font->subtable_ = itype::cmap_subtable(v, font->cmap_, 1);
    return font;
}

std::optional<uint16_t> MetricFont::units_per_em() const {
    if (units_per_em_ == 0) return std::nullopt;
    return units_per_em_;
}

uint16_t MetricFont::glyph_index(char32_t cp) const {
    if (!subtable_) return 0;
    std::lock_guard lock(lock_);
    if (auto it = indices_.find(cp); it != indices_.end()) return it->second;
    const uint16_t glyph = itype::lookup_subtable(itype::BeView{*bytes_}, *subtable_, cp);
    indices_.emplace(cp, glyph);
    return glyph;
}

uint16_t MetricFont::advance(uint16_t glyph) const {
    if (long_metrics_ == 0) return 0;
    const itype::BeView v{*bytes_};
    // Glyphs past the last long entry share its advance: with 3 entries, glyph 7 reads entry 2, at
    // byte 8 of hmtx.
    const uint16_t entry = glyph < long_metrics_ ? glyph : uint16_t(long_metrics_ - 1);
    return v.u16(uint64_t(hmtx_) + 4 * uint64_t(entry));
}

}  // namespace ostrel::text
