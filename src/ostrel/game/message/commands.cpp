// The message commands: message lines of the script (its "ZM" references), text appended
// to the last line (MSAD), the page-style variable (PGST), the click-icon kind (WNTY)
// and the window commands CLO2 to CLO6.

#include <algorithm>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/message/text_layout_snapshot.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/settings_access.hpp"
#include "game/model/text_helpers.hpp"
#include "globals/engine_globals.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

using vm::command_code;
using vm::CommandArgs;

// A fade-in of the text started by a message line: -1/300 per ms.
constexpr float kLineFadeInRate = -1.0f / 300.0f;
// The colour pair of the line-mode variables: plain, read text and styled unread text.
constexpr std::pair<int32_t, int32_t> kPlainTone{255, 255};
// Each pair holds the high and the low byte of an RGB565 colour, which line_colour puts together
// again: 220 and 109 give 0xDC6D, 121 and 224 give 0x79E0.
constexpr std::pair<int32_t, int32_t> kReadTone{220, 109};
constexpr std::pair<int32_t, int32_t> kStyledTone{121, 224};
// The last line the line-mode variables have room for.
constexpr int32_t kLastLineModeLine = 11;
// CLO5 while fast-forwarding waits this long before the script goes on.
constexpr float kOpenWindowWaitMs = 166.66667f;
// The largest reveal cursor CLO5 sets.
constexpr float kRevealCursorCap = 99999.0f;

}  // namespace

// Sets up fade and voice, clears or keeps the page, adds the line and then sets the wait. The
// unexpanded text goes to the page, so that a language change can expand it again; the expanded
// text decides whether to wait and gives the copy text.
void Game::run_message_reference(const vm::ScriptCommand& cmd) {
    const std::string_view raw = CommandArgs::get(cmd, 0).value_or(std::string_view());
    awaiting_first_message = false;
    finish_stage_mark();
    if (rewind_counter > 0) rewind_counter -= 1;
    message_continues = false;

    line_voice_name = std::exchange(voice_name, std::nullopt);
    line_voice_code = line_voice_name ? uint16_t(scene_code_index(*line_voice_name, second_title())) : 0;

    MessagePage& page = message;
    // window_fade runs from 0, shown, to 1, hidden, and a negative rate fades in. A fade-in under
    // way is left alone; a window partly faded or closed starts again from hidden, and a fully
    // shown one just stays.
    if (page.window_fade_rate >= 0) {
        if (page.window_fade > 0 || vars.get(var_names::kWindowClosed) != 0) {
            page.window_fade = 1.0f;
            page.window_fade_rate = kLineFadeInRate;
        } else {
            page.window_fade_rate = 0;
        }
    }
    // Has to follow the test above, which reads the old value. On the second title a 2 set by CLO5
    // stays.
    if (!second_title() || vars.get(var_names::kWindowClosed) == 1) vars.set(var_names::kWindowClosed, 0);

    read_mark_step(cmd.name);
    const bool voice_started = start_line_voice();

    const std::string expanded = text_expand_variables(assets->text_lines.lines, raw);
    if (!(vars.get(var_names::kLineModeLine) >= 2 && vars.get(var_names::kLineMode) == 1)) clear_message_page(true);

    if (vars.get(var_names::kLineMode) == 1) write_line_mode_vars();

    const MarkerCut head = text_until_marker(expanded);
    add_message_line(text_until_marker(raw).head, head.complete);

    if (second_title() ? vars.get(var_names::kWindowClosed) != 2 : !fast_forward) reveal_hold_frame = frame_no + 1;
    set_copy_text(head.head);

    const HeadCut scratch = join_message_head(raw, {});
    scratch_text = scratch.text;
    const bool continues = scratch.marker_found && scratch.marker == 'n';
    // A line that goes on after "@n" does not wait for its voice.
    if (!head.complete) wait = WaitState::message(voice_started && !continues);
    if (!ended) record_message_line();
    message_continues = continues;
}

// Takes the pending voice, which can thus start only once, and returns true only where play_voice
// was called. The caller has the message wait for the voice on that result, so a logged voice
// gives no such wait.
bool Game::start_line_voice() {
    const std::optional<std::string> voice = std::exchange(pending_voice, std::nullopt);
    if (!voice) return false;
    if (std::exchange(log_voice, false)) {
        // A logged voice plays nothing: it ends the voices that still play and becomes
        // the line's voice for a replay, unless the voices are off for it.
        if (skip || fast_forward || !settings::sound_on(settings) || voice_group_muted(*voice)) return false;
        for (sound::VoiceSlot& slot : sound->voice_slots) slot.stop();
        message_voice = *voice;
        return false;
    }
    play_voice(*voice, true);
    return true;
}

void Game::write_line_mode_vars() {
    const int32_t n = std::clamp(vars.get(var_names::kLineModeLine), 0, kLastLineModeLine);
    std::pair<int32_t, int32_t> tone = kPlainTone;
    if (second_title()) {
        const int32_t s = window_style();
        // Option 2 keeps the plain tone. Under the other options styles above 2 get the styled
        // tone, read or not; the read tone needs option 1, a read message and a style below 3.
        const uint16_t option = settings::read_text_tone(settings);
        if (option == 1 && message_read)
            tone = s < 3 ? kReadTone : kStyledTone;
        else if (option != 2)
            tone = s > 2 ? kStyledTone : kPlainTone;
    }
    const auto set = [&](int32_t base, int32_t value) { vars.set(resolve_var_name(fmt::format("F{}", base + n)), value); };
    set(799, tone.first);
    set(810, tone.second);
    set(824, vars.get(var_names::kLineTextOrigin));
    set(835, vars.get(var_names::kLineRecordedValue));
}

bool Game::run_message_command(render::Renderer& /*renderer*/, const vm::ScriptCommand& cmd) {
    MessagePage& page = message;
    const int32_t t = CommandArgs::int_or(cmd, 0, 0);
    const auto fade_in = [&](float ms) {
        page.window_fade = 1.0f;
        page.window_fade_rate = -1.0f / ms;
    };
    const auto fade_out = [&](float ms) { page.window_fade_rate = 1.0f / ms; };
    const auto hide_now = [&] {
        page.window_fade = 1.0f;
        page.window_fade_rate = 0;
    };
    const auto show_now = [&] {
        page.window_fade = 0;
        page.window_fade_rate = 0;
    };
    const auto open_window = [&] {
        page.message_visible = true;
        page.window_fast_fade = false;
        page.window_alpha = 1.0f;
        vars.set(var_names::kWindowClosed, 0);
    };

    switch (cmd.code) {
    case command_code("MSAD"): {
        const std::string_view raw = CommandArgs::get(cmd, 0).value_or(std::string_view());
        message_continues = false;
        std::string previous = std::exchange(scratch_text, std::string());
        // The end marker of the earlier text would otherwise stand in the middle of the joined
        // one: "Yes@k" goes on as "Yes".
        if (std::string_view(previous).ends_with("@k")) previous.resize(previous.size() - 2);
        const HeadCut scratch = join_message_head(raw, previous);
        scratch_text = scratch.text;
        const std::string expanded = text_expand_variables(assets->text_lines.lines, raw);
        const MarkerCut head = text_until_marker(expanded);
        append_message_text(text_until_marker(raw).head, head.complete);
        if (!head.complete) wait = WaitState::message(false);
        // Appended text with nothing before its marker keeps the copy text set earlier.
        if (!head.head.empty()) set_copy_text(head.head);
        refresh_backlog_message();
        message_continues = scratch.marker_found && scratch.marker == 'n';
        return true;
    }
    case command_code("PGST"):
        vars.set(var_names::kSlotPictureState, t);
        return true;
    case command_code("WNTY"):
        page.click_icon_kind = t;
        // The variable only tells zero from non-zero, while the page keeps the number: a 2 is
        // stored as 1 here, yet draw_click_icon tests the page's kind for exactly 1.
        vars.set(var_names::kClickIconKind, t != 0 ? 1 : 0);
        return true;
    case command_code("CLO2"):
        clear_message_page(true);
        page.message_visible = false;
        page.window_alpha = 0;
        vars.set(var_names::kWindowClosed, 1);
        return true;
    case command_code("CLO3"):
        if (!second_title() && page.message_visible) {
            page.message_visible = false;
            page.window_fast_fade = true;
            vars.set(var_names::kWindowClosed, 1);
        }
        return true;
    case command_code("CLO4"):
        if (!second_title()) {
            if (t > 0 && !skip) {
                // A CLO4 during a fade-out hides the window at once. A fade-in under way jumps to
                // fully shown first, so that the fade-out runs its full time.
                if (page.window_fade_rate > 0) {
                    hide_now();
                } else {
                    if (page.window_fade_rate < 0) page.window_fade = 0;
                    fade_out(float(t));
                }
            } else {
                hide_now();
            }
        } else if (t > 0 && !skip && !fast_forward) {
            if (page.window_fade_rate < 0 || page.window_fade == 0) {
                page.window_fade = 0;
                fade_out(float(t));
            } else {
                hide_now();
            }
        } else if (t >= 0 || page.window_fade_rate <= 0) {
            // A negative time lets a fade-out under way run on; the other cases that reach this
            // branch hide at once.
            hide_now();
        }
        return true;
    case command_code("CLO5"):
        if (!second_title()) {
            if (t > 0 && !skip) {
                // Only a window that is closing, closed or fully hidden fades in; one already in
                // view is shown at once. The closed variable must be read before open_window sets
                // it to 0.
                if (page.window_fade_rate > 0 || vars.get(var_names::kWindowClosed) != 0 || page.window_fade >= 1)
                    fade_in(float(t));
                else
                    show_now();
            } else {
                show_now();
            }
            open_window();
        } else {
            // The argument is a mode here, not a time: 0 and 2 put the reveal cursor at the end of
            // the laid-out text, and 2 and 3 let fast-forwarding go on. Values other than 0 and 2
            // only turn a non-zero closed variable into 1.
            if (t == 0 || t == 2) {
                vars.set(var_names::kWindowClosed, 2);
                page.reveal_cursor = std::min(float(page.layout_counter), kRevealCursorCap);
            } else if (vars.get(var_names::kWindowClosed) != 0) {
                vars.set(var_names::kWindowClosed, 1);
            }
            if (t != 2 && t != 3 && fast_forward) {
                end_fast_forward(false);
                wait = WaitState::time(kOpenWindowWaitMs, !no_click);
            }
        }
        return true;
    case command_code("CLO6"):
        if (t > 0 && !skip && !fast_forward) {
            // Unlike in CLO5, only a closed value of 1 counts, so a window left at 2 is shown at
            // once unless it is fading out or fully hidden.
            if (page.window_fade_rate > 0 || vars.get(var_names::kWindowClosed) == 1 || page.window_fade >= 1)
                fade_in(float(t));
            else
                show_now();
        } else {
            show_now();
        }
        open_window();
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel::game
