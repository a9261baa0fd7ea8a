// The screens' frame: the order of the update's steps, the game's requests on the game
// screen, the automatic save and its badge, the deferred loads, the story's end and the
// message-window rule.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "game/model/choice.hpp"
#include "game/model/screen_overlays.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/teatime.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/language_change.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/second_title_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {

// Runs one frame of the screens in a fixed order and turns what the running story asks for into
// saves, loads, screens and fades. Ui::update answers the story's requests first, then runs whole
// 60 Hz steps from an accumulated clock, then steps scaled by the frame's length, and near the end
// the badge, the quit and the deferred loads. The functions work together through fields of Ui: a
// pending slot, a flag or an exit action waits there until its conditions hold. An automatic save
// raises the badge, and a visible badge in turn holds back the quit.
static void backdrop_and_window_flags(Ui& ui, game::Game& game, float frames);
static void skip_request(Ui& ui, game::Game& game);
static void deferred_loads(Ui& ui, game::Game& game, render::Renderer& renderer);
static void quit_after_fade(Ui& ui, game::Game& game);
static void step_status_badge(Ui& ui, game::Game& game, float frames);
static void automatic_save(Ui& ui, game::Game& game);
static void game_requests(Ui& ui, game::Game& game, render::Renderer& renderer);

namespace {

constexpr const char* kUpdateLog = "ostrel::ui";

// UI steps are 60 Hz steps; a long frame runs at most four.
constexpr float kStepsPerMs = 0.06f;
constexpr float kMaxOwedSteps = 4.0f;
// Every save the screens make holds further saves off for 180 steps.
constexpr uint32_t kSaveCooldown = 180;
// The automatic save's slot on each title.
constexpr uint64_t kUpdateAutoSlot = 100, kSecondTitleAutoSlot = 122;
// Tea-time request bytes: none, save page, write the file only.
constexpr uint8_t kNoRequest = 255, kSavePageRequest = 0, kPersistRequest = 2;
// Tea-time steps: the page is asked for, open, done.
constexpr uint8_t kTeaPageAsked = 3, kTeaPageOpen = 4, kTeaPageDone = 5;
// The badge: kind of an automatic save, its rise per frame, the phase of its stay's end.
constexpr uint64_t kBadgeAutoSave = 1;
constexpr float kBadgeRate = 0.04f, kBadgeTop = 3.0f, kBadgeStay = 1.0f;
// The deferred continue's music fade and exit fade.
constexpr float kUpdateMusicFadeDivisor = 90.0f;
constexpr double kUpdateSilentMusicFade = 1.1111112;
constexpr float kContinueExitStep = 0.01f;
// The story's end: the exit fade's rate and threshold.
constexpr float kQuitExitStep = 0.02f, kQuitExitThreshold = 1.0f;

// Parts per chapter of the second title's story, in order (73 parts).
constexpr std::array<uint8_t, 20> kChapterParts{5, 4, 3, 1, 4, 5, 9, 6, 4, 5, 1, 5, 6, 5, 4, 2, 1, 1, 1, 1};

}  // namespace

std::array<uint8_t, 4> orvain_chapter_record(int32_t part) {
    int32_t k = part - 1;
    if (k >= 0)
        for (size_t c = 0; c < kChapterParts.size(); ++c) {
            // k counts from 0 within the chapter being tested. Part 5 gives k = 4, which is below
            // chapter 1's 5 parts, so the record is {1, 3, 1, 4}; part 6 gives k = 5, which drops
            // to 0 for chapter 2, so the record is {2, 0, 0, 0}.
            if (k < kChapterParts[c]) {
                const int32_t first = std::min(k, 3), second = std::max(k - 3, 0);
                return {uint8_t(c + 1), uint8_t(first), uint8_t(second), uint8_t(k)};
            }
            k -= kChapterParts[c];
        }
    // Also the record of part 1, so a caller cannot tell a part out of range from the first one.
    return {1, 0, 0, 0};
}

void Ui::update(game::Game& game, render::Renderer& renderer, float dt_ms) {
    // The frame's length in 60 Hz frames: 1 for about 16.7 ms, 2 for about 33.3 ms.
    const float frames = dt_ms * 60.0f / 1000.0f;
    const float seconds = dt_ms / 1000.0f;
    // Copied before any step can change the screen; the comparison near the end depends on it.
    const Screen shown_before = screen;

    if (is_on_game_screen()) game_requests(*this, game, renderer);
    stop_config_test_sounds(*this, game);
    step_language_change(*this, game, renderer, dt_ms);
    if (game::second_title(game)) {
        if (screen.is<Screen::Title>())
            orvain_title_update(*this, game, renderer, dt_ms);
        else if (screen.is<Screen::OrvainUi>() || orvain_overlay_shown(*this))
            OrvainUi::update(*this, game, renderer, dt_ms);
        // Its pages keep the menu blur; without them it is off.
        if (!screen.is<Screen::OrvainUi>()) game::menu_backdrop(game) = {};
    }

    // A 10 ms frame adds 0.6 of a step, and the fraction carries over to the next frame. A 100 ms
    // frame adds 6 but is cut to 4, so the time beyond that is dropped, not caught up later.
    update_state.step_clock = std::min(update_state.step_clock + dt_ms * kStepsPerMs, kMaxOwedSteps);
    while (update_state.step_clock >= 1.0f) {
        update_state.step_clock -= 1.0f;
        ui_step(*this, game);
    }
    step_list_frame(*this, game, dt_ms);
    step_extras_frame(*this, game, renderer, dt_ms);

    step_save_load_completions(*this, game, frames);
    step_notice(*this, frames);
    step_closing_dialog(*this, game, renderer, frames);
    backdrop_and_window_flags(*this, game, frames);

    const float tf = title_frames(*this, game, frames);
    update_state.screen_time += seconds;
    step_intro(*this, game, renderer, tf);
    step_title_effects(*this, game, frames, tf);

    step_exit_fade(*this, game, renderer, tf);
    step_screen_fade(*this, game, renderer, tf);
    step_pending_change(*this, game, seconds);
    step_menu_flowchart(*this, game, tf);

    if (screen.is<Screen::Config>()) step_config_screen(*this, game, tf);
    if (is_on_game_screen() && game::choice_open(game)) menu_return = false;
    step_common_window(*this, tf);
    title_music_and_movie(*this, game, renderer);
    step_endings_notice(*this, game, tf);

    step_status_badge(*this, game, frames);
    quit_after_fade(*this, game);
    deferred_loads(*this, game, renderer);
    step_movie_play(*this, game, renderer, dt_ms);

    if (is_on_game_screen()) skip_request(*this, game);
    // quit_game_to_title sets an exit action, so the last test keeps the quit from starting again
    // on each following frame, or a second time after quit_after_fade in this one. It also leaves
    // alone an action that a deferred continue has just set.
    if (is_on_game_screen() && game::ended(game) && title_exit_action.is_none()) quit_game_to_title(game);

    // A screen that appeared during this frame starts from zero, without the seconds added above.
    if (!(screen == shown_before)) update_state.screen_time = 0.0f;
    update_state.story_in_view = is_on_game_screen() && notice.state == Notice::kOff;
}

// ---------------------------------------------------------------- the game's requests

static void game_requests(Ui& ui, game::Game& game, render::Renderer& renderer) {
    if (game::ChoiceState* choice = game::choice_state(game)) {
        uint8_t& phase = choice->phase;
        if (phase == game::kChoiceSaveRequested) {
            // Moved on before the page opens, so the request is answered once.
            phase = game::kChoiceSaveOpen;
            refresh_slots(ui, game);
            ui.push_screen(Screen::SaveLoad{0, true});
            ui.focus = SavedFocus::at(0);
            return;
        }
        // This function runs only while the game screen is in front, so finding the phase still
        // open means the player has come back from the save page.
        if (phase == game::kChoiceSaveOpen) phase = game::kChoiceClosing;
    }
    game::TeaTimeState* const open_tea = game::teatime_state(game);
    if (!open_tea) return;
    game::TeaTimeState& tea = *open_tea;
    switch (tea.outcome) {
    case kNoRequest:
    case kSavePageRequest:
        // The request byte is not cleared when the page opens. On the next frame with the game
        // screen in front the state is already open, so the other branch runs, clears the byte and
        // marks the step done. In other states a save page request stays as it is.
        if (tea.outcome == kSavePageRequest && tea.state == kTeaPageAsked) {
            tea.state = kTeaPageOpen;
            orvain_open_save_page(ui, game, renderer, true);
            ui.push_screen(Screen::OrvainUi{});
            ui.orvain->page = kOrvainSaveLoadPage;
        } else if (tea.state == kTeaPageOpen) {
            tea.outcome = kNoRequest;
            tea.state = kTeaPageDone;
        }
        break;
    case kPersistRequest:
        tea.outcome = kNoRequest;
        if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kUpdateLog, "{:#}", written.error());
        break;
    default:
        // Any other byte asks for an automatic save; clearing it first makes that happen once.
        tea.outcome = kNoRequest;
        automatic_save(ui, game);
        break;
    }
}

static void automatic_save(Ui& ui, game::Game& game) {
    // The result is not looked at: the save logs its own failure and the badge shows
    // either way.
    if (game::can_save_now(game) && !game::ended(game)) {
        // When the game cannot be saved now or has ended, no slot is written and only the save
        // data file is persisted.
        save_to_slot(ui, game, game::second_title(game) ? kSecondTitleAutoSlot : kUpdateAutoSlot);
    } else if (auto written = persist_savedata(ui, game); !written) {
        LOG_WARN(kUpdateLog, "{:#}", written.error());
    }
    // Set on both paths. ui_step counts it down, and only while a game or save/load screen is
    // shown or stacked, or on the second title's title screen.
    ui.save_data.cooldown = kSaveCooldown;
    // Starts from phase 0 even if an earlier badge is still showing.
    ui.save_data.status_badge = {kBadgeAutoSave, 0.0f, StatusBadge::kRising};
}

static void step_status_badge(Ui& ui, game::Game& game, float frames) {
    StatusBadge& b = ui.save_data.status_badge;
    // A badge that has reached its stay is put at the top, so the rise added just below carries it
    // past and it begins to fall in this same call. One still below 1 goes on rising as usual.
    if (game::take_save_indicator_hurry(game) && b.state == StatusBadge::kRising && b.phase >= kBadgeStay)
        b.phase = kBadgeTop;
    if (b.state == StatusBadge::kRising) {
        b.phase += kBadgeRate * frames;
        // The climb from 1 to 3 is the time the badge stays, as the fall starts again from 1. At
        // one frame per call that is about 25 frames up to 1, 50 of stay and 25 down.
        if (b.phase > kBadgeTop) {
            b.phase = kBadgeStay;
            b.state = StatusBadge::kFalling;
        }
    } else if (b.state == StatusBadge::kFalling) {
        b.phase -= kBadgeRate * frames;
        if (b.phase < 0.0f) b.state = StatusBadge::kHidden;
    }
    game::set_save_indicator_active(game, b.state != StatusBadge::kHidden);
}

// ---------------------------------------------------------------- leaving the game

static void quit_after_fade(Ui& ui, game::Game& game) {
    // The flag stays set until the badge is hidden and the screen fade has reached zero, so the
    // quit is tried again each frame.
    if (!ui.update_state.quit_after_fade || ui.save_data.status_badge.state != StatusBadge::kHidden ||
        ui.screen_fade > 0.0f)
        return;
    ui.update_state.quit_after_fade = false;
    ui.leaving = false;
    // The game screen is put in front and the stack emptied, so no page is left over the game when
    // the quit begins.
    ui.screen = Screen::Game{};
    ui.screen_stack.clear();
    game::clear_message_page(game, false);
    ui.quit_game_to_title(game);
}

void Ui::quit_game_to_title(game::Game& game) {
    // From here automatic_save no longer writes a slot and skip_request opens no question.
    game::set_ended(game);
    if (game::var(game, "F000") == 0) game::clear_stage_layers(game);
    game::sound_system(game).stop_se(-1);
    for (sound::VoiceSlot& slot : game::sound_system(game).voice_slots) slot.stop();
    // Lifts a negative value to 0 but keeps a fade already under way where it is.
    title.exit_fade = std::max(title.exit_fade, 0.0f);
    title.fade_markers = {};
    title.exit_fading = false;
    title.exit_fade_step = kQuitExitStep;
    update_state.exit_threshold = kQuitExitThreshold;
    const bool finished = game::var(game, game::var_names::kGalleryReplay) != 0;
    title_exit_action = UiAction::of(finished ? UiAction::ReturnAfterReplay : UiAction::ReturnToTitle);
    // Computed only when a replay ends; on an ordinary return the chapter record is left
    // unchanged.
    if (game::second_title(game) && finished) orvain->chapter = orvain_chapter_record(game::var(game, "F026"));
}

// ---------------------------------------------------------------- deferred loads

static void deferred_loads(Ui& ui, game::Game& game, render::Renderer& renderer) {
    // A request waits for its notice: taken once the notice is off, fully shown or
    // closing; the notice is then told to close.
    const auto notice_allows = [&ui] {
        if (ui.notice.state == Notice::kOff) return true;
        if (ui.notice.alpha < 1.0f && !ui.notice.closing) return false;
        ui.notice.closing = true;
        return true;
    };
    // The pending test comes first because notice_allows can tell the notice to close; without a
    // waiting load the notice must be left alone.
    if (ui.save_data.pending_load && notice_allows()) {
        // Emptied before the load is tried, so a slot that fails is not tried again every frame.
        const uint64_t slot = *std::exchange(ui.save_data.pending_load, std::nullopt);
        const bool over_title = std::any_of(ui.screen_stack.begin(), ui.screen_stack.end(),
                                            [](const Screen& s) { return s.is<Screen::Title>(); });
        // With the title somewhere below, nothing is loaded here: the slot is handed over in
        // title_load and the page is left.
        if (over_title) {
            ui.update_state.title_load = slot;
            // Reached without a load result, unlike the branch below, where a failed load keeps
            // the current screen.
            ui.leave_screen();
        } else if (load_from_slot(ui, game, renderer, slot)) {
            ui.update_state.loaded = true;
            ui.leave_screen();
        }
    }
    if (ui.save_data.pending_continue && notice_allows()) {
        const uint64_t slot = *std::exchange(ui.save_data.pending_continue, std::nullopt);
        stop_music_scaled(game, kUpdateMusicFadeDivisor, kUpdateSilentMusicFade);
        ui.title.fade_markers = {};
        ui.title.exit_fading = false;
        ui.title.exit_fade_step = kContinueExitStep;
        // The slot is not loaded here either; it travels in the exit action.
        ui.title_exit_action = UiAction::with_u64(UiAction::LoadSlot, slot);
    }
}

// ---------------------------------------------------------------- the script's requests

static void skip_request(Ui& ui, game::Game& game) {
    if (!game::take_seen_scene_request(game) || game::ended(game)) return;
    game::cancel_pending_sound(game);
    // The skip always asks: skipping unread text is the player's choice.
    ui.open_confirm(game, ConfirmAction{ConfirmAction::SkipAhead});
}

// ---------------------------------------------------------------- backdrop and window

static void backdrop_and_window_flags(Ui& ui, game::Game& game, float frames) {
    // The second title's own pages leave the backdrop and both hidden flags as they were.
    if (ui.screen.is<Screen::OrvainUi>()) return;
    const auto on_stack = [&ui](auto tag) {
        return std::any_of(ui.screen_stack.begin(), ui.screen_stack.end(),
                           [](const Screen& s) { return s.is<decltype(tag)>(); });
    };
    const bool backlog = ui.screen.is<Screen::Backlog>() || on_stack(Screen::Backlog{});
    const bool game_below = on_stack(Screen::Game{});
    game::MenuBackdrop& backdrop = game::menu_backdrop(game);
    // Starts only from the hidden state, so a backdrop already fading in is not set back.
    if ((ui.screen.is<Screen::Menu>() || backlog) && game_below && backdrop.shown == 0) {
        backdrop.shown = 1;
        backdrop.alpha = 0.001f;
    }
    if (backdrop.shown != 0) {
        const bool holds = ui.is_on_game_screen() ? ui.embers.strength > 0.0f : game_below;
        if (holds) {
            // Full after about 12 frames; the first call at one frame gives 0.001 + 0.083 = 0.084.
            backdrop.alpha = std::min(backdrop.alpha + frames / 12.0f, 1.0f);
        } else {
            // Once nothing holds it the backdrop goes at once, with no fade out. On the game
            // screen the embers hold it, elsewhere a game screen on the stack.
            backdrop.shown = 0;
            backdrop.alpha = 0.0f;
        }
    }
    // On the second title the backdrop alone does not hide the message layers; the backlog or a
    // hidden window still does.
    game::set_message_layers_hidden(game,
                                    backlog || (backdrop.shown != 0 && !game::second_title(game)) || ui.window_hidden);
    game::set_choice_backdrop_hidden(game, ui.window_hidden);
}

bool Ui::hides_message_window() const {
    // The product is zero as soon as either factor is, so the window comes back when the fade or
    // the page's alpha runs out.
    if (screen.is<Screen::Menu>()) return screen_fade * menu_page_alpha > 0.0f;
    if (screen.is<Screen::Config>()) return true;
    // Answered before the stack is searched, so the flowchart keeps the window even when opened
    // over the menu.
    if (screen.is<Screen::Flowchart>()) return false;
    return std::any_of(screen_stack.begin(), screen_stack.end(), [](const Screen& s) { return s.is<Screen::Menu>(); });
}

}  // namespace ostrel::ui
