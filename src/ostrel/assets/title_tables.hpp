#pragma once
// The title tables of a variant ("title_tables_<variant>.json", a title resource):
// one documented key per table (docs/title-tables.md). Read now: the schema version
// and the overrides of the title settings.

#include <cstdint>
#include <string_view>

#include "base/error.hpp"
#include "format/title_settings.hpp"

namespace ostrel {

inline constexpr int64_t kTitleTablesSchemaVersion = 1;

struct TitleTables {
    int64_t schema_version = kTitleTablesSchemaVersion;
    format::TitleSettings settings;
};

// Errors: "title tables are not JSON: {}", "title tables are not a JSON object",
// "title tables without a schema_version", "unsupported title tables schema version {}",
// "title tables settings are not a JSON object", "title setting {} is not a byte".
Result<TitleTables> parse_title_tables(std::string_view json_text);

// The tables of a variant from "title_tables_<variant>.json". A missing file gives the
// defaults and one warning naming the file; a file that cannot be read or parsed is
// an error with the file name as context.
Result<TitleTables> load_title_tables_for_variant(uint32_t variant);

}  // namespace ostrel
