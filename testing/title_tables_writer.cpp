#include "testing/title_tables_writer.hpp"

#include <nlohmann/json.hpp>

#include "testing/flowchart_fixture.hpp"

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
    doc.update(flowchart_fixture());
    return doc.dump(1) + "\n";
}

}  // namespace ostrel::testing
