/*
 * Turns markup tokens into one override per character in two stages. ItemStream flattens the
 * tokens into a linear list of markers, commands, counts and characters, and gives each Text token
 * its list of overrides. Pass then walks the items once, keeping running factors, and writes
 * advance, scale, gap and shift into those overrides. The override lists must have their final
 * size before Pass starts, because it keeps pointers into them. Commands that are hidden or used
 * up as a group count are marked in skip by their token.
 */
#include "text/format_pass.hpp"

#include <algorithm>

#include "linebreak/code_points.hpp"
#include "text/line_filling.hpp"
#include "text/text_rules.hpp"

namespace ostrel::text {

namespace {

using Token = MarkupToken;

// Markers and commands of the pass.
enum : uint32_t {
    kGroupEnd = 6,
    kHideNext = 7,
    kHideNext2 = 8,
    kSlantOff = 11,
    // As a Command this opens a stretch group; as a Marker it starts a generated dash-run block.
    // kGroupEnd ends the run block first when one is active, otherwise the group.
    kGroupStart = 13,
    kItalic = 14,
    kSlantOff2 = 15,
    kSpanOpen = 16,
    kSpanClose = 17,
    kEllipsisOpen = 18,
    kEllipsisClose = 19,
    kKind1 = 20,
    kKind2 = 21,
    kKind3 = 24,
    kSpanOpenBangs = 26,
    kSpanOpenTriple = 27,
};

// Markers leave token at 0, so code that writes skip must first check for Command, or it would
// mark the first token of the message.
struct Item {
    enum Kind : uint8_t { Marker, Count, Character, Command } kind;
    uint32_t value = 0;  // marker or command number, count, or the character
    size_t token = 0;
    size_t index = 0;  // character index in its token
    bool run_first = false;
};

// Multipliers in force at the current item: g scales the glyph and its proportional advance, p the
// gap, c the fixed cell; w and a are handed on as width_factor and advance_factor.
struct Factors {
    float g = 1, p = 1, w = 1, a = 1, c = 1;
};

// Good for one build, which moves items_ out. open_ lives across tokens, so a half-width span can
// run from one Text token into the next. Two half-width characters outside English give: marker
// 16, character, character, marker 17.
class ItemStream {
public:
    ItemStream(std::span<const Token> tokens, const FontQueries& fonts) : tokens_(tokens), fonts_(fonts) {}

    std::vector<Item> build(std::vector<std::optional<std::vector<GlyphOverride>>>& overrides) {
        const bool english = is_english();
        const bool fan = fan_translation_mode() != 0;
        for (size_t t = 0; t < tokens_.size(); ++t) {
            const Token& token = tokens_[t];
            if (auto* text = token.get_if<Token::Text>()) {
                auto chars = code_points_of(text->text);
                replace_isolated_dashes(chars, fonts_);
                // Sized after the dash replacement, so that an item's index and its override's
                // index count the same characters.
                overrides[t].emplace(chars.size());
                run(chars, t, english);
            } else if (auto* lb = token.get_if<Token::LineBreak>(); lb && lb->from_newline) {
                // In fan mode a newline or form feed starts a span; otherwise it ends one. Breaks
                // from other sources fall through to the last branch, which ends it in both modes.
                fan ? open(kSpanOpen) : close();
            } else if (auto* pb = token.get_if<Token::PageBreak>(); pb && pb->from_form_feed) {
                fan ? open(kSpanOpen) : close();
            } else if (auto* c = token.get_if<Token::Control>()) {
                // Outside fan mode a control code leaves the span as it is, so half-width
                // characters on both sides of it share one span.
                if (fan) open(kSpanOpen);
                items_.push_back({Item::Command, c->code, t});
            } else if (token.get_if<Token::Slant>()) {
                command(kItalic, t);
            } else if (token.get_if<Token::Reset>()) {
                command(kSlantOff, t);
            } else if (auto* span = token.get_if<Token::FontSpan>(); span && (span->edge == 1 || span->edge == 2)) {
                command(span->edge == 1 ? kKind1 : kKind2, t);
            } else {
                close();
            }
        }
        close();
        return std::move(items_);
    }

private:
    void open(uint32_t marker) {
        if (open_) return;
        items_.push_back({Item::Marker, marker});
        open_ = true;
    }
    void close() {
        if (!open_) return;
        items_.push_back({Item::Marker, kSpanClose});
        open_ = false;
    }
    void command(uint32_t number, size_t t) {
        // The span ends before the command, so its closing marker restores the factors before the
        // new style takes effect.
        close();
        items_.push_back({Item::Command, number, t});
    }
    void run(const std::vector<char32_t>& chars, size_t t, bool english) {
        for (size_t i = 0; i < chars.size();) {
            const char32_t c = chars[i];
            if (!english) {
                if (is_half_width(c, true)) {
                    uint32_t marker = kSpanOpen;
                    auto at = [&](size_t k) { return i + k < chars.size() ? chars[i + k] : char32_t(0); };
                    const auto bang = [](char32_t x) { return x == U'!' || x == U'?'; };
                    if (is_second_title() && !open_) {
                        // Triple is tested first because "!!!" would also pass the pair test; "!?"
                        // or "!!" followed by another character gives the pair marker. The marker
                        // is chosen at the opening and holds for the whole span. Past the end,
                        // at() yields 0, which matches neither mark.
                        if (at(0) == U'!' && at(1) == U'!' && at(2) == U'!')
                            marker = kSpanOpenTriple;
                        else if (bang(at(0)) && bang(at(1)))
                            marker = kSpanOpenBangs;
                    }
                    open(marker);
                } else {
                    close();
                }
            }
            const auto [piece, n] = dash_run_glyph(chars, fonts_, i);
            // A run of 3 becomes marker 13, count 3, its first character and marker 6. The other
            // two characters get no item, so Pass leaves their overrides untouched.
            if (piece >= 0 && n >= 2) {
                items_.push_back({Item::Marker, kGroupStart});
                items_.push_back({Item::Count, n});
                items_.push_back({Item::Character, uint32_t(c), t, i, true});
                items_.push_back({Item::Marker, kGroupEnd});
                i += n;
                continue;
            }
            if (!english && c == kEllipsis) {
                items_.push_back({Item::Marker, kEllipsisOpen});
                items_.push_back({Item::Character, uint32_t(c), t, i});
                items_.push_back({Item::Marker, kEllipsisClose});
            } else {
                items_.push_back({Item::Character, uint32_t(c), t, i});
            }
            ++i;
        }
    }

    std::span<const Token> tokens_;
    const FontQueries& fonts_;
    std::vector<Item> items_;
    bool open_ = false;
};

class Pass {
public:
    Pass(const FontQueries& fonts, const LayoutBox& box, uint8_t kind, FormattingResult& out)
        : fonts_(fonts), box_(box), kind_(kind), out_(out) {
        // Fixed advances come from the em cell, proportional ones from the font. English starts
        // proportional, everything else fixed.
        fixed_ = !is_english();
    }

    void run(const std::vector<Item>& items) {
        std::vector<std::pair<GlyphOverride*, float>> chars;  // override and P in force
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            // Drops exactly one item, whatever its kind. A character keeps its untouched override,
            // a command's token is skipped, and the start of a dash run sets armed_, so that its
            // piece is flagged run_as_glyph.
            if (hide_next_) {
                hide_next_ = false;
                if (item.kind == Item::Command) out_.skip[item.token] = 1;
                if (item.kind == Item::Marker && item.value == kGroupStart) armed_ = true;
                continue;
            }
            switch (item.kind) {
                case Item::Character: {
                    GlyphOverride* o = override_of(item);
                    if (!o) break;
                    character(item, *o);
                    chars.push_back({o, f_.p});
                    break;
                }
                case Item::Count: break;  // a count outside a group does nothing
                case Item::Marker:
                    if (item.value == kGroupStart) {
                        // A generated run block: its count, its character and its end.
                        saved_run_ = f_;
                        generated_ = true;
                        if (i + 1 < items.size() && items[i + 1].kind == Item::Count) ++i;
                        break;
                    }
                    number(item.value);
                    break;
                case Item::Command:
                    if (item.value == kGroupStart) {
                        group_start(items, i);
                        break;
                    }
                    number(item.value);
                    break;
            }
        }
        // The gap after a character takes the p of the character that follows, hence this second
        // loop. With gap 2 and p going from 1 to 0.5, the first character gets 1; the last one
        // uses its own p.
        for (size_t k = 0; k < chars.size(); ++k) {
            const float p = k + 1 < chars.size() ? chars[k + 1].second : chars[k].second;
            chars[k].first->gap_after = box_.gap * p;
        }
    }

private:
    GlyphOverride* override_of(const Item& item) {
        if (item.token >= out_.overrides.size() || !out_.overrides[item.token]) return nullptr;
        auto& list = *out_.overrides[item.token];
        return item.index < list.size() ? &list[item.index] : nullptr;
    }

    float em() const { return box_.em(); }

    void character(const Item& item, GlyphOverride& o) {
        o.hidden = 0;
        // With an em of 40 inside a half-width span (c 0.5) the fixed advance is 20, whichever
        // glyph is drawn.
        o.advance = fixed_ ? em() * f_.c
                           : fonts_.glyph_advance(char32_t(item.value), kind_, box_.size) * box_.scale * f_.g;
        o.glyph_scale = box_.scale * f_.g;
        o.width_factor = f_.w;
        o.advance_factor = f_.a;
        o.run_as_glyph = 0;
        if (item.run_first && armed_) {
            o.run_as_glyph = 1;
            armed_ = false;
        }
        // Returning here keeps the piece out of the group's bookkeeping: it neither takes the
        // pending shift nor becomes the glyph that receives the extra advance.
        if (generated_ && item.run_first) return;  // a run block places its piece plainly
        // The first glyph of the group carries the whole shift; later ones get an explicit 0.
        if (group_ == Group::CountTaken) {
            o.has_shift = 1;
            o.shift = group_h_;
            group_ = Group::InGroup;
        } else if (group_ == Group::InGroup) {
            o.has_shift = 1;
            o.shift = 0.0f;
        }
        if (group_ != Group::None) last_in_group_ = &o;
    }

    void group_start(const std::vector<Item>& items, size_t& i) {
        if (i + 1 >= items.size()) return;
        // The item right after the command supplies n, and advancing i keeps the main loop from
        // handling it again. With no item left, no group opens.
        const Item& next = items[++i];
        uint32_t n = 0;
        if (next.kind == Item::Character) {
            n = next.value;  // the character keeps its hidden override
        } else {
            n = next.value;
            if (next.kind == Item::Command) out_.skip[next.token] = 1;
        }
        saved_group_ = f_;
        const float c = kCellUnits * box_.size / 40.0f;
        const float nf = float(n);
        // Stretches one cell over n cells and the gaps between them: c 40, gap 2 and n 3 give 124
        // / 40 = 3.1, before the spacing factor.
        const float q = (c * nf + (nf - 1) * box_.gap) / c * spacing_factor();
        f_.w *= q;
        f_.a *= q;
        const float g = box_.gap, e = em() / 40.0f, u = slant_ + 1.0f;
        if (is_english()) {
            // With n 3, gap 2, em 40 and no slant, h is (-2 + 2 - 1) * 0.25 = -0.25 and the extra
            // advance is -0.0625 - 2 = -2.0625.
            group_h_ = (-0.5f * (nf - 1) * g + g * e - 1) * 0.25f / u;
            const float x = synth_ && is_multi_language_edition() && nf != 0 ? 0.25f / nf : slant_;
            group_extra_ = (2 * group_h_ - group_h_ / (x + 1)) * 0.25f - e * g;
        } else {
            const RunPieceOffset run = run_piece_offset(em(), nf, g, slant_, synth_);
            group_h_ = run.h;
            group_extra_ = run.run_extra;
        }
        group_ = Group::CountTaken;
        last_in_group_ = nullptr;
    }

    void number(uint32_t n) {
        switch (n) {
            case kSpanOpen:
            case kSpanOpenBangs:
            case kSpanOpenTriple: {
                // saved_ holds one level and is shared with the ellipsis markers. It must be taken
                // before the factors shrink, since kSpanClose restores all five from it.
                saved_ = f_;
                f_.c *= 0.5f;
                f_.g *= half_width_scale_factor(synth_);
                f_.p *= half_width_factor();
                if ((is_second_title() && n != kSpanOpenBangs) || (n == kSpanOpenTriple && is_multi_language_edition())) {
                    // Remembers that this span made advances proportional, so that its end can
                    // bring the fixed cell back.
                    if (fixed_) span_turned_off_ = true;
                    fixed_ = false;
                }
                break;
            }
            case kSpanClose:
                f_ = saved_;
                if (span_turned_off_ || is_second_title()) fixed_ = true;
                span_turned_off_ = false;
                break;
            case kEllipsisOpen:
                saved_ = f_;
                // Widens the ellipsis to cover its cell and the gap after it: em 40 and gap 2 with
                // factors of 1 give 42 / 40 = 1.05. The test avoids dividing by an empty cell.
                if (em() * f_.c != 0.0f) f_.w = (box_.gap * f_.p + em() * f_.c) / (em() * f_.c) * f_.w;
                break;
            case kEllipsisClose:
                f_.g = saved_.g, f_.p = saved_.p, f_.w = saved_.w, f_.a = saved_.a;
                break;
            case kItalic:
                slant_ = 0.25f;
                if (is_second_title() || is_multi_language_edition()) synth_ = true;
                break;
            case kSlantOff:
            case kSlantOff2: slant_ = 0.0f; break;
            case kKind1: kind_ = 1; break;
            case kKind2: kind_ = 2; break;
            case kKind3:
                if (!is_second_title()) kind_ = 3;
                break;
            case kHideNext:
            case kHideNext2: hide_next_ = true; break;
            case kGroupEnd:
                if (generated_) {
                    // The end of a run block: the values of its start, the group goes on.
                    generated_ = false;
                    f_.w = saved_run_.w, f_.a = saved_run_.a, f_.g = saved_run_.g;
                    break;
                }
                // The extra advance can be placed only now, when the last glyph is known. A group
                // without glyphs, or one that is not ended, writes none.
                if (last_in_group_ && group_ != Group::None) last_in_group_->extra_advance = group_extra_;
                f_.w = saved_group_.w, f_.a = saved_group_.a, f_.g = saved_group_.g;
                group_ = Group::None;
                last_in_group_ = nullptr;
                armed_ = false;
                break;
            default: break;
        }
    }

    enum class Group { None, CountTaken, InGroup };
    const FontQueries& fonts_;
    const LayoutBox box_;
    uint8_t kind_;
    FormattingResult& out_;
    Factors f_, saved_, saved_group_, saved_run_;
    float slant_ = 0.0f;
    // Set by kItalic in two of the editions and kept when the slant is turned off; it selects the
    // half-width scale and the group offsets.
    bool synth_ = false;
    bool fixed_ = true;
    bool span_turned_off_ = false;
    bool hide_next_ = false;
    bool armed_ = false;
    bool generated_ = false;
    Group group_ = Group::None;
    float group_h_ = 0.0f;
    float group_extra_ = 0.0f;
    GlyphOverride* last_in_group_ = nullptr;
};

}  // namespace

// The numbers are those of the enum above. Style and font codes such as 11 or 20 do not start the
// pass alone, nor do half-width text, dash runs or ellipses, though the pass handles them once it
// runs.
bool needs_formatting_pass(std::span<const MarkupToken> tokens) {
    const bool extra = is_second_title() || is_multi_language_edition();
    for (const Token& t : tokens) {
        const auto* c = t.get_if<Token::Control>();
        if (!c) continue;
        const uint32_t code = c->code;
        if (code == 6 || code == 7 || code == 8 || code == 13 || (code >= 16 && code <= 19)) return true;
        if (extra && (code == 26 || code == 27)) return true;
    }
    return false;
}

FormattingResult run_formatting_pass(std::span<const MarkupToken> tokens, const FontQueries& fonts,
                                     const LayoutBox& box, uint8_t initial_font_kind) {
    FormattingResult out;
    // Both lists are indexed by token number, so they are sized before the stream is built;
    // entries of tokens other than Text stay empty.
    out.overrides.resize(tokens.size());
    out.skip.assign(tokens.size(), 0);
    const auto items = ItemStream(tokens, fonts).build(out.overrides);
    Pass(fonts, box, initial_font_kind, out).run(items);
    return out;
}

}  // namespace ostrel::text
