#pragma once
// Text lists: the message window shows several texts appended one after another and
// keeps their laid glyphs together. For such a list the game needs which glyphs the
// texts really use (to render them into the glyph cache ahead of drawing), which laid
// glyphs stay hidden because the markup reading does not place them (arguments of
// control codes, characters collected under another font), and the request kind one
// text leaves in force for the next.

#include <cstddef>
#include <cstdint>
#include <span>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "text/font_set.hpp"
#include "text/laid_glyph.hpp"
#include "text/markup.hpp"

namespace ostrel::text {

// One collected character: code point, ruby flag (0 base, 1 ruby) and the request kind
// (0..3) whose font order found it.
struct TextGlyphItem {
    uint32_t code = 0;
    uint8_t ruby = 0;
    uint8_t request_kind = 0;
    bool operator==(const TextGlyphItem&) const = default;
};

// What identifies a drawn glyph for visibility: small (ruby, or laid below the caller's
// size threshold), the kind of the font that has it, and the code point.
struct TextGlyphKey {
    uint8_t small = 0;
    uint8_t font_kind = 0;
    uint32_t code = 0;
    bool operator==(const TextGlyphKey&) const = default;
};

// A small set of keys, kept sorted in one array: a text holds a few dozen distinct
// glyphs, and the message page rebuilds these sets for every line it adds.
class TextGlyphKeySet {
public:
    void insert(const TextGlyphKey& key) {
        const uint64_t packed = pack(key);
        const auto at = std::lower_bound(keys_.begin(), keys_.end(), packed);
        if (at == keys_.end() || *at != packed) keys_.insert(at, packed);
    }
    // Adds every key of `other`.
    void merge(const TextGlyphKeySet& other);
    // Becomes the keys of `a` and `b` together, in its own storage.
    void assign_union(const TextGlyphKeySet& a, const TextGlyphKeySet& b);
    // Becomes the keys given, in any order and with repeats.
    void assign(std::span<const TextGlyphKey> keys);
    bool contains(const TextGlyphKey& key) const { return std::binary_search(keys_.begin(), keys_.end(), pack(key)); }
    size_t size() const { return keys_.size(); }
    void clear() { keys_.clear(); }

private:
    static uint64_t pack(const TextGlyphKey& key) {
        return (uint64_t(key.code) << 16) | (uint64_t(key.font_kind) << 8) | key.small;
    }
    std::vector<uint64_t> keys_;
};

// The request kinds of one text: the kind its base characters are read with and the
// kind it leaves in force for the next text.
struct TextKinds {
    uint8_t base_kind = 0;
    uint8_t next_kind = 0;
};

// The reading of one text of a list.
struct TextGlyphKeys {
    std::vector<TextGlyphItem> items;  // collection order, duplicates kept
    TextGlyphKeySet keys;
    uint8_t base_kind = 0;
    uint8_t next_kind = 0;  // the request kind left in force for the next text
};

// One text of a list: a view of its tokens (the caller owns them).
using TextTokens = std::span<const MarkupToken>;

TextGlyphKeys text_glyph_keys(const FontSet& set, TextTokens tokens, uint8_t incoming_kind);
// The same into `out`, written over in its own storage.
void text_glyph_keys(const FontSet& set, TextTokens tokens, uint8_t incoming_kind, TextGlyphKeys& out);
// The kinds of text_glyph_keys alone, without looking up a glyph.
TextKinds text_kinds(const FontSet& set, TextTokens tokens, uint8_t incoming_kind);

// One result per text, carrying the request kind from text to text (and, with `wrap`
// and two texts or more, from the end of the list back to its start) until it settles,
// eight rounds at most. `kind` comes in as the start and leaves as the final next_kind.
std::vector<TextGlyphKeys> text_list_glyph_keys(uint8_t& kind, const FontSet& set, std::span<const TextTokens> texts,
                                                bool wrap);
// The base kind of each text (empty for an empty list).
std::vector<uint8_t> text_list_base_kinds(uint8_t& kind, const FontSet& set, std::span<const TextTokens> texts,
                                          bool wrap);
// The items of every text, text after text.
std::vector<TextGlyphItem> collect_text_list_glyph_keys(uint8_t& kind, const FontSet& set,
                                                        std::span<const TextTokens> texts, bool wrap);

// The font orders by laid glyph font kind (0..3) that marking looks glyphs up with,
// built on first use.
using GlyphFontOrders = std::array<std::optional<FontSet::FontOrder>, 4>;

// Sets the list_flag of one text's glyphs, `keys` being the text's own keys and
// `previous` the keys the text before it drew; `previous` leaves as the keys this text
// drew. The step mark_text_list_glyphs takes for each text.
void mark_text_glyphs(const FontSet& set, const TextGlyphKeySet& keys, TextGlyphKeySet& previous,
                      std::span<LaidGlyph> glyphs, float threshold, GlyphFontOrders& orders);

// Sets each laid glyph's list_flag: 0 drawn, 1 hidden. Text i owns the glyphs from
// starts[i] to starts[i + 1] (to the end for the last text); there must be one start
// per text. Glyphs smaller than `threshold` key as small (the message box's glyph size
// keeps base and ruby glyphs apart).
void mark_text_list_glyphs(uint8_t& kind, const FontSet& set, std::span<const TextTokens> texts,
                           std::span<LaidGlyph> glyphs, float threshold, std::span<const size_t> starts, bool wrap);

}  // namespace ostrel::text
