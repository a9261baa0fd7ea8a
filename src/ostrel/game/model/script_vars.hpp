#pragma once
// Script variables: named signed 32-bit values shared by the scene scripts, the engine
// and the screens. Names are normalised before use (letters upper-cased, the numbers
// of F, G and Z names zero-padded to three digits), so F5, f005 and F0005 are one
// variable; a name never written reads 0.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/model/script_var_names.hpp"
#include "game/model/var_slots.hpp"

namespace ostrel::game {

// Upper-cases ASCII letters; an F, G or Z followed only by digits becomes the letter and
// the number with at least three digits (a number beyond 32 bits counts as 0).
std::string name_to_ascii_uppercase(std::string_view name);

// The stored key of a name as scripts write it. A C name (C or c and digits) counts
// from `f823`: C5 with F823 = 10 is F015; the sum wraps at 32 bits and keeps its sign.
std::string resolve_var_name(std::string_view name, int32_t f823);
// Whether `name` is its own key whatever F823 holds (no lower-case letter, not a C name,
// an F, G or Z number written with its three or more digits and no leading zero beyond
// them), so it can be looked up as it stands.
bool is_var_key(std::string_view name);

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The running game's variables. The global G variables outlive a game and are never
// part of a position; the others live in shared slots, so a position takes them
// without copying (`locals`) and a restore adopts them the same way.
class ScriptVars {
public:
    // By normalised key.
    int32_t get(std::string_view key) const {
        if (is_global(key)) {
            const auto it = globals_.find(key);
            return it == globals_.end() ? 0 : it->second;
        }
        const auto it = index_.find(key);
        return it == index_.end() || !slots_->present(it->second) ? 0 : slots_->value(it->second);
    }
    // Looks the key up first, so a variable already set takes no new key string.
    void set(std::string_view key, int32_t value);
    // Forgets the variable (it reads 0 again).
    void erase(std::string_view key);
    bool contains(std::string_view key) const;
    size_t size() const { return globals_.size() + slots_->present_count(); }
    // Calls `f(name, value)` for every variable set, globals first.
    template <typename F>
    void for_each(F&& f) const {
        for (const auto& [name, value] : globals_) f(std::string_view(name), value);
        for (const auto& [name, value] : locals()) f(name, value);
    }

    // The variables but the globals, sharing their storage.
    SnapshotVars locals() const { return SnapshotVars(slots_); }
    // The globals stay; the others become `taken`'s.
    void replace_locals(const SnapshotVars& taken);
    void clear_locals() { replace_locals({}); }
    void clear_globals() {
        globals_.clear();
        ++changes_;
    }
    // How many writes changed what the variables read (a set to the value already held
    // counts none): a reader that kept the count knows without looking that no variable
    // changed since, whether it is read through the object's bytes or through this.
    uint64_t change_count() const { return changes_; }

    // By name as scripts write it.
    std::string resolve(std::string_view name) const { return resolve_var_name(name, get(var_names::kLineModeLine)); }
    int32_t var(std::string_view name) const { return is_var_key(name) ? get(name) : get(resolve(name)); }
    void assign(std::string_view name, int32_t value) {
        if (is_var_key(name))
            set(name, value);
        else
            set(resolve(name), value);
    }

private:
    static bool is_global(std::string_view key) { return !key.empty() && key[0] == 'G'; }
    // The slots, copied first while a position shares them (the copy shares the chunks).
    VarSlots& writable() {
        if (slots_.use_count() > 1) slots_ = std::make_shared<VarSlots>(*slots_);
        return *slots_;
    }

    std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> globals_;
    std::unordered_map<std::string, uint32_t, StringHash, std::equal_to<>> index_;
    std::shared_ptr<VarSlots> slots_ = std::make_shared<VarSlots>();
    uint64_t changes_ = 0;
};

}  // namespace ostrel::game
