/*
 * Turns each language's lines into two archive entries, offsets then text, so language b takes
 * entries 2b and 2b + 1.
 */
#include "testing/script_text_writer.hpp"

#include <optional>

#include "testing/mzp_writer.hpp"

namespace ostrel::testing {

std::vector<uint8_t> write_script_text(const std::vector<std::vector<std::string>>& languages,
                                       const std::string& terminator) {
    std::vector<std::optional<std::vector<uint8_t>>> entries;
    for (const auto& lines : languages) {
        std::vector<uint8_t> offsets, text;
        for (const auto& line : lines) {
            const uint32_t at = uint32_t(text.size());
            // Most significant byte first. With the default terminator the lines "ab" and "c" get
            // offsets 0 and 4, the second stored as 00 00 00 04.
            for (int s = 24; s >= 0; s -= 8) offsets.push_back(uint8_t(at >> s));
            text.insert(text.end(), line.begin(), line.end());
            text.insert(text.end(), terminator.begin(), terminator.end());
        }
        entries.emplace_back(std::move(offsets));
        entries.emplace_back(std::move(text));
    }
    return write_mzp(entries);
}

}  // namespace ostrel::testing
