// The mode panel on the game screen: when it may open, its slide, the button under the
// pointer, the buttons' states and what a press of each does.
#include <algorithm>
#include <array>
#include <utility>

#include "base/error.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_tabs.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/mode/mode_panel_geometry.hpp"
#include "ui/model/orvain_mode_calls.hpp"
#include "ui/save_load/save_rules.hpp"

namespace ostrel::ui {
namespace {

// The buttons: back to the previous choice point, rewind (held), auto mode, fast-forward
// (held), skip ahead, quick save, quick load, the voice once more.
constexpr uint64_t kBackButton = 0, kRewindButton = 1, kAutoButton = 2, kModePanelForwardButton = 3, kSkipButton = 4,
                   kSaveButton = 5, kLoadButton = 6, kVoiceButton = 7;
constexpr uint8_t kEveryButton = 0xFF;
constexpr uint8_t kOpenedButtons = 1u << kSkipButton | 1u << kSaveButton | 1u << kLoadButton;
constexpr uint8_t kOpenButtons = 1u << kBackButton | 1u << kAutoButton;

constexpr uint8_t kHidden = 0, kOpening = 1, kModePanelOpen = 2, kModePanelClosing = 3;
// Layout y: a pointer above it may open the panel; a pointer in the window's band at its
// end moves up above the band.
constexpr float kOpenBand = 25.0f, kModePanelWindowBandTop = 409.0f, kModePanelAboveWindowBand = 398.0f;
// Each slide lasts 20 frames.
constexpr float kSlidePerFrame = 0.05f;

// System sounds. First title: cursor, accept, refuse. Second title: accept, refuse,
// disabled, cursor.
constexpr uint64_t kModePanelSoundCursor = 0, kModePanelSoundAccept = 1, kModePanelSoundRefuse = 2;
constexpr uint64_t kOrvainSoundAccept = 0, kOrvainSoundRefuse = 1, kOrvainSoundDisabled = 6, kOrvainSoundCursor = 2;
constexpr uint64_t kModePanelBadgeAutoMode = 3;
// "Skip ahead" of the second title asks nothing while the script holds this variable set.
constexpr std::string_view kModePanelSkipAheadBlocked = "F998";

// The first title's buttons, layout x: [left, right), the first match winning where
// neighbours overlap.
constexpr std::array<std::array<float, 2>, kModePanelButtons> kFirstTitleRanges{{
    {25.333f, 99.999664f},
    {99.0f, 173.66666f},
    {172.66699f, 247.33365f},
    {246.33401f, 321.00067f},
    {320.001f, 394.66766f},
    {393.668f, 468.33466f},
    {467.33502f, 542.0017f},
    {541.002f, 615.6687f},
}};
constexpr float kFirstTitleRowHeight = 26.548147f;
// The second title's buttons, whole layout x, both ends inside; its band reaches 4 above
// the row and 35 below its top.
constexpr std::array<std::array<int32_t, 2>, kModePanelButtons> kSecondTitleRanges{{
    {30, 95},
    {104, 169},
    {177, 242},
    {251, 316},
    {325, 390},
    {398, 463},
    {472, 537},
    {546, 611},
}};
constexpr int64_t kBandAbove = 4, kBandBelow = 35;

bool shows_image_choice(const game::Game& game) {
    return game::image_choice_open(game);
}

}  // namespace

bool ModePanel::may_open(const Ui& ui, const game::Game& game) const {
    if (!ui.screen.is<Screen::Game>() || shows_image_choice(game)) return false;
    if (ui.delayed_action.action != DelayedAction::kNone || game::panel_locked(game)) return false;
    if (!game::second_title(game)) return true;
    return !game::choice_open(game) && !in_scenes_without_quick_saves(game);
}

std::optional<uint64_t> ModePanel::button_at(const Ui& ui, const game::Game& game) const {
    const float x = ui.pointing.layout[0], y = ui.pointing.layout[1];
    const float t = mode_panel_row_top(ui.mode_panel_progress);
    if (!game::second_title(game)) {
        if (!(t <= y && y < t + kFirstTitleRowHeight)) return std::nullopt;
        for (uint64_t k = 0; k < kModePanelButtons; ++k)
            if (x >= kFirstTitleRanges[k][0] && x < kFirstTitleRanges[k][1]) return k;
        return std::nullopt;
    }
    const int64_t top = trunc_sat<int32_t>(t), py = trunc_sat<int32_t>(y), px = trunc_sat<int32_t>(x);
    if (py < std::max<int64_t>(top - kBandAbove, 0) || py > top + kBandBelow) return std::nullopt;
    for (uint64_t k = 0; k < kModePanelButtons; ++k)
        if (px >= kSecondTitleRanges[k][0] && px <= kSecondTitleRanges[k][1]) return k;
    return std::nullopt;
}

void ModePanel::refresh_buttons(Ui& ui, const game::Game& game, uint8_t mask) {
    const auto refresh = [&](uint64_t k, bool on) {
        if (mask & (1u << k)) panel_button_state[k] = on ? 1 : 0;
    };
    // Going back needs a point before the current one: with a choice shown the choice's
    // own point does not count; right after a rewind to a point the one it left neither.
    const size_t points = game::history_points(game);
    const bool too_short = game::choice_open(game) ? points < 3 : points <= 1 || (points == 2 && game::rewind_counter(game) > 0);
    refresh(kBackButton, too_short);
    refresh(kAutoButton, game::auto_mode(game));
    // Skipping ahead is refused while a flowchart replay runs (its return row is the chart's).
    refresh(kSkipButton, !game::second_title(game) && ui.replay_return_tab == kFlowchartRow);
    refresh(kSaveButton, saving_forbidden(game));
    refresh(kLoadButton, saving_forbidden(game));
    refresh(kRewindButton, false);
    refresh(kModePanelForwardButton, false);
    refresh(kVoiceButton, false);
}

void ModePanel::step_state(Ui& ui, game::Game& game, float frames, bool opens) {
    const float s = kSlidePerFrame * frames;
    switch (ui.mode_panel_state) {
    case kHidden:
        if (opens && !ui.window_hidden && ui.pointing.layout[1] < kOpenBand && ui.pointing.cursor_timer > 0.0f) {
            ui.mode_panel_state = kOpening;
            ui.panel_cursor = panel_last;
        }
        break;
    case kOpening:
        if (ui.mode_panel_progress == 0.0f) refresh_buttons(ui, game, kEveryButton);
        ui.mode_panel_progress += s;
        if (ui.mode_panel_progress < 1.0f) break;
        ui.mode_panel_progress = 1.0f;
        ui.mode_panel_state = kModePanelOpen;
        refresh_buttons(ui, game, kOpenedButtons);
        ui.window_hidden = false;
        if (ui.pointing.layout[1] >= kModePanelWindowBandTop) ui.pointing.layout[1] = kModePanelAboveWindowBand;
        if (const auto k = button_at(ui, game)) ui.panel_hover = panel_last = *k;
        break;
    case kModePanelOpen:
        if (ui.pointing.activity && !ui.screen.is<Screen::OrvainUi>() && ui.notice.state == Notice::kOff) {
            const std::optional<uint64_t> before = ui.panel_hover ? ui.panel_hover : ui.panel_cursor;
            ui.panel_hover = button_at(ui, game);
            ui.panel_cursor.reset();
            if (ui.panel_hover && ui.panel_hover != before) {
                game::play_system_sound(game, game::second_title(game) ? kOrvainSoundCursor : kModePanelSoundCursor);
                panel_last = *ui.panel_hover;
            }
        }
        if (ui.screen.is<Screen::Game>() && shows_image_choice(game))
            ui.mode_panel_state = kModePanelClosing;
        else
            refresh_buttons(ui, game, kOpenButtons);
        break;
    case kModePanelClosing:
        ui.mode_panel_progress -= s;
        if (ui.mode_panel_progress > 0.0f) break;
        ui.mode_panel_progress = 0.0f;
        ui.mode_panel_state = kHidden;
        ui.panel_hover.reset();
        ui.panel_cursor.reset();
        break;
    default: break;
    }
}

void press_mode_panel_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t button) {
    ui.mode_panel->press_button(ui, game, renderer, button);
}

void ModePanel::press_button(Ui& ui, game::Game& game, render::Renderer& renderer, uint64_t button) {
    OSTREL_CHECK(button < kModePanelButtons, "mode panel button {}", button);
    const bool second = game::second_title(game);
    const bool disabled = panel_button_state[button] != 0;
    // Buttons 1 and 3 act while held, never on a press.
    if (button == kRewindButton || button == kModePanelForwardButton) return;
    // The second title's back and skip buttons wait for the game to offer them.
    if (second && (button == kBackButton || button == kSkipButton) && !game::panel_actions(game)) return;

    const auto refuse = [&](uint64_t sound) { ui.play_sound(game, sound); };
    const uint64_t accept_sound = second ? kOrvainSoundAccept : kModePanelSoundAccept;
    const uint64_t refuse_sound = second ? kOrvainSoundRefuse : kModePanelSoundRefuse;
    const bool load_allowed =
        !saving_forbidden(game) && ui.save_data.image.slot_used(ui.save_data.image.layout().quick_slot);

    switch (button) {
    case kBackButton:
    case kSkipButton: {
        if (disabled) return refuse(second ? kOrvainSoundDisabled : kModePanelSoundRefuse);
        ui.play_sound(game, accept_sound);
        const bool back = button == kBackButton;
        if (!second) {
            // The click-wait cursor is let go once, on the first press that marks it.
            game::mark_click_cursor(game);
            ui.open_confirm(game, ConfirmAction{back ? ConfirmAction::Rewind : ConfirmAction::SkipAhead});
            break;
        }
        // The second title asks only when there is somewhere to go.
        const int64_t points = int64_t(game::history_points(game));
        const bool choice_shown = game::choice_open(game);
        const bool asks = back ? points - 1 > (choice_shown ? 0 : -1) : game::var(game, kModePanelSkipAheadBlocked) == 0 && !choice_shown;
        if (!asks) break;
        game::cancel_pending_sound(game);
        orvain_ask_from_mode_panel(ui, game, renderer,
                                   ConfirmAction{back ? ConfirmAction::Rewind : ConfirmAction::SkipAhead});
        break;
    }
    case kAutoButton:
        ui.play_sound(game, accept_sound);
        game::set_auto_mode(game, !game::auto_mode(game));
        if (game::auto_mode(game) && !second)
            ui.save_data.status_badge = {kModePanelBadgeAutoMode, 0.0f, StatusBadge::kRising};
        break;
    case kSaveButton:
        if (!game::can_save_now(game)) return refuse(refuse_sound);
        if (second) {
            // The second title's quick save decides and sounds for itself; it starts the
            // cool-down only when it accepted.
            const bool cooling = ui.save_data.cooldown != 0;
            orvain_quick_save(ui, game);
            if (cooling || ui.save_data.cooldown == 0) return;
            break;
        }
        if (saving_forbidden(game) || ui.save_data.cooldown != 0) return refuse(refuse_sound);
        ui.play_sound(game, accept_sound);
        quick_save(ui, game);
        break;
    case kLoadButton:
        if (!load_allowed) return refuse(refuse_sound);
        ui.play_sound(game, accept_sound);
        if (second)
            orvain_ask_from_mode_panel(ui, game, renderer, ConfirmAction{ConfirmAction::QuickLoad});
        else
            ui.open_confirm(game, ConfirmAction{ConfirmAction::QuickLoad});
        break;
    case kVoiceButton: game::replay_message_voice(game); break;
    default: break;
    }
    if (!disabled) panel_flash[button] = Ui::kPressFlashFrames;
    ui.focus_highlight = {FocusHighlight::kModePanel, button, 0.0f};
}

}  // namespace ostrel::ui
