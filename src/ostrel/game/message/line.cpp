// Adding a line to the message page and appending text to its last line: where the line
// goes (its row, or the end of the previous line), the layout of its glyphs, page
// overflow, the text check, the font request kinds carried from line to line, the
// glyph-cache warm-up list and the glyphs' motion values.

#include <algorithm>
#include <cmath>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/page_scratch.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/settings_access.hpp"
#include "game/model/text_helpers.hpp"
#include "game/model/window_metrics.hpp"
#include "globals/engine_globals.hpp"
#include "text/message_layout.hpp"
#include "text/settle_kinds.hpp"
#include "text/text_lists.hpp"
#include "text/text_rules.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kLineLog = "ostrel::game";
// Rows of a styled window of the first title start on multiples of one layout unit.
constexpr float kLayoutUnitY = 2.4107144f;
// A line whose layout ends below this y starts a new page (unless it is the first).
constexpr float kPageBottom = 1000.0f;
// Space between a continued line and the text before it.
constexpr float kLineContinueGap = 6.0f;
// Line gaps above 32 count down from 63 (first title) or 64 (second title).
constexpr int32_t kLineGapLimit = 32;
constexpr float kLineTwoPi = 6.2832f;
// The second title dims each line over this many ms.
constexpr float kSecondTitleDimMs = 30.0f;
// Warm-up borders of base and ruby glyphs.
constexpr uint16_t kBaseBorder = 2, kRubyBorder = 3;

using text::MarkupToken;

bool line_holds_page_break(std::span<const MarkupToken> tokens) {
    return std::any_of(tokens.begin(), tokens.end(),
                       [](const MarkupToken& t) { return t.get_if<MarkupToken::PageBreak>() != nullptr; });
}

// The memo of the page's lines, dropped when the font set or the language it was read
// under changed, and cut to its first `keep` lines.
void sync_style_memo(PageStyleMemo& memo, const text::FontSet& set, size_t keep) {
    const uint8_t language = uint8_t((text::is_english() ? 1 : 0) | (is_second_title() ? 2 : 0) |
                                     (is_multi_language_edition() ? 4 : 0));
    if (memo.font_set != &set || memo.language != language) {
        memo.reset();
        memo.font_set = &set;
        memo.language = language;
    }
    if (memo.lines.size() > keep) memo.resize(keep);
}

// Fills memo.views with the first `count` page lines' token lists.
void fill_views(PageStyleMemo& memo, const std::vector<ParsedLine>& lines, size_t count) {
    memo.views.clear();
    for (size_t i = 0; i < count; ++i) memo.views.emplace_back(lines[i].tokens);
}

// The request kind line `line` leaves for an incoming kind, read once per kind.
uint8_t memo_next_kind(const text::FontSet& set, text::TextTokens tokens, LineStyleMemo& line, uint8_t from) {
    if (from >= line.next_kind.size()) return text::text_kinds(set, tokens, from).next_kind;
    uint8_t& known = line.next_kind[from];
    if (known == 0xFF) known = text::text_kinds(set, tokens, from).next_kind;
    return known;
}

// The incoming request kind of each text once the page's list has settled (the list
// wraps from its end back to its start), into memo.incoming; `kind` comes in as the
// start and leaves as the kind the last text leaves in force. The same rounds as the
// text-list passes, with each line's kinds read once for the whole page.
void settle_kinds(uint8_t& kind, const text::FontSet& set, PageStyleMemo& memo) {
    const std::span<const text::TextTokens> texts = memo.views;
    memo.incoming.assign(texts.size(), 0);
    text::settle_incoming_kinds(kind, memo.incoming, texts.size() >= 2, [&](size_t i, uint8_t from) {
        return memo_next_kind(set, texts[i], memo.lines[i], from);
    });
}

// The layout of a line's tokens. A game without message fonts keeps its lines' texts but
// lays out no glyphs.
text::LayoutEnd lay_out_text(const text::FontSet& set, const text::LayoutBox& box, std::span<const MarkupToken> tokens,
                             uint64_t counter, float x0, float y, float cursor_x, std::vector<text::LaidGlyph>& glyphs,
                             uint8_t style_byte) {
    if (set.font_count() == 0) return {cursor_x, y, counter};
    return text::layout_message(set, box, tokens, counter, x0, y, cursor_x, glyphs, style_byte);
}

}  // namespace

std::string Game::expand_script_text(std::string_view text) const {
    return text_expand_variables(assets->text_lines.lines, text);
}

void Game::expand_script_text(std::string_view text, std::string& out) const {
    text_expand_variables(assets->text_lines.lines, text, out);
}

std::vector<MarkupToken> Game::parse_message_text(std::string_view expanded) const {
    return text::parse_markup(expanded, 1);
}

void Game::parse_message_text(std::string_view expanded, std::vector<MarkupToken>& out) const {
    text::parse_markup(expanded, 1, text::current_markup_context(), out);
}

const text::FontSet& Game::message_font_set() const {
    if (bubble_fonts && (window_style() > 2 || message.current_line_kind != kOrdinaryLineKind)) return *bubble_fonts;
    return *fonts;
}

const std::vector<ParsedLine>& Game::parse_page_lines() {
    std::vector<ParsedLine>& parsed = message.parsed_lines;
    const std::vector<std::string>& lines = message.page_lines;
    message.cut_readings(lines.size());
    parsed.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (parsed[i].raw != lines[i]) parsed[i] = {lines[i], parse_message_text(expand_script_text(lines[i]))};
    return parsed;
}

bool Game::check_message_text(std::span<const MarkupToken> tokens, std::string_view text) {
    const auto refuse = [&](std::string error) {
        LOG_ERROR(kLineLog, "{}", error);
        message.last_error_text = std::move(error);
        return false;
    };
    for (const MarkupToken& t : tokens)
        if (const auto* raw = t.get_if<MarkupToken::RawRuby>(); raw && !raw->base)
            return refuse(fmt::format("{}: a raw ruby tag (0x03 with no 0x01 base before it, or an unclosed 0x01 / "
                                      "0x03) that stops the game",
                                      text));
    if (second_title())
        for (const MarkupToken& t : tokens) {
            const auto* span = t.get_if<MarkupToken::FontSpan>();
            const auto* control = t.get_if<MarkupToken::Control>();
            if ((span && span->edge == 1) || (control && control->code == 0x14))
                return refuse(fmt::format("{}: a tag 20 (0x14 or `@g`) that stops Orvain of the Still Hours", text));
        }
    return true;
}

uint8_t Game::line_style(std::span<const MarkupToken> tokens, bool replacing_last) {
    const text::FontSet& set = message_font_set();
    if (set.font_count() == 0) return message.text_style_state;
    const std::vector<ParsedLine>& parsed = parse_page_lines();
    const size_t line_index = replacing_last && !parsed.empty() ? parsed.size() - 1 : parsed.size();
    PageStyleMemo& memo = *message.style_memo;
    sync_style_memo(memo, set, line_index);
    memo.resize(line_index + 1);
    fill_views(memo, parsed, line_index);
    memo.views.push_back(tokens);
    uint8_t kind = message.text_style_state;
    settle_kinds(kind, set, memo);
    const uint8_t incoming = memo.incoming.back();
    const bool g_kind = multi_language_edition() && holds_g_span(tokens);
    const uint8_t key_kind = g_kind ? 1 : kind;
    text::TextGlyphKeys& keys = memo.glyph_keys;
    text::text_glyph_keys(set, tokens, key_kind, keys);
    // The keys read with the line's own incoming kind are those the page font pass marks
    // its glyphs with: the line keeps them.
    const uint8_t result = key_kind == incoming ? keys.base_kind : text::text_kinds(set, tokens, incoming).base_kind;
    GlyphWarmup warmup{line_index, take_spare(message.spares.warmups)};
    warmup.glyphs.clear();
    for (const text::TextGlyphItem& item : keys.items)
        warmup.glyphs.push_back({item.code, item.ruby ? kRubyBorder : kBaseBorder, item.request_kind});
    message.pending_glyph_warmups.push_back(std::move(warmup));
    if (key_kind == incoming) {
        LineStyleMemo& line = memo.lines[line_index];
        line.keys = keys.keys;
        line.keys_kind = key_kind;
    }
    message.text_style_state = kind;
    return result;
}

// Marks the list flags line by line. A line keeps the flags it has while it and every
// line before it are read with the incoming kinds they were marked with: a line's flags
// depend only on its own glyphs, its incoming kind and the keys the line before it drew.
void Game::refresh_page_fonts(float font_size) {
    const text::FontSet& set = message_font_set();
    if (set.font_count() == 0) return;
    const std::vector<ParsedLine>& parsed = parse_page_lines();
    const size_t n = parsed.size();
    std::vector<text::LaidGlyph>& glyphs = message.page_glyphs;
    const std::vector<RevealRecord>& records = message.reveal_records;
    OSTREL_CHECK(records.size() >= n, "message page of {} lines has {} reveal records", n, records.size());
    PageStyleMemo& memo = *message.style_memo;
    sync_style_memo(memo, set, n);
    if (memo.threshold != font_size) {
        for (LineStyleMemo& line : memo.lines) line.marked_with = 0xFF;
        memo.threshold = font_size;
    }
    memo.resize(n);
    fill_views(memo, parsed, n);
    uint8_t kind = message.text_style_state;
    settle_kinds(kind, set, memo);

    size_t first = 0;
    while (first < n && memo.lines[first].marked_with == memo.incoming[first]) ++first;
    text::TextGlyphKeySet& previous = memo.previous;
    previous.clear();
    if (first > 0 && first < n) previous = memo.lines[first - 1].leaves;
    text::GlyphFontOrders orders;
    for (size_t i = first; i < n; ++i) {
        LineStyleMemo& line = memo.lines[i];
        if (line.keys_kind != memo.incoming[i]) {
            text::text_glyph_keys(set, memo.views[i], memo.incoming[i], memo.glyph_keys);
            line.keys = memo.glyph_keys.keys;
            line.keys_kind = memo.incoming[i];
        }
        line.marked_with = memo.incoming[i];
        const size_t end = i + 1 < n ? std::min<size_t>(glyphs.size(), records[i + 1].start) : glyphs.size();
        const size_t begin = std::min<size_t>(records[i].start, end);
        text::mark_text_glyphs(set, line.keys, previous, std::span(glyphs).subspan(begin, end - begin), font_size,
                               orders);
        line.leaves = previous;
    }
    message.text_style_state = kind;
}

void Game::seed_glyph_motion(std::span<text::LaidGlyph> fresh, std::span<const text::LaidGlyph> previous) {
    for (size_t i = 0; i < fresh.size(); ++i) {
        text::LaidGlyph& g = fresh[i];
        if (g.outline == 0) continue;
        if (i < previous.size() && previous[i].outline == 1 && previous[i].outline_style == g.outline_style) {
            g.phase_a = previous[i].phase_a;
            g.phase_b = previous[i].phase_b;
            g.rate_a = previous[i].rate_a;
            g.rate_b = previous[i].rate_b;
        } else if (g.outline_style == 1) {
            g.phase_a = rng.next_float() * kLineTwoPi;
            g.phase_b = rng.next_float() * kLineTwoPi;
            g.rate_a = (rng.next_float() * 0.0275f + 0.0125f) * 4.0f;
            g.rate_b = (rng.next_float() * 0.0275f + 0.0125f) * 4.0f;
        } else {
            g.phase_a = 0;
            g.phase_b = rng.next_float() * kLineTwoPi;
            g.rate_a = 0;
            g.rate_b = rng.next_float() * 0.0275f + 0.0125f;
        }
    }
}

float Game::last_line_extent(float gap) {
    if (message.page_lines.empty()) return 0;
    const std::vector<MarkupToken>& tokens = parse_page_lines().back().tokens;
    return text::trailing_gap(tokens, tokens.size(), gap);
}

void Game::start_click_wait() {
    message.message_waiting = true;
    wait = WaitState::of(WaitKind::Click);
    click_wait_ms = 0;
    click_cursor = {1, true};
    pending_cursor_mark = 0;
}

void Game::add_message_line(std::string_view raw, bool wait_click) {
    MessagePage& page = message;
    click_seen = false;
    // The line's text and reading are made in storage the page keeps.
    std::string& expanded = page.spares.expanded;
    expand_script_text(raw, expanded);
    ParsedLine reading = take_spare(page.spares.readings);
    parse_message_text(expanded, reading.tokens);
    const std::vector<MarkupToken>& tokens = reading.tokens;
    if (!check_message_text(tokens, expanded)) {
        page.spares.readings.push_back(std::move(reading));
        return;
    }

    page.message_visible = true;
    const size_t n = page.reveal_records.size();
    if (page.replaying_lines) {
        page.current_line_kind = n < page.replay_line_kinds.size() ? page.replay_line_kinds[n] : kOrdinaryLineKind;
    } else {
        page.current_line_kind = kOrdinaryLineKind;
        if (second_title() && expanded.find("@z") != std::string::npos) {
            const uint64_t bit = uint64_t(1) << (4 + std::min<size_t>(n, 59));
            page.current_line_kind = (page.z_marker_mask & bit) ? 0 : 1;
            page.z_marker_mask |= bit;
        }
    }

    if (page.pending_shift.set) {
        const PendingShift shift = std::exchange(page.pending_shift, {});
        for (size_t i = shift.first; i < page.page_glyphs.size(); ++i) {
            text::LaidGlyph& g = page.page_glyphs[i];
            g.y += shift.amount;
            if (g.kind != text::kTextGlyph) g.icon_y += shift.amount;
        }
        page.layout_cursor_y += shift.amount;
    }

    const MessageBoxMetrics m = message_layout_metrics();
    const bool line_mode = vars.get(var_names::kLineMode) == 1;
    const int32_t f = line_mode ? vars.get(fmt::format("F{}", 847 + n)) : 0;
    const int32_t e = f > kLineGapLimit ? f - (second_title() ? 64 : 63) : std::max(f, 0);
    const bool page_break = line_holds_page_break(tokens);

    const int32_t style = window_style();
    const bool valid = line_mode && window_layout_row_count(window_style_source(), style).valid;
    const float h = valid && !second_title() && f >= 1
                        ? std::trunc((m.first_y - m.ascent) / kLayoutUnitY) * kLayoutUnitY + m.ascent
                        : m.first_y;

    const float x0 = m.left;
    float cursor_x = m.left;
    float y;
    if (page.page_glyphs.empty()) {
        y = h + float(std::max(e, 0)) * m.pitch;
        if (!second_title() && page_break) {
            y -= m.pitch;
            y = !valid && y < m.first_y - 0.5f ? m.ascent : std::max(y, m.first_y);
        }
    } else {
        if (h == m.first_y) {
            y = std::max(page.layout_cursor_y + float(e + 1) * m.pitch, m.first_y);
        } else {
            const float k = std::round((page.layout_cursor_y - m.first_y) / m.pitch);
            y = std::max((float(e + 1) + k) * m.pitch + h, h);
        }
        if (page_break) {
            float candidate = page.layout_cursor_x - last_line_extent(m.gap) + kLineContinueGap;
            if (english_text() && (second_title() || multi_language_edition()))
                candidate += m.size * 0.5f;
            if (candidate >= m.right) {
                if (second_title()) y += m.pitch;
            } else {
                cursor_x = std::max(m.left, candidate);
                if (!(second_title() && f != 0)) {
                    const float y3 = y - m.pitch;
                    y = !second_title() && !valid && y3 < m.first_y - 0.5f ? m.ascent : std::max(y3, m.first_y);
                }
            }
        }
    }

    // The line is laid out at the end of the page's glyphs.
    const text::LayoutBox box = m.layout_box();
    uint8_t style_byte = line_style(tokens, false);
    uint64_t counter = page.layout_counter;
    uint64_t first_glyph = page.page_glyphs.size();
    text::LayoutEnd end =
        lay_out_text(message_font_set(), box, tokens, counter, x0, y, cursor_x, page.page_glyphs, style_byte);
    message.message_command_position = pc == 0 ? 0 : pc - 1;

    if (end.end_y > kPageBottom && first_glyph > 0 && !page.replaying_lines) {
        clear_message_page(true);
        style_byte = line_style(tokens, false);
        counter = 0;
        cursor_x = x0;
        y = !second_title() && page_break && !valid ? m.ascent : m.first_y;
        first_glyph = 0;
        end = lay_out_text(message_font_set(), box, tokens, counter, x0, y, cursor_x, page.page_glyphs, style_byte);
    }

    page.layout_cursor_x = end.end_x;
    page.layout_cursor_y = end.end_y;
    page.layout_counter = end.next_sequence;
    if (y < m.first_y - 0.5f) page.pending_shift = {true, first_glyph, m.first_y - m.ascent};
    page.last_line_origin = {x0, y, counter, cursor_x};
    page.reveal_cursor = std::max(page.reveal_cursor, float(counter));

    seed_glyph_motion(std::span(page.page_glyphs).subspan(first_glyph), {});

    const float duration =
        second_title() ? kSecondTitleDimMs
                       : (message_read ? settings::text_speed_read(settings) : settings::text_speed_unread(settings)) *
                             1.2f;
    page.reveal_records.push_back({first_glyph, 0, expanded.ends_with("@k"), duration});
    page.page_line_kinds.push_back(page.current_line_kind);
    page.page_line_gaps.push_back(vars.get(fmt::format("F{}", 847 + page.page_lines.size())));
    std::string text = take_spare(page.spares.texts);
    text.assign(raw);
    page.page_lines.push_back(std::move(text));
    page.cut_readings(page.page_lines.size() - 1);
    page.parsed_lines.resize(page.page_lines.size() - 1);
    reading.raw.assign(page.page_lines.back());
    page.parsed_lines.push_back(std::move(reading));

    refresh_page_fonts(m.size);
    if (wait_click) start_click_wait();
}

void Game::append_message_text(std::string_view raw, bool wait_click) {
    MessagePage& page = message;
    if (page.page_lines.empty() || page.reveal_records.empty()) {
        add_message_line(raw, wait_click);
        return;
    }
    std::string_view last = page.page_lines.back();
    if (last.ends_with("@k")) last.remove_suffix(2);
    std::string joined;
    joined.reserve(last.size() + raw.size());
    joined.append(last).append(raw);
    const std::string expanded = expand_script_text(joined);
    std::vector<MarkupToken> tokens = parse_message_text(expanded);
    if (!check_message_text(tokens, expanded)) return;

    const MessageBoxMetrics m = message_layout_metrics();
    const size_t cut = std::min<size_t>(page.reveal_records.back().start, page.page_glyphs.size());
    const std::vector<text::LaidGlyph> previous(page.page_glyphs.begin() + ptrdiff_t(cut), page.page_glyphs.end());
    page.page_glyphs.resize(cut);

    const uint8_t style_byte = line_style(tokens, true);
    const LineOrigin o = page.last_line_origin;
    std::vector<text::LaidGlyph> fresh;
    const text::LayoutEnd end =
        lay_out_text(message_font_set(), m.layout_box(), tokens, o.counter, o.x0, o.y, o.cursor_x, fresh, style_byte);
    seed_glyph_motion(fresh, previous);
    page.layout_cursor_x = end.end_x;
    page.layout_cursor_y = end.end_y;
    page.layout_counter = end.next_sequence;
    page.page_glyphs.insert(page.page_glyphs.end(), fresh.begin(), fresh.end());

    page.reveal_records.back().ends_with_k = expanded.ends_with("@k");
    page.page_lines.back() = std::move(joined);
    page.parsed_lines.resize(page.page_lines.size() - 1);
    page.parsed_lines.push_back({page.page_lines.back(), std::move(tokens)});

    refresh_page_fonts(m.size);
    page.message_visible = true;
    if (wait_click) start_click_wait();
}

}  // namespace ostrel::game
