// The screens' fades and the transitions between them: the exit fade and its pending
// action, each screen's fade in and out, what leaving a faded screen does, the extras'
// cross-fade, the menu panel, the common window, the closing dialog and the notice line.
#include <algorithm>

#include "base/error.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "movie/player.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kScreenFadesLog = "ostrel::ui";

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
    if (embers.strength_rate < 0.0f) embers.strength = 0.0f;
    if (embers.strength_rate > 0.0f) embers.strength = 1.0f;
    embers.strength_rate = 0.0f;
}

}  // namespace

bool Ui::flowchart_available(const game::Game& game, bool first_list) const {
    const auto bits = flow_input_bits(game);
    if (first_list) return bits[kFirstChartList].size() >= 2 && bits[kFirstChartList][1] != 0;
    const int32_t scene = game::var(game, "F110");
    const bool blocked = scene >= kChartBlockedFirst && scene <= kChartBlockedLast;
    return !blocked && bits[kStoryChartList].size() >= 2 && bits[kStoryChartList][1] != 0;
}

float Ui::title_frames(const game::Game& game, float frames) const {
    // The title's clocks stand still from the title movie's start until it runs.
    if (screen.is<Screen::Title>() && title.movie_started && game::movie_player(game) &&
        (game::movie_player(game)->hold_counter != 0 || game::movie_player(game)->finished))
        return 0.0f;
    return frames;
}

void Ui::step_exit_fade(game::Game& game, render::Renderer& renderer, float tf) {
    if (title.exit_fade_step == 0.0f) return;
    title.exit_fade = std::clamp(title.exit_fade + title.exit_fade_step * tf, 0.0f, UpdateState::kExitThreshold);
    if (title.exit_fade <= 0.0f) {
        title.exit_fade_step = 0.0f;
        title.exit_fading = false;
    } else if (title.exit_fade >= update_state.exit_threshold) {
        title.exit_fade_step = 0.0f;
        update_state.exit_threshold = UpdateState::kExitThreshold;
        const UiAction due = std::exchange(title_exit_action, UiAction{});
        if (!due.is_none()) run_action(game, renderer, due);
    }
}

void Ui::step_screen_fade(game::Game& game, render::Renderer& renderer, float tf) {
    const FadeRates rates = fade_rates(screen);
    if (!leaving) {
        const bool rising = screen_fade < 1.0f;
        screen_fade = std::min(screen_fade + rates.in * tf, 1.0f);
        if (rising && screen_fade >= 1.0f && screen.is_extras()) extras_clocks.cursor_moved = update_state.screen_time;
        return;
    }
    screen_fade -= rates.out * tf;
    if (screen_fade > 0.0f) return;
    if (update_state.quit_after_fade) {
        screen_fade = 0.0f;
        return;
    }
    leave_faded_screen(game, renderer);
}

void Ui::leave_faded_screen(game::Game& game, render::Renderer& renderer) {
    const Screen old = screen;
    if (old.is<Screen::Config>()) game::write_window_tone_vars(game);
    if (std::exchange(update_state.loaded, false)) {
        leaving = false;
        enter_game_screen();
        return;
    }
    // A replay chosen on the flowchart or the endings starts once its screen has faded.
    if (flow_replay_state == kReplayRequested) {
        flow_replay_state = kFlowReplayRunning;
        open_archive_scene(game, replay_request.scene);
        return;
    }
    const bool jump = std::exchange(rewind_pending, false);
    if (const Screen::Backlog* page = old.get_if<Screen::Backlog>(); page != nullptr && jump) {
        const uint64_t back = page->scroll + 1;
        if (back <= game::backlog_size(game))
            game::restore_backlog_entry(game, renderer, game::backlog_size(game) - back, 1);
        else
            play_sound(game, kScreenFadesSoundRefuse);
        pop_screen();
    } else if (old.is_extras()) {
        if (music_room().playing) {
            music_room().playing.reset();
            music_room().paused = false;
            stop_music_scaled(game, kExtrasMusicDivisor, kExtrasSilentFade);
        }
        pop_screen();
    } else {
        pop_screen();
        const Screen::Flowchart* chart = old.get_if<Screen::Flowchart>();
        if (chart != nullptr && chart->replay) {
            if (screen.is<Screen::Gallery>() || screen.is<Screen::Movies>() || screen.is<Screen::Endings>())
                game::play_title_bgm(game);
            if (screen.is<Screen::Gallery>()) gallery_after_replay();
            // The extras screen is current from this frame on: its shown time starts at 0.
            if (screen.is_extras()) extras_clocks.cursor_moved = 0;
        }
    }

    if (screen.is<Screen::Title>()) {
        if (old.is_extras()) {
            replay_return_tab = extras_tab_left(old);
            embers.strength_rate = embers.second_rate = kEmbersBackToTitle;
            embers.rising = false;
            const EmberField kept = embers;
            enter_title_screen(game);
            embers = kept;
            title.exit_fading = true;
            const auto item = action_position(game, UiAction::of(UiAction::ExtrasFromTitle));
            if (item) focus = SavedFocus::at(*item);
            return;
        }
        settle_embers(embers);
        if (const auto slot = std::exchange(update_state.title_load, std::nullopt)) {
            if (game::second_title(game)) {
                orvain_title_begin_exit(game, int64_t(*slot));
                return;
            }
            stop_music_scaled(game, kMusicFadeDivisor, kSilentMusicFade);
            title.logo_hidden = true;
            title.fade_markers = {};
            title.exit_fading = false;
            title.exit_fade_step = kTitleLoadExitStep;
            title_exit_action = UiAction::with_u64(UiAction::LoadSlot, *slot);
        }
    } else if (is_on_game_screen()) {
        if (old.is<Screen::Menu>()) {
            settle_embers(embers);
        } else {
            embers.strength_rate = embers.second_rate = kEmbersBackToGame;
            embers.rising = false;
        }
    }
}

void Ui::open_archive_scene(game::Game& game, int32_t scene) {
    if (auto written = persist_savedata(game); !written) LOG_WARN(kScreenFadesLog, "{:#}", written.error());
    if (game::start_archive_scene(game, scene)) {
        screen = Screen::Game{};
        screen_stack.clear();
        title.movie_started = false;
        leaving = false;
        return;
    }
    LOG_WARN(kScreenFadesLog, "528_ARCHIVE missing");
    flow_replay_state = 0;
    return_to_title(game, false);
}

void Ui::step_pending_change(game::Game& game, float seconds) {
    if (pending_change) {
        change_fade -= 2.0f * seconds;
        if (change_fade > 0.0f) return;
        change_fade = 0.0f;
        Screen next = std::move(*pending_change);
        pending_change.reset();
        if (screen.is<Screen::Music>()) game::play_title_bgm(game);
        screen = std::move(next);
        reset_extras_screen(game);
        return;
    }
    const Screen::Flowchart* chart = screen.get_if<Screen::Flowchart>();
    if (chart != nullptr && chart->replay)
        change_fade = std::max(change_fade - 2.0f * seconds, 0.0f);
    else
        change_fade = std::min(change_fade + 2.0f * seconds, 1.0f);
}

void Ui::step_menu_flowchart(game::Game& game, float tf) {
    if (!menu_flowchart_request) {
        if (screen.is<Screen::Menu>() && (toast_state == kToastOff || menu_page_alpha >= 1.0f))
            menu_page_alpha = std::min(menu_page_alpha + tf / kMenuPanelFrames, 1.0f);
        return;
    }
    menu_page_alpha = std::max(menu_page_alpha - tf / kMenuPanelFrames, 0.0f);
    if (menu_page_alpha > 0.0f) return;
    menu_flowchart_request = false;
    if (flowchart_available(game, false))
        open_flowchart(game, false, std::nullopt);
    else
        show_toast(game, kScreenFadesNoticeNoFlowchart, kScreenFadesNoticeFrames);
}

bool Ui::shows_common_window() const {
    return screen.is<Screen::SaveLoad>() || screen.is<Screen::Config>() || screen.is<Screen::Backlog>() ||
           screen.is<Screen::Flowchart>() || (screen.is<Screen::Gallery>() && !extras_tab_mode);
}

void Ui::step_common_window(float tf) {
    float& alpha = update_state.common_window_alpha;
    alpha = std::clamp(alpha + (shows_common_window() ? kCommonWindowRate : -kCommonWindowRate) * tf, 0.0f, 1.0f);
}

void Ui::step_closing_dialog(game::Game& game, render::Renderer& renderer, float frames) {
    if (!closing_dialog.screen) return;
    float& timer = closing_dialog.anim[0];
    float& remnant = closing_dialog.anim[1];
    if (timer > 0.0f) {
        timer = std::max(timer - frames, 0.0f);
        if (timer > 0.0f) return;
        const ConfirmAction question = *closing_dialog.screen->get_if<Screen::Confirm>();
        if (screen.is<Screen::Confirm>()) pop_screen();
        if (closing_dialog.answer) run_confirm_action(game, renderer, question);
        return;
    }
    remnant -= kNoticeRate * frames;
    if (remnant <= 0.0f) closing_dialog = {};
}

void Ui::step_notice(float frames) {
    update_state.confirm_alpha = std::min(update_state.confirm_alpha + kNoticeRate * frames, 1.0f);
    if (toast_state == kToastOff) return;
    toast_time += frames;
    if (toast_state == kToastTimed && toast_time >= toast_limit) toast_closing = true;
    if (toast_closing) {
        toast_alpha -= kNoticeRate * frames;
        if (toast_alpha <= 0.0f) {
            toast_alpha = 0.0f;
            toast_state = kToastOff;
        }
    } else if (toast_alpha < 1.0f) {
        toast_alpha = std::min(toast_alpha + kNoticeRate * frames, 1.0f);
    } else {
        toast_duration -= frames;
        if (toast_duration < 1.0f) toast_closing = true;
    }
}

}  // namespace ostrel::ui
