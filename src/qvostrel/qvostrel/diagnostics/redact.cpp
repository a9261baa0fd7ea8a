/*
 * Takes a text apart into words, replaces those that look like absolute paths by a marker and the
 * last path component, and joins them again with single spaces. The path test sees each word, or
 * the value after its first equals sign, with surrounding quotes and punctuation trimmed. Control
 * characters are blanked and the length is cut only after the rewriting, so the limit applies to
 * the rewritten text.
 */
#include "qvostrel/diagnostics/redact.hpp"

#include <algorithm>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace qvostrel {
namespace {

// Returns a view into s, so the result lives only as long as the text behind it.
std::string_view trim_chars(std::string_view s, std::string_view set) {
    while (!s.empty() && set.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
    while (!s.empty() && set.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}

std::string last_component(std::string_view path) {
    std::string p(path);
    // Backslashes become slashes first, so one search serves both path styles. A path that ends in
    // a separator gives an empty component: "/a/b/" is rewritten as "<path>/".
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Words split at runs of Unicode white space; bytes that do not decode count as
// ordinary characters.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = std::string_view::npos;
    size_t pos = 0;
    while (pos < text.size()) {
        auto cp = ostrel::utf8::next(text, pos);
        // A byte that does not decode advances by one, so the loop makes progress on any input.
        const size_t len = cp ? cp->length : 1;
        const bool space = cp && ostrel::utf8::is_white_space(cp->value);
        if (space) {
            if (start != std::string_view::npos) words.push_back(text.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = pos;
        }
        pos += len;
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

std::string rewrite_word(std::string_view word) {
    if (const size_t eq = word.find('='); eq != std::string_view::npos) {
        // The trimmed characters are dropped from a rewritten word: file="/home/u/a.txt", becomes
        // file=<path>/a.txt. A value that is no path falls through to the test of the whole word,
        // so /a/b=c still becomes <path>/b=c.
        const std::string_view value = trim_chars(word.substr(eq + 1), "\"',;");
        if (looks_like_absolute_path(value))
            return std::string(word.substr(0, eq)) + "=<path>/" + last_component(value);
    }
    const std::string_view core = trim_chars(word, "\"'(),;");
    if (looks_like_absolute_path(core)) return "<path>/" + last_component(core);
    return std::string(word);
}

}  // namespace

bool looks_like_absolute_path(std::string_view text) {
    // Also guards the reads of text[1] and text[2] below.
    if (text.size() < 3) return false;
    if (ostrel::ascii::istarts_with(text, "http://") || ostrel::ascii::istarts_with(text, "https://")) return false;
    const char c = text[0];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && text[1] == ':' && (text[2] == '\\' || text[2] == '/')) return true;
    // Any rooted path of two or more components: "/a/b", not "/a", "/" or "//".
    if (c != '/') return false;
    // Runs of slashes count as one separator, so "/a//b" has two components and "/a/" has one.
    size_t components = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == '/') ++pos;
        const size_t start = pos;
        while (pos < text.size() && text[pos] != '/') ++pos;
        if (pos > start) ++components;
    }
    return components >= 2;
}

std::string redact_paths_in_text(std::string_view text, size_t limit) {
    std::string joined;
    joined.reserve(std::min(limit, text.size()));
    bool first = true;
    for (std::string_view word : split_words(text)) {
        if (!first) joined += ' ';
        first = false;
        joined += rewrite_word(word);
        // The word that reaches the limit is still added whole; the resize at the end takes off
        // the excess.
        if (joined.size() >= limit) break;
    }
    // Control characters (C0, DEL and C1) become spaces.
    std::string out;
    out.reserve(joined.size());
    size_t pos = 0;
    while (pos < joined.size()) {
        auto cp = ostrel::utf8::next(joined, pos);
        if (!cp) {
            out += joined[pos++];
            continue;
        }
        // Tests the decoded character, not the byte: 0x80 to 0x9F also occur as continuation bytes
        // inside ordinary characters.
        if (cp->value < 0x20 || (cp->value >= 0x7F && cp->value <= 0x9F))
            out += ' ';
        else
            out.append(joined, pos, cp->length);
        pos += cp->length;
    }
    // With a limit of 4, "abc" followed by a two-byte character is cut to 3 bytes rather than
    // through that character.
    out.resize(ostrel::utf8::floor_char_boundary(out, std::min(limit, out.size())));
    return out;
}

}  // namespace qvostrel
