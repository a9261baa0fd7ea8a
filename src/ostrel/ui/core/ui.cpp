#include "ui/core/ui.hpp"

#include <algorithm>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "game/model/text_helpers.hpp"
#include "game/model/tinymt.hpp"
#include "game/screen_face.hpp"
#include "globals/engine_globals.hpp"
#include "render/renderer.hpp"
#include "render/types.hpp"
#include "savedata/layout.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/language_change.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace {

// The first flag set's bit that the prologue scene sets once it has played.
constexpr uint64_t kUiPrologueSeenBit = 485;
// The in-game menu's outgoing tab fades over 60 frames.
// The embers fade out when the menu closes onto the game, and when the save, load or
// configuration screen closes onto the title.
constexpr float kEmbersFallFromMenu = -1.0f / 30.0f;
constexpr float kEmbersFallToTitle = -0.024f;
// The title's entry: the menu fades in over 120 frames, the exit fade starts full.
constexpr float kTitleMenuAlphaStep = 1.0f / 120.0f;
constexpr float kTitleExitFadeStep = -0.012f;

game::TinyMT32State clock_seeded() { return game::tinymt32_init(game::clock_seed_now()); }

// The row of an extras screen in the extras tab column (2 is the flowchart, 5 back).
uint64_t extras_tab_of(const Screen& extras) {
    if (extras.is<Screen::Gallery>()) return 0;
    if (extras.is<Screen::Music>()) return 1;
    if (extras.is<Screen::Movies>()) return 3;
    return 4;  // endings
}

}  // namespace

bool prologue_unplayed(const game::Game& game) { return !game::bitset_test(game::node_bits(game), kUiPrologueSeenBit); }

std::unique_ptr<Ui> Ui::create(game::Game& game, render::Renderer& renderer) {
    // The gallery's sets join when the extras open.
    return create(game, load_part_sets(game, renderer, false));
}

std::unique_ptr<Ui> Ui::create(game::Game& game, PartSetTable parts) {
    return create(game, std::move(parts), savedata::SaveImage::load());
}

std::unique_ptr<Ui> Ui::create(game::Game& game, PartSetTable parts, savedata::SaveImage image) {
    std::unique_ptr<Ui> ui(new Ui(std::move(image)));
    ui->part_table = std::move(parts);
    // Each field reads the clock anew; the title's particles read it first, when the
    // title screen's state is made.
    ui->embers.rng = clock_seeded();
    // The save file's settings, volumes and records become the game's before anything
    // plays.
    game::load_records(game, ui->save_data.image);
    ui->prologue_pending = prologue_unplayed(game);
    refresh_slots(*ui, game);
    return ui;
}

// ---------------------------------------------------------------- screens

void Ui::enter_title_screen(game::Game& game) {
    title.second_title = game::second_title(game);
    // The second title enters its own title screen afresh at its next step.
    if (title.second_title) orvain->title.enter_request = true;
    screen = Screen::Title{};
    menu_return = false;
    screen_stack.clear();
    intro_state = kNoIntro;
    title.press_start = prologue_pending;
    title.menu_alpha = 0.0f;
    title.menu_alpha_step = kTitleMenuAlphaStep;
    title.logo_staggered = true;
    title.movie_started = false;
    title.logo_hidden = false;
    title.logo_alpha = 0.0f;
    title.press_clock = 0.0f;
    title.exit_fade = 1.0f;
    title.exit_fade_step = kTitleExitFadeStep;
    screen_fade = 1.0f;
    leaving = false;
    const auto item = action_position(game, UiAction::of(UiAction::NewGame));
    focus = item ? SavedFocus::at(*item) : SavedFocus{};
}

void Ui::show_toast(game::Game& game, uint64_t message, float duration) {
    if (notice.system_messages.empty()) notice.system_messages = game::system_message_list(game);
    notice.state = Notice::kNormal;
    notice.message = message;
    notice.duration = duration;
    notice.alpha = 0.0f;
    notice.time = 0.0f;
    notice.closing = false;
}

void Ui::push_screen(Screen next) {
    // The title remembers its focused item by action: the items move when continue
    // appears or goes.
    if (screen.is<Screen::Title>()) {
        const auto items = title_menu_items(*this);
        title_item_memory = focus.present && focus.index < items.size() ? items[focus.index].action : UiAction{};
    }

    if (focus_stack.size() >= screen_stack.size()) focus_stack.resize(screen_stack.size());
    focus_stack.push_back(focus);
    screen_stack.push_back(std::move(screen));
    screen = std::move(next);

    if (screen.is<Screen::Config>()) english_layout = false;
    const bool menu = screen.is<Screen::Menu>();
    if (!menu) menu_return = false;
    focus = {menu && menu_return, menu_tab};
    menu_tab_mode = false;
    leaving = false;
    // The menu's sub-screens fade in; nothing else does.
    screen_fade = screen.fades() ? 0.0f : 1.0f;
    change_fade = 1.0f;
    if (menu) {
        menu_page_alpha = 1.0f;
        restart_menu_tab_fade(*this);
    }
    pending_change.reset();
    if (const Screen::Confirm* question = screen.get_if<Screen::Confirm>()) {
        OSTREL_CHECK(question->kind != ConfirmAction::ReplayEnding || question->value < ConfirmAction::kEndingRows,
                     "ending replay question for row {}", question->value);
        update_state.confirm_alpha = 0.0f;  // every confirmation grows in anew
        focus = SavedFocus::at(question->default_button());
    }
}

void Ui::pop_screen() {
    if (screen_stack.empty()) {
        screen = Screen::Game{};
    } else {
        screen = std::move(screen_stack.back());
        screen_stack.pop_back();
    }
    const size_t n = screen_stack.size();
    const SavedFocus restored = n < focus_stack.size() ? focus_stack[n] : SavedFocus{};

    if (screen.is<Screen::SaveLoad>()) {
        focus = restored;
    } else if (screen.is<Screen::Menu>()) {
        menu_return = true;
        focus = SavedFocus::at(menu_tab);
    } else if (screen.is<Screen::Title>()) {
        focus = {};
        if (!title_item_memory.is_none()) {
            const auto items = title_menu_items(*this);
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].action == title_item_memory) {
                    focus = SavedFocus::at(i);
                    break;
                }
        }
    } else {
        focus = {};
        if (screen.is_extras()) {
            extras_tab = extras_tab_of(screen);
            extras_tab_refocus = true;
        }
    }
    menu_tab_mode = false;
    leaving = false;
    screen_fade = 1.0f;
}

void Ui::leave_screen() {
    const Screen* under = screen_stack.empty() ? nullptr : &screen_stack.back();
    if (screen.is<Screen::Menu>() && (under == nullptr || under->is<Screen::Game>())) {
        embers.strength_rate = embers.second_rate = kEmbersFallFromMenu;
        embers.rising = false;
    } else if ((screen.is<Screen::SaveLoad>() || screen.is<Screen::Config>()) && under != nullptr &&
               under->is<Screen::Title>()) {
        embers.strength_rate = embers.second_rate = kEmbersFallToTitle;
        embers.rising = false;
    }
    if (screen.fades())
        leaving = true;
    else
        pop_screen();
}

void Ui::enter_game_screen() {
    screen = Screen::Game{};
    screen_stack.clear();
    title.movie_started = false;
    reset_embers();
}

// ---------------------------------------------------------------- per frame

// ---------------------------------------------------------------- settings and save data

bool Ui::set_language(game::Game& game, render::Renderer& renderer, int32_t requested) {
    const uint64_t count = game::asset_store(game).language_count;
    if (count <= 1) return false;
    uint64_t language = requested < 0 || (requested & 0x8000) != 0
                            ? uint64_t(default_language_for_variant(game::asset_store(game).variant))
                            : uint64_t(requested);
    language = std::min(language, count - 1);
    if (save_data.image.language_setting() == language && game::asset_store(game).language == language) return true;
    return switch_language(*this, game, renderer, language);
}

Result<void> persist_savedata(Ui& ui, game::Game& game) {
    game::store_records(game, ui.save_data.image);
    return ui.save_data.image.write_file().context("saving savedata.bin");
}

}  // namespace ostrel::ui
