#pragma once
// The storage the save screens' slot order is computed in, kept between frames so that
// asking for the order allocates nothing once its lists have grown.

#include <cstdint>
#include <utility>
#include <vector>

namespace ostrel::ui {

struct SlotOrderLists {
    std::vector<std::pair<uint64_t, uint64_t>> keyed;  // (save time, slot) of the used slots
    std::vector<uint64_t> order;
};

}  // namespace ostrel::ui
