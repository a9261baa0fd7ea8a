#pragma once
// The second title's CG gallery data read from the title tables (docs/title-tables.md):
// the pictures of each gallery cell ("orvain_cg_cells") and the unlock flags of the
// pictures that open by flag ("orvain_cg_unlock").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel {

inline constexpr size_t kOrvainCgPages = 21;

// One picture of a cell: its image name, its size in pixels and the backdrop it is shown
// on (0 black, 1 white).
struct OrvainCgVariant {
    std::string name;
    uint16_t width = 0, height = 0;
    uint8_t backdrop = 0;
    bool operator==(const OrvainCgVariant&) const = default;
};

// Pages of cells, each cell its pictures in viewing order.
using OrvainCgCells = std::vector<std::vector<std::vector<OrvainCgVariant>>>;

// A picture that opens once every one of its flags is set.
struct OrvainCgUnlockRow {
    uint32_t image_number = 0;
    std::vector<uint8_t> flags;
    bool operator==(const OrvainCgUnlockRow&) const = default;
};
using OrvainCgUnlock = std::vector<OrvainCgUnlockRow>;

// The unlock rows with their index by picture number, made once when the tables are read:
// the gallery looks a picture up for each of its variants at every open.
class OrvainCgUnlockTable {
public:
    OrvainCgUnlockTable() = default;
    // The image numbers must be distinct (the reader makes sure of it).
    explicit OrvainCgUnlockTable(OrvainCgUnlock rows);
    const OrvainCgUnlock& rows() const { return rows_; }
    // The row of a picture, or none.
    const OrvainCgUnlockRow* find(uint32_t image_number) const;

private:
    OrvainCgUnlock rows_;
    std::vector<uint32_t> row_by_number_;  // row + 1 by image number, 0 for none
};

// The reader of "orvain_cg_cells"; an absent key gives none.
Result<std::optional<OrvainCgCells>> orvain_cg_cells_from_json(const nlohmann::json& doc);
// The reader of "orvain_cg_unlock"; an absent key gives none.
Result<std::optional<OrvainCgUnlock>> orvain_cg_unlock_from_json(const nlohmann::json& doc);

}  // namespace ostrel
