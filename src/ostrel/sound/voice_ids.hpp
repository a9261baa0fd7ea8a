#pragma once
// Voice lines are named by file name in scripts and on disk and by a numeric id in the
// save data and the voice test; these tables convert between the two. The first title
// numbers its names by line; the second title lists (name, id) entries in groups.
// The rows are title data: they come from the title tables ("voice_names").

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace ostrel {

inline constexpr int32_t kFirstVoiceId = 0x1000083;

struct FirstTitleVoiceTable {
    std::vector<std::string> names;  // index = id - kFirstVoiceId
    std::unordered_map<std::string, int32_t> ids;
};

struct SecondTitleVoiceTable {
    struct Entry {
        std::string name;
        int32_t id;
    };
    struct Group {
        std::string name;
        std::vector<Entry> entries;
    };
    std::vector<Group> groups;
    std::unordered_map<int32_t, std::string> names_by_id;  // trailing commas removed, first line wins
};

// From the table's lines (the first title: one name a line; the second: "@group" lines
// and "name hexid" lines, a carriage return before the line end dropped).
FirstTitleVoiceTable parse_first_title_voice_table(const std::vector<std::string>& lines);
SecondTitleVoiceTable parse_second_title_voice_table(const std::vector<std::string>& lines);

// The title tables' "voice_names" value: an array of lines (strings).
// Errors: "voice_names is not an array of strings".
Result<std::vector<std::string>> voice_table_lines_from_json(const nlohmann::json& value);

std::optional<std::string_view> voice_name_from_id(const FirstTitleVoiceTable& table, int32_t id);
std::optional<std::string_view> voice_name_from_id(const SecondTitleVoiceTable& table, int32_t id);
int32_t voice_id_from_name(const FirstTitleVoiceTable& table, std::string_view name);
int32_t voice_id_from_name(const SecondTitleVoiceTable& table, std::string_view name);

// The process-wide lookups, on the table of the title the engine-wide flags name.
// Each table is built on its first use, once per process, from the lines the source
// gives for it; without a source (or without lines) the table is empty and one
// warning names it.
// The default source reads "voice_names" from the title tables file of the title
// (title_tables_japanese.json or _overseas.json for the first, _orvain.json for the
// second); set_voice_table_source replaces it (tests).
using VoiceTableSource = std::function<std::optional<std::vector<std::string>>(bool second_title)>;
void set_voice_table_source(VoiceTableSource source);
std::optional<std::vector<std::string>> voice_table_lines_from_title_tables(bool second_title);
std::optional<std::string_view> voice_name_from_id(int32_t id);
int32_t voice_id_from_name(std::string_view name);

}  // namespace ostrel
