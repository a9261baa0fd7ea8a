#pragma once
// Script-text markup: the character reader shared by all script-text reading, the
// token list that layout, the game and the screens consume, and the plain display text
// of a script text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel::text {

// Reads the characters of UTF-8 script text. Two consecutive spaces read as one
// U+3000 unless the no-pairing flag is set (English text). Invalid bytes read as U+FFFD.
class MarkupCharReader {
public:
    MarkupCharReader(std::string_view text, bool no_pairing) : text_(text), no_pairing_(no_pairing) {}

    std::optional<char32_t> next_char() {
        const char32_t c = next();
        if (c == kEnd) return std::nullopt;
        return c;
    }
    // The printable ASCII from here up to a space, a markup character ([ < ^ @) or
    // anything else, which reads as itself; none while a character is held back.
    std::string_view take_plain_run() {
        if (held_ != Held::Empty) return {};
        const size_t start = pos_;
        for (; pos_ < text_.size(); ++pos_) {
            const auto b = static_cast<unsigned char>(text_[pos_]);
            if (b <= 0x20 || b >= 0x7F || b == '[' || b == '<' || b == '^' || b == '@') break;
        }
        return text_.substr(start, pos_ - start);
    }
    // Bytes consumed so far, and whether a character is held back beyond them.
    size_t position() const { return pos_; }
    bool holds_char() const { return held_ == Held::Char; }

private:
    enum class Held : uint8_t { Empty, Char, End };
    // Past the last character: no decoded character takes this value. The reader passes
    // characters as plain values (an optional returned from a call goes through memory).
    static constexpr char32_t kEnd = 0xFFFFFFFF;
    char32_t next();
    char32_t decode();

    std::string_view text_;
    size_t pos_ = 0;
    Held held_ = Held::Empty;
    char32_t held_char_ = 0;
    bool no_pairing_ = false;
};

// One token of script text. The variant order is the token number that other parts of
// the engine and the host documents rely on: never reorder.
struct MarkupToken {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Ruby {
        std::string base;
        std::string ruby;
        uint8_t marked = 0;
        uint8_t from_codes = 0;
        bool operator==(const Ruby&) const = default;
    };
    struct RawRuby {
        std::string ruby;
        std::optional<std::string> base;
        bool operator==(const RawRuby&) const = default;
    };
    struct LineBreak {
        uint8_t from_newline = 0;
        bool operator==(const LineBreak&) const = default;
    };
    struct IconCell {
        std::string text;
        uint8_t icon = 0;
        bool operator==(const IconCell&) const = default;
    };
    struct Slant {
        bool operator==(const Slant&) const = default;
    };
    struct Border {
        uint8_t style = 0;
        bool operator==(const Border&) const = default;
    };
    struct Reset {
        bool operator==(const Reset&) const = default;
    };
    struct Colour {
        uint8_t index = 0;
        bool operator==(const Colour&) const = default;
    };
    struct ColourExtra {
        uint8_t index = 0;
        bool operator==(const ColourExtra&) const = default;
    };
    struct PageBreak {
        uint8_t from_form_feed = 0;
        bool operator==(const PageBreak&) const = default;
    };
    struct Control {
        uint32_t code = 0;
        bool operator==(const Control&) const = default;
    };
    struct FontSpan {
        uint8_t edge = 0;
        bool operator==(const FontSpan&) const = default;
    };

    using Value = std::variant<Text, Ruby, RawRuby, LineBreak, IconCell, Slant, Border, Reset, Colour,
                               ColourExtra, PageBreak, Control, FontSpan>;
    Value value;

    // The token number (0 Text ... 12 FontSpan).
    size_t kind() const { return value.index(); }
    template <typename T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    template <typename T>
    T* get_if() {
        return std::get_if<T>(&value);
    }
    bool operator==(const MarkupToken&) const = default;
};

// What the grammar depends on: the title flags and whether the text language is English.
struct MarkupContext {
    bool second_title = false;
    bool multi_language_edition = false;
    bool english = false;
};
// The context of the running engine (title flags and text language).
MarkupContext current_markup_context();

// Tokens of a script text; never fails. `icon_column` is 1 for the game's texts and 0
// for the first title's screens.
std::vector<MarkupToken> parse_markup(std::string_view text, uint32_t icon_column, const MarkupContext& context);
std::vector<MarkupToken> parse_markup(std::string_view text, uint32_t icon_column);
// The same into `out`, written over from its start: a caller that keeps the list from
// call to call keeps the storage of each token whose kind stays.
void parse_markup(std::string_view text, uint32_t icon_column, const MarkupContext& context,
                  std::vector<MarkupToken>& out);

// The Unicode symbol shown for an icon code point of the bitmap font; others map to
// themselves.
char32_t display_symbol(char32_t cp);

// The plain text of a script text: ruby bases, icons as symbols, line breaks and tabs;
// leading and trailing CR and LF removed.
std::string markup_to_display_text(std::string_view text, const MarkupContext& context);
std::string markup_to_display_text(std::string_view text);

// The code points of a display string read through the markup reader: unless
// `keep_spaces` is set, two consecutive spaces read as one U+3000.
std::vector<char32_t> display_code_points(std::string_view text, bool keep_spaces);
// The same into `out` (emptied first), whose storage a caller keeps from call to call.
void display_code_points(std::string_view text, bool keep_spaces, std::vector<char32_t>& out);

}  // namespace ostrel::text
