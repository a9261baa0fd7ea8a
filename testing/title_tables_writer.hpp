#pragma once
// Writes title-tables documents (title_tables_<variant>.json) for tests and the
// sample games. The values are fixtures, never the titles' real tables.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format/title_settings.hpp"

namespace ostrel::testing {

struct TitleTablesParams {
    format::TitleSettings settings;
    std::vector<std::pair<uint16_t, uint32_t>> motion_loop_starts;
    std::vector<std::string> voice_names;
};

// A document with every documented key: the settings, 83 unset grade-preset rows, the
// loop starts and the voice name lines of `params`, and the fixture flowchart tables.
std::string write_title_tables(const TitleTablesParams& params = {});

}  // namespace ostrel::testing
