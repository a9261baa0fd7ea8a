// The backlog screens' drawing: the second title's rows, each one message laid out in
// a box of its own (shrunk to the compact style set past four lines), with the "@z"
// state of each row key; and the first title's filed message pages, laid out again
// line by line as the window placed them and drawn with bordered glyphs.

#include "assets/asset_store.hpp"
#include "game/model/backlog_draw.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "game/backlog/backlog_row_layout.hpp"
#include "game/game.hpp"
#include "game/model/message_layers.hpp"
#include "game/model/settings_access.hpp"
#include "game/model/text_colours.hpp"
#include "game/model/text_helpers.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "text/glyph_sprites.hpp"
#include "text/message_layout.hpp"
#include "text/text_layout.hpp"
#include "text/text_lists.hpp"

namespace ostrel::game {
namespace {

using text::MarkupToken;

// ---- the second title's rows
constexpr float kEnglishSize = 0.9f;
constexpr float kRowBaseSize = 60.0f;
constexpr float kBacklogDrawMetricSize = 40.0f;  // the font line metrics are taken at this size
// Added to the scaled font height to make the row pitch, before the style's own adjustment: the
// normal style's -6 leaves 8 and the compact style's -10 leaves 4. The marker and frame cuts of 8
// each come off after that, so a framed row in marker state 2 ends at -8.
constexpr float kRowPitchExtra = 14.0f;
constexpr float kMarkerPitchCut = 8.0f;
constexpr float kFramedPitchCut = 8.0f;
constexpr float kRowGap = 4.0f;
// 640x448 rows to the 1920x1080 layout space.
constexpr float kRowScaleX = 3.0f;
// 1080 / 448, as 3 is 1920 / 640. The two factors differ, so positions must be scaled axis by
// axis.
constexpr float kRowScaleY = 2.4107143f;
constexpr int32_t kMaxNormalLines = 4;

// Row widths: English rows, rows of a style without its own width, and the share of a
// style's text width a row takes.
constexpr float kEnglishRowWidth = 448.0f;
constexpr float kDefaultRowWidth = 392.0f;
constexpr float kRowWidthShare = 0.87838f;
constexpr int32_t kFirstWidthStyle = 3, kLastWidthStyle = 98;

// ---- the first title's pages
constexpr float kPageDepth = 156.83867f, kPageDepthEnglish = 133.01358f;
constexpr float kContinueGap = 6.0f;
constexpr int32_t kGapLimit = 32;
// Line gaps above 32 count back from this.
constexpr int32_t kGapBase = 64;

// Glyphs whose kind has this value are passed over by both dash loops, the rows' and the pages'.
constexpr uint8_t kBacklogDrawNoDash = 2;
constexpr uint32_t kPageBorderIndex = 1;
constexpr uint32_t kRubyBorderIndex = 2;

// The colour index of the last outline token of a text, if any.
std::optional<uint8_t> last_outline_index(std::span<const MarkupToken> tokens) {
    // The loop has no early exit, so a later outline token replaces an earlier one. The answer
    // stays empty when there is none, and line_colour_of then gives colour 0.
    std::optional<uint8_t> index;
    for (const MarkupToken& t : tokens)
        if (const auto* c = t.get_if<MarkupToken::ColourExtra>()) index = c->index;
    return index;
}

// One outline colour serves the whole text, even where the text changes its outline half way: the
// last token decides for the glyphs before it too.
uint32_t line_colour_of(std::span<const MarkupToken> tokens, bool second_title) {
    const auto index = last_outline_index(tokens);
    return index ? line_edge_colour(second_title, *index) : 0;
}

// The same of a text: only a command ('@') makes an outline token.
uint32_t line_colour_of(std::string_view text, bool second_title) {
    if (text.find('@') == std::string_view::npos) return 0;
    // The tokens live only for the answer: the thread keeps their storage.
    thread_local std::vector<MarkupToken> tokens;
    text::parse_markup(text, 1, text::current_markup_context(), tokens);
    return line_colour_of(tokens, second_title);
}

// The page builder asks this of every line after the first: such a line may go on to the right of
// the line before it instead of starting at the left edge.
bool holds_page_break(std::span<const MarkupToken> tokens) {
    return std::any_of(tokens.begin(), tokens.end(),
                       [](const MarkupToken& t) { return t.get_if<MarkupToken::PageBreak>() != nullptr; });
}

render::Color with_alpha(const std::optional<std::array<float, 3>>& c, float alpha) {
    const std::array<float, 3> rgb = c.value_or(std::array<float, 3>{1, 1, 1});
    return {rgb[0], rgb[1], rgb[2], alpha};
}

}  // namespace

float backlog_row_width(const WindowStyleSource& source, int32_t style) {
    // English is tested first, so style widths have no say there. The range test below must come
    // before the index: it rejects negative styles before the cast to size_t, and the size test
    // rejects styles the table does not reach. A text width of 500 gives 439.19, cut to 439.
    if (source.english) return kEnglishRowWidth;
    if (style < kFirstWidthStyle || style > kLastWidthStyle || size_t(style) >= source.second_title.size())
        return kDefaultRowWidth;
    return std::trunc(source.second_title[size_t(style)].text_width * kRowWidthShare);
}

BacklogTextStyle backlog_text_style(bool compact, bool english, float width, bool framed, uint8_t marker_state) {
    BacklogTextStyle s;
    s.width = width;
    // The layout receives width_factor / size_factor, so the two must be read as a pair: 0.65 /
    // 0.702 is about 0.926, and compact 0.56 / 0.588 about 0.952. English keeps the size 0.6588 in
    // both styles, so its compact form narrows the glyphs (0.865 to 0.649) and tightens the pitch
    // but does not lower them.
    s.width_factor = compact ? (english ? 0.4275f : 0.56f) : (english ? 0.57f : 0.65f);
    s.size_factor = compact ? (english ? 0.6588f : 0.588f) : (english ? 0.6588f : 0.702f);
    s.pitch_adjust = compact ? -10.0f : -6.0f;
    s.spacing = -6.75f;
    s.framed = framed;
    s.marker_state = marker_state;
    return s;
}

namespace {

// A text's tokens laid out in the style (Game::layout_backlog_text after the parse), into
// `out`, whose storage is reused.
void layout_backlog_tokens(const Game& game, std::span<const MarkupToken> tokens, const BacklogTextStyle& style,
                           float x, float y, BacklogTextLayout& out) {
    // The metrics below and the font set must come from the same choice. Drawing picks its set
    // again from `styled`, which backlog_row_layout sets by this same condition, so a change here
    // needs the same change there, or glyphs are placed with one font and drawn with another.
    const bool bubble = game.bubble_fonts && (style.framed || style.marker_state != 2);
    const text::FontSet& set = bubble ? *game.bubble_fonts : *game.fonts;
    const FontMetricGlobals fm = font_metric_globals();
    const float a = float(bubble ? fm.bubble_font_ascent : fm.message_font_ascent);
    const float h = float(bubble ? fm.bubble_font_height : fm.message_font_height);

    // The glyph size in 1920x1080 units. At a text scale of 1, a normal row gets 60 * 0.702 =
    // 42.12 and a compact one 60 * 0.588 = 35.28; English adds the factor 0.9.
    const float v = kRowBaseSize * (game.english_text() ? kEnglishSize : 1.0f) * text_scale() * style.size_factor;
    const float b = (a + 1.0f) * v / kBacklogDrawMetricSize;
    float p = h * v / kBacklogDrawMetricSize + kRowPitchExtra + style.pitch_adjust;
    // States 1 and 2 both take this cut, so an ordinary row without "@z" has it too; only state 0
    // keeps the wider pitch.
    if (style.marker_state != 0) p -= kMarkerPitchCut;
    if (style.framed) p -= kFramedPitchCut;
    const float left = kRowScaleX * x;
    const MessageBoxMetrics box{left,
                                left + std::trunc(kRowScaleX * style.width),
                                v,
                                kRowGap,
                                style.width_factor / style.size_factor,
                                p,
                                b,
                                style.spacing,
                                0};
    // The y given is the row's top, while the layout works with baselines, so the scaled ascent is
    // added once. The line numbers below are counted from this same value.
    const float y0 = y * kRowScaleY + b;

    // `out` comes back from earlier calls with its old contents. Clearing both lists first means
    // that an empty font set yields an empty layout with a line count of 0.
    out.glyphs.clear();
    out.line_indices.clear();
    if (set.font_count() != 0)
        text::layout_message(set, box.layout_box(), tokens, 0, left, y0, 0.0f, out.glyphs, 0);
    // Ruby glyphs (of another size) count for no line.
    std::optional<int32_t> last_line;
    out.line_indices.reserve(out.glyphs.size());
    for (const text::LaidGlyph& g : out.glyphs) {
        const int32_t line = round_sat<int32_t>((g.y - y0) / p);
        out.line_indices.push_back(line);
        // The comparison is exact, so the box must be given v unchanged. If no glyph matched,
        // last_line would stay empty, the count would be 0 and a long row would not be laid out
        // again in the compact style.
        if (g.size == v) last_line = std::max(last_line.value_or(INT32_MIN), line);
    }
    out.line_count = last_line ? int32_t(std::clamp<int64_t>(int64_t(*last_line) + 1, 0, INT32_MAX)) : 0;
}

}  // namespace

void backlog_row_layout(Game& game, const BacklogRow& row, uint64_t row_index, float x, float y, bool& styled,
                        BacklogTextLayout& layout) {
    const int32_t style = row.window_style;
    const bool framed = style > 2;
    const bool en = game.english_text();
    const float width = backlog_row_width(game.window_style_source(), style);
    // The text and its tokens live only for the layout: the thread keeps their storage.
    thread_local std::string text;
    thread_local std::vector<MarkupToken> tokens;
    game.expand_script_text(row.message_text, text);
    // The addition stops at UINT64_MAX instead of wrapping round, since a wrapped key would land
    // among the small keys and share their marker state.
    const uint64_t key = row_index > UINT64_MAX - kBacklogRowMarkerKey ? UINT64_MAX : row_index + kBacklogRowMarkerKey;
    // Asked once, before the layout, because the answer shapes pitch and font and the call may set
    // a bit in the message's mask. Both layouts below use this one answer.
    const uint8_t marker = game.entry_marker_state(key, text);
    text::parse_markup(text, 1, text::current_markup_context(), tokens);
    layout_backlog_tokens(game, tokens, backlog_text_style(false, en, width, framed, marker), x, y, layout);
    // The same tokens are laid out again over the first result, so the text is parsed once. The
    // second result is kept even if it still takes more than four lines.
    if (layout.line_count > kMaxNormalLines)
        layout_backlog_tokens(game, tokens, backlog_text_style(true, en, width, framed, marker), x, y, layout);
    styled = marker != 2 || framed;
}

std::vector<render::DrawItem> Game::backlog_row_draw_items(render::Renderer& renderer, const BacklogRow& row,
                                                           uint64_t row_index, float x, float y, float alpha) {
    std::vector<render::DrawItem> out;
    append_backlog_row_draw_items(renderer, row, row_index, x, y, alpha, out);
    return out;
}

void Game::append_backlog_row_draw_items(render::Renderer& renderer, const BacklogRow& row, uint64_t row_index,
                                         float x, float y, float alpha, std::vector<render::DrawItem>& out) {
    bool styled = false;
    // The row's layout lives only for its drawing: the thread keeps its storage.
    thread_local BacklogTextLayout layout;
    backlog_row_layout(*this, row, row_index, x, y, styled, layout);
    // The line limit of -1 means no limit. The outline colour is read from the row's raw text, not
    // from the expanded text that was laid out.
    append_backlog_text_draw_items(renderer, layout, styled, row.message_text, alpha, -1, out);
}

BacklogTextLayout Game::layout_backlog_text(std::string_view text, const BacklogTextStyle& style, float x,
                                            float y) const {
    BacklogTextLayout layout;
    // Lays out the text as given: script references are not expanded and there is no second try in
    // the compact style, so the caller has to do both where they are wanted.
    layout_backlog_tokens(*this, text::parse_markup(text, 1), style, x, y, layout);
    return layout;
}

std::vector<render::DrawItem> Game::backlog_text_draw_items(render::Renderer& renderer, const BacklogTextLayout& layout,
                                                            bool styled, std::string_view raw_text, float alpha,
                                                            int64_t line_limit) {
    std::vector<render::DrawItem> out;
    append_backlog_text_draw_items(renderer, layout, styled, raw_text, alpha, line_limit, out);
    return out;
}

void Game::append_backlog_text_draw_items(render::Renderer& renderer, const BacklogTextLayout& layout, bool styled,
                                          std::string_view raw_text, float alpha, int64_t line_limit,
                                          std::vector<render::DrawItem>& out) {
    const uint32_t edge = line_colour_of(raw_text, true);
    const int64_t limit = int64_t(std::min<uint64_t>(uint64_t(line_limit), INT32_MAX));
    // The glyphs' alpha is cut down to a step of 1/255, so 0.5 becomes 127/255. The dashes further
    // down take the alpha as it was given.
    const float a = float(trunc_sat<int32_t>(alpha * 255.0f)) / 255.0f;
    text::FontSet& set = bubble_fonts && styled ? *bubble_fonts : *fonts;
    const bool outline = settings::outline_text(settings);

    // Reserving only for an empty list leaves the vector's own growth alone when a caller appends
    // row after row; an exact reserve for each row could force a reallocation every time.
    if (out.empty()) out.reserve(layout.glyphs.size());
    const auto drawn = [&](size_t i) { return i < layout.line_indices.size() && layout.line_indices[i] < limit; };
    std::optional<text::BorderedSprites> bordered;
    if (outline) bordered.emplace(set, renderer, 1, edge);
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
        if (!drawn(i)) continue;
        const text::LaidGlyph& g = layout.glyphs[i];
        const render::Color c = with_alpha(glyph_colour(true, g.colour), a);
        if (bordered)
            bordered->append(g, c, out);
        else if (auto sprite = set.glyph_sprite(renderer, g, c, 0, 0))
            out.push_back(std::move(*sprite));
    }
    // A second pass puts the dash items behind all the glyph items in the list. It must use the
    // same line test, or a dash could show on a line that is still held back.
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
        if (!drawn(i) || layout.glyphs[i].kind == kBacklogDrawNoDash) continue;
        auto dash = dash_piece_item(PendingDash{layout.glyphs[i]}, false, 0, {1, 1, 1, alpha}, outline ? 1 : 0);
        if (dash) out.push_back(std::move(*dash));
    }
}

uint8_t Game::entry_marker_state(uint64_t key, std::string_view text) {
    // The cache keeps the answer steady between frames. The first call for an "@z" text sets the
    // key's bit and answers 1; without the cache the next call would find that bit and answer 0.
    // Changed text under the same key is judged afresh.
    const auto it = marker_cache.find(key);
    if (it != marker_cache.end() && it->second.first == text) return it->second.second;
    uint8_t state = 2;
    if (text.find("@z") != std::string_view::npos) {
        // The mask has 64 bits, and a larger shift would be undefined, so keys from 63 upwards
        // share the last bit. Once one of them has set it, a new "@z" text under another gets
        // state 0.
        const uint64_t bit = uint64_t(1) << std::min<uint64_t>(key, 63);
        state = (message.z_marker_mask & bit) ? 0 : 1;
        message.z_marker_mask |= bit;
    }
    marker_cache.insert_or_assign(key, std::pair{std::string(text), state});
    return state;
}

void Game::play_backlog_voice(std::string_view name) {
    if (!settings::sound_on(settings)) return;
    const bool second = second_title();
    // A name of no group takes the bit past every group's.
    play_voice_stream(name, voice_group_option_bit(scene_code_index(name, second), second).value_or(32));
}

void Game::glyph_sprite(render::Renderer& renderer, text::FontSet& set, const text::LaidGlyph& glyph,
                        render::DrawLists& out, uint32_t border, float alpha) const {
    // Page glyphs take the bordered sprite whatever the outline setting says, unlike the backlog
    // rows, which ask the setting.
    const render::Color c = with_alpha(glyph_colour(second_title(), glyph.colour), alpha);
    auto sprite = set.bordered_glyph_sprite(renderer, glyph, kPageBorderIndex, c, border);
    if (!sprite) return;
    out.push(glyph.is_run != 0 || set.bitmap_font_has(char32_t(glyph.code)), std::move(*sprite));
}

std::vector<render::DrawItem> Game::build_backlog_page_draw_list(render::Renderer& renderer, uint64_t index) {
    std::vector<render::DrawItem> out;
    const auto& pages = message.backlog_pages;
    if (index >= pages.size()) return out;
    // Pages are stored oldest first while the index counts back from the newest: of five pages,
    // index 0 is element 4. The range test above keeps this subtraction from wrapping.
    const BacklogPage page = pages[pages.size() - 1 - size_t(index)];

    MessageBoxMetrics m = default_message_box();
    const bool bubble = page.styled && bubble_fonts;
    if (bubble) {
        const FontMetricGlobals fm = font_metric_globals();
        // Only the ascent is moved to the bubble font, by the ratio of the two ascents plus 1:
        // with 41 for the message font and 35 for the bubble font it is multiplied by 36 / 42.
        // Size and pitch stay those of the message box.
        m.ascent = m.ascent * (float(fm.bubble_font_ascent) + 1.0f) / (float(fm.message_font_ascent) + 1.0f);
    }
    text::FontSet& set = bubble ? *bubble_fonts : *fonts;
    if (set.font_count() == 0) return out;
    const text::LayoutBox box = m.layout_box();

    std::vector<std::vector<MarkupToken>> lines;
    lines.reserve(page.lines.size());
    for (const std::string& line : page.lines) lines.push_back(parse_message_text(expand_script_text(line)));
    const std::vector<text::TextTokens> views(lines.begin(), lines.end());
    // Set again from the message's state before each of the later passes, so that whatever one
    // pass leaves in it does not reach the next.
    uint8_t kind = message.text_style_state;
    const std::vector<uint8_t> styles = text::text_list_base_kinds(kind, set, views, true);

    const bool second = second_title();
    const float y0 = m.ascent + (english_text() ? kPageDepthEnglish : kPageDepth);
    std::vector<text::LaidGlyph> glyphs;
    std::vector<size_t> starts;
    std::vector<std::pair<size_t, uint32_t>> colours;  // (first glyph, line colour)
    text::LayoutEnd end{m.left, y0, 0};
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::vector<MarkupToken>& tokens = lines[l];
        starts.push_back(glyphs.size());
        colours.emplace_back(glyphs.size(), line_colour_of(tokens, second));
        float y = l == 0 ? y0 : end.end_y + m.pitch;
        // Gaps of 1 to 32 add that many pitches to the normal step. Larger ones go up by 64 less
        // the gap: 62 means two pitches up, but not above the first baseline. A missing, zero or
        // negative gap changes nothing.
        const int32_t g = l < page.line_gaps.size() ? page.line_gaps[l] : 0;
        if (g >= 1 && g <= kGapLimit)
            y += float(g) * m.pitch;
        else if (g > kGapLimit)
            y = std::max(y + float(g - kGapBase) * m.pitch, y0);
        float cursor_x = m.left;
        if (l > 0 && holds_page_break(tokens)) {
            const std::vector<MarkupToken>& previous = lines[l - 1];
            // The line goes on where the last one ended, with that line's trailing gap replaced by
            // the fixed one. Taking back a pitch undoes the step down made above, except for gaps
            // of 32 and more. With no room left, the line starts at the left edge, a further pitch
            // down.
            float x = end.end_x - text::trailing_gap(previous, previous.size(), m.gap) + kContinueGap;
            if (english_text() && assets->variant != 0) x += m.size * 0.5f;
            if (x >= m.right)
                y += m.pitch;
            else {
                cursor_x = x;
                if (g < kGapLimit) y -= m.pitch;
            }
        }
        end = text::layout_message(set, box, tokens, end.next_sequence, m.left, y, cursor_x, glyphs,
                                   l < styles.size() ? styles[l] : 0);
    }

    kind = message.text_style_state;
    text::mark_text_list_glyphs(kind, set, views, glyphs, m.size, starts, true);
    kind = message.text_style_state;
    for (const text::TextGlyphItem& item : text::collect_text_list_glyph_keys(kind, set, views, true))
        set.cached_glyph(renderer, char32_t(item.code),
                         text::border_width_of_index(item.ruby ? kRubyBorderIndex : kPageBorderIndex),
                         item.request_kind);

    render::DrawLists lists;
    size_t next_start = 0, colour = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Flushing at each line start keeps a line's items together and the lines in order. An
        // empty line has the same start as the next: with starts 0, 5, 5, 9 the loop passes both
        // fives at glyph 5, as one left behind would block all later flushes.
        if (next_start < starts.size() && starts[next_start] == i) {
            lists.append_to(out);
            while (next_start < starts.size() && starts[next_start] <= i) ++next_start;
        }
        while (colour + 1 < colours.size() && colours[colour + 1].first <= i) ++colour;
        glyph_sprite(renderer, set, glyphs[i], lists, colours.empty() ? 0 : colours[colour].second, 1.0f);
    }
    // The loop flushes only when a new line begins, so the last line's items are still waiting
    // here.
    lists.append_to(out);
    for (const text::LaidGlyph& g : glyphs) {
        if (g.kind == kBacklogDrawNoDash) continue;
        if (auto dash = dash_piece_item(PendingDash{g}, false, 0, {1, 1, 1, 1}, 1)) out.push_back(std::move(*dash));
    }
    return out;
}

}  // namespace ostrel::game
