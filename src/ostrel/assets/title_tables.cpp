#include "assets/title_tables.hpp"

#include <nlohmann/json.hpp>

#include "assets/files.hpp"
#include "base/log.hpp"
#include "assets/title_resources.hpp"

namespace ostrel {
namespace {

Result<void> read_byte_setting(const nlohmann::json& settings, const char* key, uint8_t& out) {
    const auto it = settings.find(key);
    if (it == settings.end()) return {};
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 255)
        return fail("title setting {} is not a byte", key);
    out = uint8_t(it->get<int64_t>());
    return {};
}

}  // namespace

Result<TitleTables> parse_title_tables(std::string_view json_text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::exception& e) {
        return fail("title tables are not JSON: {}", e.what());
    }
    if (!doc.is_object()) return fail("title tables are not a JSON object");
    const auto version = doc.find("schema_version");
    if (version == doc.end()) return fail("title tables without a schema_version");
    if (!version->is_number_integer() || version->get<int64_t>() != kTitleTablesSchemaVersion)
        return fail("unsupported title tables schema version {}", version->dump());

    TitleTables tables;
    tables.schema_version = version->get<int64_t>();
    if (const auto settings = doc.find("settings"); settings != doc.end()) {
        if (!settings->is_object()) return fail("title tables settings are not a JSON object");
        TRY(read_byte_setting(*settings, "scene_script_xor_key", tables.settings.scene_script_xor_key));
    }
    return tables;
}

Result<TitleTables> load_title_tables_for_variant(uint32_t variant) {
    const std::string_view name = title_resource_variant_name(variant & 0xFF);
    const std::string file = fmt::format("title_tables_{}.json", name.empty() ? "unknown" : name);
    const auto path = name.empty() ? std::nullopt : find_title_resource(file);
    if (!path) {
        LOG_WARN("ostrel::game", "no {}; the title tables keep their defaults", file);
        return TitleTables{};
    }
    const std::vector<uint8_t> bytes = TRY(assets::read_whole_file(*path).context("reading {}", file));
    return parse_title_tables(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        .context("{}", file);
}

}  // namespace ostrel
