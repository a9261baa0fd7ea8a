#pragma once
// The title texts that the host-facing inspections report for each title
// variant.

#include <string_view>

#include "globals/engine_globals.hpp"

namespace ostrel::inspect {

// 0 the first title's Japanese edition, 1 its multi-language edition, 2 the
// second title.
constexpr std::string_view inspection_title_text(TitleVariant variant) {
    switch (variant) {
        case 1:
            return "CORVALE -An ember of silent ash-";
        case 2:
            return "ORVAIN OF THE STILL HOURS";
        default:
            return "Corvale -An ember of silent ash-";
    }
}

}  // namespace ostrel::inspect
