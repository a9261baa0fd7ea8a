#pragma once
// Compact JSON appended straight into one string, for the documents the host reads.
// The text is what the JSON library's compact dump writes for the same value (no
// ASCII escaping, invalid UTF-8 replaced), so writing field by field needs no tree. The
// caller writes object keys in ascending byte order, as the library's objects keep them.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qvostrel {

// `text` quoted, with the escapes the dump uses; the bytes are copied as they are.
void json_escape_into(std::string& out, std::string_view text);

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name);

    void null();
    void value(bool v);
    void value(std::nullptr_t) { null(); }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    void value(T v) {
        if constexpr (std::is_signed_v<T>)
            signed_number(int64_t(v));
        else
            unsigned_number(uint64_t(v));
    }
    // Not finite: null.
    void value(double v);
    void value(float v) { value(double(v)); }
    void value(std::string_view v);
    void value(const char* v) { value(std::string_view(v)); }
    void value(const std::string& v) { value(std::string_view(v)); }
    template <typename T>
    void value(const std::optional<T>& v) {
        if (v)
            value(*v);
        else
            null();
    }
    // A value built elsewhere as a tree; an ordered object's keys are written sorted.
    void value(const nlohmann::json& v) { tree(v); }
    void value(const nlohmann::ordered_json& v) { tree(v); }

    template <typename T>
    void field(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

private:
    void open(char c);
    void close(char c);
    void separate() {
        if (need_comma_) out_ += ',';
        need_comma_ = true;
    }
    // A string or key, quoted.
    void text(std::string_view v);
    void signed_number(int64_t v);
    void unsigned_number(uint64_t v);
    template <typename Json>
    void tree(const Json& v);

    std::string& out_;
    bool need_comma_ = false;
};

}  // namespace qvostrel
