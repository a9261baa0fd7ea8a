/*
 * Builds a font set from candidate files, where the first is required and the rest are optional.
 */
#include "text/font_chain.hpp"

#include <algorithm>

#include "base/log.hpp"

namespace ostrel::text {
namespace {
// The screens own their font sets' messages.
constexpr std::string_view kLog = "ostrel::ui";
}  // namespace

Result<FontSet> load_font_with_fallbacks(std::span<const std::vector<uint8_t>> candidates) {
    if (candidates.empty()) return fail("no usable font");
    auto set = FontSet::from_font_file(candidates.front());
    if (!set) {
        LOG_WARN(kLog, "system font: {:#}", set.error());
        return fail("no usable font");
    }
    for (const auto& bytes : candidates.subspan(1)) {
        // A rejected file does not raise the count, so the next one gets the same kind. The kind
        // is capped at 255 to fit its byte.
        if (auto added = set->add_fallback_font(bytes, uint8_t(std::min<size_t>(set->font_count(), 0xFF))); !added)
            LOG_WARN(kLog, "system font fallback: {:#}", added.error());
    }
    // Appending a font switches its positioning table on, so this runs after the last one.
    std::ranges::fill(set->gpos_kerning, uint8_t(0));
    return std::move(*set);
}

}  // namespace ostrel::text
