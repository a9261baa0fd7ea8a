// Carrying out one command: message references and labels, the stage-mark preamble of
// the four-letter commands, dispatch by 32-bit code, and the report of codes without a
// handler.

#include <algorithm>
#include <array>

#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/prepared_command.hpp"
#include "game/model/script_var_names.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kExecutorLog = "ostrel::game";
using vm::command_code;
using vm::CommandArgs;

// The executor's table: for every code it knows, the family whose handler takes it and
// the rules of the preamble, the backlog points and the end of a run that apply to it.
// Codes whose family is not built yet pass the preamble and then take the unimplemented
// path, as STRC always does.
enum class Family : uint8_t { Control, Message, Image, Stage, Sound, Movie, Choice, None };
// P0: what comes before the preamble, or instead of it.
enum class Lead : uint8_t { Preamble, SkipPreamble, WindowCloseThenPreamble, FinishMarkTimedWait, FinishMark };
// P1: when the command marks the stage.
enum class MarkRule : uint8_t { None, ValidLayer, NotHigh, Always, NonNegativeLayer, SecondTitle, ClockLayer };
// P2: when it sets F996.
enum class F996Rule : uint8_t { None, ValidLayer, NotHigh, AbsentOrFromMinusOne, AbsentOrInLayers, Arg1Low, Sgma, Always };
// P3: when it sets F997.
enum class F997Rule : uint8_t { None, ValidLayer, NotHigh, AbsentOrInLayers };
// The backlog point taken before the handler.
enum class PointRule : uint8_t { None, Sound, Music, ChoiceFirstTitle };
// Whether the command ends the run.
enum class RunEnd : uint8_t { No, Always, FirstTitle, TimedWait };

// Stage is the default, so a code added to the names list without a case here goes to
// run_stage_command. Codes outside that list never get this far, because code_index_of finds no
// entry for them.
constexpr Family family_of(uint32_t code) {
    switch (code) {
    case command_code("WKST"): case command_code("WKAD"): case command_code("WKOR"): case command_code("IF__"):
    case command_code("IFSC"): case command_code("IFP4"): case command_code("IFLA"): case command_code("IFUR"):
    case command_code("IFNX"): case command_code("GOTO"): case command_code("GOTS"): case command_code("JUMP"):
    case command_code("RTM2"): case command_code("END_"): case command_code("RTM_"): case command_code("RTMN"):
    case command_code("WTTM"): case command_code("WTIN"): case command_code("XSTP"): case command_code("XRSM"):
    case command_code("XSKR"): case command_code("XSOF"): case command_code("RDST"): case command_code("RTST"):
    case command_code("RDED"): case command_code("ATSV"): case command_code("RDAS"): case command_code("NOP_"):
    case command_code("WTSV"): case command_code("DMMY"):
        return Family::Control;
    case command_code("MSAD"): case command_code("PGST"): case command_code("CLO2"): case command_code("CLO3"):
    case command_code("CLO4"): case command_code("CLO5"): case command_code("CLO6"): case command_code("WNTY"):
        return Family::Message;
    case command_code("STCH"): case command_code("SCH2"): case command_code("STCG"): case command_code("CKDP"):
    case command_code("CKTT"):
        return Family::Image;
    case command_code("SEPL"): case command_code("SEFD"): case command_code("SESP"): case command_code("SEVL"):
    case command_code("SEPN"): case command_code("SEAC"): case command_code("MPLY"): case command_code("MFAD"):
    case command_code("MSTP"): case command_code("MVOL"): case command_code("VPLY"): case command_code("VPL2"):
    case command_code("VLOG"): case command_code("VCWT"):
        return Family::Sound;
    case command_code("TOMP"): case command_code("TOMW"):
        return Family::Movie;
    case command_code("SELR"): case command_code("SELA"): case command_code("SELS"): case command_code("SELD"):
    case command_code("SEWI"): case command_code("TTCT"):
        return Family::Choice;
    case command_code("STRC"):
        return Family::None;
    default:
        return Family::Stage;
    }
}

// SkipPreamble and both FinishMark leads switch the preamble off, so a mark, F996 or F997 rule
// given to such a code would have no effect.
constexpr Lead lead_of(uint32_t code) {
    switch (code) {
    case command_code("FADS"): return Lead::SkipPreamble;
    case command_code("STMA"): return Lead::WindowCloseThenPreamble;
    case command_code("WTTM"): return Lead::FinishMarkTimedWait;
    case command_code("VPLY"): case command_code("VLOG"): case command_code("MSAD"): case command_code("WTIN"):
        return Lead::FinishMark;
    default: return Lead::Preamble;
    }
}

// Decides when a command opens the stage mark, separately from the F996 and F997 rules. STGS with
// layer 45, for example, opens the mark but leaves F996 alone, since its F996 rule is NotHigh.
constexpr MarkRule mark_rule_of(uint32_t code) {
    switch (code) {
    case command_code("STCH"): case command_code("SCH2"): case command_code("SOXY"): case command_code("STTR"):
    case command_code("STEC"):
        return MarkRule::ValidLayer;
    case command_code("STZ4"):
        return MarkRule::NotHigh;
    case command_code("STCC"): case command_code("STBR"): case command_code("STCL"):
    case command_code("STCP"): case command_code("STRT"): case command_code("STRC"):
    case command_code("STRR"): case command_code("STGS"): case command_code("STRA"):
    case command_code("STNS"): case command_code("FCSP"): case command_code("FCLN"):
    case command_code("FLNT"): case command_code("FLOP"): case command_code("FLSP"):
    case command_code("STMA"): case command_code("SPMA"): case command_code("SGMA"):
    case command_code("SQK2"): case command_code("SQS2"): case command_code("SHK2"):
    case command_code("SHS2"): case command_code("SSW2"): case command_code("SSS2"):
    case command_code("STQK"): case command_code("STQS"): case command_code("STSW"):
        return MarkRule::Always;
    case command_code("SNX2"): case command_code("SNX3"):
        return MarkRule::NonNegativeLayer;
    case command_code("SNX4"):
        return MarkRule::SecondTitle;
    case command_code("CKDP"): case command_code("CKTT"):
        return MarkRule::ClockLayer;
    default:
        return MarkRule::None;
    }
}

constexpr F996Rule f996_rule_of(uint32_t code) {
    switch (code) {
    case command_code("STCH"):
        return F996Rule::ValidLayer;
    case command_code("STZ4"): case command_code("STGS"): case command_code("SQK2"):
    case command_code("SQS2"): case command_code("SHS2"): case command_code("SSS2"):
    case command_code("STQK"): case command_code("STQS"): case command_code("STSW"):
        return F996Rule::NotHigh;
    case command_code("SHK2"):
        // The one rule here that accepts -1 as a layer: SHK2 sets F996 for an absent layer or for
        // -1 to 39, while the similar SSW2 starts at 0.
        return F996Rule::AbsentOrFromMinusOne;
    case command_code("SSW2"): case command_code("STRR"): case command_code("STMA"):
        return F996Rule::AbsentOrInLayers;
    case command_code("STCL"):
        return F996Rule::Arg1Low;
    case command_code("SGMA"):
        return F996Rule::Sgma;
    case command_code("SPMA"): case command_code("FCSP"): case command_code("FCLN"):
    case command_code("FLNT"): case command_code("FLOP"): case command_code("FLSP"):
        return F996Rule::Always;
    default:
        return F996Rule::None;
    }
}

// STCH is the only code with both an F996 and an F997 rule. STCC and STNS set F997 alone.
constexpr F997Rule f997_rule_of(uint32_t code) {
    switch (code) {
    case command_code("STCH"): return F997Rule::ValidLayer;
    case command_code("STCC"): return F997Rule::NotHigh;
    case command_code("STNS"): return F997Rule::AbsentOrInLayers;
    default: return F997Rule::None;
    }
}

constexpr PointRule point_rule_of(uint32_t code) {
    switch (code) {
    case command_code("SEPL"): case command_code("SEFD"): case command_code("SESP"):
    case command_code("SEVL"): case command_code("SEPN"): case command_code("SEAC"):
        return PointRule::Sound;
    case command_code("MPLY"): case command_code("MFAD"): case command_code("MSTP"): case command_code("MVOL"):
        return PointRule::Music;
    case command_code("SELR"):
        return PointRule::ChoiceFirstTitle;
    default:
        return PointRule::None;
    }
}

// Read through command_ends_run, not by execute_prepared: executing a command does not itself act
// on this rule.
constexpr RunEnd run_end_of(uint32_t code) {
    switch (code) {
    case command_code("CLO3"): case command_code("CLO4"): case command_code("SELA"): case command_code("SELS"):
        return RunEnd::FirstTitle;
    case command_code("WTTM"):
        return RunEnd::TimedWait;
    case command_code("CLO2"): case command_code("CLO5"): case command_code("STCF"): case command_code("NOP_"):
    case command_code("TOMW"): case command_code("MSAD"): case command_code("SELD"): case command_code("END_"):
    case command_code("JUMP"): case command_code("WTIN"): case command_code("SEWI"):
        return RunEnd::Always;
    default:
        return RunEnd::No;
    }
}

// One row holds everything execute_prepared has to know about a code, so that running a command
// costs one index instead of seven switches.
struct CodeInfo {
    uint32_t code = 0;
    Family family = Family::None;
    Lead lead = Lead::Preamble;
    MarkRule mark = MarkRule::None;
    F996Rule f996 = F996Rule::None;
    F997Rule f997 = F997Rule::None;
    PointRule point = PointRule::None;
    RunEnd run_end = RunEnd::No;
};

// Must grow with the names list below, or the build stops. Table indices are kept in a uint8_t
// with kNoCode set aside, so the count has to stay within what that leaves.
constexpr size_t kCodeCount = 115;

// Sorted by code.
constexpr auto kCodes = [] {
    // Built at compile time: the rows are filled in the order of the names, then sorted. The names
    // can therefore be listed in any order.
    std::array<CodeInfo, kCodeCount> table{};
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
    // The loop runs over the table's size, so a shorter list would be read past its end and a
    // longer one would lose its last names.
    static_assert(std::size(names) == kCodeCount);
    for (size_t i = 0; i < table.size(); ++i) {
        const uint32_t code = command_code(names[i]);
        table[i] = {code,
                    family_of(code),
                    lead_of(code),
                    mark_rule_of(code),
                    f996_rule_of(code),
                    f997_rule_of(code),
                    point_rule_of(code),
                    run_end_of(code)};
    }
    // The order is that of the numeric codes, as the binary search in code_index_of needs. Adding
    // a name can shift the index of others, so an index means something only within one build and
    // must not be stored in saved data.
    std::sort(table.begin(), table.end(), [](const CodeInfo& x, const CodeInfo& y) { return x.code < y.code; });
    return table;
}();
// After sorting, equal codes stand side by side, so a name listed twice is caught here at compile
// time.
static_assert(std::adjacent_find(kCodes.begin(), kCodes.end(), [](const CodeInfo& x, const CodeInfo& y) {
                  return x.code == y.code;
              }) == kCodes.end());

// The table entry of a four-letter command, kNoCode when the code is not known.
uint8_t code_index_of(const vm::ScriptCommand& cmd) {
    // Labels and message references, and names of any other length, are turned away before their
    // code is looked at.
    if (cmd.kind != vm::CommandKind::Command || cmd.name.size() != 4) return PreparedCommand::kNoCode;
    const auto it = std::lower_bound(kCodes.begin(), kCodes.end(), cmd.code,
                                     [](const CodeInfo& info, uint32_t code) { return info.code < code; });
    // lower_bound returns the first entry not below the code, which for an unknown code is a
    // neighbour or the end; hence both tests.
    return it != kCodes.end() && it->code == cmd.code ? uint8_t(it - kCodes.begin()) : PreparedCommand::kNoCode;
}

// An absent layer fails here, whereas not_high and absent_or_in let it pass. Negative numbers also
// differ: -1 fails here and passes not_high.
bool in_layers(std::optional<int32_t> v) { return v && *v >= 0 && *v <= 39; }
// "unless the layer argument is present and at least 40"
bool not_high(std::optional<int32_t> v) { return !v || *v < 40; }
// "unless the layer argument is present and outside lo..hi"
bool absent_or_in(std::optional<int32_t> v, int32_t lo, int32_t hi) { return !v || (*v >= lo && *v <= hi); }

}  // namespace

// Every code but SEPL answers true. SEPL answers true in mode 2 with a named argument 68, or
// without a third argument, or when its second argument is 1. In mode 0 with a third argument
// present and a second of 0, it answers false and no point is taken.
bool sound_command_marks_backlog(int32_t mode, const vm::ScriptCommand& cmd) {
    if (cmd.code != command_code("SEPL")) return true;
    if (mode == 2 && CommandArgs::find_named(cmd, 68)) return true;
    if (!CommandArgs::get(cmd, 2)) return true;
    return CommandArgs::int_or(cmd, 1, 0) == 1;
}

// Reads an operand at once, by the same test that prepared_operand applies ahead of time; the two
// must stay in step, or a command would mean different things by the two routes. "12" gives 12,
// "F010" gives that variable's value, and absent, empty or unreadable text gives 0.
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
    // pc has already moved past the running command, so with pc at 8 the point belongs to command
    // 7. Zero is kept apart because the unsigned subtraction would wrap.
    const uint64_t position = pc == 0 ? 0 : pc - 1;
    if (!backlog.empty()) {
        const BacklogEntry& last = backlog.newest();
        // A command leaves at most one point in a row. The kind is not compared, so when two steps
        // of the same command ask for a point, the first one stays.
        if (last.is_point() && last.scene_index == scene_index && last.pc == position) return;
    }
    GameSnapshot s = capture_snapshot(position, message.page_lines);
    s.kind = kind;
    // A point carries no voice of its own, so the name captured with the snapshot is dropped
    // before the entry is stored.
    s.voice_name.reset();
    push_backlog_entry(std::move(s), {scene_index, position, kBacklogPointMarker},
                       wait.is(WaitKind::Movie) || staff_sequence, kind);
}

// Closes what the mark step of execute_prepared opened. However many stage commands ran in
// between, the backlog is asked for one point before them and one after. The flag is cleared even
// when record_backlog_point declines, so the next stage command can open a new mark.
void Game::finish_stage_mark() {
    if (vars.get(var_names::kStageMarkOpen) == 0) return;
    // The display state is captured before the point here, while opening a mark takes the point
    // first and captures afterwards.
    display_state = capture_display_state();
    record_backlog_point(kBacklogStageAfter);
    vars.set(var_names::kStageMarkOpen, 0);
}

// Reports a name once and stays silent afterwards, so a command in a loop cannot flood the log. It
// serves unknown codes as well as known ones whose family returned false.
void Game::unimplemented(std::string_view name) {
    if (unimplemented_ops.find(name) != unimplemented_ops.end()) return;
    unimplemented_ops.emplace(name);
    LOG_INFO(kExecutorLog, "unimplemented: {}", name);
}

namespace {

// A variable name as written; a C name's key is left to the run (it counts from F823).
PreparedValue prepared_variable(std::string_view name) {
    PreparedValue v;
    v.key = resolve_var_name(name, 0);
    // Resolving under two different counts shows whether the key depends on the count. If both
    // give the same key it can be fixed now; otherwise the written name is kept and resolved at
    // each run.
    if (v.key != resolve_var_name(name, 1)) {
        v.kind = PreparedValue::Kind::Relative;
        v.key = std::string(name);
    } else {
        v.kind = PreparedValue::Kind::Variable;
    }
    return v;
}

// An operand: a variable when the text starts with "_" or a letter, else a number.
PreparedValue prepared_operand(std::optional<std::string_view> arg) {
    PreparedValue v;
    if (!arg || arg->empty()) return v;
    const char c = (*arg)[0];
    if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return prepared_variable(*arg);
    v.kind = PreparedValue::Kind::Number;
    v.number = vm::parse_trimmed_i32(*arg).value_or(0);
    return v;
}

// The match is exact and in lower case. Text that fits nothing becomes Unknown, not Eq; a missing
// operator is a different case, which prepare_command replaces with "eq" before calling.
PreparedCompare compare_of(std::string_view op) {
    constexpr std::pair<std::string_view, PreparedCompare> kOps[] = {
        {"eq", PreparedCompare::Eq}, {"ne", PreparedCompare::Ne}, {"gt", PreparedCompare::Gt},
        {"lt", PreparedCompare::Lt}, {"ge", PreparedCompare::Ge}, {"le", PreparedCompare::Le},
        {"an", PreparedCompare::An}};
    for (const auto& [text, compare] : kOps)
        if (op == text) return compare;
    return PreparedCompare::Unknown;
}

void prepare_label(PreparedCommand& out, const vm::ScriptCommand& cmd, size_t arg, const vm::ParsedScene* scene) {
    const auto label = CommandArgs::get(cmd, arg);
    // Kept apart from the target so that a command without a label can be told from one whose
    // label was not found. Without a scene the target stays empty even though has_label is true.
    out.has_label = label.has_value();
    out.label_target = label && scene ? scene->label_index(*label) : std::nullopt;
}

}  // namespace

// Does the text work of a command ahead of its run: log text, table index, operands, comparison
// and label target. The result depends on the scene as well as the command, because a label target
// is an index into that scene; it must not be used with another.
void prepare_command(PreparedCommand& out, const vm::ScriptCommand& cmd, const vm::ParsedScene* scene) {
    // Clears what an earlier command left, so the same object can be filled again.
    out = PreparedCommand{};
    write_command_log_text(out.log_text, cmd);
    out.code_index = code_index_of(cmd);
    out.ready = true;
    // An unknown code still counts as ready: its log text is set, and kNoCode makes
    // execute_prepared report it.
    if (out.code_index == PreparedCommand::kNoCode) return;
    switch (cmd.code) {
    case command_code("WKST"):
    case command_code("WKAD"):
    case command_code("WKOR"):
        if (const auto name = CommandArgs::get(cmd, 0)) out.name = prepared_variable(*name);
        // WKST has its value in the third argument, WKAD and WKOR in the second.
        out.a = prepared_operand(CommandArgs::get(cmd, cmd.code == command_code("WKST") ? 2 : 1));
        break;
    case command_code("IF__"):
        // The arguments run operand, comparison, operand, label: "F010", "ge", "5" and a label
        // become a variable, Ge, the number 5 and the label's index.
        out.a = prepared_operand(CommandArgs::get(cmd, 0));
        out.b = prepared_operand(CommandArgs::get(cmd, 2));
        out.compare = compare_of(CommandArgs::get(cmd, 1).value_or("eq"));
        prepare_label(out, cmd, 3, scene);
        break;
    case command_code("IFSC"):
    case command_code("IFP4"):
    case command_code("IFLA"):
    case command_code("IFUR"):
        // These four have a single operand, so their label is the second argument.
        out.a = prepared_operand(CommandArgs::get(cmd, 0));
        prepare_label(out, cmd, 1, scene);
        break;
    case command_code("GOTO"):
        prepare_label(out, cmd, 0, scene);
        break;
    default:
        break;
    }
}

// Tells whether a run of commands stops at this one. Unknown codes do not stop it.
bool command_ends_run(const PreparedCommand& prepared, const vm::ScriptCommand& cmd, bool second_title) {
    if (prepared.code_index == PreparedCommand::kNoCode) return false;
    switch (kCodes[prepared.code_index].run_end) {
    case RunEnd::No:
        return false;
    case RunEnd::Always:
        return true;
    case RunEnd::FirstTitle:
        return !second_title;
    case RunEnd::TimedWait:
        // On the second title a first argument that is 0 or absent lets the run go on. The same
        // condition decides in execute_prepared whether the stage mark is finished, so change both
        // together.
        return !second_title || CommandArgs::int_or(cmd, 0, 0) != 0;
    }
    return false;
}

// Variables are read now, not at preparation, so a prepared command sees values set since. A
// Variable key goes straight to vars, while a Relative name passes through var() to be resolved
// against the current count.
int32_t Game::prepared_value(const PreparedValue& v) const {
    switch (v.kind) {
    case PreparedValue::Kind::Absent:
        return 0;
    case PreparedValue::Kind::Number:
        return v.number;
    case PreparedValue::Kind::Variable:
        return vars.get(v.key);
    case PreparedValue::Kind::Relative:
        return var(v.key);
    }
    return 0;
}

// The counterpart of prepared_value for writing. A target that is absent or a number matches
// neither branch, and nothing is written.
void Game::assign_prepared(const PreparedValue& name, int32_t value) {
    if (name.kind == PreparedValue::Kind::Variable)
        vars.set(name.key, value);
    else if (name.kind == PreparedValue::Kind::Relative)
        assign_var(name.key, value);
}

// Prepares and runs in one go, for a caller without a stored preparation. The result is thrown
// away, so repeated commands are cheaper through execute_prepared.
void Game::execute_command(render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    PreparedCommand prepared;
    prepare_command(prepared, cmd, scene.get());
    execute_prepared(renderer, cmd, prepared);
}

// Takes a command through lead, preamble, backlog point and family handler, in that order. The
// prepared value must come from this same command and the current scene, since its index picks the
// rules and its label target may be jumped to.
void Game::execute_prepared(render::Renderer& renderer, const vm::ScriptCommand& cmd, const PreparedCommand& prepared) {
    switch (cmd.kind) {
    case vm::CommandKind::Message:
        run_message_reference(cmd);
        return;
    case vm::CommandKind::Label:
        read_mark_step(cmd.name);
        // A label also ends a group of stage commands, so an open mark does not carry over into
        // the part that follows.
        finish_stage_mark();
        return;
    case vm::CommandKind::Command:
        break;
    }
    // Returns before any preamble, so an unknown command neither opens nor closes a stage mark and
    // takes no backlog point.
    if (prepared.code_index == PreparedCommand::kNoCode) {
        unimplemented(cmd.name);
        return;
    }
    const CodeInfo& info = kCodes[prepared.code_index];
    // Read only by the stage commands' rules below, so read once and only for them.
    std::optional<std::optional<int32_t>> layer_arg;
    const auto layer_of = [&] {
        // The outer optional says whether the argument has been read, the inner one whether the
        // command has it. An absent argument is thus remembered too.
        if (!layer_arg) layer_arg = CommandArgs::int_(cmd, 0);
        return *layer_arg;
    };
    const auto mark = [&] {
        // While a mark is open, further stage commands join it. The first takes the point before
        // its handler runs, so the snapshot still shows the stage as it was.
        if (vars.get(var_names::kStageMarkOpen) != 0) return;
        record_backlog_point(kBacklogStage);
        display_state = capture_display_state();
        vars.set(var_names::kStageMarkOpen, 1);
    };

    // P0
    bool preamble = true;
    switch (info.lead) {
    case Lead::Preamble:
        break;
    case Lead::SkipPreamble:
        preamble = false;
        break;
    case Lead::WindowCloseThenPreamble: {
        const auto a2 = CommandArgs::int_(cmd, 2);
        // A third argument of 1 sets the flag in any case; 2 does so only when the window's fade
        // rate is exactly zero.
        if (a2 == 1 || (a2 == 2 && message.window_fade_rate == 0.0f)) vars.set(var_names::kWindowClosed, 1);
        break;
    }
    case Lead::FinishMarkTimedWait:
        if (!second_title() || CommandArgs::int_or(cmd, 0, 0) != 0) finish_stage_mark();
        // The preamble is skipped even when the condition above left the mark open.
        preamble = false;
        break;
    case Lead::FinishMark:
        finish_stage_mark();
        preamble = false;
        break;
    }

    if (preamble) {
        // P1: the stage mark.
        switch (info.mark) {
        case MarkRule::None:
            break;
        case MarkRule::ValidLayer:
            if (in_layers(layer_of())) mark();
            break;
        case MarkRule::NotHigh:
            if (not_high(layer_of())) mark();
            break;
        case MarkRule::Always:
            mark();
            break;
        case MarkRule::NonNegativeLayer:
            if (const auto layer = layer_of(); layer && *layer >= 0) mark();
            break;
        case MarkRule::SecondTitle:
            if (second_title()) mark();
            break;
        case MarkRule::ClockLayer:
            // Narrower than ValidLayer: layers 35 to 39 open no mark here.
            if (const auto layer = layer_of(); layer && *layer >= 0 && *layer <= 34) mark();
            break;
        }

        // P2: F996. STCH's flags both follow its own layer rule.
        bool f996 = false;
        switch (info.f996) {
        case F996Rule::None:
            break;
        case F996Rule::ValidLayer:
            f996 = in_layers(layer_of());
            break;
        case F996Rule::NotHigh:
            f996 = not_high(layer_of());
            break;
        case F996Rule::AbsentOrFromMinusOne:
            f996 = absent_or_in(layer_of(), -1, 39);
            break;
        case F996Rule::AbsentOrInLayers:
            f996 = absent_or_in(layer_of(), 0, 39);
            break;
        case F996Rule::Arg1Low: {
            const auto a1 = CommandArgs::int_(cmd, 1);
            // An absent second argument passes, as does a negative one; 40 and above do not.
            f996 = !(a1 && *a1 >= 40);
            break;
        }
        case F996Rule::Sgma: {
            const auto a1 = CommandArgs::int_(cmd, 1);
            // The second argument must be present and above 0. SGMA with layer 5 and a second
            // argument of 0 opens the mark but leaves F996 as it was.
            f996 = absent_or_in(layer_of(), 0, 39) && a1 && *a1 > 0;
            break;
        }
        case F996Rule::Always:
            f996 = true;
            break;
        }
        // This step only raises the flag. A command whose rule fails leaves an earlier 1 in place,
        // so the flag gathers over several commands.
        if (f996) vars.set(var_names::kStageChangedSinceTransition, 1);

        // P3: F997.
        bool f997 = false;
        switch (info.f997) {
        case F997Rule::None:
            break;
        case F997Rule::ValidLayer:
            f997 = in_layers(layer_of());
            break;
        case F997Rule::NotHigh:
            f997 = not_high(layer_of());
            break;
        case F997Rule::AbsentOrInLayers:
            f997 = absent_or_in(layer_of(), 0, 39);
            break;
        }
        if (f997) vars.set(var_names::kImageChangedSinceTransition, 1);
    }

    // Backlog points that the sound, music and choice commands take before their work.
    switch (info.point) {
    case PointRule::None:
        break;
    case PointRule::Sound:
        // The held audio's state is the mode that the SEPL rule compares with 2.
        if (sound_command_marks_backlog(int32_t(held_audio.state), cmd)) record_backlog_point(kBacklogSound);
        break;
    case PointRule::Music:
        record_backlog_point(kBacklogMusic);
        break;
    case PointRule::ChoiceFirstTitle:
        // On the second title SELR goes to its handler without a point from here.
        if (!second_title()) record_backlog_point(kBacklogChoice);
        break;
    }

    // Each code goes to its family alone: no other family takes it.
    bool handled = false;
    switch (info.family) {
    case Family::Control:
        handled = run_control_command(cmd, prepared);
        break;
    case Family::Message:
        handled = run_message_command(renderer, cmd);
        break;
    case Family::Image:
        handled = run_image_command(renderer, cmd);
        break;
    case Family::Stage:
        handled = run_stage_command(renderer, cmd);
        break;
    case Family::Sound:
        handled = run_sound_command(renderer, cmd);
        break;
    case Family::Movie:
        handled = run_movie_command(renderer, cmd);
        break;
    case Family::Choice:
        handled = run_choice_command(renderer, cmd);
        break;
    case Family::None:
        break;
    }
    // Reached by STRC, which has no family, and by a handler that returns false. The mark, flags
    // and backlog point set above stay in place either way.
    if (!handled) unimplemented(cmd.name);
}

}  // namespace ostrel::game
