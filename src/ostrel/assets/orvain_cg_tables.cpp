/*
 * Turns two keys of a title-tables document into the gallery's cells and unlock rows, then indexes
 * those rows by image number. Each reader walks its JSON list in order and hands each cell or row
 * to a checker, which fills the output as it goes and returns the first problem as text. The
 * reader puts the position in front of that text and drops the partly filled result. The table
 * class relies on the unlock reader having refused repeated image numbers.
 */
#include "assets/orvain_cg_tables.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

// With 21 pages, pages 0 to 19 hold 20 cells and page 20 holds 1, so a complete table has 401
// cells.
constexpr size_t kCellsPerPage = 20;
constexpr size_t kLastPageCells = 1;
constexpr size_t kMaxVariants = 36;
constexpr size_t kMaxNameBytes = 32;
constexpr int64_t kMaxImageNumber = 9999;
constexpr size_t kMaxFlags = 6;

// An integer value in [lo, hi]; floats, strings and the like are not.
bool orvain_cg_tables_integer_in(const nlohmann::json& v, int64_t lo, int64_t hi) {
    if (!v.is_number_integer()) return false;
    // Unsigned values above INT64_MAX are refused first because the signed read below would wrap
    // them: 18446744073709551615 would come out as -1.
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) return false;
    const int64_t n = v.get<int64_t>();
    return n >= lo && n <= hi;
}

// Why a cell's list of variants is malformed; empty when it is sound. Sizes of 0 are
// refused: the picture view divides by them.
std::string cell_problem(const nlohmann::json& cell, std::vector<OrvainCgVariant>& out) {
    if (!cell.is_array() || cell.empty() || cell.size() > kMaxVariants)
        return fmt::format("not a list of 1 to {} variants", kMaxVariants);
    out.reserve(cell.size());
    for (size_t v = 0; v < cell.size(); ++v) {
        const nlohmann::json& variant = cell[v];
        if (!variant.is_array() || variant.size() != 4)
            return fmt::format("variant {} is not [name, width, height, backdrop]", v);
        const nlohmann::json& name = variant[0];
        if (!name.is_string() || name.get_ref<const std::string&>().empty() ||
            name.get_ref<const std::string&>().size() > kMaxNameBytes)
            return fmt::format("variant {} name {} is not a string of 1 to {} bytes", v, name.dump(), kMaxNameBytes);
        for (const auto& [field, what] : {std::pair{1, "width"}, std::pair{2, "height"}})
            if (!orvain_cg_tables_integer_in(variant[field], 1, 0xFFFF))
                return fmt::format("variant {} {} {} is not a number from 1 to 65535", v, what, variant[field].dump());
        if (!orvain_cg_tables_integer_in(variant[3], 0, 1))
            return fmt::format("variant {} backdrop {} is not 0 or 1", v, variant[3].dump());
        // The range checks above make these casts exact: 65535 is the largest size and fits
        // uint16_t.
        out.push_back({name.get<std::string>(), uint16_t(variant[1].get<int64_t>()),
                       uint16_t(variant[2].get<int64_t>()), uint8_t(variant[3].get<int64_t>())});
    }
    return {};
}

// Why an unlock row is malformed; empty when it is sound.
std::string unlock_row_problem(const nlohmann::json& row, OrvainCgUnlockRow& out) {
    if (!row.is_array() || row.size() != 2) return "not [image number, [flag, ...]]";
    if (!orvain_cg_tables_integer_in(row[0], 0, kMaxImageNumber))
        return fmt::format("image number {} is not a number from 0 to {}", row[0].dump(), kMaxImageNumber);
    const nlohmann::json& flags = row[1];
    if (!flags.is_array() || flags.empty() || flags.size() > kMaxFlags)
        return fmt::format("flags are not a list of 1 to {} numbers", kMaxFlags);
    out.image_number = uint32_t(row[0].get<int64_t>());
    // Flags are appended, so the row passed in must start with an empty list; the reader passes
    // freshly made ones.
    for (const nlohmann::json& flag : flags) {
        if (!orvain_cg_tables_integer_in(flag, 0, 0xFF)) return fmt::format("flag {} is not a number from 0 to 255", flag.dump());
        out.flags.push_back(uint8_t(flag.get<int64_t>()));
    }
    return {};
}

}  // namespace

Result<std::optional<OrvainCgCells>> orvain_cg_cells_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("orvain_cg_cells");
    // find also gives end() when the document is not an object, so such a document counts as an
    // absent key.
    if (it == doc.end()) return std::optional<OrvainCgCells>{};
    const auto not_pages = [] { return fail("orvain_cg_cells is not a list of {} pages", kOrvainCgPages); };
    if (!it->is_array() || it->size() != kOrvainCgPages) return not_pages();
    OrvainCgCells pages(kOrvainCgPages);
    for (size_t p = 0; p < kOrvainCgPages; ++p) {
        const nlohmann::json& page = (*it)[p];
        if (!page.is_array()) return not_pages();
        const size_t expected = p + 1 < kOrvainCgPages ? kCellsPerPage : kLastPageCells;
        if (page.size() != expected)
            return fail("orvain_cg_cells page {} holds {} cells, expected {}", p, page.size(), expected);
        pages[p].resize(expected);
        for (size_t c = 0; c < expected; ++c)
            if (const std::string problem = cell_problem(page[c], pages[p][c]); !problem.empty())
                return fail("orvain_cg_cells page {} cell {}: {}", p, c, problem);
    }
    return pages;
}

Result<std::optional<OrvainCgUnlock>> orvain_cg_unlock_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("orvain_cg_unlock");
    if (it == doc.end()) return std::optional<OrvainCgUnlock>{};
    if (!it->is_array()) return fail("orvain_cg_unlock is not a list of rows");
    OrvainCgUnlock rows(it->size());
    std::unordered_set<uint32_t> seen;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (const std::string problem = unlock_row_problem((*it)[r], rows[r]); !problem.empty())
            return fail("orvain_cg_unlock row {}: {}", r, problem);
        // A repeat would leave the index of OrvainCgUnlockTable pointing at only the later of the
        // two rows.
        if (!seen.insert(rows[r].image_number).second)
            return fail("orvain_cg_unlock lists image {} twice", rows[r].image_number);
    }
    return rows;
}

// Image numbers 5 and 2 in rows 0 and 1 give an index of six slots, 0 0 2 0 0 1: find(2) reads 2
// and returns row 1, while find(3) reads 0 and returns null.
OrvainCgUnlockTable::OrvainCgUnlockTable(OrvainCgUnlock rows) : rows_(std::move(rows)) {
    uint32_t last = 0;
    for (const OrvainCgUnlockRow& r : rows_) last = std::max(last, r.image_number);
    // With no rows the index stays empty, so find returns null for any number. The sum is done in
    // size_t so the largest uint32_t cannot wrap to 0.
    if (!rows_.empty()) row_by_number_.assign(size_t(last) + 1, 0);
    for (size_t i = 0; i < rows_.size(); ++i) row_by_number_[rows_[i].image_number] = uint32_t(i + 1);
}

// The pointer leads into the table's own rows, so it must not outlive the table or an assignment
// to it.
const OrvainCgUnlockRow* OrvainCgUnlockTable::find(uint32_t image_number) const {
    if (image_number >= row_by_number_.size()) return nullptr;
    const uint32_t r = row_by_number_[image_number];
    return r == 0 ? nullptr : &rows_[r - 1];
}

}  // namespace ostrel
