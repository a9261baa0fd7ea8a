/*
 * Lays out a message's tokens as glyph records appended to the caller's vector, and returns the
 * pen and sequence number from which a following layout can go on. Planning comes first: outside
 * English, with line break tables installed, a paragraph pass may fix the breaks and split rubies,
 * while English collects the message's characters and judges its page breaks by width. One walk
 * over the tokens then moves a shared pen, style state and sequence, with each token handler
 * reading what the earlier ones left. Scratch storage is kept per thread and reused, so one layout
 * must end before the next begins on that thread.
 */
#include "text/message_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kinsoku/kinsoku.hpp"
#include "linebreak/code_points.hpp"
#include "linebreak/text_globals.hpp"
#include "text/format_pass.hpp"
#include "text/line_filling.hpp"
#include "text/metric_memo.hpp"
#include "text/paragraph_runs.hpp"
#include "text/text_rules.hpp"

namespace ostrel::text {

namespace {

using Token = MarkupToken;

// The width a page break must leave on the line (first title, second title).
constexpr float kNarrowPageFirst = 120.0f;
constexpr float kNarrowPageSecond = 140.0f;
// Extra width granted when the text after a page break may hang.
constexpr float kHangingAllowance = 20.0f;

// The text a token contributes to the message (ruby: its base).
const std::string* token_text(const Token& t) {
    if (auto* x = t.get_if<Token::Text>()) return &x->text;
    if (auto* x = t.get_if<Token::IconCell>()) return &x->text;
    if (auto* x = t.get_if<Token::Ruby>()) return &x->base;
    // Null means the token adds no text, raw ruby included; an empty string is a separate answer
    // that callers reading a first or last character must also test. The pointer leads into the
    // token and lives no longer than it does.
    return nullptr;
}

// The first code point of the next text after token i, passing over raw ruby, style
// tokens and page breaks; -1 when a line break, control or font span comes first.
int32_t next_text_code_point(std::span<const Token> tokens, size_t i) {
    for (size_t j = i + 1; j < tokens.size(); ++j) {
        const Token& t = tokens[j];
        if (t.get_if<Token::LineBreak>() || t.get_if<Token::Control>() || t.get_if<Token::FontSpan>()) return -1;
        if (const std::string* text = token_text(t)) {
            // Without this skip, front() below would be called on an empty list.
            if (text->empty()) continue;
            thread_local std::vector<char32_t> cps;
            code_points_of(*text, cps);
            return int32_t(cps.front());
        }
    }
    // Running out of tokens gives the same answer as a line end: no following character.
    return -1;
}

bool has_g_span(std::span<const Token> tokens) {
    for (const Token& t : tokens)
        if (auto* f = t.get_if<Token::FontSpan>(); f && f->edge == 1) return true;
    return false;
}

// The first `chars` characters of `text` (or the rest after them) into `out`.
void utf8_part(std::string_view text, size_t chars, bool take_prefix, std::string& out) {
    thread_local std::vector<char32_t> cps;
    code_points_of(text, cps);
    // The cut counts code points, not bytes, and is held to the text's length: a cut of 5 in a
    // text of 3 puts all 3 in the prefix and leaves the rest empty.
    const size_t cut = std::min(chars, cps.size());
    string_from_code_points(take_prefix ? std::span(cps).first(cut) : std::span(cps).subspan(cut), out);
}

// The paragraph path's tokens with its ruby splits made, kept from layout to layout of the
// thread; each is written over the token the last layout had at its place, so the texts'
// storage carries over when the pages match.
std::vector<Token>& kept_split_tokens() {
    thread_local std::vector<Token> kept;
    return kept;
}

// The paragraph path's breaks, kept from layout to layout of the thread.
GlyphRunBreaks& kept_glyph_run_breaks() {
    thread_local GlyphRunBreaks kept;
    return kept;
}

// The page breaks' decisions of a layout, kept from layout to layout of the thread.
std::vector<uint8_t>& kept_page_decisions() {
    thread_local std::vector<uint8_t> kept;
    kept.clear();
    return kept;
}

// The ruby token at `at` of `out`, made one if the place holds another kind, or added.
Token::Ruby& ruby_slot(std::vector<Token>& out, size_t at) {
    // `at` may be at most out.size(). A ruby already in the slot keeps its old contents, so the
    // caller must write all of its fields.
    if (at == out.size()) out.push_back(Token{Token::Ruby{}});
    if (!out[at].get_if<Token::Ruby>()) out[at] = Token{Token::Ruby{}};
    return *out[at].get_if<Token::Ruby>();
}

// `tokens` with each split's ruby cut in two, into `out` (`splits` ordered by token).
void split_rubies(std::span<const Token> tokens, std::span<const RubySplit> splits, std::vector<Token>& out) {
    // n counts the tokens written and runs one further ahead of i with each split: splitting token
    // 1 of 3 writes token 0, both halves of 1, then token 2, leaving n at 4.
    size_t n = 0, next = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        while (next < splits.size() && splits[next].token_index < i) ++next;
        const auto* r = tokens[i].get_if<Token::Ruby>();
        if (r && next < splits.size() && splits[next].token_index == i) {
            const RubySplit& s = splits[next];
            for (int part = 0; part < 2; ++part) {
                Token::Ruby& piece = ruby_slot(out, n++);
                utf8_part(r->base, s.base_glyphs, part == 0, piece.base);
                // Just the base is cut here; the ruby text of both halves comes ready-made from
                // the split.
                piece.ruby = part == 0 ? s.first_ruby : s.second_ruby;
                piece.marked = r->marked;
                piece.from_codes = r->from_codes;
            }
            continue;
        }
        if (n == out.size())
            out.push_back(tokens[i]);
        else
            out[n] = tokens[i];
        ++n;
    }
    // Cuts off tokens left by a longer earlier layout. n never exceeds out.size() here, so the
    // fill token is never used.
    out.resize(n, Token{Token::Ruby{}});
}

// The English path's characters of a layout, their storage kept from layout to layout
// of the thread (layouts do not nest); emptied for each.
MessageCharContext& kept_message_chars() {
    thread_local MessageCharContext kept;
    kept.chars.clear();
    kept.bases.clear();
    kept.position = 0;
    kept.last_break = 0;
    kept.line_has_content = 0;
    return kept;
}

// The working state of a single layout, meant for one run(): pen, page index, sequence and
// character position all move forward and are not reset. It holds references to the fonts, the
// output vector and the thread's kept buffers, so all of these must outlive it.
class MessageLayout {
public:
    MessageLayout(const FontQueries& fonts, const LayoutBox& box, std::span<const Token> tokens, uint64_t first_sequence,
                  float start_x, float start_y, float continue_x, std::vector<LaidGlyph>& glyphs, uint8_t kind)
        : fonts_(fonts), box_(box), tokens_(tokens), glyphs_(glyphs), ctx_{fonts, box, std::nullopt, 0},
          start_x_(start_x), continue_x_(continue_x), pen_x_(start_x), pen_y_(start_y), sequence_(first_sequence),
          first_record_(glyphs.size()) {
        style_.font_kind = kind;
        // Set before planning, because both the paragraph pass and the ruby handler read it.
        style_.g_message = is_multi_language_edition() && has_g_span(tokens) ? 1 : 0;
        const float d = continue_x - start_x;
        // A continue_x of 0, or one a full box width or more past start_x, falls back to start_x:
        // in a box 400 wide, start 20 and continue 420 give 20. A NaN passes both tests and stays,
        // and page_break() has its own branch for it.
        if (continue_x == 0.0f || d >= box.right - box.left) continue_x_ = start_x;
    }

    LayoutEnd run();

private:
    void plan();
    void english_context();
    void line_break();
    void text_run(std::string_view text, size_t token, const std::vector<GlyphOverride>* overrides);
    void icon_cell(const Token::IconCell& icon, size_t token);
    void ruby(size_t token);
    void tab();
    void page_break(size_t token);
    void span_box(size_t token);
    void control(uint32_t code, size_t token);
    void italic();
    float em() const { return box_.em(); }
    // Compares y exactly and looks at this layout's last record alone. Ruby glyphs carry a y of
    // their own, so a ruby glyph as the last record does not normally count as being on the line.
    bool last_record_on_line() const {
        return glyphs_.size() > first_record_ && glyphs_.back().y == pen_y_;
    }

    const FontQueries& fonts_;
    const LayoutBox box_;
    // At first the caller's tokens; plan() may point it at the split copy. Every token index used
    // in the walk refers to the list as it stands after planning.
    std::span<const Token> tokens_;
    std::vector<Token>& split_tokens_ = kept_split_tokens();  // the paragraph path's tokens
    std::vector<LaidGlyph>& glyphs_;
    PlacementContext ctx_;
    TextStyleState style_;
    MessageCharContext& chars_ = kept_message_chars();
    std::optional<FormattingResult> formatting_;
    std::vector<uint8_t>& page_decisions_ = kept_page_decisions();
    // Page breaks whose index lies below this count do not move the pen to the continue column.
    uint64_t page_true_count_ = 0;
    size_t page_index_ = 0;
    uint8_t trailing_break_ = 0;
    bool paragraph_result_ = false;
    bool any_marked_ = false;
    float start_x_;
    float continue_x_;
    float pen_x_;
    float pen_y_;
    uint64_t sequence_;
    // The output may already hold records of earlier layouts. Backward searches and the final
    // height pass stop here so that those stay untouched.
    size_t first_record_;
};

void MessageLayout::plan() {
    const bool english = is_english();
    if (!english && installed_line_break_tables()) {
        const HalfWidthContext hw{fonts_, box_, style_.g_message};
        GlyphRunBreaks& result = kept_glyph_run_breaks();
        // On failure none of the result is adopted: rubies keep their own overflow test, and with
        // no decisions stored, page breaks start no new line and just move the pen to the continue
        // column.
        if (layout_glyph_runs(fonts_, fonts_.message_font_byte(), hw, box_, tokens_, start_x_, continue_x_, result)) {
            paragraph_result_ = true;
            // One split at most per ruby token: the order by token is total. With none, the
            // tokens stay the caller's.
            if (!result.splits.empty()) {
                std::sort(result.splits.begin(), result.splits.end(),
                          [](const RubySplit& a, const RubySplit& b) { return a.token_index < b.token_index; });
                split_rubies(tokens_, result.splits, split_tokens_);
                tokens_ = split_tokens_;
            }
            // A view into the kept result, not a copy: it holds until the thread's next paragraph
            // pass writes there.
            ctx_.planned = std::span<const uint8_t>(result.unit_breaks);
            page_decisions_.assign(result.page_breaks.begin(), result.page_breaks.end());
            page_true_count_ = result.page_breaks_as_lines;
            trailing_break_ = result.trailing_break;
        }
    }
    if (english) {
        const float width = box_.right - box_.left;
        const float d0 = continue_x_ - start_x_;
        // The indent of continued lines narrows the room when it lies strictly between 0 and the
        // box width; otherwise the full width counts.
        const float d = d0 > 0 && d0 < width ? d0 : 0.0f;
        const KinsokuRules& rules = kinsoku_rules_for(is_second_title(), is_multi_language_edition());
        const float limit = is_second_title() ? kNarrowPageSecond : kNarrowPageFirst;
        for (size_t i = 0; i < tokens_.size(); ++i) {
            if (!tokens_[i].get_if<Token::PageBreak>()) continue;
            // First title, box 200 wide, indent 100: w is 100, below 120, so the break becomes a
            // new line. If the next character may hang, w is 120, which is not below the limit,
            // and the line goes on.
            float w = width - d;
            const int32_t next = next_text_code_point(tokens_, i);
            if (next >= 0 && !rules.second_variant &&
                set_contains_utf8(rules.hangable, pack_utf8_char(string_from_code_points(std::array{char32_t(next)})).packed))
                w += kHangingAllowance;
            // One entry per page break, in token order, since page_break() finds its decision by
            // counting the breaks it meets.
            page_decisions_.push_back(w < limit ? 1 : 0);
            if (w < limit) ++page_true_count_;
        }
        english_context();
    }
    for (const Token& t : tokens_)
        if (auto* r = t.get_if<Token::Ruby>(); r && r->marked == 1) any_marked_ = true;
    // Must come after the ruby splits: the walk looks up skips and overrides by index in the final
    // token list.
    if (needs_formatting_pass(tokens_)) formatting_ = run_formatting_pass(tokens_, fonts_, box_, style_.font_kind);
}

// Flattens the message into one character list that placement follows through chars_.position. A
// line break takes one place as a newline, while page breaks and style tokens take none, and the
// walk must step the position by the same rule.
void MessageLayout::english_context() {
    for (const Token& t : tokens_) {
        if (t.get_if<Token::LineBreak>()) {
            chars_.chars.push_back(U'\n');
            continue;
        }
        const std::string* text = token_text(t);
        if (!text) continue;
        thread_local std::vector<char32_t> cps;
        code_points_of(*text, cps);
        if (!t.get_if<Token::Ruby>()) replace_isolated_dashes(cps, fonts_);
        chars_.chars.insert(chars_.chars.end(), cps.begin(), cps.end());
    }
    // One entry per character, so that ruby() can note a base character's record at its position.
    chars_.bases.assign(chars_.chars.size(), {});
    // A start right of the box's left edge counts as a line already begun.
    chars_.line_has_content = start_x_ > box_.left ? 1 : 0;
}

// Leaves the character context to the callers, because a line break token uses up a newline there
// and a page break does not. Dropping pending_x keeps an offset from the old line out of the
// returned pen.
void MessageLayout::line_break() {
    pen_x_ = box_.left;
    pen_y_ += box_.line_pitch;
    style_.prev_char = -1;
    style_.pending_x = 0;
}

void MessageLayout::text_run(std::string_view text, size_t token, const std::vector<GlyphOverride>* overrides) {
    // The following character is sought across token borders, so the end of this text can take
    // account of what the next text token starts with.
    layout_glyph_runs_b(ctx_, text, kModeMessage, next_text_code_point(tokens_, token), overrides, style_, pen_x_, pen_y_,
                        sequence_, glyphs_, chars_);
}

void MessageLayout::icon_cell(const Token::IconCell& icon, size_t token) {
    const size_t before = glyphs_.size();
    text_run(icon.text, token, nullptr);
    // With no record added, glyphs_[before] would lie past the end. Otherwise the first new record
    // alone becomes the icon, and any others stay as they are.
    if (glyphs_.size() == before) return;
    LaidGlyph& g = glyphs_[before];
    g.kind = kIconCell;
    g.icon_y = g.y - box_.icon_offset + box_.size / 40.0f;
    g.icon_size = em() + box_.gap;
    g.icon_index = icon.icon;
    g.icon_cells = uint8_t(std::min<size_t>(code_points_of(icon.text).size(), kMaxRunLength));
}

void MessageLayout::italic() {
    style_.slant = 0.25f;
    if (is_second_title() || is_multi_language_edition()) style_.synth_italic = 1;
}

// Places the ruby above its base. A ruby pair lays its base out here first; a raw ruby's base
// already stands before the pen and is just measured. Either way the ruby's start is found by
// stepping back from the pen, so the base must be placed before ruby_pen is computed.
void MessageLayout::ruby(size_t token) {
    const Token& t = tokens_[token];
    const auto* pair = t.get_if<Token::Ruby>();
    const auto* raw = t.get_if<Token::RawRuby>();
    if (raw && !raw->base) return;
    const std::string& base_text = pair ? pair->base : *raw->base;
    const std::string& ruby_text = pair ? pair->ruby : raw->ruby;
    if (pair && style_.g_message) style_.font_kind = 1;
    const bool english = is_english();
    // Kept from ruby to ruby of the thread (a ruby lays out no other ruby).
    thread_local std::vector<char32_t> base, ruby, ruby_units;
    thread_local std::vector<GlyphMeasure> base_measures, ruby_measures, unit_measures;
    thread_local std::vector<uint8_t> mask;
    code_points_of(base_text, base);
    const uint8_t mode = raw ? kModePlain : (pair->from_codes == 1 ? kModeMessage : kModePlain);
    measure_glyphs(fonts_, base, -1, mode, box_.size, box_.scale, box_.gap, style_, base_measures);
    float base_sum = 0.0f;
    for (const auto& m : base_measures) base_sum += m.advance + m.gap_after;

    uint64_t first;
    float tail_gap;
    size_t base_records = 0;
    if (pair) {
        const float last = base_measures.empty() ? 0.0f : base_measures.back().advance + base_measures.back().gap_after;
        // Moves the whole base to a new line if its last character would overhang by more than the
        // rest of its width past half an em. With three 20-wide characters, no gap and right edge
        // 400, pen 350 gives 350 + 60 - 20 + 10 = 400 and stays; 351 wraps. The paragraph pass has
        // already settled this when its result is in use.
        if (!paragraph_result_ && pen_x_ + base_sum - last + em() / 2 > box_.right) {
            pen_x_ = box_.left;
            pen_y_ += box_.line_pitch;
        }
        first = sequence_;
        tail_gap = base_measures.empty() ? 0.0f : base_measures.back().gap_after;
        const size_t before = glyphs_.size();
        if (english) {
            // Placed one by one so that each base character's record index and x can be stored at
            // its place in the character context.
            for (char32_t c : base) {
                const float y_before = pen_y_;
                const size_t pos = chars_.position;
                const size_t index = glyphs_.size();
                place_glyph(ctx_, c, -1, 1, std::nullopt, nullptr, box_.gap, style_, pen_x_, pen_y_, sequence_, glyphs_);
                if (pos < chars_.bases.size()) chars_.bases[pos] = {1, index, glyphs_.back().x};
                chars_.position = std::min(chars_.position + 1, chars_.chars.size());
                // A changed y shows that placing this character began a new line, so the context's
                // line start must follow.
                if (pen_y_ != y_before) {
                    chars_.last_break = pos;
                    chars_.line_has_content = 0;
                }
            }
        } else {
            layout_glyph_runs_b(ctx_, base_text, mode, -1, nullptr, style_, pen_x_, pen_y_, sequence_, glyphs_, chars_);
        }
        base_records = glyphs_.size() - before;
    } else {
        // The last sequence number handed out, guarded because 0 - 1 would wrap around. No base
        // records are counted on this path, so every glyph of a raw ruby gets this one owner.
        first = sequence_ > 0 ? sequence_ - 1 : 0;
        tail_gap = trailing_gap(tokens_, token, box_.gap);
    }

    const float f = ruby_factor();
    const float size_r = box_.size * f, gap_r = box_.gap * f;
    code_points_of(ruby_text, ruby);
    measure_glyphs(fonts_, ruby, -1, kModeRuby, size_r, box_.scale, gap_r, style_, ruby_measures);
    // The width is measured anew over the characters a run piece leaves standing (its
    // first): the gap after a run then follows the character after the run.
    ruby_units.clear();
    for (size_t i = 0; i < ruby.size();) {
        const auto [code, n] = dash_run_glyph(ruby, fonts_, i);
        ruby_units.push_back(ruby[i]);
        // A run length of 0 still steps one character on; otherwise the loop would not end.
        i += code >= 0 ? std::max<size_t>(n, 1) : 1;
    }
    measure_glyphs(fonts_, ruby_units, -1, kModeRuby, size_r, box_.scale, gap_r, style_, unit_measures);
    float ruby_width = 0.0f;
    for (const GlyphMeasure& m : unit_measures) ruby_width += m.advance + m.gap_after;
    // The gap after the last character is not visible width; left in, it would pull the centred
    // ruby half a gap to the left.
    if (!unit_measures.empty()) ruby_width -= unit_measures.back().gap_after;

    float base_width = 0.0f;
    if (english) {
        for (char32_t c : base) base_width += fonts_.glyph_advance(c, style_.font_kind, box_.size) * box_.scale + box_.gap;
        if (!base.empty()) base_width -= box_.gap;
    } else {
        proportional_ascii_mask(base, kModePlain, mask);
        const float ascii = (is_second_title() && style_.synth_italic ? 0.85f : 0.725f) * box_.scale;
        for (size_t i = 0; i < base.size();) {
            const auto [code, n] = dash_run_glyph(base, fonts_, i);
            if (code >= 0) {  // drawn as one piece: counts nothing
                i += std::max<size_t>(n, 1);
                continue;
            }
            const char32_t c = base[i];
            float advance, gap = box_.gap;
            if (is_ascii_printable(c)) {
                if (is_second_title() && mask[i] == 0) {
                    advance = em() / 2;
                } else {
                    advance = fonts_.glyph_advance(c, style_.font_kind, box_.size) * ascii;
                }
                gap = box_.gap / 2;
            } else {
                advance = em();
            }
            // The gap is counted before a character: with em 20 and gap 2, two full-width
            // characters give 20 + 22 = 42. A printable ASCII character in second place adds its
            // own advance and a gap of 1.
            base_width += advance + (i > 0 ? gap : 0.0f);
            ++i;
        }
    }

    const float top = float(font_metric_globals().message_font_top);
    const float ruby_y = pen_y_ - (1.0f - f + top) * box_.size / 40.0f - box_.ruby_offset;
    const float cell_half = kCellUnits * box_.size / 40.0f * box_.scale / 2;
    // One marked ruby anywhere in the message gives all its rubies the fixed offset. Otherwise the
    // ruby is centred: base 40 and ruby 30 give 5, while ruby 50 gives -5 and starts before the
    // base.
    const float offset = any_marked_ ? cell_half : (base_width - ruby_width) / 2;
    // Pen 142, tail gap 2 and base width 40 lead back to the base's start at 100; an offset of 5
    // puts an upright ruby at 105.
    float ruby_pen = pen_x_ - tail_gap - base_width + offset + style_.slant * cell_half;

    const uint64_t m = std::max<uint64_t>(base_records, 1);
    const uint64_t n_ruby = std::max<uint64_t>(ruby.size(), 1);
    const bool synth_multi = style_.synth_italic && is_multi_language_edition();
    for (size_t i = 0; i < ruby.size();) {
        // Spreads the ruby characters over the base's records in order: five characters over two
        // records get the offsets 0, 0, 0, 1, 1.
        const uint64_t owner = first + std::min<uint64_t>(uint64_t(i) * m / n_ruby, m - 1);
        const auto [code, n] = dash_run_glyph(ruby, fonts_, i);
        LaidGlyph g;
        g.kind = kTextGlyph;
        g.sequence = owner;
        g.y = ruby_y;
        g.size = size_r;
        g.ruby = 1;
        g.font_kind = style_.font_kind;
        g.colour = style_.colour;
        apply_outline_style(g, style_.outline_style);
        if (code >= 0) {
            const float runs = float(std::max<uint8_t>(n, 1));
            g.is_run = 1;
            g.code = uint32_t(code);
            g.run_length = uint8_t(runs);
            g.run_gap = gap_r;
            g.scale = box_.scale;
            g.slant = synth_multi ? 0.25f / runs : style_.slant / f;
            g.x = ruby_pen + run_piece_offset(size_r * box_.scale, runs, gap_r, style_.slant / f, style_.synth_italic != 0).h;
            if (!english) {
                if (const auto piece = fonts_.bitmap_font_glyph(char32_t(code))) {
                    const float c = kCellUnits * size_r / 40.0f;
                    const float q = (runs * c + (runs - 1) * gap_r) / c * spacing_factor();
                    // Centres the bitmap piece by moving it left by half the difference between
                    // the run's full width and the piece's drawn width.
                    g.x -= (runs * (size_r + gap_r) - q * float(piece->glyph_width) * size_r / 40.0f) / 2;
                }
            }
            // The metrics must be taken at the ruby's size and gap, so they get an altered copy of
            // the box.
            LayoutBox rb = box_;
            rb.size = size_r;
            rb.gap = gap_r;
            const auto metrics = glyph_metrics(GlyphUnit{i, uint8_t(runs), code}, ruby, nullptr, fonts_, rb, -1,
                                               style_.font_kind, style_.slant / f, style_.synth_italic);
            // A glyph without a finite x gets no record, but the pen and the index still move past
            // it.
            if (std::isfinite(g.x)) glyphs_.push_back(g);
            ruby_pen += metrics.advance;
            i += size_t(runs);
            continue;
        }
        const GlyphMeasure& rm = ruby_measures[i];
        g.code = ruby[i];
        // Centres the glyph in its measured advance: an advance of 12 and a drawn width of 8 shift
        // it right by 2.
        g.x = ruby_pen + (rm.advance - fonts_.glyph_advance(ruby[i], style_.font_kind, size_r) * rm.glyph_scale) / 2;
        g.scale = rm.glyph_scale;
        // Dividing by the factor makes slant times size equal to that of the message text: 0.25 at
        // factor 0.52 becomes about 0.48.
        g.slant = style_.slant / f;
        if (std::isfinite(g.x)) glyphs_.push_back(g);
        ruby_pen += rm.advance + rm.gap_after;
        ++i;
    }
}

void MessageLayout::tab() {
    float d = 0.0f;
    if (last_record_on_line()) {
        const LaidGlyph& last = glyphs_.back();
        if (is_english())
            d = last.is_run ? 0.0f : box_.gap;
        else
            d = half_width_gap(char32_t(last.code), kModeMessage, box_.gap);
    }
    const float step = 4 * em();
    if (step == 0.0f || !std::isfinite(step)) return;
    // Stops lie every four ems from start_x_, and a pen on a stop goes to the next. The trailing
    // gap is taken off first: with em 20, start 0 and gap 2, pen 82 counts as 80 and goes to 160,
    // while pen 81 counts as 79 and goes to 80.
    pen_x_ = (std::trunc((pen_x_ - d - start_x_) / step) + 1) * step + start_x_;
}

void MessageLayout::page_break(size_t token) {
    // Counted before the early return below, so that later breaks still find their own decision.
    const size_t k = page_index_++;
    if (k < page_decisions_.size() && page_decisions_[k] != 0) {
        line_break();
        chars_.last_break = chars_.position;
        chars_.line_has_content = 0;
    }
    // With decisions 1, 0 and a count of 1, the first break starts a line and leaves the pen at
    // the box's left edge; the second moves it to the continue column.
    if (k < page_true_count_) return;
    // The text goes on where continued lines start.
    const int32_t next = next_text_code_point(tokens_, token);
    float d = 0.0f;
    if (glyphs_.size() > first_record_ && next >= 0 && last_record_on_line()) {
        if (is_english())
            d = box_.gap;
        else
            d = is_half_width(char32_t(next), true) ? box_.gap * half_width_factor() : box_.gap;
    }
    pen_x_ = continue_x_ + d;
    // Reached with a NaN continue_x. The text goes on from the left edge, and the NaN in pending_x
    // makes the x returned by run() NaN too, unless something such as a line break clears it
    // first.
    if (std::isnan(pen_x_)) {
        pen_x_ = box_.left + d;
        style_.pending_x = std::numeric_limits<float>::quiet_NaN();
    }
    chars_.line_has_content = pen_x_ > box_.left ? 1 : 0;
}

// Turns the latest record that is not a plain text glyph into a box reaching to the pen; with none
// in this layout, nothing happens. A record that is already a span box is found again and measured
// anew. Box x 100, pen 182 and trailing gap 2 give a width of 80.
void MessageLayout::span_box(size_t token) {
    const float t = trailing_gap(tokens_, token, box_.gap);
    for (size_t i = glyphs_.size(); i > first_record_; --i) {
        LaidGlyph& g = glyphs_[i - 1];
        if (g.kind == kTextGlyph) continue;
        g.kind = kSpanBox;
        g.span_width = pen_x_ - t - g.x;
        // For a record made by icon_cell() the offset terms cancel, leaving the pen's y minus the
        // record's y: 0 on the same line, 60 two lines down at a pitch of 30.
        g.span_height = pen_y_ - box_.icon_offset + box_.size / 40.0f - g.icon_y;
        return;
    }
}

void MessageLayout::control(uint32_t code, size_t token) {
    // A code without a case is passed over without effect, and so are 24 and 25 in the second
    // title.
    switch (code) {
        case 9: tab(); break;
        case 11:
        case 15: style_.slant = 0.0f; break;
        case 14: italic(); break;
        case 20: style_.font_kind = 1; break;
        case 21: style_.font_kind = 2; break;
        case 24:
            if (!is_second_title()) style_.font_kind = 3;
            break;
        case 22: span_box(token); break;
        case 25:
            if (!is_second_title()) span_box(token);
            break;
        default: break;
    }
}

LayoutEnd MessageLayout::run() {
    // Returns before planning, so an empty message hands back the start pen and sequence
    // unchanged.
    if (tokens_.empty()) return {pen_x_, pen_y_, sequence_};
    plan();
    for (size_t i = 0; i < tokens_.size(); ++i) {
        if (formatting_ && i < formatting_->skip.size() && formatting_->skip[i]) continue;
        const Token& t = tokens_[i];
        if (t.get_if<Token::LineBreak>()) {
            line_break();
            // Steps over the newline that english_context() stored. Outside English the list is
            // empty, and the min keeps the position at 0.
            chars_.position = std::min(chars_.position + 1, chars_.chars.size());
            chars_.last_break = chars_.position;
            chars_.line_has_content = 0;
        } else if (auto* text = t.get_if<Token::Text>()) {
            const std::vector<GlyphOverride>* overrides = nullptr;
            if (formatting_ && i < formatting_->overrides.size() && formatting_->overrides[i])
                overrides = &*formatting_->overrides[i];
            text_run(text->text, i, overrides);
        } else if (t.get_if<Token::Ruby>() || t.get_if<Token::RawRuby>()) {
            ruby(i);
        } else if (auto* icon = t.get_if<Token::IconCell>()) {
            icon_cell(*icon, i);
        } else if (t.get_if<Token::Slant>()) {
            italic();
        } else if (auto* border = t.get_if<Token::Border>()) {
            style_.outline_style = border->style;
        } else if (t.get_if<Token::Reset>()) {
            style_.slant = 0.0f;
            style_.outline_style = 0;
            style_.colour = 0;
        } else if (auto* colour = t.get_if<Token::Colour>()) {
            style_.colour = colour->index;
        } else if (auto* span = t.get_if<Token::FontSpan>()) {
            style_.font_kind = span->edge;
        } else if (t.get_if<Token::PageBreak>()) {
            page_break(i);
        } else if (auto* c = t.get_if<Token::Control>()) {
            control(c->code, i);
        }
    }
    // Applied after the last token, so it moves the returned pen but none of the records.
    if (trailing_break_ == 1) line_break();
    if (glyphs_.size() > first_record_) {
        const float height = float(font_metric_globals().message_font_height);
        // One height serves every record of this layout, taken from the last record's size: size
        // 40 and font height 39 give 40.
        const float line_height = glyphs_.back().size * (height + 1.0f) / 40.0f;
        for (size_t i = first_record_; i < glyphs_.size(); ++i) glyphs_[i].line_height = line_height;
    }
    return {pen_x_ + style_.pending_x, pen_y_, sequence_};
}

}  // namespace

float ruby_factor() {
    // The language is tested first; the title matters just for languages without a case of their
    // own.
    switch (text_language()) {
        case kLanguageEnglish: return 0.55f;
        case kLanguageSimplifiedChinese:
        case kLanguageTraditionalChinese: return 0.51f;
        default: return is_second_title() ? 0.45f : 0.52f;
    }
}

float half_width_gap(char32_t c, uint8_t mode, float gap) {
    return is_half_width(c, mode == kModeMessage) ? gap * half_width_factor() : gap;
}

float trailing_gap(std::span<const MarkupToken> tokens, size_t count, float gap) {
    count = std::min(count, tokens.size());
    // Walks back to the nearest token with text, passing over style tokens, raw ruby and empty
    // texts. A line break, page break or tab met first means no gap, as does reaching the start.
    for (size_t i = count; i > 0; --i) {
        const Token& t = tokens[i - 1];
        if (t.get_if<Token::LineBreak>() || t.get_if<Token::PageBreak>()) return 0.0f;
        if (auto* c = t.get_if<Token::Control>(); c && c->code == 9) return 0.0f;
        const std::string* text = token_text(t);
        if (!text || text->empty()) continue;
        thread_local std::vector<char32_t> cps;
        code_points_of(*text, cps);
        const char32_t last = cps.back();
        // In English these dashes and the box character carry no gap; any other character is
        // followed by the full one.
        if (is_english())
            return last == 0x2014 || last == 0x2015 || last == 0x2500 || last == kBox ? 0.0f : gap;
        const bool full = !t.get_if<Token::Ruby>();
        return is_half_width(last, full) ? gap * half_width_factor() : gap;
    }
    return 0.0f;
}

LayoutEnd layout_message(const FontQueries& fonts, const LayoutBox& box, std::span<const MarkupToken> tokens,
                         uint64_t first_sequence, float start_x, float start_y, float continue_x,
                         std::vector<LaidGlyph>& glyphs, uint8_t initial_font_kind) {
    if (const auto* set = dynamic_cast<const FontSet*>(&fonts)) {
        // MessageLayout keeps a reference to this wrapper, so the layout has to run before this
        // scope ends. Other font sources are used directly.
        const MemoFonts memo(*set);
        return MessageLayout(memo, box, tokens, first_sequence, start_x, start_y, continue_x, glyphs, initial_font_kind)
            .run();
    }
    return MessageLayout(fonts, box, tokens, first_sequence, start_x, start_y, continue_x, glyphs, initial_font_kind)
        .run();
}

}  // namespace ostrel::text
