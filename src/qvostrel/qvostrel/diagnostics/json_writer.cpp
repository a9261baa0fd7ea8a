/*
 * Builds compact JSON text by appending to a string the caller owns, with no tree in between.
 * Values and opening brackets first pass through separate(), which uses one flag to decide whether
 * a comma is due; key() and open() clear that flag and close() sets it. Strings take the local
 * escaper unless their UTF-8 is broken, in which case the JSON library dumps them with
 * replacements. Ready-made trees are walked recursively through the same calls, so both kinds of
 * input share the comma handling.
 */
#include "qvostrel/diagnostics/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"

namespace qvostrel {
namespace {

// Takes the byte unsigned: as a signed char, a UTF-8 byte such as 0xC3 would be negative and count
// as below 0x20.
bool needs_escape(uint8_t c) { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

void json_escape_into(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (!needs_escape(c)) continue;
        // Copies the plain bytes before the escaped one in one go. For a"b the quote at i = 1
        // flushes "a" and sets run to 2; the append after the loop adds "b".
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: {
                const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(u, sizeof u);
            }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void JsonWriter::key(std::string_view name) {
    separate();
    text(name);
    out_ += ':';
    // separate() has just set the flag for the key itself; left set, it would put a comma between
    // the colon and the value.
    need_comma_ = false;
}

void JsonWriter::open(char c) {
    separate();
    out_ += c;
    need_comma_ = false;
}

void JsonWriter::close(char c) {
    out_ += c;
    // Needed after an empty container, where open() left the flag clear: in [[],[]] the second
    // inner bracket gets its comma from here.
    need_comma_ = true;
}

void JsonWriter::null() {
    separate();
    out_ += "null";
}

void JsonWriter::value(bool v) {
    separate();
    out_ += v ? "true" : "false";
}

void JsonWriter::signed_number(int64_t v) {
    separate();
    // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run
    // out of room and ec needs no check.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
}

void JsonWriter::unsigned_number(uint64_t v) {
    separate();
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
}

void JsonWriter::value(double v) {
    if (!std::isfinite(v)) return null();
    separate();
    // The library's own shortest round-trip form ("1.0", "1e+20"), so numbers read back
    // and written again come out the same.
    char buf[64];
    const char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, size_t(end - buf));
}

void JsonWriter::value(std::string_view v) {
    separate();
    text(v);
}

void JsonWriter::text(std::string_view v) {
    // Pure ASCII is valid UTF-8 already, so the common case skips the decoder.
    bool ascii = true;
    for (const char c : v) ascii &= static_cast<uint8_t>(c) < 0x80;
    if (ascii || ostrel::utf8::is_valid(v)) return json_escape_into(out_, v);
    // Broken UTF-8 is rare: the library replaces what cannot be read.
    out_ += nlohmann::json(std::string(v)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <typename Json>
void JsonWriter::tree(const Json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::object: {
            begin_object();
            if constexpr (std::is_same_v<Json, nlohmann::json>) {
                for (auto it = v.begin(); it != v.end(); ++it) {  // already in key order
                    key(it.key());
                    tree(it.value());
                }
            } else {
                // An ordered object keeps insertion order, so its entries are sorted by key here.
                // The views and pointers refer into v, which must stay unchanged until the loop
                // ends.
                std::vector<std::pair<std::string_view, const Json*>> sorted;
                sorted.reserve(v.size());
                for (auto it = v.begin(); it != v.end(); ++it) sorted.emplace_back(it.key(), &it.value());
                std::ranges::sort(sorted, {}, [](const auto& e) { return e.first; });
                for (const auto& [k, item] : sorted) {
                    key(k);
                    tree(*item);
                }
            }
            end_object();
            return;
        }
        case nlohmann::json::value_t::array:
            begin_array();
            for (const auto& item : v) tree(item);
            end_array();
            return;
        case nlohmann::json::value_t::string: return value(v.template get_ref<const std::string&>());
        case nlohmann::json::value_t::boolean: return value(v.template get<bool>());
        case nlohmann::json::value_t::number_integer: return value(v.template get<int64_t>());
        case nlohmann::json::value_t::number_unsigned: return value(v.template get<uint64_t>());
        case nlohmann::json::value_t::number_float: return value(v.template get<double>());
        case nlohmann::json::value_t::null: return null();
        // Kinds without a case above, such as binary, are dumped by the library, so the comma has
        // to be written first.
        default:
            separate();
            out_ += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return;
    }
}

// The template's body is visible only here, so the header's two tree overloads link against these
// instantiations; a further JSON type needs its own line.
template void JsonWriter::tree(const nlohmann::json&);
template void JsonWriter::tree(const nlohmann::ordered_json&);

}  // namespace qvostrel
