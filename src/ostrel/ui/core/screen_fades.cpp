// The screens' fades and the transitions between them: the exit fade and its pending
// action, each screen's fade in and out, what leaving a faded screen does, the extras'
// cross-fade, the menu panel, the common window, the closing dialog and the notice line.
#include <algorithm>

#include "base/error.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "movie/player.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/second_title_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"

namespace ostrel::ui {

static void leave_faded_screen(Ui& ui, game::Game& game, render::Renderer& renderer);

namespace {

constexpr const char* kScreenFadesLog = "ostrel::ui";

// A rate of 0.0333 takes 30 title frames, so the menu comes in over 18 and goes out over 30.
// Screens without an entry in `fade_rates` finish within one full frame.
struct FadeRates {
    float in, out;  // per title frame
};

FadeRates fade_rates(const Screen& s) {
    if (s.is<Screen::Menu>()) return {0.055555556f, 0.033333335f};
    if (s.is<Screen::SaveLoad>()) return {0.024f, 0.048f};
    if (s.is<Screen::Config>()) return {0.024f, 0.024f};
    if (s.is<Screen::Backlog>()) return {0.05f, 0.05f};
    if (s.is<Screen::Flowchart>() || s.is_extras()) return {0.033333335f, 0.033333335f};
    return {1.0f, 1.0f};
}

// The extras tab of the extras screen left for the title.
int32_t extras_tab_left(const Screen& s) {
    if (s.is<Screen::Gallery>()) return 0;
    if (s.is<Screen::Music>()) return 1;
    if (s.is<Screen::Movies>()) return 3;
    return 4;
}

constexpr float kEmbersBackToTitle = -0.02f, kEmbersBackToGame = -0.0333f;
constexpr float kTitleLoadExitStep = 0.01f;
constexpr float kMusicFadeDivisor = 90.0f;
constexpr double kSilentMusicFade = 1.1111112;
constexpr float kExtrasMusicDivisor = 199998.0f;
constexpr double kExtrasSilentFade = 0.00050000497;
constexpr uint64_t kScreenFadesSoundRefuse = 2;
constexpr uint64_t kScreenFadesNoticeNoFlowchart = 1496;
constexpr float kScreenFadesNoticeFrames = 480;
constexpr float kNoticeRate = 0.07f;
constexpr float kCommonWindowRate = 0.04f;
constexpr float kMenuPanelFrames = 12.0f;
constexpr int32_t kFirstChartList = 1, kStoryChartList = 3;
constexpr int32_t kChartBlockedFirst = 533, kChartBlockedLast = 557;

// The ember strength settles where its rate was heading.
void settle_embers(EmberField& embers) {
    // A rate of 0 leaves the strength untouched, so settling twice changes nothing.
    if (embers.strength_rate < 0.0f) embers.strength = 0.0f;
    if (embers.strength_rate > 0.0f) embers.strength = 1.0f;
    embers.strength_rate = 0.0f;
}

}  // namespace

bool Ui::flowchart_available(const game::Game& game, bool first_list) const {
    const auto bits = flow_input_bits(*this, game);
    // The size is checked first because the lists may be empty, as without a chart.
    if (first_list) return bits[kFirstChartList].size() >= 2 && bits[kFirstChartList][1] != 0;
    // The story chart is also refused while this variable lies in 533 to 557, both ends included.
    const int32_t scene = game::var(game, "F110");
    const bool blocked = scene >= kChartBlockedFirst && scene <= kChartBlockedLast;
    return !blocked && bits[kStoryChartList].size() >= 2 && bits[kStoryChartList][1] != 0;
}

// Passes `frames` through, or gives 0 to hold every clock that is stepped with the result.
float title_frames(const Ui& ui, const game::Game& game, float frames) {
    // The title's clocks stand still from the title movie's start until it runs.
    if (ui.screen.is<Screen::Title>() && ui.title.movie_started && game::movie_player(game) &&
        (game::movie_player(game)->hold_counter != 0 || game::movie_player(game)->finished))
        return 0.0f;
    return frames;
}

// A positive step heads for the pending exit action and a negative one brings the title back; 0
// means no fade is running.
void step_exit_fade(Ui& ui, game::Game& game, render::Renderer& renderer, float tf) {
    if (ui.title.exit_fade_step == 0.0f) return;
    ui.title.exit_fade =
        std::clamp(ui.title.exit_fade + ui.title.exit_fade_step * tf, 0.0f, UpdateState::kExitThreshold);
    if (ui.title.exit_fade <= 0.0f) {
        ui.title.exit_fade_step = 0.0f;
        ui.title.exit_fading = false;
    } else if (ui.title.exit_fade >= ui.update_state.exit_threshold) {
        ui.title.exit_fade_step = 0.0f;
        // The threshold returns to its constant once reached, so a different value holds for one
        // exit only.
        ui.update_state.exit_threshold = UpdateState::kExitThreshold;
        // The action is taken out before it runs, so it cannot run twice and a new one that it
        // sets is not wiped.
        const UiAction due = std::exchange(ui.title_exit_action, UiAction{});
        if (!due.is_none()) ui.run_action(game, renderer, due);
    }
}

void step_screen_fade(Ui& ui, game::Game& game, render::Renderer& renderer, float tf) {
    const FadeRates rates = fade_rates(ui.screen);
    if (!ui.leaving) {
        const bool rising = ui.screen_fade < 1.0f;
        ui.screen_fade = std::min(ui.screen_fade + rates.in * tf, 1.0f);
        // True only in the frame that completes the fade, so the cursor time is stamped once per
        // entry.
        if (rising && ui.screen_fade >= 1.0f && ui.screen.is_extras())
            ui.extras_clocks.cursor_moved = ui.update_state.screen_time;
        return;
    }
    ui.screen_fade -= rates.out * tf;
    if (ui.screen_fade > 0.0f) return;
    // When quitting, the screen is held at 0 and never left, so nothing below it comes up.
    if (ui.update_state.quit_after_fade) {
        ui.screen_fade = 0.0f;
        return;
    }
    leave_faded_screen(ui, game, renderer);
}

// Decides what follows a screen that has faded out. A finished load and a requested replay come
// first and return early, since both replace the screen stack's ordinary way back; otherwise the
// screen is popped, and the embers, music and focus are set for the screen that is now current.
static void leave_faded_screen(Ui& ui, game::Game& game, render::Renderer& renderer) {
    // A copy, because popping changes `ui.screen` while `page` and `chart` below still point into
    // the old one.
    const Screen old = ui.screen;
    if (old.is<Screen::Config>()) game::write_window_tone_vars(game);
    if (std::exchange(ui.update_state.loaded, false)) {
        ui.leaving = false;
        ui.enter_game_screen();
        return;
    }
    // A replay chosen on the flowchart or the endings starts once its screen has faded.
    if (ui.flow_replay_state == Ui::kReplayRequested) {
        // `leaving` is not cleared here: `open_archive_scene` does so when the replay starts, and
        // goes to the title when it does not.
        ui.flow_replay_state = Ui::kFlowReplayRunning;
        ui.open_archive_scene(game, ui.replay_request.scene);
        return;
    }
    // Taken whichever screen is being left, so a rewind request cannot linger until a later
    // backlog closes.
    const bool jump = std::exchange(ui.rewind_pending, false);
    if (const Screen::Backlog* page = old.get_if<Screen::Backlog>(); page != nullptr && jump) {
        // A refused restore only plays a sound; the backlog closes either way.
        if (!game::restore_backlog_page(game, renderer, page->scroll)) ui.play_sound(game, kScreenFadesSoundRefuse);
        ui.pop_screen();
    } else if (old.is_extras()) {
        if (music_room(ui).playing) {
            music_room(ui).playing.reset();
            music_room(ui).paused = false;
            stop_music_scaled(game, kExtrasMusicDivisor, kExtrasSilentFade);
        }
        ui.pop_screen();
    } else {
        ui.pop_screen();
        const Screen::Flowchart* chart = old.get_if<Screen::Flowchart>();
        // Coming back from a replay chart to the gallery, movies or endings starts the title music
        // again.
        if (chart != nullptr && chart->replay) {
            if (ui.screen.is<Screen::Gallery>() || ui.screen.is<Screen::Movies>() || ui.screen.is<Screen::Endings>())
                game::play_title_bgm(game);
            if (ui.screen.is<Screen::Gallery>()) gallery_after_replay(ui);
            // The extras screen is current from this frame on: its shown time starts at 0.
            if (ui.screen.is_extras()) ui.extras_clocks.cursor_moved = 0;
        }
    }

    if (ui.screen.is<Screen::Title>()) {
        if (old.is_extras()) {
            ui.replay_return_tab = extras_tab_left(old);
            ui.embers.strength_rate = ui.embers.second_rate = kEmbersBackToTitle;
            ui.embers.rising = false;
            // The ember field is put back after the title is entered, so the falling rates set
            // above hold whatever entering does to it.
            const EmberField kept = ui.embers;
            ui.enter_title_screen(game);
            ui.embers = kept;
            ui.title.exit_fading = true;
            // Looked up only once the title is current, so that the focus returns to the entry
            // that led to the extras.
            const auto item = ui.action_position(game, UiAction::of(UiAction::ExtrasFromTitle));
            if (item) ui.focus = SavedFocus::at(*item);
            return;
        }
        settle_embers(ui.embers);
        // A slot chosen from the title is not loaded at once: it becomes the exit action, which
        // `step_exit_fade` runs when the title has faded. The second title runs its own exit
        // instead.
        if (const auto slot = std::exchange(ui.update_state.title_load, std::nullopt)) {
            if (game::second_title(game)) {
                orvain_title_begin_exit(ui, game, int64_t(*slot));
                return;
            }
            // At full volume the divisor gives 100 / 90, about 1.11 seconds, the same as the fade
            // used when nothing plays.
            stop_music_scaled(game, kMusicFadeDivisor, kSilentMusicFade);
            ui.title.logo_hidden = true;
            ui.title.fade_markers = {};
            ui.title.exit_fading = false;
            ui.title.exit_fade_step = kTitleLoadExitStep;
            ui.title_exit_action = UiAction::with_u64(UiAction::LoadSlot, *slot);
        }
    } else if (ui.is_on_game_screen()) {
        // The menu's embers jump to their end value, while those of other screens go on fading
        // over the game.
        if (old.is<Screen::Menu>()) {
            settle_embers(ui.embers);
        } else {
            ui.embers.strength_rate = ui.embers.second_rate = kEmbersBackToGame;
            ui.embers.rising = false;
        }
    }
}

void Ui::open_archive_scene(game::Game& game, int32_t scene) {
    // A failed write is only logged; the replay starts all the same.
    if (auto written = persist_savedata(*this, game); !written) LOG_WARN(kScreenFadesLog, "{:#}", written.error());
    if (game::start_archive_scene(game, scene)) {
        // The stack is emptied, so no screen from before the replay can be popped back to.
        screen = Screen::Game{};
        screen_stack.clear();
        title.movie_started = false;
        leaving = false;
        return;
    }
    LOG_WARN(kScreenFadesLog, "528_ARCHIVE missing");
    // No replay ran: the extras the player came from stay the place to return to.
    flow_replay_state = 0;
    return_to_title(game, false);
}

// Moves between extras screens: half a second down to 0, the swap at 0, then half a second up
// again in later frames.
void step_pending_change(Ui& ui, game::Game& game, float seconds) {
    if (ui.pending_change) {
        ui.change_fade -= 2.0f * seconds;
        if (ui.change_fade > 0.0f) return;
        ui.change_fade = 0.0f;
        // Moved out before the reset, which would destroy the waiting screen.
        Screen next = std::move(*ui.pending_change);
        ui.pending_change.reset();
        if (ui.screen.is<Screen::Music>()) game::play_title_bgm(game);
        ui.screen = std::move(next);
        // Must follow the assignment, since it renews the list state of the current screen.
        reset_extras_screen(ui, game);
        return;
    }
    // A replay chart makes this fade sink to 0 and stay there for as long as it is shown.
    const Screen::Flowchart* chart = ui.screen.get_if<Screen::Flowchart>();
    if (chart != nullptr && chart->replay)
        ui.change_fade = std::max(ui.change_fade - 2.0f * seconds, 0.0f);
    else
        ui.change_fade = std::min(ui.change_fade + 2.0f * seconds, 1.0f);
}

void step_menu_flowchart(Ui& ui, game::Game& game, float tf) {
    if (!ui.menu_flowchart_request) {
        // A panel that is not fully shown waits for the notice to go. After a refused flowchart
        // request it therefore stays hidden until the message has closed.
        if (ui.screen.is<Screen::Menu>() && (ui.notice.state == Notice::kOff || ui.menu_page_alpha >= 1.0f))
            ui.menu_page_alpha = std::min(ui.menu_page_alpha + tf / kMenuPanelFrames, 1.0f);
        return;
    }
    ui.menu_page_alpha = std::max(ui.menu_page_alpha - tf / kMenuPanelFrames, 0.0f);
    if (ui.menu_page_alpha > 0.0f) return;
    // Cleared before the outcome is known, so a refusal is announced once and the panel can come
    // back.
    ui.menu_flowchart_request = false;
    if (ui.flowchart_available(game, false))
        open_flowchart(ui, game, false, std::nullopt);
    else
        ui.show_toast(game, kScreenFadesNoticeNoFlowchart, kScreenFadesNoticeFrames);
}

bool shows_common_window(const Ui& ui) {
    return ui.screen.is<Screen::SaveLoad>() || ui.screen.is<Screen::Config>() || ui.screen.is<Screen::Backlog>() ||
           ui.screen.is<Screen::Flowchart>() || (ui.screen.is<Screen::Gallery>() && !ui.extras_tab_mode);
}

void step_common_window(Ui& ui, float tf) {
    float& alpha = ui.update_state.common_window_alpha;
    // Shared by the screens listed above, so the window stays up when one of them follows another.
    // A full rise or fall takes 25 frames.
    alpha = std::clamp(alpha + (shows_common_window(ui) ? kCommonWindowRate : -kCommonWindowRate) * tf, 0.0f, 1.0f);
}

// Runs in two phases: `anim[0]` counts down the frames until the answer takes effect, then
// `anim[1]` fades what is left of the dialog. Input stays blocked only during the first.
void step_closing_dialog(Ui& ui, game::Game& game, render::Renderer& renderer, float frames) {
    if (!ui.closing_dialog.screen) return;
    float& timer = ui.closing_dialog.anim[0];
    float& remnant = ui.closing_dialog.anim[1];
    if (timer > 0.0f) {
        timer = std::max(timer - frames, 0.0f);
        if (timer > 0.0f) return;
        // Copied before the pop and the action, either of which may change the dialog's record.
        // The closing screen must be a `Confirm`, as the pointer is not checked.
        const ConfirmAction question = *ui.closing_dialog.screen->get_if<Screen::Confirm>();
        // Popped first, so the action runs with the screen beneath the dialog current.
        if (ui.screen.is<Screen::Confirm>()) ui.pop_screen();
        if (ui.closing_dialog.answer) ui.run_confirm_action(game, renderer, question);
        return;
    }
    remnant -= kNoticeRate * frames;
    if (remnant <= 0.0f) ui.closing_dialog = {};
}

void step_notice(Ui& ui, float frames) {
    // Advances even when no notice shows, hence its place before the early return.
    ui.update_state.confirm_alpha = std::min(ui.update_state.confirm_alpha + kNoticeRate * frames, 1.0f);
    if (ui.notice.state == Notice::kOff) return;
    ui.notice.time += frames;
    // `limit` counts from the notice's start, fade-in included, whereas `duration` below is used
    // up only at full alpha.
    if (ui.notice.state == Notice::kTimed && ui.notice.time >= ui.notice.limit) ui.notice.closing = true;
    if (ui.notice.closing) {
        ui.notice.alpha -= kNoticeRate * frames;
        if (ui.notice.alpha <= 0.0f) {
            ui.notice.alpha = 0.0f;
            ui.notice.state = Notice::kOff;
        }
    } else if (ui.notice.alpha < 1.0f) {
        ui.notice.alpha = std::min(ui.notice.alpha + kNoticeRate * frames, 1.0f);
    } else {
        ui.notice.duration -= frames;
        // In whole frames, a duration of 480 runs out on the 480th step at full alpha; the
        // fade-out begins on the next one.
        if (ui.notice.duration < 1.0f) ui.notice.closing = true;
    }
}

}  // namespace ostrel::ui
