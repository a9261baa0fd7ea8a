#pragma once
// The mode panel over the game screen and the skip, rewind and auto controller under it:
// the panel's slide, its buttons' states and presses, the held fast-forward and rewind
// sources, the delayed panel action and the indicators they show. The panel's open state
// (`Ui::mode_panel_state`), its slide, the button under the pointer and the pad's cursor
// stay in the core: the engine frame, the input and the hover hint read them too.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/model/mode_panel_state.hpp"
#include "ui/model/screens_forward.hpp"
#include "ui/touch/touch_state.hpp"

namespace ostrel::ui {

class ModePanel {
public:
    // ---- per frame (ui/mode/mode_controller.cpp, ui/mode/mode_rewind.cpp)
    // The held controls turned into the game's skip and rewind state, the delayed panel
    // action, the second title's indicator and the panel's open/close state machine.
    void update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms);
    // Holds the game between two steps of a running rewind while its source stays held.
    void update_rewind_gate(Ui& ui, game::Game& game);
    // Leaves the tea-time by rewinding to the message before it.
    void leave_teatime_by_rewind(Ui& ui, game::Game& game, render::Renderer& renderer);

    // ---- the panel (ui/mode/mode_panel.cpp, ui/mode/mode_panel_pad.cpp)
    // Whether the panel may open, and the button under the layout pointer.
    bool may_open(const Ui& ui, const game::Game& game) const;
    std::optional<uint64_t> button_at(const Ui& ui, const game::Game& game) const;
    // A press of panel button k on the game screen.
    void press_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t button);
    // A pad press or direction repeat while the panel shows; the panel closed by the pad.
    void pad_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint32_t button, bool repeat);
    void close(Ui& ui, const game::Game& game);

    // ---- drawing (ui/mode/mode_panel_draw.cpp, ui/mode/mode_indicators.cpp)
    // The controller's indicators, then the panel over the game screen.
    void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);

    // ======== the panel
    uint64_t panel_last = 0;  // the last button the pointer or the pad cursor had
    bool orvain_panel_closed = false;
    // Per button: 1 disabled, except button 2 where 1 is auto mode on.
    std::array<uint8_t, kModePanelButtons> panel_button_state{};
    std::array<float, kModePanelButtons> panel_flash{};  // press flash, 10 down to 0 frames
    std::array<OrvainPanelSprite, kModePanelButtons> orvain_panel_sprites{};

    // ======== skip, rewind and auto controller
    float touch_clock = 0;  // frames towards the next `game_touch` sample
    Point2 drag_origin{};   // layout units: where the message-area drag was pressed
    float drag_dx = 0;      // layout units, -260..260
    float drag_alpha = 0;   // the drag bar's visibility
    float ramp_time = 0;    // frames panel button 1 has been held
    bool skipping = false;  // a held fast-forward source set the game's skip state
    uint8_t rewind_mode = 0;  // source of the running rewind: 0 L2, 1 panel button 1, 2 drag
    int32_t rewind_speed = 0;  // 0: no rewind runs
    float rewind_clock = 0;    // frames towards the next rewind step
    float rewind_pause = 0;    // second title: frames to wait before the next step
    bool rewound = false;      // the last rewind step went back
    uint64_t indicator_kind = 0;  // 0 none, 1 back-point pending, 2 rewinding, 3 fast-forward, 4 skip pending, 5 latch
    float indicator_alpha = 0;
    float flash_overlay = 0;  // the skip action's white full-screen overlay level
    OrvainAutoIndicator orvain_auto_indicator;

private:
    // The per-frame pieces run by `update`: the button states of the buttons in `mask`
    // (bit k for button k), the open/close state machine with `may_open` taken at the
    // frame's start, and the second title's sprite cross-fade.
    void refresh_buttons(Ui& ui, const game::Game& game, uint8_t mask);
    void step_state(Ui& ui, game::Game& game, float frames, bool may_open);
    void update_orvain_sprites(const Ui& ui, float frames);
    void draw_indicators(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
