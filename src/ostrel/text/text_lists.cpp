#include "text/text_lists.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "linebreak/code_points.hpp"
#include "text/arabic.hpp"
#include "text/settle_kinds.hpp"
#include "text/text_rules.hpp"

namespace ostrel::text {
namespace {

// Font-kind states of the markup reading: 0 plain, 1 after '@g' or control 0x14,
// 2 after control 0x18 (and the start state of the message fonts).
constexpr size_t kStates = 3;
// Control codes that take the next character (or token) as their argument.
constexpr uint32_t kArgumentCodes[] = {5, 7, 8, 13};
constexpr uint32_t kShiftToOne = 0x14;
constexpr uint32_t kShiftToZero = 0x15;
constexpr uint32_t kShiftToTwo = 0x18;
// Request kind of ruby under a '@g' span of the multi-language edition.
constexpr uint8_t kSpanKind = 1;
// Request kind of ruby following shifted base text.
constexpr uint8_t kShiftedRubyKind = 2;
// The message fonts leave this kind in force after every text.
constexpr uint8_t kMessageFontNextKind = 2;
// Base kind of a text with shifted characters.
constexpr uint8_t kShiftedBaseKind = 2;
// Request kinds 0..3 are the ones the texts hand on; others are read without a memo.
constexpr uint8_t kMemoKinds = 4;

// The shifted states a title collects, with the request kind of each.
struct ShiftedState {
    size_t state;
    uint8_t request_kind;
};
std::span<const ShiftedState> shifted_states() {
    static constexpr ShiftedState kFirstTitle[] = {{1, 1}, {2, 3}};
    static constexpr ShiftedState kSecondTitle[] = {{1, 1}};
    if (is_second_title()) return kSecondTitle;
    return kFirstTitle;
}

struct Collection {
    std::array<std::vector<char32_t>, kStates> base, ruby;
    void push(size_t state, bool ruby_text, char32_t c) { (ruby_text ? ruby : base)[state].push_back(c); }
};

// Only whether each state collected anything: all the request kinds depend on.
struct Presence {
    std::array<bool, kStates> base{}, ruby{};
    void push(size_t state, bool ruby_text, char32_t) { (ruby_text ? ruby : base)[state] = true; }
};

struct ReadState {
    bool argument_pending = false;
    bool last_half = false;
};

template <class Sink>
void append_text_code_points(bool english, Sink& sink, size_t state, bool ruby_text, std::string_view text,
                             ReadState& r) {
    bool first = true;
    for (const char32_t x : code_points_of(text)) {
        const bool half = !english && is_half_width(x, true);
        const bool argument = first && r.argument_pending && r.last_half == half;
        if (!argument && x >= 0x20) sink.push(state, ruby_text, x);
        if (first) r.argument_pending = false;
        first = false;
        r.last_half = half;
    }
}

bool has_g_span(TextTokens tokens) {
    return is_multi_language_edition() && std::ranges::any_of(tokens, [](const MarkupToken& t) {
               const auto* span = t.get_if<MarkupToken::FontSpan>();
               return span && span->edge == 1;
           });
}

// Reads a text's characters into the sink by font-kind state, base or ruby.
template <class Sink>
void collect_characters(TextTokens tokens, bool message_fonts, Sink& sink) {
    const bool english = is_english();
    ReadState r;
    size_t s = message_fonts ? 2 : 0;
    for (const MarkupToken& token : tokens) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, MarkupToken::Text> || std::is_same_v<T, MarkupToken::IconCell>) {
                    append_text_code_points(english, sink, s, false, v.text, r);
                } else if constexpr (std::is_same_v<T, MarkupToken::Ruby>) {
                    append_text_code_points(english, sink, s, false, v.base, r);
                    append_text_code_points(english, sink, s, true, v.ruby, r);
                } else if constexpr (std::is_same_v<T, MarkupToken::RawRuby>) {
                    append_text_code_points(english, sink, s, true, v.ruby, r);
                } else if constexpr (std::is_same_v<T, MarkupToken::FontSpan>) {
                    s = v.edge == 1 ? 1 : 0;
                } else if constexpr (std::is_same_v<T, MarkupToken::Control>) {
                    if (r.argument_pending) {
                        r.argument_pending = r.last_half = false;  // this token is the argument
                        return;
                    }
                    r.argument_pending = r.last_half = false;
                    if (std::ranges::find(kArgumentCodes, v.code) != std::end(kArgumentCodes))
                        r.argument_pending = true;
                    else if (v.code == kShiftToOne)
                        s = 1;
                    else if (v.code == kShiftToZero)
                        s = 0;
                    else if (v.code == kShiftToTwo)
                        s = 2;
                } else {
                    r.last_half = false;
                }
            },
            token.value);
    }
}

// The base kind and the kind left in force, given whether shifted characters were read.
TextKinds kinds_after(TextTokens tokens, bool message_fonts, bool g_text, bool shifted, uint8_t incoming_kind) {
    TextKinds out;
    out.base_kind = g_text ? kSpanKind : message_fonts ? 0 : shifted ? kShiftedBaseKind : incoming_kind;
    const bool second = is_second_title();
    uint8_t o = out.base_kind;
    for (const MarkupToken& token : tokens) {
        if (token.get_if<MarkupToken::Ruby>()) {
            if (g_text) o = kSpanKind;
        } else if (const auto* raw = token.get_if<MarkupToken::RawRuby>()) {
            if (g_text && raw->base) o = kSpanKind;
        } else if (const auto* control = token.get_if<MarkupToken::Control>()) {
            if (control->code == kShiftToOne) o = 1;
            if (control->code == kShiftToZero) o = 2;
            if (control->code == kShiftToTwo && !second) o = 3;
        } else if (const auto* span = token.get_if<MarkupToken::FontSpan>()) {
            o = span->edge;
        }
    }
    out.next_kind = message_fonts ? kMessageFontNextKind : o;
    return out;
}

bool in_shaped_range(char32_t c) {
    return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

std::optional<char32_t> mirror_partner(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> kPairs[] = {
        {U'(', U')'}, {U'<', U'>'}, {U'[', U']'}, {U'{', U'}'}, {0xAB, 0xBB}};
    for (const auto& [open, close] : kPairs) {
        if (c == open) return close;
        if (c == close) return open;
    }
    return std::nullopt;
}

void add_glyph_keys(const FontSet& set, TextGlyphKeys& out, uint8_t ruby, const std::vector<char32_t>& list,
                    uint8_t request_kind) {
    if (list.empty()) return;
    const auto order = set.font_order(request_kind);
    auto add = [&](char32_t c) {
        const auto [found, font] = set.first_font_with_glyph(c, order);
        if (!found) return;
        out.keys.insert(TextGlyphKey{ruby, set.kinds[font], uint32_t(c)});
        out.items.push_back(TextGlyphItem{uint32_t(c), ruby, request_kind});
    };
    if (!std::ranges::any_of(list, in_shaped_range)) {
        for (const char32_t c : list) add(c);
        return;
    }
    for (const char32_t c : shape_arabic(list, set)) {
        add(c);
        if (auto partner = mirror_partner(c)) add(*partner);
    }
}

}  // namespace

void TextGlyphKeySet::merge(const TextGlyphKeySet& other) {
    if (other.keys_.empty()) return;
    const size_t middle = keys_.size();
    keys_.insert(keys_.end(), other.keys_.begin(), other.keys_.end());
    std::inplace_merge(keys_.begin(), keys_.begin() + ptrdiff_t(middle), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

TextKinds text_kinds(const FontSet& set, TextTokens tokens, uint8_t incoming_kind) {
    const bool message_fonts = set.message_font_byte() != 0;
    Presence p;
    collect_characters(tokens, message_fonts, p);
    bool shifted = false;
    for (const auto& st : shifted_states()) shifted |= p.base[st.state] || p.ruby[st.state];
    return kinds_after(tokens, message_fonts, has_g_span(tokens), shifted, incoming_kind);
}

TextGlyphKeys text_glyph_keys(const FontSet& set, TextTokens tokens, uint8_t incoming_kind) {
    const bool message_fonts = set.message_font_byte() != 0;
    const bool g_text = has_g_span(tokens);
    Collection c;
    collect_characters(tokens, message_fonts, c);

    TextGlyphKeys out;
    bool shifted = false;
    add_glyph_keys(set, out, 0, c.base[0], incoming_kind);
    for (const auto& st : shifted_states()) {
        add_glyph_keys(set, out, 0, c.base[st.state], st.request_kind);
        shifted |= !c.base[st.state].empty();
    }
    add_glyph_keys(set, out, 1, c.ruby[0], g_text ? kSpanKind : shifted ? kShiftedRubyKind : incoming_kind);
    for (const auto& st : shifted_states()) {
        add_glyph_keys(set, out, 1, c.ruby[st.state], g_text ? kSpanKind : st.request_kind);
        shifted |= !c.ruby[st.state].empty();
    }
    const TextKinds kinds = kinds_after(tokens, message_fonts, g_text, shifted, incoming_kind);
    out.base_kind = kinds.base_kind;
    out.next_kind = kinds.next_kind;
    return out;
}

namespace {

// The incoming kind of each text once the list has settled; `kind` as in the list
// functions below.
std::vector<uint8_t> settled_incoming_kinds(uint8_t& kind, const FontSet& set, std::span<const TextTokens> texts,
                                            bool wrap) {
    wrap = wrap && texts.size() >= 2;
    std::vector<uint8_t> incoming(texts.size());
    // The rounds read each text with a few incoming kinds again and again: remember the
    // kind each text leaves for the kinds met so far.
    constexpr uint8_t kUnknown = 0xFF;
    std::vector<std::array<uint8_t, kMemoKinds>> next(texts.size());
    for (auto& row : next) row.fill(kUnknown);
    const auto next_kind = [&](size_t i, uint8_t from) {
        if (from >= kMemoKinds) return text_kinds(set, texts[i], from).next_kind;
        uint8_t& memo = next[i][from];
        if (memo == kUnknown) memo = text_kinds(set, texts[i], from).next_kind;
        return memo;
    };
    settle_incoming_kinds(kind, incoming, wrap, next_kind);
    return incoming;
}

}  // namespace

std::vector<TextGlyphKeys> text_list_glyph_keys(uint8_t& kind, const FontSet& set, std::span<const TextTokens> texts,
                                                bool wrap) {
    const std::vector<uint8_t> incoming = settled_incoming_kinds(kind, set, texts, wrap);
    std::vector<TextGlyphKeys> results;
    results.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) results.push_back(text_glyph_keys(set, texts[i], incoming[i]));
    return results;
}

std::vector<uint8_t> text_list_base_kinds(uint8_t& kind, const FontSet& set, std::span<const TextTokens> texts,
                                          bool wrap) {
    std::vector<uint8_t> kinds = settled_incoming_kinds(kind, set, texts, wrap);
    for (size_t i = 0; i < texts.size(); ++i) kinds[i] = text_kinds(set, texts[i], kinds[i]).base_kind;
    return kinds;
}

std::vector<TextGlyphItem> collect_text_list_glyph_keys(uint8_t& kind, const FontSet& set,
                                                        std::span<const TextTokens> texts, bool wrap) {
    std::vector<TextGlyphItem> items;
    for (auto& r : text_list_glyph_keys(kind, set, texts, wrap)) items.insert(items.end(), r.items.begin(), r.items.end());
    return items;
}

void mark_text_glyphs(const FontSet& set, const TextGlyphKeySet& keys, TextGlyphKeySet& previous,
                      std::span<LaidGlyph> glyphs, float threshold, GlyphFontOrders& orders) {
    TextGlyphKeySet drawable = std::move(previous);
    previous.clear();
    drawable.merge(keys);
    for (LaidGlyph& glyph : glyphs) {
        glyph.list_flag = 0;
        if (glyph.is_run) continue;
        const char32_t code = glyph.code;
        // The bitmap font (or its alternate box) draws it.
        if (set.bitmap_font && set.bitmap_font_has(code)) continue;
        auto& order = orders[std::min<size_t>(glyph.font_kind, orders.size() - 1)];
        if (!order) order = set.font_order(glyph.font_kind);
        const auto [found, font] = set.first_font_with_glyph(code, *order);
        if (!found) continue;
        const TextGlyphKey key{uint8_t(glyph.size < threshold ? 1 : 0), set.kinds[font], glyph.code};
        if (drawable.contains(key))
            previous.insert(key);
        else
            glyph.list_flag = 1;
    }
}

void mark_text_list_glyphs(uint8_t& kind, const FontSet& set, std::span<const TextTokens> texts,
                           std::span<LaidGlyph> glyphs, float threshold, std::span<const size_t> starts, bool wrap) {
    OSTREL_CHECK(starts.size() >= texts.size(), "text list of {} texts has {} glyph starts", texts.size(),
                 starts.size());
    const auto results = text_list_glyph_keys(kind, set, texts, wrap);
    GlyphFontOrders orders;
    TextGlyphKeySet previous;
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t end = i + 1 < texts.size() ? std::min(glyphs.size(), starts[i + 1]) : glyphs.size();
        const size_t begin = std::min(starts[i], end);
        mark_text_glyphs(set, results[i].keys, previous, glyphs.subspan(begin, end - begin), threshold, orders);
    }
}

}  // namespace ostrel::text
