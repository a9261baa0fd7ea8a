// The second title's page loop: fixed 60 Hz steps of the touch record, the objects'
// focus, the dialogs and pop-ups, the page frame's fade, the back corner and the shown
// page; the menu blur after them.
#include "game/model/screen_overlays.hpp"
#include "savedata/settings.hpp"
#include "ui/model/orvain_ui.hpp"

#include <cmath>
#include <optional>

#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/orvain/archive/archive.hpp"
#include "ui/orvain/backlog/backlog.hpp"
#include "ui/orvain/cg/cg.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/menu/menu.hpp"
#include "ui/orvain/page_frame.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/sound/sound.hpp"
#include "ui/orvain/title/title.hpp"

namespace ostrel::ui {
namespace {

constexpr float kFrameFadeStep = 0.04f;
constexpr int32_t kBackPressSteps = 10;
// The back corner: the bottom right of the layout space.
constexpr float kBackCornerLeft = 548, kBackCornerTop = 395;
// Where the pointer is put after a tap on the back corner, so that no object under the
// corner takes the tap as well.
constexpr float kBackCornerPointerY = 398;
// A short tap was released in this step.
constexpr uint32_t kShortTapGesture = 0x2;
// The in-game menu's states 4..9: on the way to, inside, or back from a sub-page.
constexpr uint8_t kMenuSubPageFirst = 4, kMenuSubPageLast = 9;

// The help-bubble option of the game's settings (the config page's bubble row).
bool help_bubbles_on(const game::Game& game) { return game::player_settings(game).flag13; }

bool is_confirmation(uint8_t page) { return page < ConfirmAction::kKinds; }

void step_frame_fade(OrvainUi& o) {
    if (o.ui_fade_up) {
        if (o.ui_alpha < 1.0f) {
            o.ui_alpha += kFrameFadeStep;
            o.ui_fade_state = 1;
            if (o.ui_alpha >= 1.0f) {
                o.ui_alpha = 1.0f;
                o.ui_fade_state = 2;
            }
        }
    } else if (o.ui_alpha > 0.0f) {
        o.ui_alpha -= kFrameFadeStep;
        o.ui_fade_state = 3;
        if (o.ui_alpha <= 0.0f) {
            o.ui_alpha = 0.0f;
            o.back_tapped = false;
            o.ui_fade_state = 0;
        }
    }
}

void step_back_corner(Ui& ui) {
    OrvainUi& o = *ui.orvain;
    if (o.back_press_steps > 0) --o.back_press_steps;
    if (o.ui_fade_state != 2 || o.dialogs.dialog_active != 0) return;
    if (!(ui.touch.gestures & kShortTapGesture)) return;
    if (!(ui.touch.start[0] >= kBackCornerLeft && ui.touch.start[1] > kBackCornerTop)) return;
    o.back_tapped = true;
    o.back_press_steps = kBackPressSteps;
    ui.touch.position[1] = kBackCornerPointerY;
    ui.pointing.layout[1] = kBackCornerPointerY;
}

// The shown page's step; an accepted confirmation comes back to run after the pop.
std::optional<ConfirmAction> step_page(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    if (is_confirmation(o.page)) {
        if (o.dialogs.dialog_active != 0) return std::nullopt;
        o.page = kOrvainNoPage;
        if (o.dialogs.dialog_focus == OrvainDialog::kAccept) return o.pending_action;
        return std::nullopt;
    }
    if (o.page == kOrvainSaveLoadPage && OrvainSave::update(ui, game, renderer) != OrvainSave::Nothing) {
        o.page = kOrvainNoPage;
        orvain_clear_step_buttons(ui.touch);
        ui.touch.buttons_held = 0;
    }
    switch (o.page) {
    case kOrvainMenuPage:
        if (OrvainMenu::update(ui, game, renderer)) o.page = kOrvainNoPage;
        break;
    case kOrvainBacklogPage: OrvainBacklog::update(ui, game, renderer); break;
    case kOrvainCgPage: OrvainCg::update(ui, game, renderer); break;
    case kOrvainMusicPage: OrvainSound::update(ui, game, renderer); break;
    case kOrvainArchivePage: OrvainArchive::update(ui, game, renderer); break;
    default: break;
    }
    return std::nullopt;
}

void set_menu_blur(const OrvainUi& o, game::MenuBackdrop& blur) {
    float level;
    if (o.page == kOrvainMenuPage)
        level = o.menu_state >= kMenuSubPageFirst && o.menu_state <= kMenuSubPageLast ? 1.0f
                                                                                        : o.menu_alpha * o.menu_alpha;
    else if (o.page == kOrvainBacklogPage)
        level = o.backlog_alpha;
    else
        return;
    blur.shown = level > 0.0f ? 1 : 0;
    blur.alpha = level;
}

// The pages and their questions took the pointer's press: back on the game screen it
// does not count as a fresh press near the top, which would open the mode panel, nor as
// one still held.
void spend_page_press(Ui& ui) {
    ui.pointing.cursor_timer = 0;
    ui.input.pointer_down = false;
}

}  // namespace

void orvain_step_page_frame(Ui& ui) {
    step_frame_fade(*ui.orvain);
    step_back_corner(ui);
}

void orvain_clear_step_buttons(TouchState& touch) {
    touch.buttons_pressed_or_repeated = 0;
    touch.buttons_pressed = 0;
}

void OrvainUi::update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms) {
    OrvainUi& o = *ui.orvain;
    // A bad frame time would poison the clock for good; it adds nothing instead.
    if (std::isfinite(elapsed_ms) && elapsed_ms > 0.0f) o.step_accumulator += elapsed_ms;
    o.objects.tips_enabled = help_bubbles_on(game);
    o.update_ended = false;
    while (o.step_accumulator >= kStepMs) {
        o.step_accumulator -= kStepMs;
        ui.touch.begin_frame();
        o.objects.update_focus(ui.touch);
        OrvainDialog::tick(ui, game);
        OrvainPopup::tick(ui);
        orvain_step_page_frame(ui);
        const std::optional<ConfirmAction> accepted = step_page(ui, game, renderer);
        if (o.update_ended) return;
        orvain_clear_step_buttons(ui.touch);
        if (o.page == kOrvainNoPage && ui.screen.is<Screen::OrvainUi>()) {
            ui.pop_screen();
            spend_page_press(ui);
        }
        if (accepted) ui.run_confirm_action(game, renderer, *accepted);
    }
    if (ui.screen.is<Screen::OrvainUi>()) set_menu_blur(o, game::menu_backdrop(game));
}

void OrvainUi::return_to_title(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    o.page = kOrvainNoPage;
    OrvainTitle::return_from_page(ui, game, renderer);
    orvain_clear_step_buttons(ui.touch);
    o.update_ended = true;
}

void OrvainUi::reload_language(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    o.tip_messages.clear();
    o.dialogs.system_messages.clear();
    o.registry.reload_all(game, renderer);
    // The title's own set, only when it was loaded.
    if (!o.title.textures.empty()) {
        o.title.textures.clear();
        OrvainTitle::load_title_parts(ui, game, renderer);
    }
}

}  // namespace ostrel::ui
