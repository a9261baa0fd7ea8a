// The second title's title screen: entering it, its part set, its step loop with the
// item sprites, and the outcome it leaves for.
#include "ui/core/saving.hpp"
#include "ui/orvain/title/title.hpp"

#include <cmath>
#include <string>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/model/orvain_unlock.hpp"
#include "ui/orvain/archive/archive.hpp"
#include "ui/orvain/cg/cg.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/page_frame.hpp"
#include "ui/orvain/sound/sound.hpp"
#include "ui/orvain/title/title_steps.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kTitleLog = "ostrel::ui::orvain::title";
constexpr std::string_view kTitleParts = "TITLE_PARTS";
constexpr int32_t kStartDelaySteps = 3;
// A new game starts its story here.
constexpr uint64_t kFirstScene = 0;

// The states in which the menus own the pointer: no object keeps the focus.
bool menus_own_pointer(int32_t state) {
    return state == 9 || state == 11 || (state >= 33 && state <= 36) || state == 46;
}

constexpr float kSpriteFadeStep = 0.2f;
constexpr uint8_t kPlainSprite = 0, kFocusedSprite = 1, kFlashSprite = 4;

// Each item shows its flash while the counter runs, else focused or plain; a change
// cross-fades from the sprite before.
void step_item_sprites(OrvainTitleState& t) {
    for (uint32_t i = 0; i < OrvainTitleState::kItems; ++i) {
        OrvainTitleItem& item = t.items[i];
        uint8_t wanted = t.focused_item == i ? kFocusedSprite : kPlainSprite;
        if (item.flash > 0) {
            --item.flash;
            wanted = kFlashSprite;
        }
        if (wanted != item.current) {
            item.previous = item.current;
            item.current = wanted;
            item.progress = 1;
        }
        if (item.previous != item.current) {
            item.progress -= kSpriteFadeStep;
            if (item.progress <= 0) item.previous = item.current;
        }
    }
}

void step(Ui& ui, game::Game& game, render::Renderer& renderer) {
    ui.touch.begin_frame();
    if (menus_own_pointer(ui.orvain->title.state)) ui.orvain->objects.focus = -1;
    ui.orvain->objects.update_focus(ui.touch);
    OrvainDialog::tick(ui, game);
    OrvainPopup::tick(ui);
    orvain_step_page_frame(ui);
    orvain_title_state_step(ui, game, renderer);
    step_item_sprites(ui.orvain->title);
    orvain_clear_step_buttons(ui.touch);
}

void carry_out(Ui& ui, game::Game& game, render::Renderer& renderer, OrvainTitleOutcome outcome) {
    // The title's movie is over once it leaves.
    game::set_movie_runs_when_paused(game, false);
    switch (outcome.kind) {
    case OrvainTitleOutcome::LoadSlot:
        if (load_from_slot(ui, game, renderer, outcome.payload))
            ui.enter_game_screen();
        else
            OrvainTitle::enter(ui, game, renderer);
        return;
    case OrvainTitleOutcome::CgGallery:
        OrvainCg::open(ui, game, renderer);
        return;
    case OrvainTitleOutcome::MusicRoom:
        OrvainSound::open(ui, game, renderer);
        return;
    case OrvainTitleOutcome::Archive:
        OrvainArchive::enter(ui, game, false);
        return;
    case OrvainTitleOutcome::NewGame:
        break;
    }
    game::reset_state(game);
    game::enter_scene(game, kFirstScene, std::nullopt);
    ui.enter_game_screen();
}

void make_title_current(Ui& ui) {
    ui.screen = Screen::Title{};
    ui.screen_stack.clear();
}

}  // namespace

void OrvainTitle::enter(Ui& ui, game::Game& game, render::Renderer& renderer) {
    load_title_parts(ui, game, renderer);
    OrvainDialog::ensure_parts(ui, game, renderer);
    OrvainTitleState& t = ui.orvain->title;
    t.overlay_flag = false;
    t.all_unlocked = orvain_all_unlock_flags_set(game);
    t.fade_level = 1;
    t.start_delay = kStartDelaySteps;
    t.menu_shown = false;
    t.focused_item.reset();
    t.items = {};

    const bool can_continue = orvain_title_continue_slot(ui.save_data.image).has_value();
    const int32_t c = can_continue ? 1 : 0;
    t.main_enabled = {uint8_t(c), 1, 1, 1, 0, 1, 0};
    t.extras_enabled = {1, 1, 1, 0, 1};
    t.main_rows = {c - 1, c, c + 1, c + 2, -1, c + 3, -1};
    t.main_row_count = c + 4;
    t.extras_rows = {0, 1, 2, -1, 3};
    t.extras_row_count = 4;

    t.state = 0;
    t.extras_alpha = 0;
    t.fade_in_level = 0;
    t.picture_alpha = {};
    t.menu_visible = 0;
    t.outcome.reset();
    // The title is not the game screen, so the game is paused behind it; its logo
    // movie has to run all the same.
    game::set_movie_runs_when_paused(game, true);
    make_title_current(ui);
}

void OrvainTitle::load_title_parts(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainTitleState& t = ui.orvain->title;
    if (!t.textures.empty()) return;
    const std::string name = game::asset_store(game).localized_name(kTitleParts);
    auto set = game::asset_store(game).load_part_set(renderer, name);
    if (!set) {
        LOG_WARN(kTitleLog, "ui textures {}: {:#}", name, set.error());
        return;
    }
    t.textures.reserve(set->size());
    for (auto& [part_name, texture] : *set) t.textures.push_back(std::move(texture));
}

void OrvainTitle::return_from_page(Ui& ui, game::Game& game, render::Renderer& renderer) {
    load_title_parts(ui, game, renderer);
    OrvainTitleState& t = ui.orvain->title;
    t.extras_alpha = t.fade_level = t.fade_in_level = t.menu_visible = 1;
    t.state = 46;
    t.overlay_flag = true;
    t.outcome.reset();
    make_title_current(ui);
}

void OrvainTitle::begin_exit(Ui& ui, game::Game& game, int64_t slot) {
    OrvainTitleState& t = ui.orvain->title;
    // A slot below 0 cannot load; it fails there and the title comes back.
    t.pending_load_slot = uint64_t(slot);
    orvain_title_fade_music(game);
    t.overlay_flag = true;
    t.state = 23;
}

void OrvainTitle::update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms) {
    OrvainTitleState& t = ui.orvain->title;
    if (t.enter_request) {
        t.enter_request = false;
        ui.orvain->logo_shown = true;
        enter(ui, game, renderer);
    }
    // A bad frame time would poison the clock for good; it adds nothing instead.
    if (std::isfinite(elapsed_ms) && elapsed_ms > 0.0f) t.step_accumulator += elapsed_ms;
    while (t.step_accumulator >= OrvainTitleState::kStepMs && !t.outcome) {
        t.step_accumulator -= OrvainTitleState::kStepMs;
        step(ui, game, renderer);
    }
    if (const auto outcome = std::exchange(t.outcome, std::nullopt)) carry_out(ui, game, renderer, *outcome);
}

}  // namespace ostrel::ui
