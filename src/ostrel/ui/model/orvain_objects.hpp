#pragma once
// The second title's UI objects: 374 fixed slots that the pages fill with sprite tables,
// and the list's focus, pointer range and help-bubble state over them.

#include <array>
#include <cstdint>
#include <span>

#include "render/types.hpp"

namespace ostrel::ui {

struct TouchState;

// Sprite flags: the low nibble is the anchor; 0x10 applies the context's part scale.
inline constexpr uint32_t kSpriteAnchorMask = 0xF;
inline constexpr uint32_t kSpritePartScale = 0x10;

struct OrvainSprite {
    std::array<float, 2> offset{};
    std::array<int16_t, 4> source{};  // x0, y0, x1, y1 texels
    uint32_t part_id = 0;
    uint32_t flags = 0;
    uint32_t spare = 0;
    uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
};

enum OrvainObjState : uint8_t { Normal = 0, Focused = 1, Selected = 2, SelectedFocused = 3, Pressed = 4 };

// One sprite list per object state; all empty makes an invisible hit area.
struct OrvainStateSprites {
    std::array<std::span<const OrvainSprite>, 5> states{};
};

inline constexpr uint32_t kObjActive = 0x1;
inline constexpr uint32_t kObjSelected = 0x2;
inline constexpr uint32_t kObjCrossfade = 0x20;
inline constexpr uint32_t kObjRescale480 = 0x40;
inline constexpr uint32_t kObjTipSide = 0x300;

struct OrvainUiObject {
    const OrvainStateSprites* sprites = nullptr;  // none: an empty slot
    std::array<int16_t, 4> hit_rect{};            // relative to `pos`
    std::array<float, 2> pos{};
    std::array<float, 2> scale{};
    uint32_t flags = 0;
    int32_t press_steps = 0;
    float alpha = 0;
    float fade_weight = 0;
    float fade_speed = 0;
    int32_t tip = 0;
    uint8_t group = 0;
    uint8_t state = Normal;
    uint8_t shown_state = Normal;
    uint8_t prev_state = Normal;
};

struct OrvainObjList {
    static constexpr int32_t kObjects = 374;
    std::array<OrvainUiObject, kObjects> objects{};
    int32_t range_first = -1;
    int32_t range_last = kObjects - 1;
    int32_t focus = -1;
    int32_t pointed = -1;
    int32_t hover_lock = 0;
    int32_t tip_index = -1;
    int32_t tip_message = 0;
    float tip_alpha = 0;
    int32_t last_candidate = -1;
    bool tips_enabled = true;

    // The first active object of the pointer range under the layout point, or -1.
    int32_t hit_test(float x, float y) const;
    // One step of focus, tips and visual states; returns the focus candidate. Clears the
    // touch record's tap-on-focused-object copies when the pointer is off the candidate.
    int32_t update_focus(TouchState& touch);
    // Points the help bubble at an object, or clears it.
    void set_tip(int32_t index, bool restart);
    void clear_tip();
};

// How positions in the layout space become canvas items.
struct OrvainDrawContext {
    std::array<float, 2> layout_size{640, 448};
    std::array<float, 2> origin{};
    render::Color tint{1, 1, 1, 1};
    std::array<float, 2> part_scale{0.33333f, 0.41481f};
};

}  // namespace ostrel::ui
