#include "testing/title_tables_writer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace ostrel::testing {

std::string write_title_tables(const TitleTablesParams& params) {
    nlohmann::json loops = nlohmann::json::array();
    for (const auto& [id, value] : params.motion_loop_starts) loops.push_back({id, value});
    const nlohmann::json unset_row(20, nullptr);
    nlohmann::json doc = {
        {"schema_version", 1},
        {"settings",
         {{"scene_script_xor_key", params.settings.scene_script_xor_key},
          {"font_container_signature", params.settings.font_container.signature},
          {"font_container_key", params.settings.font_container.key}}},
        {"grade_presets", nlohmann::json(83, unset_row)},
        {"motion_loop_starts", loops},
        {"voice_names", params.voice_names},
    };
    if (!params.se_names.empty()) doc["se_names"] = params.se_names;
    return doc.dump(1) + "\n";
}

std::vector<std::string> fixture_se_names(bool second_title) {
    std::vector<std::string> names;
    if (!second_title) {
        // 30 runs of eight name families.
        static constexpr const char* kFamilies[] = {"", "B", "C", "D", "E", "F", "G", "H"};
        for (int run = 0; names.size() < 1'291; ++run)
            for (const char* family : kFamilies)
                if (names.size() < 1'291) names.push_back(fmt::format("{}SE{:04}", family, run));
        return names;
    }
    const std::pair<int, const char*> groups[] = {{815, "SE{:05}"},    {3, "SEED{:02}"},    {26, "SEETC{:02}"},
                                                  {34, "SEEX{:02}"},   {10, "EDITSE_{:02}"}, {17, "MIXSE_{:02}"}};
    for (const auto& [count, pattern] : groups)
        for (int k = 0; k < count; ++k)
            names.push_back(fmt::format(fmt::runtime(pattern), pattern[2] == '{' ? 1001 + k : k));
    return names;
}

}  // namespace ostrel::testing
