/*
 * Converts voice names to numeric ids and back for two differently shaped tables.
 * build_voice_table fills the half that its flag chooses, and the VoiceTable lookups follow the
 * same flag. In the first form an id is a line's position plus a base; in the second each line
 * carries its own id. Returned names are views into the table, which must outlive them.
 */
#include "assets/voice_ids.hpp"

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"

namespace ostrel {

namespace {

// The id field: an optional "+", then hexadecimal digits; none for anything else or
// a value beyond 32 bits signed.
std::optional<int32_t> parse_hex_id(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * 16 + d;
        // Tested after each digit, so v cannot outgrow 64 bits however long the text is; 7FFFFFFF
        // passes, 80000000 does not.
        if (v > INT32_MAX) return std::nullopt;
    }
    return int32_t(v);
}

}  // namespace

FirstTitleVoiceTable parse_first_title_voice_table(const std::vector<std::string>& lines) {
    FirstTitleVoiceTable t;
    t.names = lines;
    // A repeated name keeps its first id. Lookup upper-cases only the query, so a line is found by
    // name only if it is listed in upper case.
    for (size_t i = 0; i < lines.size(); ++i) t.ids.emplace(lines[i], int32_t(kFirstVoiceId + int64_t(i)));
    return t;
}

SecondTitleVoiceTable parse_second_title_voice_table(const std::vector<std::string>& lines) {
    SecondTitleVoiceTable t;
    for (std::string_view line : lines) {
        // parse_hex_id refuses anything after the digits, so a carriage return left here would
        // lose the entry.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line[0] == '@') {
            t.groups.push_back({std::string(line.substr(1)), {}});
            continue;
        }
        size_t space = line.find(' ');
        if (space == std::string_view::npos || t.groups.empty()) continue;
        auto id = parse_hex_id(line.substr(space + 1));
        if (!id) continue;
        std::string name(line.substr(0, space));
        std::string trimmed = name;
        while (!trimmed.empty() && trimmed.back() == ',') trimmed.pop_back();
        t.names_by_id.emplace(*id, std::move(trimmed));
        t.groups.back().entries.push_back({std::move(name), *id});
    }
    return t;
}

Result<std::vector<std::string>> voice_table_lines_from_json(const nlohmann::json& value) {
    if (!value.is_array()) return fail("voice_names is not an array of strings");
    std::vector<std::string> lines;
    lines.reserve(value.size());
    for (const auto& v : value) {
        // Skipping a bad element instead would shift the id of each later line in the first
        // title's form.
        if (!v.is_string()) return fail("voice_names is not an array of strings");
        lines.push_back(v.get<std::string>());
    }
    return lines;
}

std::optional<std::string_view> voice_name_from_id(const FirstTitleVoiceTable& table, int32_t id) {
    if (id < kFirstVoiceId || int64_t(id) - kFirstVoiceId >= int64_t(table.names.size())) return std::nullopt;
    return std::string_view(table.names[size_t(id - kFirstVoiceId)]);
}

std::optional<std::string_view> voice_name_from_id(const SecondTitleVoiceTable& table, int32_t id) {
    auto it = table.names_by_id.find(id);
    if (it == table.names_by_id.end()) return std::nullopt;
    return std::string_view(it->second);
}

int32_t voice_id_from_name(const FirstTitleVoiceTable& table, std::string_view name) {
    auto it = table.ids.find(ascii::upper(name));
    return it == table.ids.end() ? -1 : it->second;
}

// Finds the group first, then the entry within it. The result is -1 when the name does not split
// into group and number or the group is unknown, and 0 when the group exists but lists no match.
int32_t voice_id_from_name(const SecondTitleVoiceTable& table, std::string_view name) {
    if (name.size() < 5) return -1;
    const std::string s = ascii::upper(name.substr(4));
    const size_t k = s.size();
    // Length of the group name, counted back from the end past any suffix: ABC_0012 gives 8 - 5 =
    // 3, ABC_0012A gives 9 - 6, ABC_0012_A gives 10 - 7 and ABC_0012_AB gives 11 - 8.
    size_t n;
    if (k >= 3 && s[k - 3] == '_') {
        if (k <= 7) return -1;
        n = k - 8;
    } else if (k >= 3 && s[k - 2] == '_') {
        if (k <= 6) return -1;
        n = k - 7;
    } else if (k < 3 && name.size() == 6 && s[0] == '_') {
        return -1;
    } else if (uint8_t(s[k - 1]) < uint8_t(':')) {
        if (k < 5) return -1;
        n = k - 5;
    } else {
        if (k < 6) return -1;
        n = k - 6;
    }
    const std::string_view key = std::string_view(s).substr(0, n);
    const SecondTitleVoiceTable::Group* group = nullptr;
    for (const auto& g : table.groups)
        if (g.name == key) {
            group = &g;
            break;
        }
    if (!group) return -1;
    auto digit = [&](size_t i) -> int32_t { return i < k ? int32_t(uint8_t(s[i])) : 0; };
    // 53328 is the code of '0' (48) times 1111, so the characters 0012 give 12.
    const int32_t number = digit(n + 1) * 1000 + digit(n + 2) * 100 + digit(n + 3) * 10 + digit(n + 4) - 53328;
    if (number < 0) return -1;
    // The name is compared in full, in its own letter case, as a prefix; the first match wins and
    // trailing commas in the entry do not matter.
    for (const auto& e : group->entries)
        if (std::string_view(e.name).starts_with(name)) return e.id;
    return 0;
}

VoiceTable build_voice_table(bool second_title, const std::vector<std::string>& lines) {
    VoiceTable table;
    table.second_title = second_title;
    if (second_title)
        table.second = parse_second_title_voice_table(lines);
    else
        table.first = parse_first_title_voice_table(lines);
    return table;
}

std::optional<std::string_view> voice_name_from_id(const VoiceTable& table, int32_t id) {
    return table.second_title ? voice_name_from_id(table.second, id) : voice_name_from_id(table.first, id);
}

int32_t voice_id_from_name(const VoiceTable& table, std::string_view name) {
    return table.second_title ? voice_id_from_name(table.second, name) : voice_id_from_name(table.first, name);
}

}  // namespace ostrel
