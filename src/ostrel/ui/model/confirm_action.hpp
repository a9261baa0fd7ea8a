#pragma once
// A question of the confirmation screen, which the second title asks in its dialogs.

#include <cstdint>

namespace ostrel::ui {

// A question of the confirmation screen: its kind (0..11) is the screen's tag.
struct ConfirmAction {
    enum Kind : uint32_t {
        ReturnToTitle = 0,      // while the story flag F024 is set
        OverwriteSlot = 1,      // slot
        LoadSlot = 2,           // slot
        FlowchartJump = 3,      // first and second jump numbers, row value
        Rewind = 4,             // back to the previous choice point
        SkipAhead = 5,
        QuickLoad = 6,
        ReplayEnding = 7,       // ending row, below kEndingRows
        ResetConfig = 8,
        ReturnToBacklog = 9,
        ReplayReturnToTitle = 10,
        DeleteSlot = 11,        // slot
    };
    static constexpr uint32_t kKinds = 12;
    static constexpr uint64_t kEndingRows = 25;

    uint32_t kind = ReturnToTitle;
    // The slot (kinds 1, 2, 11), the ending row (7) or the flowchart row value (3).
    uint64_t value = 0;
    // The two jump numbers of kind 3.
    int32_t first_jump = 0;
    int32_t second_jump = 0;

    // The button focused when the question opens: 0 Yes, 1 No.
    uint64_t default_button() const;
    // Same kind, and the payload that kind carries; other fields do not count.
    bool operator==(const ConfirmAction& o) const;
};

}  // namespace ostrel::ui
