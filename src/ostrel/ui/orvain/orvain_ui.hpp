#pragma once
// The second title's screen state inside the screens' record. For now its page and the
// title's logo flag; the second title's screens fill in the rest.

#include <cstdint>

namespace ostrel::ui {

struct OrvainUi {
    static constexpr uint8_t kNoPage = 12;
    // Set at the first entry when the start-up skips the intro, and by every later
    // request to enter the title.
    bool logo_shown = false;
    uint8_t page = kNoPage;
};

}  // namespace ostrel::ui
