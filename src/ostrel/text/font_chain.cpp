#include "text/font_chain.hpp"

#include <algorithm>
#include <optional>

#include "base/log.hpp"

namespace ostrel::text {
namespace {
constexpr std::string_view kLog = "ostrel::text";
}

Result<FontSet> load_font_with_fallbacks(std::span<const std::vector<uint8_t>> candidates) {
    std::optional<FontSet> set;
    for (const auto& bytes : candidates) {
        if (!set) {
            auto first = FontSet::from_font_file(bytes);
            if (first)
                set = std::move(*first);
            else
                LOG_WARN(kLog, "system font: {}", first.error());
            continue;
        }
        if (auto added = set->add_fallback_font(bytes, uint8_t(std::min<size_t>(set->font_count(), 0xFF))); !added)
            LOG_WARN(kLog, "system font fallback: {}", added.error());
    }
    if (!set) return fail("no usable font");
    std::ranges::fill(set->gpos_kerning, uint8_t(0));
    return std::move(*set);
}

}  // namespace ostrel::text
