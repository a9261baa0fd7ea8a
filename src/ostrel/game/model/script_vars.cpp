/*
 * Normalises script variable names into keys and stores the values under them. Globals live in a
 * map of their own; a local's name leads through `index_` to a slot number in `slots_`, which may
 * be shared with a snapshot, so local writes go through `writable()`. The store does not normalise
 * what it is given, so callers pass finished keys. `index_` and `slots_` must change together, and
 * `changes_` rises when a write alters something.
 */
#include "game/model/script_vars.hpp"

#include <charconv>

#include "base/numeric.hpp"

namespace ostrel::game {
namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

template <typename T>
T parse_or_zero(std::string_view digits) {
    T v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Digits left unread or a number too large for T give 0, not a partial value.
    return ec == std::errc() && end == digits.data() + digits.size() ? v : T(0);
}

}  // namespace

// F, G and Z numbers are rewritten with at least three digits, so spellings of one number share a
// key: "f5" and "F0005" both become "F005", while "F1103" stays. Other names are only uppercased.
std::string name_to_ascii_uppercase(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (out.size() >= 2 && (out[0] == 'F' || out[0] == 'G' || out[0] == 'Z') &&
        all_digits(std::string_view(out).substr(1))) {
        const uint32_t n = parse_or_zero<uint32_t>(std::string_view(out).substr(1));
        char buf[16];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
        const size_t len = size_t(end - buf);
        out.resize(1);
        if (len < 3) out.append(3 - len, '0');
        out.append(buf, len);
    }
    return out;
}

// A C name counts from `f823`: "C2" with 3 gives "F5", then "F005". A negative sum such as "F-1"
// is not all digits and stays unpadded.
std::string resolve_var_name(std::string_view name, int32_t f823) {
    if (name.size() >= 2 && (name[0] == 'C' || name[0] == 'c') && all_digits(name.substr(1))) {
        const int32_t n = wrap_add(parse_or_zero<int32_t>(name.substr(1)), f823);
        char buf[16];
        buf[0] = 'F';
        const auto [end, ec] = std::to_chars(buf + 1, buf + sizeof buf, n);
        return name_to_ascii_uppercase(std::string_view(buf, size_t(end - buf)));
    }
    return name_to_ascii_uppercase(name);
}

// Tells whether a name is already in key form, without building a string. Numbered C names are
// refused because their key depends on F823.
bool is_var_key(std::string_view name) {
    for (const char c : name)
        if (c >= 'a' && c <= 'z') return false;
    if (name.size() < 2 || !all_digits(name.substr(1))) return true;
    if (name[0] == 'C') return false;
    if (name[0] != 'F' && name[0] != 'G' && name[0] != 'Z') return true;
    const std::string_view digits = name.substr(1);
    if (digits.size() < 3 || (digits.size() > 3 && digits[0] == '0')) return false;
    // A number beyond 32 bits counts as 0, so its name is not its key.
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return ec == std::errc() && end == digits.data() + digits.size();
}

void ScriptVars::set(std::string_view key, int32_t value) {
    if (is_global(key)) {
        if (const auto it = globals_.find(key); it == globals_.end()) {
            globals_.emplace(key, value);
            ++changes_;
        } else if (it->second != value) {
            it->second = value;
            ++changes_;
        }
        return;
    }
    if (const auto it = index_.find(key); it != index_.end()) {
        // A forgotten slot is still indexed, so presence is tested before the value; otherwise
        // setting its old value again would be skipped.
        if (!slots_->present(it->second) || slots_->value(it->second) != value) {
            writable().write(it->second, value);
            ++changes_;
        }
        return;
    }
    std::string name(key);
    const uint32_t slot = writable().append(name, value);
    index_.emplace(std::move(name), slot);
    ++changes_;
}

void ScriptVars::erase(std::string_view key) {
    if (is_global(key)) {
        if (const auto it = globals_.find(key); it != globals_.end()) {
            globals_.erase(it);
            ++changes_;
        }
        return;
    }
    if (const auto it = index_.find(key); it != index_.end() && slots_->present(it->second)) {
        // The index entry stays, so a later `set` reuses this slot.
        writable().forget(it->second);
        ++changes_;
    }
}

bool ScriptVars::contains(std::string_view key) const {
    if (is_global(key)) return globals_.contains(key);
    const auto it = index_.find(key);
    return it != index_.end() && slots_->present(it->second);
}

void ScriptVars::replace_locals(const SnapshotVars& taken) {
    // Counted even when the new locals equal the old ones. Globals are not cleared.
    ++changes_;
    index_.clear();
    slots_ = std::make_shared<VarSlots>();
    const VarSlots* adopted = taken.slots();
    if (!adopted) return;
    // Adopt the position's slots when each name is listed once and none is global; a
    // list made by hand may repeat a name (the later value wins, as a run of sets gives).
    bool adoptable = true;
    index_.reserve(adopted->slot_count());
    for (uint32_t slot = 0; slot < adopted->slot_count() && adoptable; ++slot)
        adoptable = !is_global(adopted->name(slot)) && index_.emplace(adopted->name(slot), slot).second;
    if (adoptable) {
        // Shared with the position, so the first write copies (VarSlots was made mutable).
        slots_ = std::const_pointer_cast<VarSlots>(taken.shared_slots());
        return;
    }
    // Drops the partly built index before the values are set one by one into the fresh slots;
    // global names here go to the globals map.
    index_.clear();
    for (const auto& [name, value] : taken) set(name, value);
}

}  // namespace ostrel::game
