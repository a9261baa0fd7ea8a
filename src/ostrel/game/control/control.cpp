// The control commands of the scene scripts: variables, conditions, jumps, scene
// entry, script end, timed waits, skip control, replay and save points; and the
// operations on command positions they share.

#include <charconv>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/settings_access.hpp"
#include "game/model/text_helpers.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

// Executes the script commands that steer control flow. Each command arrives with a prepared form
// whose operands and label target may already be resolved; conditions are tested first and jump
// only when they fail. Jumps within a scene move `pc`, while scene changes replace `scene`,
// `scene_index` and `pc` together. Read marks, `R` flag bits and `ending_bits` record progress,
// and later conditions and skip decisions read them back.
constexpr std::string_view kControlLog = "ostrel::game";
using vm::command_code;
using vm::CommandArgs;

// A frame count as the wait time: max(n, 1) x 50 / 3 ms.
float frames_to_ms(int64_t n) { return float(std::max<int64_t>(n, 1)) * 50.0f / 3.0f; }

// Pads to three digits, so 7 gives F007 and 267 gives F267.
std::string flag_var_name(int64_t number) { return fmt::format("F{:03}", number); }

// "@12" and "@+12": the number; none for any other text after the "@".
std::optional<uint64_t> at_number(std::string_view rest) {
    // A lone "@+" leaves nothing after this and counts as text, not as position 0.
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    for (const char c : rest)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    return ec == std::errc() ? n : UINT64_MAX;  // a position past every scene ends it
}

// Renders the command into `scratch` and compares its start. The caller passes one string for a
// whole search, so its storage is reused from command to command.
bool rendering_starts_with(const vm::ScriptCommand& cmd, std::string_view prefix, std::string& scratch) {
    scratch.clear();
    append_command_text(cmd, scratch);
    return std::string_view(scratch).starts_with(prefix);
}

std::string label_debug(std::optional<std::string_view> label) {
    if (!label) return "None";
    std::string out = "Some(\"";
    for (const char c : *label) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out += "\")";
    return out;
}

}  // namespace

// On a missing label `pc` is left alone, so the script goes on from where it was.
bool Game::goto_label(std::string_view label) {
    if (const auto at = scene->label_index(label)) {
        pc = *at;
        return true;
    }
    LOG_WARN(kControlLog, "label {} not found in scene {}", label, scene_index);
    return false;
}

// The start is worked out against the new scene before any member but `ended` changes, so a failed
// load leaves the old scene and position in place. A label is "@" with a command number, "@" with
// the beginning of a command's text, or a plain label name; one that is not found starts the scene
// at 0.
bool Game::enter_scene(uint64_t index, std::optional<std::string_view> label) {
    std::shared_ptr<const vm::ParsedScene> next = assets->parsed_scene(index);
    if (!next) {
        LOG_ERROR(kControlLog, "scene {} missing", index);
        ended = true;
        return false;
    }
    const auto& names = assets->scene_table.names;
    LOG_INFO(kControlLog, "scene {} {} label {}", index, index < names.size() ? std::string_view(names[index]) : "?",
             label_debug(label));
    uint64_t start = 0;
    if (label && label->starts_with('@')) {
        const std::string_view rest = label->substr(1);
        if (const auto n = at_number(rest)) {
            start = *n;
        } else {
            std::string scratch;
            for (size_t i = 0; i < next->commands.size(); ++i)
                if (rendering_starts_with(next->commands[i], rest, scratch)) {
                    // Starts up to eight commands ahead of the match: a match at 20 starts at 12,
                    // one at 5 starts at 0. The test also keeps the unsigned subtraction from
                    // wrapping.
                    start = i < 8 ? 0 : i - 8;
                    break;
                }
        }
    } else if (label) {
        start = next->label_index(*label).value_or(0);
    }
    scene_index = index;
    scene = std::move(next);
    pc = start;
    wait = WaitState::none();
    ended = false;
    return true;
}

// Fast forward is ended first, before sound and effects are reset. The scene and `pc` stay as they
// are; `ended` alone marks the stop.
void Game::end_script() {
    if (fast_forward) end_fast_forward(true);
    sound->stop_se(-1);
    sound->channel_percents.fill(100);
    sound->channel_pans.fill(0);
    sound->channel_flags.fill(false);
    sound->music_word = 0;
    for (auto& slot : sound->voice_slots) slot.stop();
    if (!keep_music) {
        // Playing music fades as MSTP fades it (its volume in percent x 100 / 25000.201
        // seconds); music already stopping ends almost at once.
        constexpr double kStoppingMusicFade = 0.004;
        constexpr float kEndFadeDivisor = 25000.201f;
        const bool playing = sound->bgm.state != sound::BgmState::None;
        // At an own volume of 1.0 this is 10000 / 25000.201, about 0.4 seconds; at 0.5 it is about
        // 0.2.
        sound->stop_bgm(playing ? double(sound->bgm.own_volume * 100.0f * 100.0f / kEndFadeDivisor)
                                : kStoppingMusicFade);
    }
    // The request to keep the music holds for one script end only.
    keep_music = false;
    sway.active = -1;
    sway.remaining = 0;
    screen_effect.turn_off();
    ended = true;
}

// A message is marked as read when the next one arrives, not when it is shown, so the mark of the
// previous message has to be stored before `read_mark` is replaced.
void Game::read_mark_step(std::string_view name) {
    if (read_mark && read_mark->first < read_marks.size()) {
        uint8_t& b = read_marks[read_mark->first];
        // Levels only rise, so going through a lower level again does not lose a higher one.
        if (b < read_mark->second) b = uint8_t(read_mark->second);
    }
    const auto code = parse_code_list(name);
    // A name that does not parse has no mark to store later and counts as unread, but it does not
    // stop skipping.
    if (!code) {
        read_mark.reset();
        message_read = false;
        return;
    }
    read_mark = std::pair{code->position, code->level};
    const uint8_t b = code->position < read_marks.size() ? read_marks[code->position] : 0;
    // A stored level of 2 makes levels 1 and 2 read and 3 unread. A stored 0 means unread at every
    // level, as does a position past the end of the table.
    message_read = b != 0 && code->level <= b;
    if (message_read) return;
    // Unread text stops the skip unless the setting allows it or the skip is a held one.
    if (skip && !settings::skip_unread_text(settings) && !held_skip) {
        LOG_INFO(kControlLog, "skip stopped at unread message {}", name);
        skip = false;
        skip_stopped = true;
    }
}

// The guard makes the restore happen once per sequence; a second call would otherwise bring back
// old values over newer ones.
void Game::end_staff_sequence() {
    if (!staff_sequence) return;
    staff_sequence = false;
    vars.set(var_names::kStaffSequence, 0);
    panel_locked = saved_panel_locked;
    auto_mode = saved_auto;
    skip_mode = saved_skip_mode;
}

// Eight bits go into each variable, starting at F201 for 'R' and at F600 for any other kind. Bit
// 533 of 'R' is 533 / 8 = 66 and remainder 5, so it sets 32 in F267.
void Game::set_scene_flag_bit(char kind, uint32_t bit) {
    const std::string name = flag_var_name((kind == 'R' ? 201 : 600) + int64_t(bit / 8));
    vars.set(name, vars.get(name) | int32_t(1u << (bit % 8)));
}

bool Game::scene_flag_bit(char kind, uint32_t bit) const {
    return (vars.get(flag_var_name((kind == 'R' ? 201 : 600) + int64_t(bit / 8))) >> (bit % 8) & 1) != 0;
}

// True lets the script run on to the next command; false makes the caller take the jump.
bool Game::condition_holds(const vm::ScriptCommand& cmd, const PreparedCommand& prepared) {
    switch (cmd.code) {
    case command_code("IF__"): {
        const int32_t a = prepared_value(prepared.a);
        const int32_t b = prepared_value(prepared.b);
        switch (prepared.compare) {
        case PreparedCompare::Eq: return a == b;
        case PreparedCompare::Ne: return a != b;
        case PreparedCompare::Gt: return a > b;
        case PreparedCompare::Lt: return a < b;
        case PreparedCompare::Ge: return a >= b;
        case PreparedCompare::Le: return a <= b;
        case PreparedCompare::An: return (a & b) != 0;
        // An unknown operator is reported and counts as a failed condition, so its jump is taken.
        case PreparedCompare::Unknown: break;
        }
        LOG_WARN(kControlLog, "IF__ op {}", CommandArgs::get(cmd, 1).value_or("eq"));
        return false;
    }
    case command_code("IFSC"):
        return archive_scene;
    // Constantly false, so this command takes its jump whenever it has a label.
    case command_code("IFP4"):
        return false;
    case command_code("IFLA"):
        return uint64_t(int64_t(prepared_value(prepared.a))) == assets->language;
    case command_code("IFUR"):
        // True while at least one of the 24 bits from 533 to 556 is still clear. RDED sets these
        // bits.
        for (uint64_t b = 533; b <= 556; ++b)
            if (!bitset_test(ending_bits, b)) return true;
        return false;
    default:
        return true;
    }
}

// Does nothing for a command without a label. `arg` matters only when the label was not resolved
// beforehand; `has_label` must then mean that this argument exists, since it is read without a
// check.
void Game::jump_to_prepared_label(const vm::ScriptCommand& cmd, const PreparedCommand& prepared, size_t arg) {
    if (!prepared.has_label) return;
    if (prepared.label_target)
        pc = *prepared.label_target;
    else
        goto_label(*CommandArgs::get(cmd, arg));  // reports the missing label
}

// Returns false for a code it does not handle. A handled command returns true even when its
// arguments are missing or out of range.
bool Game::run_control_command(const vm::ScriptCommand& cmd, const PreparedCommand& prepared) {
    const uint32_t code = cmd.code;
    switch (code) {
    case command_code("WKST"):
        assign_prepared(prepared.name, prepared_value(prepared.a));
        return true;
    case command_code("WKAD"):
        // Wraps on overflow, where a plain signed addition would be undefined.
        assign_prepared(prepared.name, wrap_add(prepared_value(prepared.name), prepared_value(prepared.a)));
        return true;
    case command_code("WKOR"):
        assign_prepared(prepared.name, prepared_value(prepared.name) | prepared_value(prepared.a));
        return true;

    case command_code("IF__"):
    case command_code("IFSC"):
    case command_code("IFP4"):
    case command_code("IFLA"):
    case command_code("IFUR"):
        // IF__ has its two operands and the operator ahead of the label, which puts the label at
        // argument 3; the others have it at argument 1.
        if (!condition_holds(cmd, prepared)) jump_to_prepared_label(cmd, prepared, code == command_code("IF__") ? 3 : 1);
        return true;
    case command_code("IFNX"):
        return true;

    case command_code("GOTO"):
        jump_to_prepared_label(cmd, prepared, 0);
        return true;
    case command_code("GOTS"): {
        const int32_t v = operand_value(CommandArgs::get(cmd, 0));
        // The value picks the label after it: 0 takes argument 1 and 2 takes argument 3. Negative
        // values count as 0, and a value past the last label goes on with the next command.
        if (const auto label = CommandArgs::get(cmd, 1 + size_t(std::max(v, 0))))
            goto_label(*label);
        else
            LOG_WARN(kControlLog, "GOTS: no label for {}", v);
        return true;
    }
    case command_code("JUMP"): {
        const int32_t id = CommandArgs::int_or(cmd, 0, -1);
        // The range is checked before the cast, so the -1 of a missing id cannot turn into a large
        // unsigned one.
        const auto index = id >= 0 && id <= 65535 ? assets->exe_tables.index_of_id(uint32_t(id)) : std::nullopt;
        if (!index) {
            LOG_ERROR(kControlLog, "JUMP to unknown scene id {}", id);
            ended = true;
            return true;
        }
        // The flowchart data is the first title's.
        if (!second_title()) mark_jump(scene_index, id);
        // The jump has to be marked before this call, which overwrites `scene_index` with the
        // target.
        enter_scene(*index, CommandArgs::get(cmd, 1));
        return true;
    }

    case command_code("RTM2"):
        keep_music = true;
        return true;
    case command_code("END_"):
    case command_code("RTM_"):
    case command_code("RTMN"):
        if (code == command_code("RTMN")) keep_music = true;
        // Only END_ leaves this false; RTM_ and RTMN set it, and RTMN also keeps the music.
        return_to_menu = code != command_code("END_");
        LOG_INFO(kControlLog, "{}: scene finished", cmd.name);
        end_script();
        return true;

    case command_code("WTTM"): {
        const int32_t t = CommandArgs::int_or(cmd, 0, 0);
        if (second_title() && t == 0) return true;
        // Milliseconds become whole 60 Hz frames, rounded down: 1000 gives 60 frames, and 30 gives
        // 1 frame, or about 16.7 ms. A result of 0 still waits one frame.
        int64_t frames = int64_t(t) * 3 / 50;
        // With a third argument the second title takes off the time already on the run clock. A
        // wait of 60 frames with 500 ms on the clock leaves 30, and at least one frame remains.
        if (second_title() && CommandArgs::get(cmd, 2))
            frames = std::max<int64_t>(frames - trunc_sat<int32_t>(run_clock_ms * 0.06f), 1);
        const int32_t noclick = CommandArgs::int_or(cmd, 1, 0);
        no_click = noclick != 0;
        wait = WaitState::time(frames_to_ms(frames), noclick == 0);
        return true;
    }
    case command_code("WTIN"): {
        // The second argument is the wait used while auto or either skip is on, the first the
        // normal one.
        const size_t which = auto_mode || skip_mode || skip ? 1 : 0;
        const int64_t frames = int64_t(CommandArgs::int_or(cmd, which, 0)) * 3 / 50;
        no_click = false;
        wait = WaitState::time(frames_to_ms(frames), true);
        return true;
    }

    case command_code("XSTP"):
        if (fast_forward) end_fast_forward(true);
        // Closes a sequence that is still open first. Otherwise the saves below would store its
        // locked panel and cleared modes as the values to return to.
        end_staff_sequence();
        vars.set(var_names::kStaffSequence, 1);
        staff_sequence = true;
        steps_per_frame = 1;
        saved_panel_locked = panel_locked;
        panel_locked = true;
        saved_auto = auto_mode;
        saved_skip_mode = skip_mode;
        auto_mode = false;
        skip_mode = false;
        stop_after_command = true;
        return true;
    case command_code("XRSM"):
        end_staff_sequence();
        return true;
    case command_code("XSKR"):
        if (!second_title()) return false;
        pending_jump_arg = CommandArgs::int_or(cmd, 0, -1);
        pending_jump.reset();
        // The label is looked up in the current scene. A negative first argument, or a missing or
        // unknown label, leaves no jump pending.
        if (const auto label = CommandArgs::get(cmd, 1); pending_jump_arg >= 0 && label)
            pending_jump = scene->label_index(*label);
        pending_jump_frames = 0;
        return true;
    // Unlike XSTP this saves nothing, so the modes it clears are not brought back by XRSM.
    case command_code("XSOF"):
        skip = false;
        steps_per_frame = 1;
        auto_mode = false;
        skip_mode = false;
        if (fast_forward) end_fast_forward(true);
        return true;

    case command_code("RDST"): {
        // Counts up even when the command has no argument.
        replay_section = wrap_add(replay_section, 1);
        const auto v = CommandArgs::int_(cmd, 0);
        if (!v) return true;
        if (!second_title()) {
            if (*v >= 0 && *v <= 575) bitset_test_and_set(node_bits, uint64_t(*v));
        } else if (*v >= 0 && *v <= 255) {
            const std::string name = fmt::format("G{:03}", 130 + *v / 16);
            // Sixteen bits go into each variable: 37 sets bit 5, or 32, in G132. The cast to 16
            // bits signed makes bit 15 the value -32768, so the stored number turns negative.
            vars.set(name, vars.get(name) | int32_t(int16_t(uint16_t(1u << (*v % 16)))));
        }
        return true;
    }
    case command_code("RTST"): {
        const auto v = CommandArgs::int_(cmd, 0);
        if (!v || *v < 0 || *v > 575) return true;
        set_scene_flag_bit('R', uint32_t(*v));
        // Outside a gallery replay only 533 to 557 become the current node; during one every valid
        // number does. RDED compares against this value.
        if ((*v >= 533 && *v <= 557) || vars.get(var_names::kGalleryReplay) != 0) vars.set(var_names::kCurrentNode, *v);
        return true;
    }
    case command_code("RDED"): {
        const auto v = CommandArgs::int_(cmd, 0);
        // Counts only if an RTST with the same number made it the current node and its 'R' bit is
        // set; otherwise nothing is recorded.
        if (!v || *v < 0 || *v > 575 || *v != vars.get(var_names::kCurrentNode) || !scene_flag_bit('R', uint32_t(*v)))
            return true;
        bitset_test_and_set(ending_bits, uint64_t(*v));
        // A gallery replay covers one scene, so reaching its end finishes the script and asks for
        // the menu.
        if (vars.get(var_names::kGalleryReplay) != 0) {
            LOG_INFO(kControlLog, "RDED {}: gallery replay finished", *v);
            return_to_menu = true;
            end_script();
        }
        return true;
    }
    case command_code("RDAS"): {
        const auto v = CommandArgs::int_(cmd, 0);
        if (!v || *v < 0 || *v > 575 || !settings::skip_seen_scenes(settings)) return true;
        if (!second_title() && scene_index >= 495 && scene_index <= 519) return true;
        // Only scenes whose end RDED has recorded are offered for skipping, and not during a flow
        // replay or a held skip.
        if (flow_replay || held_skip || !bitset_test(ending_bits, uint64_t(*v))) return true;
        if (seen_scene_answer && !fast_forward) {
            seen_scene_skip = true;
            // With an answer already given, `pc` goes back by one, but not below 0, and the script
            // stops after this command. Without one, only the request is raised and the script
            // position stays.
            pc = pc == 0 ? 0 : pc - 1;
            stop_after_command = true;
        } else if (!fast_forward) {
            seen_scene_request = true;
        }
        return true;
    }
    case command_code("ATSV"): {
        const int32_t v = CommandArgs::int_or(cmd, 0, 0);
        // Bit 8 turns the command off entirely, even fast forward is left running.
        if (v & 8) return true;
        const auto text = CommandArgs::get(cmd, 0);
        const bool with_text = text && !text->empty();
        // The low two bits must be exactly 1 for a text point, so 1 and 5 qualify and 3 does not.
        // Bit 4 is separate and only changes the last argument of the record call.
        const bool text_point = v % 4 == 1 && with_text;
        if (fast_forward) {
            end_fast_forward(true);
            if (text_point) prepare_auto_save_message();
        }
        // Without text the scratch text is emptied before the point is recorded, so text from an
        // earlier command is not left in it.
        if (!with_text) scratch_text.clear();
        record_auto_save_point(text_point ? kBacklogAutoSaveText : kBacklogAutoSave, (v & 4) == 0);
        return true;
    }

    // These do nothing but return true, so they count as handled.
    case command_code("NOP_"):
    case command_code("WTSV"):
    case command_code("DMMY"):
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel::game
