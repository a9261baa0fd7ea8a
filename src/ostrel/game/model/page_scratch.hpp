#pragma once
// What the message page keeps for the passes over its lines, held by the page through
// pointers: the font passes' memo of each line and the text-layout snapshot's storage.

#include <array>
#include <cstdint>
#include <vector>

#include "game/model/message_page.hpp"
#include "text/laid_glyph.hpp"
#include "text/text_layout.hpp"
#include "text/text_lists.hpp"

namespace ostrel::game {

// What the font passes over the page learnt of each line, so that adding a line reads
// only that line again. `next_kind[k]` is the request kind the line leaves for an
// incoming kind k (0xFF: not read yet); `keys` are the glyphs the line keys with the
// incoming kind `keys_kind` (0xFF: not read); `marked_with` is the incoming kind its
// glyphs' list flags were set with (0xFF: not set) and `leaves` the keys the line drew
// then, which the line after it draws on.
struct LineStyleMemo {
    std::array<uint8_t, 4> next_kind{0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t keys_kind = 0xFF;
    uint8_t marked_with = 0xFF;
    text::TextGlyphKeySet keys;
    text::TextGlyphKeySet leaves;
    // Back to nothing read, keeping the key sets' storage.
    void forget() {
        next_kind.fill(0xFF);
        keys_kind = marked_with = 0xFF;
        keys.clear();
        leaves.clear();
    }
};

// The memo of the page's lines and what it was read under; dropped when any of these
// change or the page's lines are replaced.
struct PageStyleMemo {
    std::vector<LineStyleMemo> lines;
    const void* font_set = nullptr;
    float threshold = 0;
    uint8_t language = 0;  // english, second title and multi-language edition flags
    // Scratch of the passes, kept for its storage: lines cut from the memo, and one
    // line's reading.
    std::vector<uint8_t> incoming;
    std::vector<text::TextTokens> views;
    std::vector<LineStyleMemo> cut;
    text::TextGlyphKeys glyph_keys;
    text::TextGlyphKeySet previous;
    // Cuts the memo to its first n lines, or lengthens it with lines not read yet.
    void resize(size_t n) {
        while (lines.size() > n) {
            cut.push_back(std::move(lines.back()));
            lines.pop_back();
        }
        while (lines.size() < n) {
            lines.push_back(take_spare(cut));
            lines.back().forget();
        }
    }
    void reset() { resize(0); }
};

// The storage the text-layout snapshot builds its blocks in, kept from frame to frame:
// `blocks` is the list being built, `spare` the blocks of the list published before.
// `lines` keeps each dialogue line's finished block with what it was built from, so that
// a line whose glyphs and drawing state are those of an earlier snapshot takes its block
// again; `fonts` is the font state they were all built under.
struct TextLayoutScratch {
    // What a line's block depends on besides its glyphs and the fonts (floats compared by
    // their bits).
    struct LineState {
        float alpha = 0;       // of the text
        float line_alpha = 0;  // quantised, with the line's dimming
        float reveal = 0;      // the reveal cursor, or an infinity when it shows all or none of the line
        float offset_x = 0, offset_y = 0;  // the window's
        float second_x = 0, second_y = 0;  // the second window's, on the last line
        uint32_t second = 0;               // 1 when the second window's offset applies
        uint32_t gradual = 0;              // 1 when glyphs fade in
    };
    struct Line {
        bool valid = false;
        LineState state;
        uint64_t first_sequence = 0, last_sequence = 0;  // the least and greatest of the glyphs'
        std::vector<text::LaidGlyph> glyphs;             // a copy of the line's glyphs, byte for byte
        bool has_block = false;                          // false: the line shows no cluster
        text::TextLayoutBlock block;                     // validated
    };
    // The font set the lines' glyphs were measured in, by address and stamp, with its
    // public switches and the line metrics.
    struct Fonts {
        const void* set = nullptr;
        uint64_t stamp = 0;
        float ascent = 0, height = 0;
        uint8_t custom_primary = 0, custom_forced = 0;
        std::vector<uint8_t> kinds;
    };
    std::vector<text::TextLayoutBlock> blocks;
    std::vector<text::TextLayoutBlock> spare;
    std::vector<Line> lines;
    Fonts fonts;
};

}  // namespace ostrel::game
