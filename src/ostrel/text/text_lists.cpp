#include "text/text_lists.hpp"

#include <algorithm>
#include <array>
#include <iterator>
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
    size_t size() const {
        size_t n = 0;
        for (size_t s = 0; s < kStates; ++s) n += base[s].size() + ruby[s].size();
        return n;
    }
};

// The collection of one reading, its storage kept from reading to reading of the thread
// (readings do not nest); emptied for each.
Collection& kept_collection() {
    thread_local Collection kept;
    for (size_t s = 0; s < kStates; ++s) {
        kept.base[s].clear();
        kept.ruby[s].clear();
    }
    return kept;
}

// Only whether each state collected anything: all the request kinds depend on.
struct Presence {
    std::array<bool, kStates> base{}, ruby{};
    void push(size_t state, bool ruby_text, char32_t) { (ruby_text ? ruby : base)[state] = true; }
};

struct ReadState {
    bool argument_pending = false;
    bool last_half = false;
};

// Calls fn(c) for each code point of `text`, invalid sequences reading as U+FFFD. The
// leading ASCII, most of any script text, is read byte by byte; the rest is decoded.
template <class Fn>
void for_each_code_point(std::string_view text, Fn&& fn) {
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) break;
        fn(char32_t(b));
    }
    if (i == text.size()) return;
    thread_local std::vector<char32_t> rest;
    code_points_of(text.substr(i), rest);
    for (const char32_t c : rest) fn(c);
}

// A text's first character is the argument a control code waits for when its width
// matches that of the character before; the width of the last carries on to the next
// text. The characters between only count.
template <class Sink>
void append_text_code_points(bool english, Sink& sink, size_t state, bool ruby_text, std::string_view text,
                             ReadState& r) {
    const auto half = [&](char32_t x) { return !english && is_half_width(x, true); };
    bool first = true;
    char32_t last = 0;
    for_each_code_point(text, [&](char32_t x) {
        if (first) {
            const bool argument = r.argument_pending && r.last_half == half(x);
            r.argument_pending = false;
            first = false;
            if (!argument && x >= 0x20) sink.push(state, ruby_text, x);
        } else if (x >= 0x20) {
            sink.push(state, ruby_text, x);
        }
        last = x;
    });
    if (!first) r.last_half = half(last);
}

bool text_lists_has_g_span(TextTokens tokens) {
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
    // The message fonts read their text in state 2, except in the second title, whose
    // message-font text is not shifted (no font byte leads it).
    size_t s = message_fonts && !is_second_title() ? 2 : 0;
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

// Answers of one pass over a text, kept by key in a small direct-mapped table: a text
// repeats few characters. A pass keeps only answers that come out the same each time it
// asks, and whose side effects (fonts armed by a look-up) were done the first time.
template <class Value>
class PassMemo {
public:
    const Value* find(uint64_t key) const {
        const Slot& s = slots_[slot(key)];
        return s.used && s.key == key ? &s.value : nullptr;
    }
    void put(uint64_t key, const Value& value) { slots_[slot(key)] = Slot{key, true, value}; }

private:
    static constexpr size_t kSlots = 64;
    static size_t slot(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 58); }
    struct Slot {
        uint64_t key = 0;
        bool used = false;
        Value value{};
    };
    std::array<Slot, kSlots> slots_{};
};

// The code point 0 looks only in armed fonts, which the pass's other look-ups may arm:
// its answers are not kept.
bool keeps_answers(char32_t c) { return c != 0; }

// Adds the items of the characters of `list` that the request kind's fonts have, and the
// key of each to `keys` (at least once).
void add_glyph_keys(const FontSet& set, TextGlyphKeys& out, std::vector<TextGlyphKey>& keys, uint8_t ruby,
                    const std::vector<char32_t>& list, uint8_t request_kind) {
    if (list.empty()) return;
    const FontSet::FontOrder lookup = set.lookup_order(request_kind);
    const std::span<const size_t> order = lookup.fonts();
    struct Found {
        bool found = false;
        size_t font = 0;
    };
    PassMemo<Found> finds;
    auto add = [&](char32_t c) {
        const Found* known = keeps_answers(c) ? finds.find(c) : nullptr;
        Found f;
        if (known) {
            f = *known;
        } else {
            const auto [found, font] = set.first_font_with_glyph(c, order);
            f = {found, font};
            if (keeps_answers(c)) finds.put(c, f);
        }
        if (!f.found) return;
        // A character met before has its key in already.
        if (!known) keys.push_back(TextGlyphKey{ruby, set.kinds[f.font], uint32_t(c)});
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

void TextGlyphKeySet::assign_union(const TextGlyphKeySet& a, const TextGlyphKeySet& b) {
    OSTREL_CHECK(&a != this && &b != this, "a key set cannot become a union it is part of");
    keys_.clear();
    keys_.reserve(a.keys_.size() + b.keys_.size());
    std::set_union(a.keys_.begin(), a.keys_.end(), b.keys_.begin(), b.keys_.end(), std::back_inserter(keys_));
}

void TextGlyphKeySet::assign(std::span<const TextGlyphKey> keys) {
    keys_.clear();
    keys_.reserve(keys.size());
    for (const TextGlyphKey& key : keys) keys_.push_back(pack(key));
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

TextKinds text_kinds(const FontSet& set, TextTokens tokens, uint8_t incoming_kind) {
    const bool message_fonts = set.message_font_byte() != 0;
    Presence p;
    collect_characters(tokens, message_fonts, p);
    bool shifted = false;
    for (const auto& st : shifted_states()) shifted |= p.base[st.state] || p.ruby[st.state];
    return kinds_after(tokens, message_fonts, text_lists_has_g_span(tokens), shifted, incoming_kind);
}

TextGlyphKeys text_glyph_keys(const FontSet& set, TextTokens tokens, uint8_t incoming_kind) {
    TextGlyphKeys out;
    text_glyph_keys(set, tokens, incoming_kind, out);
    return out;
}

void text_glyph_keys(const FontSet& set, TextTokens tokens, uint8_t incoming_kind, TextGlyphKeys& out) {
    const bool message_fonts = set.message_font_byte() != 0;
    const bool g_text = text_lists_has_g_span(tokens);
    Collection& c = kept_collection();
    collect_characters(tokens, message_fonts, c);

    out.items.clear();
    out.items.reserve(c.size());
    thread_local std::vector<TextGlyphKey> keys;
    keys.clear();
    bool shifted = false;
    // The second title's message-font text is laid out in kind 0 whatever comes in.
    const uint8_t plain_kind = message_fonts && is_second_title() ? 0 : incoming_kind;
    add_glyph_keys(set, out, keys, 0, c.base[0], plain_kind);
    for (const auto& st : shifted_states()) {
        add_glyph_keys(set, out, keys, 0, c.base[st.state], st.request_kind);
        shifted |= !c.base[st.state].empty();
    }
    add_glyph_keys(set, out, keys, 1, c.ruby[0], g_text ? kSpanKind : shifted ? kShiftedRubyKind : plain_kind);
    for (const auto& st : shifted_states()) {
        add_glyph_keys(set, out, keys, 1, c.ruby[st.state], g_text ? kSpanKind : st.request_kind);
        shifted |= !c.ruby[st.state].empty();
    }
    out.keys.assign(keys);
    const TextKinds kinds = kinds_after(tokens, message_fonts, g_text, shifted, incoming_kind);
    out.base_kind = kinds.base_kind;
    out.next_kind = kinds.next_kind;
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
    // The keys the text may draw, in storage the thread keeps from text to text.
    thread_local TextGlyphKeySet drawable;
    drawable.assign_union(previous, keys);
    thread_local std::vector<TextGlyphKey> drawn;  // each key the text drew, at least once
    drawn.clear();
    // What became of each glyph: drawn without a key, drawn under a key the text drew, or
    // hidden. The same code, font kind and smallness come out the same every time in one
    // text.
    enum class Mark : uint8_t { Drawn, Kept, Hidden };
    PassMemo<Mark> marks;
    const auto mark_of = [&](const LaidGlyph& glyph, uint8_t small) {
        const char32_t code = glyph.code;
        // The bitmap font (or its alternate box) draws it.
        if (set.bitmap_font && set.bitmap_font_has(code)) return Mark::Drawn;
        auto& order = orders[std::min<size_t>(glyph.font_kind, orders.size() - 1)];
        if (!order) order.emplace(set.lookup_order(glyph.font_kind));
        const auto [found, font] = set.first_font_with_glyph(code, order->fonts());
        if (!found) return Mark::Drawn;
        const TextGlyphKey key{small, set.kinds[font], glyph.code};
        if (!drawable.contains(key)) return Mark::Hidden;
        drawn.push_back(key);
        return Mark::Kept;
    };
    for (LaidGlyph& glyph : glyphs) {
        glyph.list_flag = 0;
        if (glyph.is_run) continue;
        const uint8_t small = glyph.size < threshold ? 1 : 0;
        const uint64_t memo_key = uint64_t(glyph.code) << 16 | uint64_t(glyph.font_kind) << 8 | small;
        const Mark* known = keeps_answers(char32_t(glyph.code)) ? marks.find(memo_key) : nullptr;
        const Mark mark = known ? *known : mark_of(glyph, small);
        if (!known && keeps_answers(char32_t(glyph.code))) marks.put(memo_key, mark);
        if (mark == Mark::Hidden) glyph.list_flag = 1;
    }
    previous.assign(drawn);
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
