#include "assets/orvain_cg_tables.hpp"

#include <nlohmann/json.hpp>

namespace ostrel {

// The gallery's tables are not read yet: both keys read as absent.
Result<std::optional<OrvainCgCells>> orvain_cg_cells_from_json(const nlohmann::json&) {
    return std::optional<OrvainCgCells>{};
}
Result<std::optional<OrvainCgUnlock>> orvain_cg_unlock_from_json(const nlohmann::json&) {
    return std::optional<OrvainCgUnlock>{};
}

}  // namespace ostrel
