/*
 * Reads the scene names and scene scripts out of one MZP container. Names come from fixed 32-byte
 * fields in entry 0, and scripts from entry 3 onwards, where MZX0 entries are decompressed and
 * then XOR-ed while others are copied as they are. The name search returns an index into the name
 * list, compared without regard to ASCII case.
 */
#include "format/scene_table.hpp"

#include <algorithm>
#include <cstring>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "format/mzp.hpp"
#include "format/mzx.hpp"

namespace ostrel::format {
namespace {
constexpr size_t kSceneTableNameField = 32;
constexpr size_t kFirstSceneEntry = 3;
}  // namespace

std::string read_name_field(std::span<const uint8_t> field) {
    // With no terminator the search stops at the field's end, so a name may fill all 32 bytes.
    const auto stop = std::find_if(field.begin(), field.end(), [](uint8_t b) { return b == 0 || b == 0x0D; });
    return utf8::decode_lossy(field.first(size_t(stop - field.begin())));
}

void unscramble_scene_script(std::span<uint8_t> bytes, uint8_t key) {
    for (uint8_t& b : bytes) b ^= key;
}

Result<SceneTable> read_allscr(std::span<const uint8_t> bytes, uint8_t unscramble_key) {
    const MzpContainer mzp = TRY(parse_mzp(bytes));
    const auto name_entry = mzp.entry(0);
    if (!name_entry) return fail("missing scene name table");

    SceneTable table;
    for (size_t pos = 0; pos < name_entry->size(); pos += kSceneTableNameField) {
        const size_t len = std::min(kSceneTableNameField, name_entry->size() - pos);
        std::string name = read_name_field(name_entry->subspan(pos, len));
        if (name.empty()) break;
        table.names.push_back(std::move(name));
    }

    // At least four entries are required, which also keeps the subtraction below from wrapping.
    if (mzp.entry_count() < kFirstSceneEntry + 1) return fail("no scenes in allscr");
    table.scenes.reserve(mzp.entry_count() - kFirstSceneEntry);
    for (size_t i = kFirstSceneEntry; i < mzp.entry_count(); ++i) {
        const auto entry = mzp.entry(i);
        // A missing entry still takes a place, so scene i stays entry 3 + i.
        if (!entry) {
            table.scenes.emplace_back();
        } else if (entry->size() >= 8 && std::memcmp(entry->data(), "MZX0", 4) == 0) {
            // One scene that fails to decompress fails the whole read.
            std::vector<uint8_t> script = TRY(mzx_decompress(*entry));
            unscramble_scene_script(script, unscramble_key);
            table.scenes.push_back(std::move(script));
        } else {
            table.scenes.emplace_back(entry->begin(), entry->end());
        }
    }
    return table;
}

std::optional<size_t> scene_index_by_name(const std::vector<std::string>& names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (ascii::iequals(names[i], name)) return i;
    return std::nullopt;
}

}  // namespace ostrel::format
