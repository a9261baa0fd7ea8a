#pragma once
// The message page: the lines on the window, their reveal records and the window's
// fade. The layout of lines into glyphs joins later; the tick, the step and the waits
// read these fields now.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::game {

// One line's reveal: its first glyph, progress 0..1, a pause flag and its duration (ms).
struct RevealRecord {
    uint64_t first_glyph = 0;
    float progress = 0;
    uint8_t paused = 0;
    float duration = 0;
};

struct MessagePage {
    std::vector<std::string> lines;
    std::vector<RevealRecord> reveals;
    uint64_t layout_counter = 0;  // glyphs laid out on the page
    float reveal_cursor = 0;      // glyphs revealed (fractional)
    float window_alpha = 0;
    float window_fade = 0;        // the window's fade rate; 0 when still
    bool message_visible = false;
    bool message_waiting = false;

    // True when the reveal has reached every laid-out glyph.
    bool text_complete() const;
};

// Empties the page; `keep` keeps the window as it is (its alpha and fade).
void clear_message_page(MessagePage& page, bool keep);

}  // namespace ostrel::game
