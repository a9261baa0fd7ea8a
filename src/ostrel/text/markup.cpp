// Script-text markup parsing. Every malformed construct has a defined reading, so the
// parser never fails; the grammar varies with the title and the text language.

#include "text/markup.hpp"

#include <array>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::text {

// ASCII, most of any script text, is its own code point: read here without a call.
inline char32_t MarkupCharReader::decode() {
    if (pos_ >= text_.size()) return kEnd;
    if (const auto b = static_cast<unsigned char>(text_[pos_]); b < 0x80) {
        ++pos_;
        return char32_t(b);
    }
    if (auto cp = utf8::next(text_, pos_)) {
        pos_ += cp->length;
        return cp->value;
    }
    ++pos_;  // an invalid byte reads as one replacement character
    return U'\uFFFD';
}

char32_t MarkupCharReader::next() {
    char32_t c = kEnd;
    switch (held_) {
        case Held::End:
            return kEnd;
        case Held::Char:
            held_ = Held::Empty;
            c = held_char_;
            break;
        case Held::Empty:
            c = decode();
            break;
    }
    if (c != U' ' || no_pairing_) return c;
    const char32_t n = decode();
    if (n == kEnd) {
        held_ = Held::End;
        return U' ';
    }
    if (n == U' ') return U'\u3000';
    held_ = Held::Char;
    held_char_ = n;
    return U' ';
}

namespace {

struct IconGlyphName {
    std::string_view name;
    char32_t column0;
    char32_t column1;
};

// The last three rows exist only in the first title's multi-language edition.
constexpr std::array<IconGlyphName, 10> kIconGlyphNames{{
    {"heart", 0x00B2, 0x2020},
    {"ageage", 0x00B3, 0x2021},
    {"ansz", 0x00B6, 0x02C6},
    {"ingz", 0x00A8, 0x2030},
    {"eywz", 0x00B8, 0x02DC},
    {"swel", 0x00B9, 0x2122},
    {"onpu", 0x017E, 0x017D},
    {"star2", 0x00B3, 0x2021},
    {"heart2", 0x00B6, 0x02C6},
    {"edia", 0x00A8, 0x2030},
}};

std::optional<char32_t> icon_code_point(std::string_view name, uint32_t column, bool multi_language) {
    const size_t rows = multi_language ? 10 : 7;
    for (size_t i = 0; i < rows; ++i)
        if (kIconGlyphNames[i].name == name) return column == 0 ? kIconGlyphNames[i].column0 : kIconGlyphNames[i].column1;
    return std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 'zap00' is icon 21; 'ber+N' and 'ber00'..'ber30' are icon 0.
std::optional<uint8_t> special_icon(std::string_view name) {
    if (name.size() != 5) return std::nullopt;
    if (name == "zap00") return 21;
    if (name.substr(0, 3) != "ber") return std::nullopt;
    if (name[3] == '+' && is_digit(name[4])) return 0;
    if (is_digit(name[3]) && is_digit(name[4]) && (name[3] - '0') * 10 + (name[4] - '0') < 31) return 0;
    return std::nullopt;
}

// What a parse keeps from call to call besides its tokens: the text run being collected
// and the storage of texts whose place in the list now holds another kind of token. A
// parse whose list is new keeps nothing (`kept` false): its texts take the run's storage.
struct ParseScratch {
    std::string pending;
    std::vector<std::string> spare;
    bool kept = true;
};

class Parser {
public:
    // Tokens are written over `tokens` from its start (a token that keeps its kind keeps
    // its text's storage, and a text's storage moves to `scratch` when its place changes
    // kind, for the next text to take).
    Parser(std::string_view text, uint32_t icon_column, const MarkupContext& ctx, std::vector<MarkupToken>& tokens,
           ParseScratch& scratch)
        : text_(text), reader_(text, ctx.english), icon_column_(icon_column), ctx_(ctx), tokens_(tokens),
          pending_(scratch.pending), spare_(scratch.spare), kept_(scratch.kept) {
        pending_.clear();
    }

    void run();

private:
    template <typename T>
    void push(T token) {
        flush();
        emit(MarkupToken{std::move(token)});
    }
    void emit(MarkupToken&& token) {
        if (count_ < tokens_.size()) {
            retire(count_);
            tokens_[count_] = std::move(token);
        } else {
            tokens_.push_back(std::move(token));
        }
        ++count_;
    }
    void flush() {
        if (pending_.empty()) return;
        if (count_ < tokens_.size())
            if (auto* text = tokens_[count_].get_if<MarkupToken::Text>()) {
                text->text.assign(pending_);
                ++count_;
                pending_.clear();
                return;
            }
        if (!kept_) {
            emit(MarkupToken{MarkupToken::Text{std::move(pending_)}});
            pending_.clear();
            return;
        }
        std::string text;
        if (!spare_.empty()) {
            text = std::move(spare_.back());
            spare_.pop_back();
        }
        text.assign(pending_);
        emit(MarkupToken{MarkupToken::Text{std::move(text)}});
        pending_.clear();
    }
    // Keeps the storage of the text at `at`, about to be written over.
    void retire(size_t at) {
        if (auto* text = tokens_[at].get_if<MarkupToken::Text>()) spare_.push_back(std::move(text->text));
    }
    MarkupToken& last() { return tokens_[count_ - 1]; }
    void command();
    void control_ruby();
    void loose_ruby();
    void angle_ruby();
    void bracket_icon();

    // The base of the latest ruby. After a failed control-code ruby it is the bytes up to
    // the next 0x02, read only when a loose ruby needs it, so that a text full of 0x01
    // bytes is not read once per byte.
    void set_last_base(std::string base) {
        last_base_ = std::move(base);
        lazy_base_.reset();
    }
    std::optional<std::string> last_base() const {
        if (lazy_base_) {
            std::string out;
            MarkupCharReader r(text_.substr(lazy_base_->first, lazy_base_->second - lazy_base_->first), ctx_.english);
            while (auto c = r.next_char()) utf8::append(out, *c);
            return out;
        }
        return last_base_;
    }

    // The first 0x02 byte at or after `from`; remembers the last answer, which stays
    // right for every later start up to it.
    size_t next_code_2(size_t from) {
        if (!(next2_known_ && next2_from_ <= from && (next2_ == std::string_view::npos || next2_ >= from))) {
            next2_ = text_.find('\x02', from);
            next2_from_ = from;
            next2_known_ = true;
        }
        return next2_;
    }

    std::string_view text_;
    MarkupCharReader reader_;
    uint32_t icon_column_;
    MarkupContext ctx_;
    std::vector<MarkupToken>& tokens_;
    size_t count_ = 0;
    std::string& pending_;
    std::vector<std::string>& spare_;
    bool kept_;
    std::optional<std::string> last_base_;
    std::optional<std::pair<size_t, size_t>> lazy_base_;
    bool next2_known_ = false;
    size_t next2_from_ = 0;
    size_t next2_ = 0;
    bool span_open_ = false;
    bool icon_run_ = false;
};

// Characters up to `terminator` (consumed); fails at the end of the text or at any of
// the ruby codes 0x01 to 0x04 other than the terminator.
std::optional<std::string> read_until_code(MarkupCharReader& reader, char32_t terminator) {
    std::string out;
    for (;;) {
        const auto c = reader.next_char();
        if (!c) return std::nullopt;
        if (*c == terminator) return out;
        if (*c >= 1 && *c <= 4) return std::nullopt;
        utf8::append(out, *c);
    }
}

struct ControlRuby {
    std::string base;
    std::string ruby;
};
std::optional<ControlRuby> read_control_ruby(MarkupCharReader& reader) {
    auto base = read_until_code(reader, 0x02);
    if (!base) return std::nullopt;
    auto between = read_until_code(reader, 0x03);
    if (!between || !between->empty()) return std::nullopt;
    auto ruby = read_until_code(reader, 0x04);
    if (!ruby) return std::nullopt;
    return ControlRuby{std::move(*base), std::move(*ruby)};
}

void Parser::run() {
    // Most texts are one run of text: it is collected without growing its string.
    pending_.reserve(text_.size());
    for (;;) {
        // Words, most of any text, are taken whole.
        if (const std::string_view run = reader_.take_plain_run(); !run.empty()) {
            icon_run_ = false;
            pending_ += run;
        }
        const auto c = reader_.next_char();
        if (!c) break;
        const char32_t ch = *c;
        if (ch == U'[' && !ctx_.second_title) {
            bracket_icon();
            continue;
        }
        icon_run_ = false;
        switch (ch) {
            case 0x01:
                control_ruby();
                break;
            case 0x03:
                loose_ruby();
                break;
            case 0x0A:
                push(MarkupToken::LineBreak{1});
                break;
            case 0x0C:
                push(MarkupToken::PageBreak{1});
                break;
            case U'<':
                if (ctx_.multi_language_edition && ctx_.english)
                    pending_ += '<';
                else
                    angle_ruby();
                break;
            case U'^':
                push(MarkupToken::LineBreak{0});
                break;
            case U'@':
                command();
                break;
            default:
                if (ch < 0x20)
                    push(MarkupToken::Control{static_cast<uint32_t>(ch)});
                else if (ch < 0x80)
                    pending_.push_back(static_cast<char>(ch));
                else
                    utf8::append(pending_, ch);
                break;
        }
    }
    flush();
    if (span_open_) emit(MarkupToken{MarkupToken::FontSpan{2}});
    for (size_t i = count_; i < tokens_.size(); ++i) retire(i);
    tokens_.erase(tokens_.begin() + std::ptrdiff_t(count_), tokens_.end());
}

void Parser::command() {
    const auto d = reader_.next_char();
    if (!d) return;
    switch (*d) {
        case U'a': {
            flush();
            const auto e = reader_.next_char();
            const uint8_t style = e == U'1' ? 1 : e == U'2' ? 2 : 0;
            push(MarkupToken::Border{style});
            break;
        }
        case U'c': {
            flush();
            const auto e = reader_.next_char();
            if (e && *e >= U'0' && *e <= U'9') {
                const auto digit = static_cast<uint8_t>(*e - U'0');
                const uint8_t first_extra = ctx_.second_title ? 5 : 6;
                if (digit < first_extra)
                    push(MarkupToken::Colour{digit});
                else
                    push(MarkupToken::ColourExtra{static_cast<uint8_t>(digit - first_extra)});
            } else {
                push(MarkupToken::Colour{0});
            }
            break;
        }
        // A '@g' inside an open span and a '@h' outside one add no token, and so leave the
        // text run around them whole: callers expect one text token between two others.
        case U'g':
            if (!span_open_) {
                push(MarkupToken::FontSpan{1});
                span_open_ = true;
            }
            break;
        case U'h':
            if (span_open_) {
                push(MarkupToken::FontSpan{2});
                span_open_ = false;
            }
            break;
        case U'i':
            push(MarkupToken::Slant{});
            break;
        case U'r':
            push(MarkupToken::Reset{});
            break;
        case U'n':
            push(MarkupToken::LineBreak{0});
            break;
        case U'x':
            push(MarkupToken::PageBreak{0});
            break;
        default:
            // '@' and an unknown letter vanish without breaking the text run.
            break;
    }
}

void Parser::control_ruby() {
    flush();
    MarkupCharReader attempt = reader_;
    if (auto ruby = read_control_ruby(attempt)) {
        set_last_base(ruby->base);
        emit(MarkupToken{MarkupToken::Ruby{std::move(ruby->base), std::move(ruby->ruby), 0, 1}});
        reader_ = attempt;
        return;
    }
    // A failed ruby: look for a 0x02 further on; the text after the 0x01 is then read
    // again character by character. The reader holds nothing back right after the 0x01
    // (which is no space), and a 0x02 byte is always a character of its own.
    OSTREL_CHECK(!reader_.holds_char(), "markup reader holds a character after 0x01");
    const size_t from = reader_.position();
    const size_t found = next_code_2(from);
    if (found != std::string_view::npos) {
        last_base_.reset();
        lazy_base_ = std::pair{from, found};
        emit(MarkupToken{MarkupToken::Control{1}});
        return;
    }
    emit(MarkupToken{MarkupToken::RawRuby{}});
}

void Parser::loose_ruby() {
    flush();
    std::string ruby;
    bool closed = false;
    while (auto c = reader_.next_char()) {
        if (*c == 0x04) {
            closed = true;
            break;
        }
        utf8::append(ruby, *c);
    }
    MarkupToken::RawRuby token{std::move(ruby), std::nullopt};
    if (closed) token.base = last_base();
    emit(MarkupToken{std::move(token)});
}

void Parser::angle_ruby() {
    std::string collected;
    while (auto c = reader_.next_char()) {
        if (*c == U'>') break;
        utf8::append(collected, *c);
    }
    const size_t bar = collected.find('|');
    if (bar == std::string::npos) {
        pending_ += collected;
        return;
    }
    flush();
    std::string base = collected.substr(0, bar);
    std::string ruby_raw = collected.substr(bar + 1);
    uint8_t marked = 0;
    std::string ruby;
    if (ctx_.second_title || ctx_.multi_language_edition) {
        // '@_' marks the ruby; '@' and any other following character vanish, as does a
        // final '@'.
        ruby.reserve(ruby_raw.size());
        for (size_t i = 0; i < ruby_raw.size(); ++i) {
            if (ruby_raw[i] != '@') {
                ruby += ruby_raw[i];
                continue;
            }
            if (i + 1 >= ruby_raw.size()) break;
            if (ruby_raw[i + 1] == '_') marked = 1;
            // Skip the whole following character, which may be several bytes long.
            const auto next = utf8::next(ruby_raw, i + 1);
            i += next ? next->length : 1;
        }
    } else {
        ruby = std::move(ruby_raw);
    }
    set_last_base(base);
    emit(MarkupToken{MarkupToken::Ruby{std::move(base), std::move(ruby), marked, 0}});
}

void Parser::bracket_icon() {
    std::string name;
    bool closed = false;
    for (;;) {
        MarkupCharReader before = reader_;
        const auto c = reader_.next_char();
        if (!c) break;
        if (*c == U']') {
            closed = true;
            break;
        }
        if (*c == U'[') {
            reader_ = before;  // the next bracket starts its own name
            break;
        }
        utf8::append(name, *c);
    }
    if (closed) {
        if (auto cp = icon_code_point(name, icon_column_, ctx_.multi_language_edition)) {
            if (icon_run_)
                utf8::append(std::get<MarkupToken::IconCell>(last().value).text, *cp);
            else
                utf8::append(pending_, *cp);
            return;
        }
        if (auto icon = special_icon(name)) {
            if (icon_run_) {
                utf8::append(std::get<MarkupToken::IconCell>(last().value).text, U'\u3000');
            } else {
                flush();
                emit(MarkupToken{MarkupToken::IconCell{"\u3000", *icon}});
            }
            icon_run_ = true;
            return;
        }
    }
    icon_run_ = false;
    pending_ += '[';
    pending_ += name;
    if (closed) pending_ += ']';
}

}  // namespace

std::vector<MarkupToken> parse_markup(std::string_view text, uint32_t icon_column, const MarkupContext& context) {
    std::vector<MarkupToken> tokens;
    ParseScratch scratch;
    scratch.kept = false;
    Parser(text, icon_column, context, tokens, scratch).run();
    return tokens;
}

void parse_markup(std::string_view text, uint32_t icon_column, const MarkupContext& context,
                  std::vector<MarkupToken>& out) {
    // A parse never starts another on its thread.
    thread_local ParseScratch scratch;
    Parser(text, icon_column, context, out, scratch).run();
}

char32_t display_symbol(char32_t cp) {
    switch (cp) {
        case 0x00B2:
        case 0x2020:
            return 0x2665;
        case 0x00B3:
        case 0x2021:
            return 0x2606;
        case 0x00B6:
        case 0x02C6:
            return 0x2661;
        case 0x00A8:
        case 0x2030:
            return 0x00EB;
        case 0x00B8:
        case 0x00B9:
        case 0x02DC:
        case 0x2122:
            return 0x26A1;
        case 0x017D:
        case 0x017E:
            return 0x266A;
        default:
            return cp;
    }
}

namespace {
void append_display(std::string& out, std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const auto cp = utf8::next(text, pos);
        if (!cp) {  // token texts are built from decoded characters, so this is unreachable
            ++pos;
            continue;
        }
        utf8::append(out, display_symbol(cp->value));
        pos += cp->length;
    }
}
}  // namespace

std::string markup_to_display_text(std::string_view text, const MarkupContext& context) {
    std::string out;
    for (const MarkupToken& token : parse_markup(text, 1, context)) {
        if (auto* t = token.get_if<MarkupToken::Text>())
            append_display(out, t->text);
        else if (auto* cell = token.get_if<MarkupToken::IconCell>())
            append_display(out, cell->text);
        else if (auto* ruby = token.get_if<MarkupToken::Ruby>())
            out += ruby->base;
        else if (token.get_if<MarkupToken::LineBreak>())
            out += '\n';
        else if (auto* control = token.get_if<MarkupToken::Control>(); control && control->code == 9)
            out += '\t';
    }
    const size_t first = out.find_first_not_of("\r\n");
    if (first == std::string::npos) return {};
    const size_t last = out.find_last_not_of("\r\n");
    return out.substr(first, last - first + 1);
}

std::string glyph_display_text(const LaidGlyph& glyph) {
    const uint32_t code = glyph.code;
    char32_t c;
    if (code == 0x00BC || code == 0x00BD)
        c = 0x25A0;
    else if (code == 0x0152 || code == 0x0153)
        c = 0x2015;
    else
        c = display_symbol(code);
    const std::string one = utf8::encode(c);
    if (glyph.is_run != 1) return one;
    const size_t count = glyph.run_length == 0 ? 1 : glyph.run_length;
    std::string out;
    out.reserve(one.size() * count);
    for (size_t i = 0; i < count; ++i) out += one;
    return out;
}

std::vector<char32_t> display_code_points(std::string_view text, bool keep_spaces) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    display_code_points(text, keep_spaces, out);
    return out;
}

void display_code_points(std::string_view text, bool keep_spaces, std::vector<char32_t>& out) {
    out.clear();
    MarkupCharReader reader(text, keep_spaces);
    while (auto c = reader.next_char()) out.push_back(*c);
}

}  // namespace ostrel::text
