/*
 * Packs scene names and scene scripts into one MZP archive, with script k in entry k + 3. A script
 * is either scrambled and then compressed, or stored as plain bytes.
 */
#include "testing/scene_table_writer.hpp"

#include <optional>
#include <stdexcept>

#include "testing/mzp_writer.hpp"
#include "testing/mzx_writer.hpp"

namespace ostrel::testing {

std::vector<uint8_t> scramble_scene_script(const std::string& text, uint8_t key) {
    std::vector<uint8_t> out(text.begin(), text.end());
    for (uint8_t& b : out) b ^= key;  // XOR is its own inverse
    return out;
}

std::vector<uint8_t> write_allscr(const std::vector<std::string>& names, const std::vector<std::string>& scripts,
                                  const AllscrOptions& options) {
    std::vector<uint8_t> table;
    for (const auto& name : names) {
        // A name of exactly 32 bytes fills its field with no zero after it; shorter ones are
        // zero-padded, so name k starts at byte 32 * k.
        if (name.size() > 32) throw std::invalid_argument("scene name longer than 32 bytes");
        std::vector<uint8_t> field(32, 0);
        std::copy(name.begin(), name.end(), field.begin());
        table.insert(table.end(), field.begin(), field.end());
    }
    std::vector<std::optional<std::vector<uint8_t>>> entries;
    entries.emplace_back(std::move(table));
    entries.emplace_back(std::vector<uint8_t>{});
    entries.emplace_back(std::vector<uint8_t>{});
    for (const auto& script : scripts) {
        // The key is applied to the script bytes, not to the compressed stream, and has no effect
        // when compress is false.
        if (options.compress) entries.emplace_back(mzx_compress(scramble_scene_script(script, options.xor_key)));
        else entries.emplace_back(std::vector<uint8_t>(script.begin(), script.end()));
    }
    return write_mzp(entries);
}

}  // namespace ostrel::testing
