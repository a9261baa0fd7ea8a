#pragma once
// The configuration screen's records: one control of a page's layout, the paging and
// scroll state the screen keeps per page, the held control's repeat and the test-sound
// marks.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel::ui {

// One control of a configuration page, in the 1920x1080 canvas; y has the page's scroll
// subtracted.
struct ConfigControl {
    enum Kind : uint8_t {
        PageTab = 0,
        Reset = 1,
        LeftArrow = 2,
        RightArrow = 3,
        SliderBar = 4,
        ValueBox = 5,
        OnOff = 6,     // one button of an on/off pair; sub 1 the first, 0 the second
        SoundBox = 7,  // the mute box of a sound row
        VoiceTest = 8,
        Language = 9,
    };
    static constexpr uint64_t kResetId = 10;
    // The page tabs and the reset button: the first four controls of every page.
    static constexpr uint64_t kHeaderControls = 4;

    uint8_t kind = PageTab;
    uint8_t sub = 0;
    uint64_t index = 0;  // row of the control within its kind
    float x = 0;
    float y = 0;

    // The id a touch or key carries to the control code.
    uint64_t id() const;
    bool operator==(const ConfigControl&) const = default;
};

// Header control `position` (below kHeaderControls): the page tabs, then the reset button.
// They head every page's list and do not scroll, so no page's layout is needed for them.
ConfigControl config_header_control(uint64_t position);

// The lines the direction keys move along: positions in the page's control list.
using ConfigNavGrid = std::vector<std::vector<size_t>>;

// A grid position remembered for a page.
struct ConfigGridSpot {
    uint64_t row = 0;
    uint64_t column = 0;
    bool operator==(const ConfigGridSpot&) const = default;
};

// The three pages, their scroll and the eased scroll that is shown.
struct ConfigPaging {
    static constexpr uint64_t kPages = 3;
    // How long the shown scroll takes to reach a new target.
    static constexpr float kScrollEaseMs = 200.0f;

    uint64_t page = 0;
    std::array<float, kPages> scroll{};  // each page's scroll target, kept across visits
    float shown_scroll = 0;
    float ease_start = 0;
    float ease_elapsed_ms = kScrollEaseMs;
    // The page fade's pair; opening the screen sets it to (0, 1). The first is the page's
    // fade, rising to 1 once a page shows and falling while a page change is requested.
    std::array<float, 2> page_fade{1.0f, 1.0f};
    std::array<std::optional<ConfigGridSpot>, kPages> remembered{};
    // The page and focused control `remembered` was last taken from: an unchanged focus
    // is not looked up in the page's grid again every frame.
    std::optional<std::array<uint64_t, 2>> remembered_from;
};

// The message-speed page's two sample lines: how far each is revealed, the trailing
// edge of its fade and the wait before it starts again.
struct TextSpeedPreview {
    static constexpr float kLineEnd = 768.0f;
    struct Line {
        float position = 0;
        float trailing = 0;
        float wait = 0;  // frames
        bool operator==(const Line&) const = default;
    };
    std::array<Line, 2> lines{};
};

// The configuration control held for repeating, and whether its repeats changed the
// settings since the save file was last written.
struct ConfigRepeat {
    static constexpr int32_t kFirstDelay = 20;  // steps before a held slider repeats
    std::optional<uint64_t> control;
    int32_t delay = 0;
    bool changed = false;
};

// The test sound effect that is playing: flag 1 while it plays on `channel`.
struct SeTestMark {
    uint32_t flag = 0;
    uint32_t channel = 0;
    bool operator==(const SeTestMark&) const = default;
};

}  // namespace ostrel::ui
