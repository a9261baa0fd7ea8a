#pragma once
// Script variables: named signed 32-bit values shared by the scene scripts, the engine
// and the screens. Names are normalised before use (letters upper-cased, the numbers
// of F, G and Z names zero-padded to three digits), so F5, f005 and F0005 are one
// variable; a name never written reads 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/model/script_var_names.hpp"

namespace ostrel::game {

// Upper-cases ASCII letters; an F, G or Z followed only by digits becomes the letter and
// the number with at least three digits (a number beyond 32 bits counts as 0).
std::string name_to_ascii_uppercase(std::string_view name);

// The stored key of a name as scripts write it. A C name (C or c and digits) counts
// from `f823`: C5 with F823 = 10 is F015; the sum wraps at 32 bits and keeps its sign.
std::string resolve_var_name(std::string_view name, int32_t f823);

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class ScriptVars {
public:
    // By normalised key.
    int32_t get(std::string_view key) const {
        const auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }
    // Looks the key up first, so a variable already set takes no new key string.
    void set(std::string_view key, int32_t value) {
        if (const auto it = values_.find(key); it != values_.end())
            it->second = value;
        else
            values_.emplace(key, value);
    }
    // Forgets the variable (it reads 0 again).
    void erase(std::string_view key) {
        if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
    }
    size_t size() const { return values_.size(); }
    const auto& values() const { return values_; }
    void replace(std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> values) {
        values_ = std::move(values);
    }

    // By name as scripts write it.
    std::string resolve(std::string_view name) const { return resolve_var_name(name, get(var_names::kLineModeLine)); }
    int32_t var(std::string_view name) const { return get(resolve(name)); }
    void assign(std::string_view name, int32_t value) { set(resolve(name), value); }

private:
    std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> values_;
};

}  // namespace ostrel::game
