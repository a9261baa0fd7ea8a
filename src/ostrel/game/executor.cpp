// Carrying out one command: message references and labels, the stage-mark preamble of
// the four-letter commands, dispatch by 32-bit code, and the report of codes without a
// handler.

#include <algorithm>
#include <array>

#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kLog = "ostrel::game";
using vm::command_code;
using vm::CommandArgs;

// Every code the executor knows. Codes whose family is not built yet pass the
// preamble and then take the unimplemented path, as STRC always does.
constexpr auto kKnownCodes = [] {
    std::array<uint32_t, 115> codes{};
    constexpr std::string_view names[] = {
        "WKST", "WKAD", "WKOR", "IF__", "IFSC", "IFP4", "IFLA", "IFUR", "IFNX", "GOTO", "GOTS", "JUMP", "RTM2",
        "END_", "RTM_", "RTMN", "WTTM", "WTIN", "XSTP", "XRSM", "XSKR", "XSOF", "RDST", "RTST", "RDED", "ATSV",
        "RDAS", "NOP_", "WTSV", "DMMY", "MSAD", "PGST", "CLO2", "CLO3", "CLO4", "CLO5", "CLO6", "WNTY", "SELR",
        "SELA", "SELS", "SELD", "SEWI", "TTCT", "SEPL", "SEFD", "SESP", "SEVL", "SEPN", "SEAC", "MPLY", "MFAD",
        "MSTP", "MVOL", "VPLY", "VPL2", "VLOG", "VCWT", "TOMP", "TOMW", "STCG", "CKDP", "CKTT", "STCH", "SCH2",
        "STCC", "SACL", "SBAS", "STCP", "STZ4", "STCL", "STRT", "STGS", "STPV", "STCF", "STEC", "STBR", "STNS",
        "STTR", "SOXY", "STRA", "STRR", "STMA", "SPMA", "SGMA", "MSQK", "SQK2", "SHK2", "SQS2", "SHS2", "SSW2",
        "SSS2", "STQK", "STQS", "STSW", "SHOK", "SHAF", "SNX2", "SNX3", "SNX4", "FADS", "FADE", "FCSP", "FCLN",
        "FLNT", "FLOP", "FLSP", "SPFC", "SPRD", "SPRC", "FANX", "TRPY", "SPIA", "SPAB", "STRC"};
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = command_code(names[i]);
    std::sort(codes.begin(), codes.end());
    return codes;
}();
static_assert(std::adjacent_find(kKnownCodes.begin(), kKnownCodes.end()) == kKnownCodes.end());

bool known_code(uint32_t code) { return std::binary_search(kKnownCodes.begin(), kKnownCodes.end(), code); }

bool in_layers(std::optional<int32_t> v) { return v && *v >= 0 && *v <= 39; }
// "unless the layer argument is present and at least 40"
bool not_high(std::optional<int32_t> v) { return !v || *v < 40; }
// "unless the layer argument is present and outside lo..hi"
bool absent_or_in(std::optional<int32_t> v, int32_t lo, int32_t hi) { return !v || (*v >= lo && *v <= hi); }

}  // namespace

bool sound_command_marks_backlog(int32_t mode, const vm::ScriptCommand& cmd) {
    if (cmd.code != command_code("SEPL")) return true;
    if (mode == 2 && CommandArgs::find_named(cmd, 68)) return true;
    if (!CommandArgs::get(cmd, 2)) return true;
    return CommandArgs::int_or(cmd, 1, 0) == 1;
}

int32_t Game::operand_value(std::optional<std::string_view> arg) const {
    if (!arg || arg->empty()) return 0;
    const char c = (*arg)[0];
    if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return var(*arg);
    return vm::parse_trimmed_i32(*arg).value_or(0);
}

void Game::record_backlog_point(uint16_t kind) {
    if (vars.get(var_names::kBacklogOff) != 0 || vars.get(var_names::kBacklogPointsOff) != 0 || message_continues ||
        ended)
        return;
    const uint64_t position = pc == 0 ? 0 : pc - 1;
    if (!backlog.empty()) {
        const BacklogEntry& last = backlog.newest();
        if (last.is_point() && last.scene_index == scene_index && last.pc == position) return;
    }
    GameSnapshot s = capture_snapshot(position, message.page_lines);
    s.kind = kind;
    s.voice_name.reset();
    push_backlog_entry(std::move(s), {scene_index, position, kBacklogPointMarker},
                       wait.is(WaitKind::Movie) || staff_sequence, kind);
}

void Game::finish_stage_mark() {
    if (vars.get(var_names::kStageMarkOpen) == 0) return;
    display_state = capture_display_state();
    record_backlog_point(kBacklogStageAfter);
    vars.set(var_names::kStageMarkOpen, 0);
}

void Game::unimplemented(std::string_view name) {
    if (unimplemented_ops.find(name) != unimplemented_ops.end()) return;
    unimplemented_ops.emplace(name);
    LOG_INFO(kLog, "unimplemented: {}", name);
}

void Game::execute_command(render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    switch (cmd.kind) {
    case vm::CommandKind::Message:
        run_message_reference(cmd);
        return;
    case vm::CommandKind::Label:
        read_mark_step(cmd.name);
        finish_stage_mark();
        return;
    case vm::CommandKind::Command:
        break;
    }
    if (cmd.name.size() != 4) {
        unimplemented(cmd.name);
        return;
    }
    const uint32_t code = cmd.code;
    // Read only by the stage commands' rules below, so read once and only for them.
    std::optional<std::optional<int32_t>> layer_arg;
    const auto layer_of = [&] {
        if (!layer_arg) layer_arg = CommandArgs::int_(cmd, 0);
        return *layer_arg;
    };
    const auto mark = [&] {
        if (vars.get(var_names::kStageMarkOpen) != 0) return;
        record_backlog_point(kBacklogStage);
        display_state = capture_display_state();
        vars.set(var_names::kStageMarkOpen, 1);
    };

    // P0
    bool preamble = true;
    switch (code) {
    case command_code("FADS"):
        preamble = false;
        break;
    case command_code("STMA"): {
        const auto a2 = CommandArgs::int_(cmd, 2);
        if (a2 == 1 || (a2 == 2 && message.window_fade_rate == 0.0f)) vars.set(var_names::kWindowClosed, 1);
        break;
    }
    case command_code("WTTM"):
        if (!second_title() || CommandArgs::int_or(cmd, 0, 0) != 0) finish_stage_mark();
        preamble = false;
        break;
    case command_code("VPLY"):
    case command_code("VLOG"):
    case command_code("MSAD"):
    case command_code("WTIN"):
        finish_stage_mark();
        preamble = false;
        break;
    default:
        break;
    }

    if (preamble) {
        // P1: the stage mark.
        switch (code) {
        case command_code("STCH"):
        case command_code("SCH2"):
        case command_code("SOXY"):
        case command_code("STTR"):
        case command_code("STEC"):
            if (in_layers(layer_of())) mark();
            break;
        case command_code("STZ4"):
            if (not_high(layer_of())) mark();
            break;
        case command_code("STCC"): case command_code("STBR"): case command_code("STCL"):
        case command_code("STCP"): case command_code("STRT"): case command_code("STRC"):
        case command_code("STRR"): case command_code("STGS"): case command_code("STRA"):
        case command_code("STNS"): case command_code("FCSP"): case command_code("FCLN"):
        case command_code("FLNT"): case command_code("FLOP"): case command_code("FLSP"):
        case command_code("STMA"): case command_code("SPMA"): case command_code("SGMA"):
        case command_code("SQK2"): case command_code("SQS2"): case command_code("SHK2"):
        case command_code("SHS2"): case command_code("SSW2"): case command_code("SSS2"):
        case command_code("STQK"): case command_code("STQS"): case command_code("STSW"):
            mark();
            break;
        case command_code("SNX2"):
        case command_code("SNX3"):
            if (const auto layer = layer_of(); layer && *layer >= 0) mark();
            break;
        case command_code("SNX4"):
            if (second_title()) mark();
            break;
        case command_code("CKDP"):
        case command_code("CKTT"):
            if (const auto layer = layer_of(); layer && *layer >= 0 && *layer <= 34) mark();
            break;
        default:
            break;
        }

        // P2: F996. STCH's flags both follow its own layer rule.
        bool f996 = false;
        switch (code) {
        case command_code("STCH"):
            f996 = in_layers(layer_of());
            break;
        case command_code("STZ4"): case command_code("STGS"): case command_code("SQK2"):
        case command_code("SQS2"): case command_code("SHS2"): case command_code("SSS2"):
        case command_code("STQK"): case command_code("STQS"): case command_code("STSW"):
            f996 = not_high(layer_of());
            break;
        case command_code("SHK2"):
            f996 = absent_or_in(layer_of(), -1, 39);
            break;
        case command_code("SSW2"):
        case command_code("STRR"):
        case command_code("STMA"):
            f996 = absent_or_in(layer_of(), 0, 39);
            break;
        case command_code("STCL"): {
            const auto a1 = CommandArgs::int_(cmd, 1);
            f996 = !(a1 && *a1 >= 40);
            break;
        }
        case command_code("SGMA"): {
            const auto a1 = CommandArgs::int_(cmd, 1);
            f996 = absent_or_in(layer_of(), 0, 39) && a1 && *a1 > 0;
            break;
        }
        case command_code("SPMA"): case command_code("FCSP"): case command_code("FCLN"):
        case command_code("FLNT"): case command_code("FLOP"): case command_code("FLSP"):
            f996 = true;
            break;
        default:
            break;
        }
        if (f996) vars.set(var_names::kStageChangedSinceTransition, 1);

        // P3: F997.
        bool f997 = false;
        switch (code) {
        case command_code("STCH"):
            f997 = in_layers(layer_of());
            break;
        case command_code("STCC"):
            f997 = not_high(layer_of());
            break;
        case command_code("STNS"):
            f997 = absent_or_in(layer_of(), 0, 39);
            break;
        default:
            break;
        }
        if (f997) vars.set(var_names::kImageChangedSinceTransition, 1);
    }

    // Backlog points that the sound, music and choice commands take before their work.
    switch (code) {
    case command_code("SEPL"): case command_code("SEFD"): case command_code("SESP"):
    case command_code("SEVL"): case command_code("SEPN"): case command_code("SEAC"):
        if (sound_command_marks_backlog(int32_t(held_audio.state), cmd)) record_backlog_point(kBacklogSound);
        break;
    case command_code("MPLY"): case command_code("MFAD"): case command_code("MSTP"): case command_code("MVOL"):
        record_backlog_point(kBacklogMusic);
        break;
    case command_code("SELR"):
        if (!second_title()) record_backlog_point(kBacklogChoice);
        break;
    default:
        break;
    }

    const bool handled = known_code(code) &&
                         (run_control_command(cmd) || run_message_command(renderer, cmd) ||
                          run_image_command(renderer, cmd) || run_stage_command(renderer, cmd) ||
                          run_sound_command(renderer, cmd) ||
                          run_movie_command(renderer, cmd) || run_choice_command(renderer, cmd));
    if (!handled) unimplemented(cmd.name);
}

}  // namespace ostrel::game
