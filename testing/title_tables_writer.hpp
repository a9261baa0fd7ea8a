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
    // The first title's character picture names and seen ids.
    std::vector<std::pair<std::string, uint32_t>> image_name_ids;
};

// A document with every documented key: the settings, 83 unset grade-preset rows, the
// loop starts, the voice name lines and the image-name ids of `params`.
std::string write_title_tables(const TitleTablesParams& params = {});

}  // namespace ostrel::testing
