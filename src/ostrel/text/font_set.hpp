#pragma once
// A font set: the fonts one text purpose draws with (font 0, then fallbacks), the
// console's bitmap font, and the answers layout and drawing ask of them: which font
// draws a character, what is drawn when none has it, advances, kerning and the
// bitmap-font metrics. Metrics are taken at the base size 40 and scaled linearly.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "format/bffnt.hpp"
#include "itype/glyph.hpp"
#include "itype/kern.hpp"
#include "text/arabic.hpp"
#include "text/glyph_cache.hpp"
#include "text/laid_glyph.hpp"
#include "text/metric_font.hpp"
#include "text/poison_lock.hpp"

namespace ostrel::render {
class Renderer;
}

namespace ostrel::text {

// "No previous character" for kerning.
inline constexpr char32_t kNoPrevChar = 0xFFFFFFFF;
// Drawn in place of a character that no font has.
inline constexpr char32_t kBlackSquare = 0x25A0;

// What the fallback fonts lack, in words that name the fonts looked for: said once, with
// the first character that no font draws. The builder of the font chain sets it; a new
// note allows one more warning.
void set_missing_glyph_note(std::string note);

// The metrics of one bitmap-font glyph.
struct BitmapGlyphMetrics {
    uint32_t cell_x = 0;
    uint32_t cell_y = 0;
    int8_t left = 0;
    uint8_t glyph_width = 0;
    uint8_t advance = 0;
    bool operator==(const BitmapGlyphMetrics&) const = default;
};

// What layout asks of a font set. FontSet answers it; tests answer it from tables.
class FontQueries : public GlyphCoverage {
public:
    // Metrics when the bitmap font draws the character (the alternate character's for
    // printable characters that no font has).
    virtual std::optional<BitmapGlyphMetrics> bitmap_font_glyph(char32_t c) const = 0;
    virtual float glyph_advance(char32_t c, uint8_t kind, float size) const = 0;
    virtual float kerning(char32_t prev, char32_t c, uint8_t kind, float size) const = 0;
    virtual float advance_adjustment(char32_t c, uint8_t kind, float size) const = 0;
    // 1 for the set the game installed as its message fonts.
    virtual uint8_t message_font_byte() const = 0;

    bool bitmap_font_has(char32_t c) const { return bitmap_font_glyph(c).has_value(); }
};

// The outline-engine state of one font: its bytes and per-font caches, each behind
// its own lock. Every glyph load of the font's size instances runs under the lock of
// the instance list (a load changes its instance's hinting state).
struct FontSlot {
    using SizeList = std::vector<std::pair<uint16_t, itype::SizeInstance>>;
    struct Advance {
        uint16_t present = 0;
        int16_t advance = 0;
    };

    std::shared_ptr<const std::vector<uint8_t>> font_bytes;
    // The face read from `font_bytes` once: its tables and CFF dictionaries are per font,
    // not per glyph.
    std::optional<itype::OutlineFace> parsed_face;
    // Where the pairs of the font's 'kern' table lie, found once.
    std::optional<uint64_t> kern_subtable;
    PoisonLock<SizeList> size_instances;
    PoisonLock<std::unordered_map<char32_t, Advance>> advances;
    // Glyph indices of the code points above the Basic Multilingual Plane.
    PoisonLock<FlatMap<char32_t, uint16_t, std::hash<char32_t>>> glyph_indices;
    // Glyph indices of the code points below kDirectGlyphIndices (the whole Basic
    // Multilingual Plane, ideographs included), read without the lock by every per-glyph
    // query: the glyph index + 1, 0 while unknown.
    static constexpr char32_t kDirectGlyphIndices = 0x10000;
    std::array<std::atomic<uint32_t>, kDirectGlyphIndices> direct_glyph_indices{};

    // Empty when the outline engine refuses the bytes.
    static std::unique_ptr<FontSlot> make(std::shared_ptr<const std::vector<uint8_t>> bytes);
    // The instance of that size: the list keeps the 40-pixel instance and at most one other.
    static itype::SizeInstance& size_instance(SizeList& list, const itype::OutlineFace& face, uint16_t size);
    const itype::OutlineFace* face() const { return parsed_face ? &*parsed_face : nullptr; }
};

// The font's positioning table, built on first use.
struct KernCell {
    std::once_flag once;
    std::optional<itype::KernTable> table;
};

struct BitmapFont {
    format::BffntFont font;
    render::SharedTexture texture;  // "exfont"
};

// Names one state of a font set's answers. Every value comes from one process-wide
// counter, so no two states of any sets ever share one: a set made, copied or moved
// (both ends) takes a new value, and so does a set whose fonts or bitmap font its members
// change, or whose queries arm a font. The public switches written directly (`kinds`,
// `custom_primary`, `custom_forced`, `gpos_kerning`) do not renew it; a reader that
// keeps answers keys on those too.
class FontSetStamp {
public:
    FontSetStamp() : value_(next()) {}
    FontSetStamp(const FontSetStamp&) : value_(next()) {}
    FontSetStamp(FontSetStamp&& other) noexcept : value_(next()) { other.renew(); }
    FontSetStamp& operator=(const FontSetStamp&) {
        renew();
        return *this;
    }
    FontSetStamp& operator=(FontSetStamp&& other) noexcept {
        renew();
        other.renew();
        return *this;
    }
    uint64_t value() const { return value_.load(std::memory_order_acquire); }
    void renew() const { value_.store(next(), std::memory_order_release); }

private:
    static uint64_t next();
    mutable std::atomic<uint64_t> value_;
};

// A collection's first face as a font of its own; anything else unchanged.
std::vector<uint8_t> extract_first_face(std::span<const uint8_t> bytes);
// Distinct faces the font sets of the process hold: a face that several sets take (the
// same file, or the same collection's first face) is held once, while any set holds it.
size_t shared_font_face_count();

class FontSet final : public FontQueries {
public:
    static Result<FontSet> from_font_file(std::span<const uint8_t> bytes);
    Result<void> add_fallback_font(std::span<const uint8_t> bytes, uint8_t kind);
    // Replaces the bitmap font; on error the previous one stays.
    Result<void> set_bitmap_font(render::Renderer& renderer, std::span<const uint8_t> bffnt);

    size_t font_count() const { return kinds.size(); }
    uint16_t glyph_index_in_font(size_t font, char32_t c) const;
    std::vector<size_t> font_order(uint8_t kind) const;
    // The same order held inline for sets of up to 8 fonts: the per-glyph queries take
    // it for every character.
    struct FontOrder {
        std::array<size_t, 8> inline_order{};
        std::vector<size_t> larger;
        size_t count = 0;
        std::span<const size_t> fonts() const {
            return larger.empty() ? std::span<const size_t>(inline_order.data(), count) : std::span<const size_t>(larger);
        }
    };
    FontOrder lookup_order(uint8_t kind) const;
    // (found, index); arms fonts whose sampling period divides the code point.
    std::pair<bool, size_t> first_font_with_glyph(char32_t c, std::span<const size_t> order) const;
    size_t font_for_char(char32_t c, uint8_t kind) const;
    char32_t resolve_fallback_char(char32_t c) const;
    // The bitmap font's own glyph of c (no alternate character).
    std::optional<format::BffntGlyph> bitmap_font_entry(char32_t c) const;

    std::optional<BitmapGlyphMetrics> bitmap_font_glyph(char32_t c) const override;
    float glyph_advance(char32_t c, uint8_t kind, float size) const override;
    float kerning(char32_t prev, char32_t c, uint8_t kind, float size) const override;
    float advance_adjustment(char32_t c, uint8_t kind, float size) const override;
    uint8_t message_font_byte() const override { return message_font; }
    bool can_draw(char32_t c) const override;

    // The glyph cache (glyph_cache.cpp): where a glyph lies in the cache texture,
    // rendering and uploading it first when it is missing.
    GlyphCacheEntry cached_glyph(render::Renderer& renderer, char32_t c, uint16_t border, uint8_t kind);

    // Glyph sprites (glyph_sprites.cpp): draw records of one glyph, or none when nothing
    // draws it. Positions are in the 1920 x 1080 layout space, y at the baseline.
    std::optional<render::DrawItem> cache_glyph_quad(render::Renderer& renderer, char32_t c, const render::Color& colour,
                                                     uint16_t border, float size, float x, float y, float width_scale,
                                                     uint8_t kind);
    // The rows (top, bottom) that the glyph `cache_glyph_quad` draws at baseline y
    // inks; its quad reaches up to the fonts' line top. None when nothing draws it.
    std::optional<std::array<float, 2>> cache_glyph_ink_rows(render::Renderer& renderer, char32_t c, uint16_t border,
                                                             float size, float y, uint8_t kind);
    std::optional<render::DrawItem> bitmap_glyph_quad(char32_t c, const render::Color& colour, float size, float x,
                                                      float y) const;
    std::optional<render::DrawItem> bitmap_run_quad(char32_t piece, uint32_t count, const render::Color& colour,
                                                    float gap, float size, float x, float y) const;
    std::optional<render::DrawItem> glyph_quad(render::Renderer& renderer, const LaidGlyph& glyph,
                                               const render::Color& colour, uint16_t border, float origin_x,
                                               float origin_y);
    std::optional<render::DrawItem> glyph_sprite(render::Renderer& renderer, const LaidGlyph& glyph,
                                                 const render::Color& colour, float origin_x, float origin_y);
    // `edge` holds red in its low byte, then green, then blue.
    std::optional<render::DrawItem> bordered_glyph_sprite(render::Renderer& renderer, const LaidGlyph& glyph,
                                                          uint32_t border_index, const render::Color& colour,
                                                          uint32_t edge);

    std::vector<MetricFontHandle> metric_fonts;  // fonts 1 .. n - 1
    std::vector<uint8_t> kinds;
    std::vector<std::unique_ptr<KernCell>> kern_cells;
    std::vector<uint8_t> gpos_kerning;
    std::vector<uint32_t> sampling_periods;
    // One flag a font, each in a place of its own (an atomic does not move).
    std::vector<std::unique_ptr<std::atomic<uint8_t>>> armed;
    std::vector<std::unique_ptr<FontSlot>> slots;
    std::optional<BitmapFont> bitmap_font;
    GlyphCache cache;
    MetricFontHandle primary_metric_font;
    uint8_t message_font = 0;
    uint8_t custom_primary = 0;
    uint8_t custom_forced = 0;
    FontSetStamp stamp;

private:
    struct Prepared {
        MetricFontHandle metric;
        std::unique_ptr<FontSlot> slot;
        uint32_t sampling_period = 0;
    };
    static Result<Prepared> prepare(std::span<const uint8_t> bytes);
    void append(Prepared font, uint8_t kind);
    const MetricFont& metric_font(size_t font) const;
    bool any_font_has(char32_t c) const;
    // The font's positioning table, or null.
    const itype::KernTable* kern_table(size_t font) const;
    int32_t base_advance(char32_t c, uint8_t kind) const;
    // Frees a run of glyphs of the class not used lately; the new slot's (x, shelf y).
    std::optional<std::pair<uint32_t, uint32_t>> evict(const GlyphKey& key, uint32_t cls, uint32_t width, uint64_t frame);
};

}  // namespace ostrel::text
