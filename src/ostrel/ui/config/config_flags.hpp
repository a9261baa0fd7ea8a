#pragma once
// The settings' flags the configuration's on/off pairs show and set: pair 0..4, and one
// flag for every other pair.

#include <cstdint>
#include <type_traits>

#include "savedata/settings.hpp"

namespace ostrel::ui {

template <typename Settings>
    requires std::is_same_v<std::remove_const_t<Settings>, savedata::GameSettings>
auto& pair_flag(Settings& s, uint64_t pair) {
    switch (pair) {
        case 0: return s.flag3;
        case 1: return s.flag5;
        case 2: return s.flag6;
        case 3: return s.flag7;
        case 4: return s.flag8;
        default: return s.flag9;
    }
}

}  // namespace ostrel::ui
