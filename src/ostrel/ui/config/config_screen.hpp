#pragma once
// The configuration screen: its three pages with their scroll and remembered focus, the
// page change behind the page fade, the voice-test rows, the test-sound marks, the
// message-speed sample and the held control's repeat. The screens' owner holds one; its
// rules take the screens' core as their first parameter.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/model/action.hpp"
#include "ui/model/config_list.hpp"
#include "ui/model/config_state.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

class ConfigScreen {
public:
    // ---- controls (ui/config/config_controls.cpp)
    // What opening the configuration does after its sound: the screen pushed with its
    // page, scroll, voice list and focus restored.
    void open_config_screen(Ui& ui, game::Game& game);
    // Carries out one configuration control on the game's settings.
    void apply_config_control(Ui& ui, game::Game& game, uint64_t control, int32_t value);
    // The voice-test rows anew.
    void build_voice_list(Ui& ui, game::Game& game);
    // The test sounds end once the configuration is no longer shown or under the current
    // screen.
    void stop_config_test_sounds(const Ui& ui, game::Game& game);

    // ---- layout and keys (ui/config/config_layout.cpp, ui/config/config_nav.cpp)
    // The current page's controls with the page scrolled by `scroll`; the page tabs and
    // the reset button stay put.
    std::vector<ConfigControl> config_layout(float scroll) const;
    // The same into `out` (emptied first), so a caller that keeps the list allocates nothing.
    void config_layout(float scroll, std::vector<ConfigControl>& out) const;
    // The controls' hit rectangles.
    void append_config_targets(const Ui& ui, const game::Game& game, std::vector<HitTarget>& targets) const;
    // The current page's lines for the direction keys, as positions in `controls`.
    ConfigNavGrid config_nav_grid(const std::vector<ConfigControl>& controls) const;
    // One step of the direction keys (dx, dy each -1, 0 or 1).
    void config_navigate(Ui& ui, game::Game& game, int32_t dx, int32_t dy);
    // How far the current page scrolls.
    float config_scroll_maximum(const game::Game& game) const;
    // The current page's scroll target moved up by a third of `drag` (layout units),
    // within the page's limit; the shown scroll eases there.
    void scroll_config_page(const game::Game& game, float drag);
    // The focus on the control remembered for the current page, else on the page's tab;
    // and the focused control remembered for the page (forgotten when it is not in the grid).
    void focus_remembered_config_control(Ui& ui);
    void remember_config_focus(Ui& ui);

    // ---- per frame (ui/config/config_animations.cpp)
    void step_config_page(Ui& ui, float tf);
    void step_text_speed_preview(const game::Game& game, float tf);

    // ---- drawing (ui/config/draw_config.cpp, ui/config/config_active.cpp)
    // The configuration over what lies under it: the page, its values and controls, the
    // text-speed sample and the scroll bar.
    void draw_config_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                            std::vector<render::DrawItem>& items);
    // Whether a control shows as selected.
    bool is_focus_target_active(const Ui& ui, const game::Game& game, const ConfigControl& control) const;

    ConfigPaging config_paging;
    uint64_t config_header_focus = 0;  // 0..2 the page tabs, 3 the reset button
    std::optional<uint64_t> config_page_request;  // the page to change to once faded
    SeTestMark se_test_mark;
    std::optional<uint64_t> voice_test_mark;  // the character last asked to speak
    std::vector<ConfigListEntry> voice_list;  // the sound page's voice rows
    TextSpeedPreview text_speed_preview;
    ConfigRepeat config_repeat;
    std::vector<ConfigControl> config_draw_controls;  // this frame's controls, kept between frames
};

}  // namespace ostrel::ui
