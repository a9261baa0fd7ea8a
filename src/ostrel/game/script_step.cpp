// One script step: advance what moves with time, end the wait that is over, run
// commands until one waits or ends the run, then poll the loads, preload what the next
// commands need and trim the texture cache.

#include <algorithm>
#include <charconv>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "game/game.hpp"
#include "game/model/layer_grade.hpp"
#include "game/model/message_window_units.hpp"
#include "game/model/script_var_names.hpp"
#include "grade/grade.hpp"
#include "movie/player.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

// Each step moves clocks and animations first, lets the wait rules act on the result, and only
// then lets `run_commands` execute prepared commands from `pc`. A pause cuts the step short after
// the clock, the sound loader and a permitted movie. State is handed on through member flags: a
// run that leaves `refresh_after_run` set makes the following unpaused step reload the layer
// images and return without running commands. `wait`, `delay_ms` and the budget decide how far a
// run gets, while fast-forward clears most waits and advances the motions in large jumps instead.
constexpr std::string_view kScriptStepLog = "ostrel::game";
// A fast-forward moves the layer motions on by this much at each wait.
constexpr float kFastForwardMotionMs = 1000.0f;
using vm::command_code;
using vm::CommandArgs;
using vm::CommandKind;

// A named argument "`digits:value" with a numeric value, as the log writes it.
bool loggable_named(std::string_view arg) {
    // The digits must be an unsigned 32-bit number filling the whole space before the colon.
    // `from_chars` takes no plus sign, so one is removed first: "`+7:3" passes, while "`+:3" fails
    // on empty digits and "`-1:3" on the minus.
    if (arg.size() < 3 || arg[0] != '`') return false;
    const size_t colon = arg.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view digits = arg.substr(1, colon - 1);
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
    return vm::parse_trimmed_i32(arg.substr(colon + 1)).has_value();
}

bool waits_cleared_by_fast_forward(WaitKind k) {
    // A wait of another kind survives fast-forward, and the check at the top of the command loop
    // then ends the run with that wait still set.
    return k == WaitKind::Time || k == WaitKind::Click || k == WaitKind::Transition || k == WaitKind::Layer ||
           k == WaitKind::Voice || k == WaitKind::Message;
}

}  // namespace

// Replaces the contents of `out`, so a caller can reuse one string. Up to four arguments are
// written, and skipped ones don't use up a place: "10", "", "abc", "20" gives the name followed by
// 10 and 20.
void write_command_log_text(std::string& out, const vm::ScriptCommand& cmd) {
    out.clear();
    if (cmd.kind == CommandKind::Message) {
        out.append("_ZM");
        return;
    }
    if (cmd.kind == CommandKind::Label) {
        out.push_back('_');
        out.append(utf8::truncate(cmd.name, std::min<size_t>(cmd.name.size(), 2)));
        return;
    }
    out.append(cmd.name);
    size_t written = 0;
    for (const std::string& raw : cmd.args) {
        if (written == 4) break;
        const std::string_view arg = utf8::trim(raw);
        if (arg.empty()) continue;
        if (arg[0] == '`') {
            if (!loggable_named(arg)) continue;
            out.push_back(' ');
            out.append(arg);
        } else {
            const auto v = vm::parse_trimmed_i32(arg);
            if (!v) continue;
            // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion always
            // fits and `ec` needs no check.
            char buf[16];
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *v);
            out.push_back(' ');
            out.append(buf, end);
        }
        ++written;
    }
}

std::vector<CommandLogEntry> Game::recent_command_log(size_t count) const {
    const size_t n = std::min(count, command_log.size());
    std::vector<CommandLogEntry> out;
    out.reserve(n);
    // With an empty log or a count of zero, `n` is 0 and the loop starts at its end, so the
    // unsigned subtraction can't wrap.
    for (size_t i = command_log.size() - n; i < command_log.size(); ++i) out.push_back(command_log.at(i));
    return out;
}

// Moves on by fixed amounts, whatever time has really passed. Outside fast-forward, `script_step`
// calls it once after a run that asks for a refresh, on top of the motion time that step has
// already added.
void Game::fast_forward_animations(render::Renderer& renderer) {
    run_pending_se_commands(1066.6666f);
    advance_layer_motions(renderer, kFastForwardMotionMs);
}

void Game::advance_layer_motions(render::Renderer& renderer, float dt_ms) {
    for (size_t slot = 0; slot < stage::kLayerSlots; ++slot) {
        const std::optional<stage::LayerRecord>& rec = layers.records[slot];
        if (!rec || !rec->motion) continue;
        // A copy, because the record is looked up again after the sample is applied and may no
        // longer hold this motion.
        const stage::LayerMotion bound = *rec->motion;
        float& clock = motion_clock_ms[slot];
        // The clock keeps fractions but the binding holds whole numbers, so the truncated clock is
        // compared. A clock of 250.7 agrees with 250 and keeps its .7; if the value was set to 0
        // meanwhile, the clock restarts from 0.
        if (trunc_sat<int16_t>(clock) != bound.value) clock = float(bound.value);
        motion::MotionState state{bound.id, clock, bound.finished, bound.paused};
        motion::MotionSample defaults;
        defaults.value = layer_channel_values(int64_t(slot));
        const motion::MotionSample sample = motion.advance_all(state, defaults, dt_ms);
        // A looping motion's clock stays inside the motion, and an ended one at its end.
        clock = motion.wrap_time(state.id, state.time).second;
        apply_motion_sample(renderer, int64_t(slot), sample);
        if (std::optional<stage::LayerRecord>& now = layers.records[slot]; now && now->motion) {
            now->motion->finished = state.finished;
            // Writing the truncated clock back makes the comparison at the next advance agree,
            // which preserves the fraction.
            now->motion->value = trunc_sat<int16_t>(clock);
        }
    }
}

int32_t Game::first_line_text_origin() const {
    constexpr int32_t kPlain = 65, kPlainEnglish = 55;
    constexpr int32_t kLastStyleWithOrigin = 98;
    if (!second_title()) return kPlain;
    const int32_t style = window_style();
    // The first title has already returned 65 whatever the text language; only the second title
    // tells English apart, for styles outside the framed range.
    if (style < kFirstFramedStyle || style > kLastStyleWithOrigin) return english_text() ? kPlainEnglish : kPlain;
    // The styled window's text origin in the 640x448 layout space, with the window's
    // vertical offset and no horizontal one.
    const float y = window_text_origin(style, 0, message_window_offset().second).second / kLayoutToLogicalY;
    return trunc_sat<int32_t>(y);
}

void Game::script_step(render::Renderer& renderer, float dt, bool first) {
    // This clock and the sound loader come before the pause check, so both go on during a pause.
    step_clock_ms += dt;
    sound->poll_bgm_loader();

    if (paused) {
        if (movie && (movie->runs_in_background || movie_runs_when_paused)) {
            if (auto audio = movie->update(renderer, dt))
                sound->play_movie_audio(std::make_shared<const audio::DecodedSound>(std::move(*audio)));
            if (movie->last_error) {
                if (screen_ends_failed_movie) return;
                fatal_error = std::move(movie->last_error);
                // The explicit reset leaves the movie without an error, whatever the move left
                // behind.
                movie->last_error.reset();
                return;
            }
            if (movie->finished) end_movie();
        }
        return;
    }

    // Skipping with fewer than two steps per frame stretches time eightfold for effects, motions
    // and transitions: a `dt` of 16 ms becomes 128. The message window, text reveal, choices and
    // movie still get the plain `dt`.
    const bool fast_skip = skip && steps_per_frame < 2;
    const float sdt = fast_skip ? 8 * dt : dt;
    run_clock_ms = std::min(run_clock_ms + dt, 20000.0f);

    {
        const sound::VoiceSlot& v = sound->voice_slots[sound->current_voice_slot & 1];
        const bool voice_over =
            !v.active || (v.finished && v.end_time <= sound->clock() - sound::kLingerMs);
        // The flag is up only during a click wait, and a finished voice counts as over only once
        // its end lies at least `kLingerMs` behind the sound clock.
        layers.voice_flag = wait.is(WaitKind::Click) && voice_over;
    }
    layers.tick_effects(sdt);
    advance_focus_effect(sdt);
    advance_screen_effect(sdt);
    advance_layer_motions(renderer, sdt);
    advance_shake(sdt);
    advance_sway(sdt);

    if (transition.state == 0) {
        transition.elapsed += sdt;
        if (transition.elapsed >= transition.duration || fast_skip) transition.release();
    }

    {
        // Must run before the reveal, which needs its result.
        const bool hold = advance_message_window(dt, skip);
        advance_glyph_motion(dt);
        advance_reveal(dt, hold);
    }
    // Steps called with `first` false leave these two where they are.
    if (first) {
        advance_choice(dt);
        advance_teatime(dt);
    }
    // A movie's failure ends the frame.
    if (advance_movie(renderer, dt)) return;

    // Placed after the timed updates so the rules see this step's state, and before the run so
    // that a wait ended here lets commands run in the same step.
    apply_wait_rules(dt, sdt, fast_skip);

    if (skip) {
        if (pc != stuck_pc) {
            stuck_pc = pc;
            stuck_ms = 0;
        } else {
            const float before = stuck_ms;
            stuck_ms += dt;
            // Testing both sides of the limit warns once per stall: going from 4990 to 5006 ms
            // logs, and the step after starts above 5000 and stays quiet.
            if (before <= 5000.0f && stuck_ms > 5000.0f) {
                // `run_commands` moves `pc` on before executing, so the command that set the wait
                // is normally the one before it. Zero is kept apart because the subtraction would
                // wrap.
                const uint64_t at = pc == 0 ? 0 : pc - 1;
                std::string text;
                if (at < scene->commands.size()) {
                    write_command_log_text(text, scene->commands[at]);
                }
                LOG_WARN(kScriptStepLog, "stuck at scene {} pc {} wait {}: {}", scene_index, pc, wait_debug_text(wait), text);
            }
        }
    }

    if (staff_sequence && vars.get(var_names::kStaffSequence) == 0) end_staff_sequence();

    vars.set(var_names::kFirstLineTextOrigin, first_line_text_origin());

    if (second_title()) {
        static constexpr uint16_t kNoBackdrop[] = {59,  66,  73,  74,  137, 138, 163, 187, 192,
                                                   197, 208, 210, 213, 216, 247};
        const bool off = (scene_index >= 6 && scene_index <= 11) || (scene_index >= 129 && scene_index <= 135) ||
                         std::find(std::begin(kNoBackdrop), std::end(kNoBackdrop), scene_index) !=
                             std::end(kNoBackdrop);
        layers.backdrop = !off;
    }

    if (refresh_next_step) {
        refresh_next_step = false;
        // The refreshed stage shows the layers as they stand: the commit below must not
        // start the second title's alpha fade again.
        for (std::optional<stage::LayerRecord>& rec : layers.records) {
            if (!rec) continue;
            rec->fade_from = 0;
            rec->fade_ticks = 0;
            rec->fade_ease = 0;
        }
        reload_layer_images(renderer);
        transition.release();
        // With the transition released there is nothing left to wait for, so its wait goes too.
        if (wait.is(WaitKind::Transition)) wait = WaitState::none();
        return;
    }

    if (skip && !fast_forward && wait.is(WaitKind::None) && !ended) {
        // While skipping, runs are spaced by accumulated frame time. Returning early also puts off
        // load polling, preloading and cache trimming.
        if (frame_acc_ms < 15.666666f) return;
        frame_acc_ms = 0;
    }

    // A pending delay holds back only the commands; the rest of the step still runs.
    if (delay_ms <= 0) run_commands(renderer, fast_skip);

    if (refresh_after_run && !fast_forward) fast_forward_animations(renderer);
    assets->poll_loads(renderer);
    if (!fast_forward) preload_ahead();

    if (refresh_after_run && regrade_layers) {
        regrade_layers = false;
        regrade_visible_layers();
        // Set before the check below, so the new grades reach the images in this same step.
        reload_layers = true;
    }
    if (reload_layers) {
        reload_layers = false;
        if (!fast_forward) {
            reload_layer_images(renderer);
            transition.release();
            if (wait.is(WaitKind::Transition)) wait = WaitState::none();
        }
    }
    refresh_next_step = refresh_after_run;
    refresh_after_run = false;

    if (vars.get(var_names::kLineMode) == 1 && vars.get(var_names::kLineModeLine) == 0 && !message.page_lines.empty())
        clear_message_page(true);
    assets->trim_texture_cache(400);
}

void Game::run_commands(render::Renderer& renderer, bool /*fast_skip*/) {
    int32_t budget = kRunBudget;
    uint64_t unbudgeted = 0;
    // Hold the scene: a command may replace it while it runs. Taken again only when it
    // changes, not for every command.
    std::shared_ptr<const vm::ParsedScene> current;
    for (;;) {
        if (!wait.is(WaitKind::None) || ended || rewinding || end_at_halt[0] || end_at_halt[1] || budget < 1) {
            stall_warned_ = false;  // the run stopped on its own: a later stall warns again
            return;
        }
        if (current != scene) {
            current = scene;
            // A scene's commands are prepared when they first run, and kept while the
            // script stays in it.
            if (prepared_script_.scene != current) {
                prepared_script_.scene = current;
                // Clearing before resizing makes every entry new; a resize alone would keep
                // entries prepared for the previous scene.
                prepared_script_.commands.clear();
                prepared_script_.commands.resize(current->commands.size());
            }
        }
        if (pc >= current->commands.size()) {
            LOG_INFO(kScriptStepLog, "scene {} ran off the end", scene_index);
            ended = true;
            return;
        }
        const vm::ScriptCommand& cmd = current->commands[pc];
        PreparedCommand& prepared = prepared_script_.commands[pc];
        if (!prepared.ready) prepare_command(prepared, cmd, current.get());
        CommandLogEntry& entry = command_log.push();
        entry.scene = scene_index;
        entry.pc = pc;
        // Advanced before execution, so a command that sets `pc` itself has the last word and a
        // wait resumes at the next command. The log entry takes scene and `pc` before either can
        // change.
        pc += 1;
        entry.text.assign(prepared.log_text);

        execute_prepared(renderer, cmd, prepared);

        bool stop = command_ends_run(prepared, cmd, second_title());
        if (!stop) {
            stop = stop_after_command;
            stop_after_command = false;
        }
        if (fast_forward) {
            // Has to come before the wait is cleared below, because the condition reads it.
            if (!wait.is(WaitKind::None) || stop) fast_forward_animations(renderer);
            if (waits_cleared_by_fast_forward(wait.kind)) {
                wait = WaitState::none();
                message.message_waiting = false;
                click_wait_ms = 0;
            }
            // No budget under fast-forward, but a loop that never waits must not hang
            // the worker: end the run as a spent budget would.
            if (++unbudgeted >= kFastForwardCap) {
                if (!stall_warned_)
                    LOG_WARN(kScriptStepLog, "fast-forward ran {} commands without a wait at scene {} pc {}", unbudgeted,
                             scene_index, pc);
                stall_warned_ = true;
                return;
            }
        } else if (wait.is(WaitKind::None) && stop) {
            // Raises the delay to at least 12.5 ms without shortening a longer one: 0 becomes
            // 12.5, 40 stays 40.
            delay_ms = std::max(delay_ms, 12.5f);
            stall_warned_ = false;
            return;
        } else {
            // A command that set a wait also lands here; the check at the top of the loop then
            // ends the run.
            budget -= 1;
        }
        if (delay_ms > 0) return;
    }
}

void Game::regrade_visible_layers() {
    for (auto& rec : layers.records) {
        if (!rec || !rec->image()) continue;
        // Only marks the layer; `script_step` requests the reload right after this call.
        if (update_layer_grade_request(*rec)) rec->regrade_pending = true;
    }
}

}  // namespace ostrel::game
