// What the host reads of the message on screen: the text-layout blocks of the visible
// lines, the reveal status that numbers messages, the plain lines of the status block,
// and the copy text.

#include "game/message/text_layout_snapshot.hpp"

#include <algorithm>
#include <cmath>

#include "game/game.hpp"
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

// The text of one block and its clusters, glyph by glyph.
struct BlockText {
    std::string text;
    std::vector<text::TextLayoutCluster> clusters;
    std::optional<float> prev_y;
    std::string prev_text;

    // A glyph at pen position (x, y), `ascent` and `height` being its font set's line
    // metrics at size 40; skipped when its rectangle lies off the canvas.
    void add(const text::FontSet& set, const text::LaidGlyph& g, float x, float y, float ascent, float height) {
        const std::string glyph_text = text::glyph_display_text(g);
        const float top = y - g.size * (ascent + 1) / 40.0f;
        float w;
        if (set.bitmap_font && set.bitmap_font_glyph(char32_t(g.code)))
            w = float(set.bitmap_font->font.cell_width);
        else
            w = std::max(set.glyph_advance(char32_t(g.code), g.font_kind, g.size) * g.width_factor * g.scale, 1.0f);
        const float h = std::max({g.size * height / 40.0f, g.size, 1.0f});
        if (x >= float(kCanvasWidth) || x + w <= 0 || top >= float(kCanvasHeight) || top + h <= 0) return;
        // A Latin word broken across lines keeps its parts apart.
        if (prev_y && std::fabs(top - *prev_y) > g.size * 0.5f && ascii_alnum(prev_text) && ascii_alnum(glyph_text))
            text += '\n';
        const uint32_t s = uint32_t(text.size());
        text += glyph_text;
        clusters.push_back({s, uint32_t(text.size()), x, top, w, h});
        prev_y = top;
        prev_text = glyph_text;
    }
};

// One block per option row the open text list shows, where the menu draws it.
void append_choice_blocks(const Game& game, float window_alpha, std::vector<text::TextLayoutBlock>& blocks) {
    if (!game.choice || game.choice->kind != ChoiceKind::List) return;
    const ChoiceState& c = *game.choice;
    if (!(window_alpha * c.appear > 0)) return;
    const FontMetricGlobals metrics = font_metric_globals();
    const float ascent = float(metrics.message_font_ascent), height = float(metrics.message_font_height);
    const bool gradual = settings::reveal_animation(game.settings, game.second_title());
    const std::vector<std::pair<float, float>> origins = choice_glyph_origins(c);
    for (size_t i = 0; i < c.option_glyphs.size() && i < origins.size(); ++i) {
        // A closing list shows only the confirmed row.
        if (c.phase == kChoiceClosing && c.cursor != i) continue;
        const auto [dx, dy] = origins[i];
        const float revealed = i < c.reveal.size() ? c.reveal[i] : 0.0f;
        BlockText block;
        for (const text::LaidGlyph& g : c.option_glyphs[i]) {
            if (g.list_flag != 0) continue;
            float amount = std::clamp(revealed - float(g.sequence), 0.0f, 1.0f);
            if (amount > 0 && !gradual) amount = 1;
            if (amount <= 0) continue;
            block.add(game.fonts, g, g.x + dx, g.y + dy, ascent, height);
        }
        if (block.text.empty()) continue;
        text::text_layout_make_block(blocks, fmt::format("choice-{}", i), text::TextLayoutRole::Choice,
                                     text::TextLayoutWritingMode::Ltr, block.text, std::move(block.clusters));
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
    std::vector<text::TextLayoutBlock> blocks;
    const MessagePage& page = message;
    const bool hidden = !content || (multi_language_edition() && ui_hides_message_window) || message_layers_hidden ||
                        !(page.window_alpha > 0);
    if (!hidden) append_choice_blocks(*this, page.window_alpha, blocks);
    if (!hidden && vars.get(var_names::kWindowClosed) == 0 && !page.page_glyphs.empty()) append_dialogue_blocks(blocks);
    text::text_layout_publish(*session_shared->text_layout, std::move(blocks), kCanvasWidth, kCanvasHeight);
}

void Game::append_dialogue_blocks(std::vector<text::TextLayoutBlock>& blocks) const {
    const MessagePage& page = message;
    const float A = page.window_alpha * std::clamp((0.5f - page.window_fade) * 2.0f, 0.0f, 1.0f);
    if (!(A * A > 0)) return;
    const std::vector<float> dims = line_dim_factors();

    // Line ranges of the page's glyphs; one range when the page has no records.
    struct Range {
        size_t line, begin, end;
    };
    std::vector<Range> ranges;
    const size_t count = page.page_glyphs.size();
    if (page.reveal_records.empty()) {
        ranges.push_back({0, 0, count});
    } else {
        for (size_t i = 0; i < page.reveal_records.size(); ++i) {
            const size_t b = std::min<size_t>(page.reveal_records[i].start, count);
            const size_t e = i + 1 < page.reveal_records.size()
                                 ? std::min<size_t>(page.reveal_records[i + 1].start, count)
                                 : count;
            if (b < e) ranges.push_back({i, b, e});
        }
    }

    const text::FontSet& set = message_font_set();
    const FontMetricGlobals metrics = font_metric_globals();
    const bool bubble = &set != &fonts;
    const float ascent = float(bubble ? metrics.bubble_font_ascent : metrics.message_font_ascent);
    const float height = float(bubble ? metrics.bubble_font_height : metrics.message_font_height);
    const auto [wx, wy] = message_window_offset();
    const std::optional<std::pair<float, float>> second = second_window_offset();
    const bool gradual = settings::reveal_animation(settings, second_title());
    const size_t last_line = page.reveal_records.empty() ? 0 : page.reveal_records.size() - 1;

    for (const Range& r : ranges) {
        const float a = A * (r.line < dims.size() ? dims[r.line] : 1.0f);
        const float a_q = std::floor(a * 255.0f) / 255.0f;
        BlockText block;
        for (size_t i = r.begin; i < r.end; ++i) {
            const text::LaidGlyph& g = page.page_glyphs[i];
            if (g.list_flag != 0) continue;
            float amount = std::clamp(page.reveal_cursor - float(g.sequence), 0.0f, 1.0f);
            if (amount > 0 && !gradual) amount = 1;
            if (amount <= 0 || amount * a_q * A * 255.0f < 1.0f) continue;
            float x = g.x + wx * kLayoutScaleX;
            float y = g.y + wy * kLayoutScaleY;
            if (second && r.line == last_line) {
                x += second->first;
                y += second->second;
            }
            if (g.outline == 1) {
                x += g.outline_metrics[0] * std::sin(g.phase_a);
                y += g.outline_metrics[1] * std::sin(g.phase_b);
            }
            block.add(set, g, x, y, ascent, height);
        }
        if (block.text.empty()) continue;
        text::text_layout_make_block(blocks, fmt::format("dialogue-{}", r.line), text::TextLayoutRole::Dialogue,
                                     text::TextLayoutWritingMode::Ltr, block.text, std::move(block.clusters));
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
