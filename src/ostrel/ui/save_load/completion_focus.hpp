#pragma once
// Where the save and load screen's focus goes once a save or a delete completes.

#include <cstddef>
#include <cstdint>

namespace ostrel::ui {

// A save/load screen position: the page (first row) and the focused tile on it.
struct SlotFocus {
    uint64_t page = 0;
    uint64_t tile = 0;
};
// Where the focus goes once a save into a slot completes: the order's length and the
// used slots decide.
SlotFocus save_completion_focus(size_t order_length, size_t used, bool second_title);
// The focus kept in range once a deleted slot's list is shown anew.
SlotFocus delete_completion_focus(size_t order_length, SlotFocus at);

}  // namespace ostrel::ui
