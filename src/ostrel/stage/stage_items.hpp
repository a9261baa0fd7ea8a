#pragma once
// The layer table as items of the engine-state document.

#include <cstddef>

#include <nlohmann/json.hpp>

#include "stage/layer_table.hpp"

namespace ostrel::stage {

// The used slots for the engine-state document, at most `limit` of them.
nlohmann::ordered_json stage_collect_items(const LayerTable& table, size_t limit);

}  // namespace ostrel::stage
