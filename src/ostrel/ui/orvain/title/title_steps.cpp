// The title screen's states, one step at a time: the first-start cards, the logo movie,
// the music fading in, the two menus, the pages it opens and the fades that end in an
// outcome.
#include "ui/orvain/title/title_steps.hpp"

#include "game/model/text_helpers.hpp"
#include "game/screen_face.hpp"
#include "movie/player.hpp"
#include "savedata/layout.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/conf/conf.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/title/title.hpp"

namespace ostrel::ui {
namespace {

// Runs the title screen as a numbered state machine: each step does the work of the one state in
// t.state and often names the next. State 0 branches to the cards (55 to 60, then 14), to the logo
// (61 to 68, then 1) or straight to the fade-in at 2. The menu path then runs through 4, 5, 8 and
// 9 and rests at 11. The leaving states 14, 23 and 38 to 40 ramp fade_level and then write
// t.outcome. The states share fade_level, picture_alpha, state_counter and skip_requested, so each
// relies on what the one before it left there.
constexpr int32_t kTitleStepsAllUnlockedMusic = 42, kTitleStepsTitleMusic = 65;
constexpr float kTitleStepsMusicFadeDivisor = 90.0f;
constexpr double kTitleStepsSilentMusicFade = 1.1111111;
// The manual slots that make load the first choice when continue has nothing.
constexpr int64_t kManualSlots = 120;
// Where a load goes when nothing was picked: the automatic slot.
constexpr uint64_t kTitleStepsAutoSlot = 122;

constexpr float kMusicFadeIn = 0.012f;
// The end lies above 1, so a fade from 0 takes about 120 steps at 0.01 or 60 at 0.02, and the last
// sixth of them runs beyond a full fade.
constexpr float kLeaveFadeStep = 0.01f, kExtrasLeaveFadeStep = 0.02f, kLeaveFadeEnd = 1.2f;
constexpr float kExtrasFadeOut = 0.02f, kExtrasReturnFade = 0.014f;
constexpr float kCardFade = 1.0f / 180.0f, kLogoFade = 1.0f / 60.0f;
constexpr int32_t kCardHold = 180;
constexpr int32_t kLogoHold = 360;
// The logo's hold ignores a skip while its counter has not yet fallen below this.
constexpr int32_t kLogoSkippableBelow = 301;
constexpr const char* kTitleStepsLogoMovie = "logo";

// What the game's movie is doing, as the title waits on it.
enum class Movie { None, Starting, Running, Finishing };

// The hold is tested first, so a player that still holds counts as Starting even when its finished
// flag is set.
Movie movie_phase(const game::Game& game) {
    const movie::MoviePlayer* player = game::movie_player(game);
    if (!player) return Movie::None;
    if (player->hold_counter > 0) return Movie::Starting;
    return player->finished ? Movie::Finishing : Movie::Running;
}

// Reads and clears the request in one go, so one press ends at most one wait.
bool take_skip(OrvainTitleState& t) { return std::exchange(t.skip_requested, false); }

// A leaving fade: true on the step it first goes above its end, with the fade back at 1
// and the title no longer drawn.
bool leave_fade(OrvainTitleState& t, float step) {
    t.fade_level += step;
    if (!(t.fade_level > kLeaveFadeEnd)) return false;
    t.fade_level = 1;
    t.overlay_flag = false;
    // The reset to state 0 happens before the caller sets the outcome, so anything the caller
    // derives from t.state must be worked out before this call.
    t.state = 0;
    return true;
}

void leave_for(OrvainTitleState& t, OrvainTitleOutcome::Kind kind, uint64_t payload = 0) {
    t.outcome = OrvainTitleOutcome{kind, payload};
}

bool any_manual_slot_used(const savedata::SaveImage& image) {
    for (int64_t n = 0; n < kManualSlots; ++n)
        if (image.slot_used(n)) return true;
    return false;
}

// The menu's first item: continue when it can, else load when a manual save exists,
// else new game.
int32_t first_main_item(const Ui& ui) {
    // The results are menu positions: 0 is continue, 1 new game and 2 load.
    if (ui.orvain->title.main_enabled[0]) return 0;
    return any_manual_slot_used(ui.save_data.image) ? 2 : 1;
}

// Enters at 9 rather than 8, so main_cursor keeps the item from which the page or pop-up was
// opened.
void back_to_menu(OrvainTitleState& t) {
    t.menu_shown = true;
    t.state = 9;
}

void start_delay_ended(Ui& ui, game::Game& game) {
    OrvainTitleState& t = ui.orvain->title;
    // This test comes ahead of logo_shown, so the cards are chosen even when the logo has already
    // been shown.
    if (game::var(game, "G010") == 0) {
        // The first start of the story: the two notice cards, then a new game.
        ui.orvain->logo_shown = true;
        t.picture_alpha = {1, 1};
        t.fade_level = 1;
        t.fade_in_level = 0;
        t.state = 55;
    } else if (!ui.orvain->logo_shown) {
        t.picture_alpha = {};
        ui.orvain->logo_shown = true;
        t.fade_level = 1;
        t.fade_in_level = 0;
        t.state = 61;
    } else {
        t.overlay_flag = true;
        t.state = 2;
    }
}

void music_fade_in(game::Game& game, OrvainTitleState& t) {
    // The two levels mirror each other, one rising as the other falls. From 0 this takes 84 steps:
    // the 83rd reaches 0.996, the 84th 1.008, which is cut to 1, and only then does the music
    // start.
    t.fade_in_level += kMusicFadeIn;
    t.fade_level = 1 - t.fade_in_level;
    if (t.fade_in_level < 1) return;
    t.fade_in_level = 1;
    orvain_title_start_music(game, t);
    t.fade_level = 0;
    t.state = 4;
}

void continue_answered(Ui& ui, game::Game& game) {
    OrvainTitleState& t = ui.orvain->title;
    const OrvainDialogState& d = ui.orvain->dialogs;
    // Until the current pop-up is fully shown the answer waits: state 21 stays and tries again on
    // the next step.
    if (d.popups[d.current_popup].state != OrvainPopupRecord::Shown) return;
    OrvainPopup::dismiss(ui);
    // The newest save may have gone while the pop-up showed.
    if (const auto slot = orvain_title_continue_slot(ui.save_data.image)) {
        t.pending_load_slot = *slot;
        orvain_title_fade_music(game);
        t.state = 23;
    } else {
        back_to_menu(t);
    }
}

void load_page_step(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainTitleState& t = ui.orvain->title;
    switch (OrvainSave::update(ui, game, renderer)) {
    case OrvainSave::LoadChosen:
        t.pending_load_slot = ui.orvain->save.load_request ? ui.orvain->save.load_request_slot : kTitleStepsAutoSlot;
        orvain_title_fade_music(game);
        t.overlay_flag = true;
        t.state = 23;
        return;
    case OrvainSave::Closed:
        back_to_menu(t);
        return;
    case OrvainSave::Nothing:
        return;
    }
}

// Waits on the movie player. The picture is raised only once the movie runs, and state 64 follows
// when the player is gone or a skip has ended the movie.
void logo_movie_step(game::Game& game, OrvainTitleState& t) {
    switch (movie_phase(game)) {
    case Movie::None:
        t.picture_alpha[1] = 0;
        t.state = 64;
        return;
    case Movie::Running:
        t.picture_alpha[1] = 1;
        // The request is read only while the movie runs, so one made while it is still starting
        // stays stored and takes effect on the first running step.
        if (take_skip(t)) {
            game::end_movie(game);
            t.overlay_flag = true;
            t.state = 64;
        }
        return;
    case Movie::Starting:
    case Movie::Finishing:
        return;
    }
}

}  // namespace

std::optional<uint64_t> orvain_title_continue_slot(const savedata::SaveImage& image) {
    const savedata::LatestSlot latest = image.latest_slot();
    // Both the latest record and the slot it names must be in use; otherwise there is nothing to
    // continue.
    if (!latest.used || !image.slot_used(latest.index)) return std::nullopt;
    return uint64_t(latest.index);
}

void orvain_title_start_music(game::Game& game, const OrvainTitleState& title) {
    const int32_t id = title.all_unlocked ? kTitleStepsAllUnlockedMusic : kTitleStepsTitleMusic;
    // Marked before the checks below, so the track counts as heard even when it is already
    // playing.
    game::mark_heard(game, uint64_t(id));
    const sound::SoundSystem& s = game::sound_system(game);
    // The id counts only together with a live state, since an idle player may still carry an old
    // id. The pending request is checked as well, so a track that is still loading is not asked
    // for twice.
    const bool plays = s.bgm.state != sound::BgmState::None && s.bgm.bgm_id == id;
    const bool loads = s.pending_bgm.state != sound::BgmRequestState::None && s.pending_bgm.bgm_id == id;
    if (!plays && !loads) game::play_bgm(game, id, 0, 1.0f, 0.0);
}

void orvain_title_fade_music(game::Game& game) { stop_music_scaled(game, kTitleStepsMusicFadeDivisor, kTitleStepsSilentMusicFade); }

// Does one state per call; a state set here does its work on the next call. A state without a case
// does nothing and stays until t.state is set from elsewhere.
void orvain_title_state_step(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainTitleState& t = ui.orvain->title;
    switch (t.state) {
    case 0:
        // A delay of 3 is counted down over three steps, and the fourth makes the choice.
        if (t.start_delay > 0)
            --t.start_delay;
        else
            start_delay_ended(ui, game);
        return;
    case 1:
        t.overlay_flag = true;
        t.state = 2;
        return;
    case 2:
        music_fade_in(game, t);
        return;
    case 4:
        t.state = 5;
        return;
    case 5:
        t.state = 8;
        return;
    case 8:
        t.menu_visible = 1;
        t.main_cursor = first_main_item(ui);
        t.menu_shown = true;
        t.state = 9;
        return;
    case 9:
        t.state = 11;
        return;
    case 11:
        // A cursor of -1 means no item; without the clamp it would wrap to a huge unsigned index.
        t.focused_item = uint32_t(std::max(t.main_cursor, 0));
        OrvainTitle::on_pointer(ui, game, renderer);
        return;
    case 12:
        // Going back through 4 and 5 to 8 chooses the first item anew, without repeating the
        // fade-in of state 2.
        t.menu_visible = 0;
        t.state = 4;
        return;
    case 14:
        if (leave_fade(t, kLeaveFadeStep)) leave_for(t, OrvainTitleOutcome::NewGame);
        return;
    case 20:
        // The pop-up saying continue has nothing closes; the menu comes back.
        if (ui.orvain->dialogs.popup_active == 0) back_to_menu(t);
        return;
    case 21:
        continue_answered(ui, game);
        return;
    case 23:
        if (leave_fade(t, kLeaveFadeStep))
            leave_for(t, OrvainTitleOutcome::LoadSlot, t.pending_load_slot.value_or(kTitleStepsAutoSlot));
        return;
    case 25:
        load_page_step(ui, game, renderer);
        return;
    case 26:
        if (OrvainConf::update(ui, game, renderer)) back_to_menu(t);
        return;
    case 33:
    case 34:
        t.extras_shown = true;
        t.extras_alpha = 1;
        t.state = 35;
        return;
    case 35:
        // The extras are numbered after the main items, so both menus share one range of focus
        // indices.
        t.focused_item = uint32_t(OrvainTitleState::kMainItems + std::max(t.extras_cursor, 0));
        OrvainTitle::on_pointer(ui, game, renderer);
        return;
    case 36:
        t.extras_alpha -= kExtrasFadeOut;
        if (t.extras_alpha <= 0) {
            t.extras_alpha = 0;
            back_to_menu(t);
        }
        return;
    case 38:
    case 39:
    case 40: {
        // Taken before leave_fade, which sets t.state to 0 on its last step. State 39 gives the
        // kind one past CgGallery, so the three kinds must keep the order of the states 38 to 40.
        const auto kind = OrvainTitleOutcome::Kind(OrvainTitleOutcome::CgGallery + (t.state - 38));
        if (leave_fade(t, kExtrasLeaveFadeStep)) leave_for(t, kind);
        return;
    }
    case 46:
        t.fade_level -= kExtrasReturnFade;
        if (t.fade_level <= 0) {
            t.extras_shown = true;
            t.state = 35;
        }
        return;
    case 55:
        t.overlay_flag = true;
        t.picture_alpha = {1, 1};
        t.state = 56;
        return;
    case 56:
        t.fade_level -= kCardFade;
        if (t.fade_level <= 0) {
            t.state_counter = kCardHold;
            t.state = 57;
        }
        return;
    case 57:
    case 59:
        --t.state_counter;
        // The skip is read first, so it is cleared even on the step where the count runs out.
        // State 58 leaves the counter at 0, so without a skip 59 still lasts just one step: the
        // count becomes -1 and 60 follows.
        if (take_skip(t) || t.state_counter <= 0) ++t.state;
        return;
    case 58:
        t.picture_alpha[1] -= kLogoFade;
        if (t.picture_alpha[1] <= 0) {
            t.picture_alpha[1] = 0;
            t.state_counter = 0;
            t.state = 59;
        }
        return;
    case 60:
        t.picture_alpha[0] -= kLogoFade;
        if (t.picture_alpha[0] <= 0) {
            t.picture_alpha[0] = 0;
            t.state = 14;
        }
        return;
    case 61:
        t.picture_alpha = {};
        t.fade_level = 1;
        t.state = 62;
        return;
    case 62:
        t.fade_level -= kLogoFade;
        if (t.fade_level <= 0) {
            t.fade_level = 0;
            game::set_intro_movie(game, true);
            game::play_movie(game, renderer, kTitleStepsLogoMovie);
            game::set_movie_runs_when_paused(game, true);
            t.logo_playing = true;
            // Drops a request made before the movie, which would otherwise end it on its first
            // running step.
            t.skip_requested = false;
            t.state = 63;
        }
        return;
    case 63:
        logo_movie_step(game, t);
        return;
    case 64:
        // Nothing fades until the player is gone; after that the settings below are simply written
        // again on each step of the fade.
        if (game::movie_player(game)) return;
        t.logo_playing = false;
        game::set_intro_movie(game, false);
        game::set_movie_runs_when_paused(game, false);
        t.fade_level += kLogoFade;
        if (t.fade_level > 1) {
            t.fade_level = 1;
            t.state = 65;
        }
        return;
    case 65:
        // The pictures change while the fade is at 1, so the switch happens under full cover.
        t.picture_alpha = {1, 0};
        t.overlay_flag = true;
        t.fade_level = 1;
        t.state = 66;
        return;
    case 66:
        t.fade_level -= kLogoFade;
        if (t.fade_level <= 0) {
            t.state_counter = kLogoHold;
            t.skip_requested = false;
            t.state = 67;
        }
        return;
    case 67: {
        const int32_t before = t.state_counter--;
        // The count before the decrement decides: it starts at 360 and must be 300 or less, so a
        // skip first works on the 61st step. An earlier request is still consumed, not kept for
        // later.
        const bool skipped = take_skip(t) && before < kLogoSkippableBelow;
        if (skipped || t.state_counter <= 0) t.state = 68;
        return;
    }
    case 68:
        t.fade_level += kLogoFade;
        if (t.fade_level > 1) {
            t.main_cursor = -1;
            t.fade_level = 1;
            // Matches fade_level at 1, so the ramp in state 2 starts without a jump.
            t.fade_in_level = 0;
            t.state = 1;
        }
        return;
    default:
        return;
    }
}

}  // namespace ostrel::ui
