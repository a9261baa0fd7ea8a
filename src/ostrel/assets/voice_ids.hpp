#pragma once
// Voice lines are named by file name in scripts and on disk and by a numeric id in the
// save data and the voice test; these tables convert between the two. The first title
// numbers its names by line; the second title lists (name, id) entries in groups.
// The rows are title data: the title tables' "voice_names" key (assets/title_tables.hpp),
// read once per session into the tables' VoiceTable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

// The table of one title: the first title's or the second title's form.
struct VoiceTable {
    bool second_title = false;
    FirstTitleVoiceTable first;
    SecondTitleVoiceTable second;
};
VoiceTable build_voice_table(bool second_title, const std::vector<std::string>& lines);
std::optional<std::string_view> voice_name_from_id(const VoiceTable& table, int32_t id);
int32_t voice_id_from_name(const VoiceTable& table, std::string_view name);

}  // namespace ostrel
