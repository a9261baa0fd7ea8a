// What the host reads of the message on screen: the text-layout blocks of the visible
// lines, the reveal status that numbers messages, the plain lines of the status block,
// and the copy text.

#include "game/message/text_layout_snapshot.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include <fmt/core.h>

#include "game/game.hpp"
#include "game/model/page_scratch.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/settings_access.hpp"
#include "game/model/text_helpers.hpp"
#include "game/model/window_metrics.hpp"
#include "globals/engine_globals.hpp"
#include "text/markup.hpp"
#include "text/text_layout.hpp"

namespace ostrel::game {
namespace {

constexpr uint32_t kCanvasWidth = 1920, kCanvasHeight = 1080;
// Layout-space (640x448) positions scaled into the canvas.
constexpr float kLayoutScaleX = 3.0f;
constexpr float kLayoutScaleY = 2.4107143f;
// How much a finished line is dimmed when a later line starts.
constexpr float kDimDepth = 0.60784316f;

bool ascii_alnum(std::string_view s) {
    if (s.size() != 1) return false;
    const char c = s[0];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What one snapshot needs of each glyph it meets, by code point, font kind and size: a
// page repeats few characters, and the font set's look-up of each goes through its
// fallback chain and advance map.
class GlyphCells {
public:
    // Written whole when first used.
    struct Cell {
        bool bitmap;
        bool alnum;  // the text is one ASCII letter or digit
        uint8_t font_kind;
        uint8_t text_size;  // 0xFF: the text does not fit `text`
        uint32_t code;
        float size;
        // The cell width in the bitmap font, or the advance (before the glyph's width
        // factor and scale) in the outline fonts.
        float width;
        float top;     // from the pen y up to the top of the box
        float height;  // of the box
        std::array<char, 4> text;  // the display text of a glyph that is not a run
    };

    // `ascent` and `height` are the font set's line metrics at size 40.
    GlyphCells(const text::FontSet& set, float ascent, float height) : set_(set), ascent_(ascent), height_(height) {}

    [[gnu::always_inline]] const Cell& of(const text::LaidGlyph& g) {
        // Printable ASCII takes distinct entries.
        const size_t slot = (g.code + g.font_kind * 37u) % kEntries;
        Cell& e = entries_[slot];
        if (used_[slot] && e.code == g.code && e.font_kind == g.font_kind && e.size == g.size) [[likely]]
            return e;
        return fill(e, slot, g);
    }

private:
    // Looks the glyph up in the font set; the slow path of `of`.
    [[gnu::noinline]] Cell& fill(Cell& e, size_t slot, const text::LaidGlyph& g) {
        used_[slot] = true;
        e.code = g.code;
        e.font_kind = g.font_kind;
        e.size = g.size;
        e.bitmap = set_.bitmap_font && set_.bitmap_font_glyph(char32_t(g.code));
        e.width = e.bitmap ? float(set_.bitmap_font->font.cell_width)
                           : set_.glyph_advance(char32_t(g.code), g.font_kind, g.size);
        e.top = g.size * (ascent_ + 1) / 40.0f;
        e.height = std::max({g.size * height_ / 40.0f, g.size, 1.0f});
        text::LaidGlyph one{};
        one.code = g.code;
        const std::string t = text::glyph_display_text(one);
        e.alnum = ascii_alnum(t);
        e.text_size = t.size() <= e.text.size() ? uint8_t(t.size()) : uint8_t(0xFF);
        e.text = {};
        if (e.text_size != 0xFF) std::copy(t.begin(), t.end(), e.text.begin());
        return e;
    }

    static constexpr size_t kEntries = 128;
    const text::FontSet& set_;
    float ascent_, height_;
    std::array<bool, kEntries> used_{};
    std::array<Cell, kEntries> entries_;
};

// Blocks come from the spare blocks of the list published before, which keep their
// storage (and content).
text::TextLayoutBlock take_block(TextLayoutScratch& scratch) {
    text::TextLayoutBlock block = take_spare(scratch.spare);
    block.utf8_text.clear();
    block.clusters.clear();
    return block;
}

// The text of one block and its clusters, glyph by glyph.
struct BlockText {
    explicit BlockText(text::TextLayoutBlock storage) : block(std::move(storage)) {}

    text::TextLayoutBlock block;
    // The block text is written through `used`: the string is kept longer than the text,
    // so that a glyph's bytes are stored in place, and `finish` cuts it to `used`.
    size_t used = 0;
    std::optional<float> prev_y;
    bool prev_alnum = false;

    // Room for `glyphs` glyphs of up to three bytes each.
    void reserve(size_t glyphs) {
        block.utf8_text.resize(glyphs * 3 + 4);
        block.clusters.reserve(glyphs);
    }

    // The next `n` bytes of the text, to be written.
    char* room(size_t n) {
        std::string& text = block.utf8_text;
        if (used + n > text.size()) text.resize(std::max(used + n, text.size() * 2));
        char* p = text.data() + used;
        used += n;
        return p;
    }

    // A glyph at pen position (x, y); skipped when its rectangle lies off the canvas.
    // Inlined into the glyph loops, which call it for every glyph of the page.
    [[gnu::always_inline]] void add(GlyphCells& cells, const text::LaidGlyph& g, float x, float y) {
        const GlyphCells::Cell& cell = cells.of(g);
        const float top = y - cell.top;
        const float w = cell.bitmap ? cell.width : std::max(cell.width * g.width_factor * g.scale, 1.0f);
        const float h = cell.height;
        if (x >= float(kCanvasWidth) || x + w <= 0 || top >= float(kCanvasHeight) || top + h <= 0) return;
        if (g.is_run == 1 || cell.text_size == 0xFF) {
            add_text(text::glyph_display_text(g), g.size, x, top, w, h);
            return;
        }
        const bool alnum = cell.alnum;
        // A Latin word broken across lines keeps its parts apart.
        if (alnum && prev_alnum && prev_y && std::fabs(top - *prev_y) > g.size * 0.5f) *room(1) = '\n';
        const uint32_t s = uint32_t(used);
        // All four bytes of the cell are stored; only its text counts.
        std::memcpy(room(cell.text.size()), cell.text.data(), cell.text.size());
        used -= cell.text.size() - cell.text_size;
        block.clusters.push_back({s, uint32_t(used), x, top, w, h});
        prev_y = top;
        prev_alnum = alnum;
    }

    // A glyph whose text the cells do not hold (a run of bitmap-font cells).
    void add_text(std::string_view glyph_text, float size, float x, float top, float w, float h) {
        const bool alnum = ascii_alnum(glyph_text);
        if (alnum && prev_alnum && prev_y && std::fabs(top - *prev_y) > size * 0.5f) *room(1) = '\n';
        const uint32_t s = uint32_t(used);
        if (!glyph_text.empty()) std::memcpy(room(glyph_text.size()), glyph_text.data(), glyph_text.size());
        block.clusters.push_back({s, uint32_t(used), x, top, w, h});
        prev_y = top;
        prev_alnum = alnum;
    }

    // Cuts the text to what was written, names the block and validates it; false when it
    // holds no text or no cluster that stands.
    bool seal(std::string_view id, text::TextLayoutRole role) {
        block.utf8_text.resize(used);
        if (block.utf8_text.empty()) return false;
        block.block_id.assign(id);
        block.role = role;
        block.writing_mode = text::TextLayoutWritingMode::Ltr;
        return text::text_layout_validate_block(block);
    }

    // Adds the block under `id` unless it holds no text; a block the list does not
    // take goes back to the spares.
    void finish(TextLayoutScratch& scratch, std::vector<text::TextLayoutBlock>& blocks, std::string_view id,
                text::TextLayoutRole role) {
        if (seal(id, role) && text::text_layout_place_block(blocks, std::move(block))) return;
        scratch.spare.push_back(std::move(block));
    }
};

// Adds a copy of a kept block to the list, in a spare's storage.
void place_copy(TextLayoutScratch& scratch, std::vector<text::TextLayoutBlock>& blocks,
                const text::TextLayoutBlock& kept) {
    text::TextLayoutBlock block = take_spare(scratch.spare);
    block.block_id.assign(kept.block_id);
    block.utf8_text.assign(kept.utf8_text);
    static_assert(std::is_trivially_copyable_v<text::TextLayoutCluster>);
    // Clusters are not trivial types, so an assignment copies them one at a time; a spare
    // mostly holds as many as the kept block already, and takes them in one copy.
    block.clusters.resize(kept.clusters.size());
    std::memcpy(block.clusters.data(), kept.clusters.data(), kept.clusters.size() * sizeof(text::TextLayoutCluster));
    block.role = kept.role;
    block.writing_mode = kept.writing_mode;
    if (!text::text_layout_place_block(blocks, std::move(block))) scratch.spare.push_back(std::move(block));
}

using LineState = TextLayoutScratch::LineState;

bool same_state(const LineState& a, const LineState& b) {
    static_assert(sizeof(LineState) == 9 * sizeof(uint32_t), "the state has no padding");
    return std::memcmp(&a, &b, sizeof(LineState)) == 0;
}

// Whether the line's glyphs are, byte for byte, those its block was built from. Padding
// bytes are compared too: glyphs that differ only there are built again, to the same
// block.
bool same_glyphs(const TextLayoutScratch::Line& line, std::span<const text::LaidGlyph> glyphs) {
    static_assert(std::is_trivially_copyable_v<text::LaidGlyph>);
    return line.glyphs.size() == glyphs.size() &&
           std::memcmp(line.glyphs.data(), glyphs.data(), glyphs.size_bytes()) == 0;
}

// The reveal cursor as far as a line's block depends on it: a unit past the line's last
// glyph every glyph shows in full, and at its first or before none shows.
float line_reveal(float cursor, const TextLayoutScratch::Line& line) {
    if (cursor - float(line.last_sequence) >= 1.0f) return std::numeric_limits<float>::infinity();
    if (cursor - float(line.first_sequence) <= 0.0f) return -std::numeric_limits<float>::infinity();
    return cursor;
}

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Drops the kept lines unless they were measured in this state of this font set (its
// stamp and public switches) with these line metrics, and takes that state.
void check_fonts(TextLayoutScratch& scratch, const text::FontSet& set, float ascent, float height) {
    TextLayoutScratch::Fonts& f = scratch.fonts;
    if (f.set == &set && f.stamp == set.stamp.value() && same_bits(f.ascent, ascent) && same_bits(f.height, height) &&
        f.custom_primary == set.custom_primary && f.custom_forced == set.custom_forced && f.kinds == set.kinds)
        return;
    for (TextLayoutScratch::Line& line : scratch.lines) line.valid = false;
    f.set = &set;
    f.stamp = set.stamp.value();
    f.ascent = ascent;
    f.height = height;
    f.custom_primary = set.custom_primary;
    f.custom_forced = set.custom_forced;
    f.kinds = set.kinds;
}

// One block per option row the open text list shows, where the menu draws it.
void append_choice_blocks(const Game& game, float window_alpha, std::vector<text::TextLayoutBlock>& blocks) {
    if (!game.choice || game.choice->kind != ChoiceKind::List) return;
    const ChoiceState& c = *game.choice;
    if (!(window_alpha * c.appear > 0)) return;
    TextLayoutScratch& scratch = *game.message.layout_scratch;
    const FontMetricGlobals metrics = font_metric_globals();
    GlyphCells cells(*game.fonts, float(metrics.message_font_ascent), float(metrics.message_font_height));
    const bool gradual = settings::reveal_animation(game.settings, game.second_title());
    const std::vector<std::pair<float, float>> origins = choice_glyph_origins(c);
    for (size_t i = 0; i < c.option_glyphs.size() && i < origins.size(); ++i) {
        // A closing list shows only the confirmed row.
        if (c.phase == kChoiceClosing && c.cursor != i) continue;
        const auto [dx, dy] = origins[i];
        const float revealed = i < c.reveal.size() ? c.reveal[i] : 0.0f;
        BlockText block(take_block(scratch));
        for (const text::LaidGlyph& g : c.option_glyphs[i]) {
            if (g.list_flag != 0) continue;
            float amount = std::clamp(revealed - float(g.sequence), 0.0f, 1.0f);
            if (amount > 0 && !gradual) amount = 1;
            if (amount <= 0) continue;
            block.add(cells, g, g.x + dx, g.y + dy);
        }
        char id[32];
        const auto written = fmt::format_to_n(id, sizeof id, "choice-{}", i);
        block.finish(scratch, blocks, std::string_view(id, written.size), text::TextLayoutRole::Choice);
    }
}

}  // namespace

void set_copy_text(std::string_view script_text) {
    std::string text = text::markup_to_display_text(script_text);
    if (!text.empty()) replace_copy_text(std::move(text));
}

std::vector<float> Game::line_dim_factors() const {
    std::vector<float> out;
    line_dim_factors(out);
    return out;
}

void Game::line_dim_factors(std::vector<float>& out) const {
    const auto& records = message.reveal_records;
    out.assign(records.size(), 1.0f);
    if (!second_title() && second_window_style()) return;
    for (size_t i = 0; i < records.size(); ++i) {
        size_t j = i;
        while (j + 1 < records.size() && records[j].ends_with_k) ++j;
        out[i] = 1.0f - records[j].progress * kDimDepth;
    }
}

void Game::text_layout_snapshot(bool content) const {
    if (!session_shared || !session_shared->text_layout || !session_shared->publish_enabled ||
        !session_shared->text_layout->tracking.load())
        return;
    const MessagePage& page = message;
    TextLayoutScratch& scratch = *page.layout_scratch;
    std::vector<text::TextLayoutBlock>& blocks = scratch.blocks;
    blocks.clear();
    const bool hidden = !content || (multi_language_edition() && ui_hides_message_window) || message_layers_hidden ||
                        !(page.window_alpha > 0);
    if (!hidden) append_choice_blocks(*this, page.window_alpha, blocks);
    if (!hidden && vars.get(var_names::kWindowClosed) == 0 && !page.page_glyphs.empty()) append_dialogue_blocks(blocks);
    // The list published before comes back; its blocks are the next snapshot's spares.
    text::text_layout_publish_swap(*session_shared->text_layout, blocks, kCanvasWidth, kCanvasHeight);
    for (text::TextLayoutBlock& block : blocks) scratch.spare.push_back(std::move(block));
    blocks.clear();
}

void Game::append_dialogue_blocks(std::vector<text::TextLayoutBlock>& blocks) const {
    const MessagePage& page = message;
    const float A = page.window_alpha * std::clamp((0.5f - page.window_fade) * 2.0f, 0.0f, 1.0f);
    if (!(A * A > 0)) return;
    const auto& records = page.reveal_records;
    const bool undimmed = !second_title() && second_window_style();

    const text::FontSet& set = message_font_set();
    const FontMetricGlobals metrics = font_metric_globals();
    const bool bubble = &set != fonts.get();
    const float ascent = float(bubble ? metrics.bubble_font_ascent : metrics.message_font_ascent);
    const float height = float(bubble ? metrics.bubble_font_height : metrics.message_font_height);
    const auto [wx, wy] = message_window_offset();
    const std::optional<std::pair<float, float>> second = second_window_offset();
    const bool gradual = settings::reveal_animation(settings, second_title());
    const size_t last_line = records.empty() ? 0 : records.size() - 1;
    TextLayoutScratch& scratch = *page.layout_scratch;
    check_fonts(scratch, set, ascent, height);
    GlyphCells cells(set, ascent, height);

    // One block per line, over the line's glyphs; one line of all glyphs when the page
    // has no records. A line built before from the same glyphs and state takes the block
    // it was given then.
    const size_t count = page.page_glyphs.size();
    const size_t lines = records.empty() ? 1 : records.size();
    if (scratch.lines.size() < lines) scratch.lines.resize(lines);
    for (size_t line = 0; line < lines; ++line) {
        const size_t begin = records.empty() ? 0 : std::min<size_t>(records[line].start, count);
        const size_t end = line + 1 < records.size() ? std::min<size_t>(records[line + 1].start, count) : count;
        if (!(begin < end)) continue;
        // The line's dimming is that of the line ending its "@k" chain (see line_dim_factors).
        float dim = 1.0f;
        if (!records.empty() && !undimmed) {
            size_t j = line;
            while (j + 1 < records.size() && records[j].ends_with_k) ++j;
            dim = 1.0f - records[j].progress * kDimDepth;
        }
        const float a = A * dim;
        const float a_q = std::floor(a * 255.0f) / 255.0f;
        const bool shifted = second && line == last_line;
        LineState state{.alpha = A,
                        .line_alpha = a_q,
                        .reveal = 0,
                        .offset_x = wx,
                        .offset_y = wy,
                        .second_x = shifted ? second->first : 0.0f,
                        .second_y = shifted ? second->second : 0.0f,
                        .second = shifted ? 1u : 0u,
                        .gradual = gradual ? 1u : 0u};
        TextLayoutScratch::Line& kept = scratch.lines[line];
        const std::span<const text::LaidGlyph> glyphs(page.page_glyphs.data() + begin, end - begin);
        state.reveal = line_reveal(page.reveal_cursor, kept);
        if (!kept.valid || !same_state(kept.state, state) || !same_glyphs(kept, glyphs)) {
            kept.valid = false;
            kept.glyphs.resize(glyphs.size());
            std::memcpy(kept.glyphs.data(), glyphs.data(), glyphs.size_bytes());
            kept.first_sequence = UINT64_MAX;
            kept.last_sequence = 0;
            for (const text::LaidGlyph& g : glyphs) {
                kept.first_sequence = std::min(kept.first_sequence, g.sequence);
                kept.last_sequence = std::max(kept.last_sequence, g.sequence);
            }
            state.reveal = line_reveal(page.reveal_cursor, kept);
            kept.state = state;
            BlockText block(std::move(kept.block));
            block.block.utf8_text.clear();
            block.block.clusters.clear();
            block.reserve(glyphs.size());
            for (const text::LaidGlyph& g : glyphs) {
                if (g.list_flag != 0) continue;
                float amount = std::clamp(page.reveal_cursor - float(g.sequence), 0.0f, 1.0f);
                if (amount > 0 && !gradual) amount = 1;
                if (amount <= 0 || amount * a_q * A * 255.0f < 1.0f) continue;
                float x = g.x + wx * kLayoutScaleX;
                float y = g.y + wy * kLayoutScaleY;
                if (shifted) {
                    x += second->first;
                    y += second->second;
                }
                if (g.outline == 1) {
                    x += g.outline_metrics[0] * std::sin(g.phase_a);
                    y += g.outline_metrics[1] * std::sin(g.phase_b);
                }
                block.add(cells, g, x, y);
            }
            char id[32];
            const auto written = fmt::format_to_n(id, sizeof id, "dialogue-{}", line);
            kept.has_block = block.seal(std::string_view(id, written.size), text::TextLayoutRole::Dialogue);
            kept.block = std::move(block.block);
            kept.valid = true;
        }
        if (kept.has_block) place_copy(scratch, blocks, kept.block);
    }
}

size_t Game::revealed_line_count() const {
    const MessagePage& page = message;
    size_t n = 0;
    for (; n < page.page_lines.size(); ++n) {
        if (n >= page.reveal_records.size()) continue;
        const uint64_t start = page.reveal_records[n].start;
        if (start >= page.page_glyphs.size()) continue;
        if (!(float(page.page_glyphs[start].sequence) < page.reveal_cursor)) break;
    }
    return n;
}

MessageRevealStatus Game::message_reveal_status() const {
    const MessagePage& page = message;
    MessageRevealStatus s;
    s.serial = page.message_serial;
    s.discarded = page.page_discarded;
    s.revealed_lines = revealed_line_count();
    if (!page.page_lines.empty()) s.last_line = page.page_lines.back();
    return s;
}

std::vector<std::string> Game::current_message_text(uint64_t skip_lines) const {
    std::vector<std::string> out;
    const size_t n = revealed_line_count();
    for (size_t i = skip_lines; i < n; ++i) {
        const std::string expanded = expand_script_text(message.page_lines[i]);
        out.push_back(text::markup_to_display_text(text_until_marker(expanded).head));
    }
    return out;
}

}  // namespace ostrel::game
