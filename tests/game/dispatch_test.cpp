// The executor's code table and the commands the script step prepares once per scene:
// every known code reaches a handler, other names take the unimplemented path, and the
// prepared variable, condition and jump commands do what reading their arguments at
// every run does.

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace dispatch_test {
namespace {

constexpr std::string_view kKnownNames[] = {
    "WKST", "WKAD", "WKOR", "IF__", "IFSC", "IFP4", "IFLA", "IFUR", "IFNX", "GOTO", "GOTS", "JUMP", "RTM2",
    "END_", "RTM_", "RTMN", "WTTM", "WTIN", "XSTP", "XRSM", "XSKR", "XSOF", "RDST", "RTST", "RDED", "ATSV",
    "RDAS", "NOP_", "WTSV", "DMMY", "MSAD", "PGST", "CLO2", "CLO3", "CLO4", "CLO5", "CLO6", "WNTY", "SELR",
    "SELA", "SELS", "SELD", "SEWI", "TTCT", "SEPL", "SEFD", "SESP", "SEVL", "SEPN", "SEAC", "MPLY", "MFAD",
    "MSTP", "MVOL", "VPLY", "VPL2", "VLOG", "VCWT", "TOMP", "TOMW", "STCG", "CKDP", "CKTT", "STCH", "SCH2",
    "STCC", "SACL", "SBAS", "STCP", "STZ4", "STCL", "STRT", "STGS", "STPV", "STCF", "STEC", "STBR", "STNS",
    "STTR", "SOXY", "STRA", "STRR", "STMA", "SPMA", "SGMA", "MSQK", "SQK2", "SHK2", "SQS2", "SHS2", "SSW2",
    "SSS2", "STQK", "STQS", "STSW", "SHOK", "SHAF", "SNX2", "SNX3", "SNX4", "FADS", "FADE", "FCSP", "FCLN",
    "FLNT", "FLOP", "FLSP", "SPFC", "SPRD", "SPRC", "FANX", "TRPY", "SPIA", "SPAB", "STRC"};

bool is_known(std::string_view name) {
    for (const std::string_view k : kKnownNames)
        if (k == name) return true;
    return false;
}

vm::ScriptCommand command(std::string name, std::vector<std::string> args = {}) {
    vm::ScriptCommand c;
    c.code = name.size() == 4 ? vm::command_code(name) : 0;
    c.name = std::move(name);
    c.args = std::move(args);
    c.kind = vm::CommandKind::Command;
    return c;
}

// Each family answers false for a code it does not take, so a code that the table sent
// to the wrong family would be reported as unimplemented.
TEST(Dispatch, EveryKnownCodeReachesAHandler) {
    static_assert(std::size(kKnownNames) == 115);
    for (const unsigned variant : {0u, 2u}) {
        GameFixture f(variant);
        Game& g = *f.game;
        for (const std::string_view name : kKnownNames) {
            g.execute_command(*f.renderer, command(std::string(name)));
            g.execute_command(*f.renderer, command(std::string(name), {"1", "1", "1"}));
        }
        // STRC has no handler; XSKR and TTCT are the second title's.
        const std::set<std::string, std::less<>> expected =
            variant == 0 ? std::set<std::string, std::less<>>{"STRC", "XSKR", "TTCT"}
                         : std::set<std::string, std::less<>>{"STRC"};
        EXPECT_EQ(g.unimplemented_ops, expected) << "variant " << variant;
    }
}

// Names the table does not hold, however close to a known one, take the unimplemented
// path once each and change nothing else.
TEST(Dispatch, UnknownNamesTakeTheUnimplementedPath) {
    GameFixture f(0);
    Game& g = *f.game;
    std::mt19937 rng(7);
    std::set<std::string, std::less<>> expected;
    const auto run = [&](std::string name) {
        if (is_known(name)) return;
        expected.insert(name);
        g.execute_command(*f.renderer, command(std::move(name), {"1", "F001", "0"}));
    };
    for (const std::string_view known : kKnownNames) {
        // One byte changed: its letter case, or a neighbouring byte value.
        std::string lower(known);
        for (char& c : lower) c = char(std::tolower(uint8_t(c)));
        run(lower);
        std::string near(known);
        near[rng() % 4] ^= char(1u << (rng() % 7));
        run(near);
        run(std::string(known) + "X");
        run(std::string(known.substr(0, 3)));
    }
    for (int i = 0; i < 300; ++i) {
        std::string name(4, ' ');
        for (char& c : name) c = char(0x20 + rng() % 0x5F);
        run(name);
    }
    EXPECT_EQ(g.unimplemented_ops, expected);
    EXPECT_EQ(g.vars.get("F001"), 0);
    EXPECT_EQ(g.backlog.size(), 0u);
    EXPECT_EQ(g.pc, 0u);
}

// The variable, condition and jump commands read as the script step runs them (prepared
// once per scene) against the same commands read argument by argument at every run,
// through the game's plain readers, over random scripts.
struct Reference {
    Game& g;
    const vm::ParsedScene& scene;
    uint64_t pc = 0;
    std::vector<uint64_t> trail;

    void jump(std::optional<std::string_view> label) {
        if (!label) return;
        if (const auto at = scene.label_index(*label)) pc = *at;
    }
    // Runs one step's worth of commands (the run budget), or to the end of the scene.
    void run() {
        for (int32_t budget = Game::kRunBudget; budget > 0 && pc < scene.commands.size(); --budget) {
            const vm::ScriptCommand& cmd = scene.commands[pc];
            trail.push_back(pc);
            ++pc;
            if (cmd.kind != vm::CommandKind::Command) continue;
            using A = vm::CommandArgs;
            const auto name = A::get(cmd, 0);
            if (cmd.name == "WKST") {
                if (name) g.assign_var(*name, g.operand_value(A::get(cmd, 2)));
            } else if (cmd.name == "WKAD") {
                if (name) g.assign_var(*name, int32_t(uint32_t(g.var(*name)) + uint32_t(g.operand_value(A::get(cmd, 1)))));
            } else if (cmd.name == "WKOR") {
                if (name) g.assign_var(*name, g.var(*name) | g.operand_value(A::get(cmd, 1)));
            } else if (cmd.name == "IF__") {
                const int32_t a = g.operand_value(A::get(cmd, 0));
                const int32_t b = g.operand_value(A::get(cmd, 2));
                const std::string_view op = A::get(cmd, 1).value_or("eq");
                const bool holds = op == "eq"   ? a == b
                                   : op == "ne" ? a != b
                                   : op == "gt" ? a > b
                                   : op == "lt" ? a < b
                                   : op == "ge" ? a >= b
                                   : op == "le" ? a <= b
                                   : op == "an" ? (a & b) != 0
                                                : false;
                if (!holds) jump(A::get(cmd, 3));
            } else if (cmd.name == "IFLA") {
                if (uint64_t(int64_t(g.operand_value(A::get(cmd, 0)))) != g.assets->language) jump(A::get(cmd, 1));
            } else if (cmd.name == "GOTO") {
                jump(name);
            }
        }
    }
};

// The variables but F824, which the script step writes itself.
std::map<std::string, int32_t> script_vars(const Game& g) {
    std::map<std::string, int32_t> out;
    g.vars.for_each([&](std::string_view name, int32_t value) {
        if (name != var_names::kFirstLineTextOrigin) out[std::string(name)] = value;
    });
    return out;
}

std::string random_script(std::mt19937& rng) {
    static const std::vector<std::string> names = {"F5",  "f005", "F0005", "C5",  "c2",  "C0", "_x",
                                                   "G12", "F823", "f823",  "Z1",  "F1A", "F"};
    static const std::vector<std::string> operands = {"F5", "C3",  "-7",  " 12 ", "12x",        "",
                                                      "_x", " F1", "f823", "G12", "2147483647", "3"};
    static const std::vector<std::string> ops = {"eq", "ne", "gt", "lt", "ge", "le", "an", "", "xx", "EQ"};
    static const std::vector<std::string> labels = {"L0", "L1", "L2", "L3", "NOPE", ""};
    const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    testing::SceneScriptWriter w;
    for (int i = 0; i < 60; ++i) {
        if (i % 15 == 0) w.label("L" + std::to_string(i / 15));
        switch (rng() % 7) {
        case 0: w.command("WKST", {pick(names), "0", pick(operands)}); break;
        case 1: w.command("WKAD", {pick(names), pick(operands)}); break;
        case 2: w.command("WKOR", {pick(names), pick(operands)}); break;
        case 3: w.command("IF__", {pick(operands), pick(ops), pick(operands), pick(labels)}); break;
        case 4: w.command("IF__", {pick(names), pick(ops)}); break;
        case 5: w.command("IFLA", {pick(operands), pick(labels)}); break;
        default: w.command("GOTO", {pick(labels)}); break;
        }
    }
    return w.text();
}

TEST(Dispatch, PreparedCommandsMatchPlainReadingOnRandomScripts) {
    std::mt19937 rng(42);
    log::ScopedCapture quiet;
    GameFixture run(0), plain(0);
    for (int round = 0; round < 25; ++round) {
        const std::string text = random_script(rng);
        for (Game* g : {run.game.get(), plain.game.get()}) {
            g->vars.clear_locals();
            g->vars.clear_globals();
        }
        run.load_script(text);
        run.game->delay_ms = 0;
        const auto scene = parsed_script(text);
        Reference ref{*plain.game, *scene, 0, {}};
        // Several steps over one scene, so prepared commands run again with other values
        // (F823 moves the C names); between steps the variables change from outside.
        for (int step = 0; step < 3 && !run.game->ended; ++step) {
            run.step();
            ref.run();
            ASSERT_EQ(script_vars(*run.game), script_vars(*plain.game)) << "round " << round << " step " << step;
            ASSERT_EQ(run.game->pc, ref.pc) << "round " << round << " step " << step;
            // The last logged positions are the reference's last ones.
            const auto log = run.game->recent_command_log(64);
            const size_t n = std::min(log.size(), ref.trail.size());
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(log[log.size() - n + i].pc, ref.trail[ref.trail.size() - n + i]) << "round " << round;
            ref.trail.clear();
            for (Game* g : {run.game.get(), plain.game.get()}) g->set_var("F823", int32_t(step * 3 - 2));
            if (ref.pc >= scene->commands.size()) break;
            run.game->delay_ms = 0;
        }
    }
}

// A jump goes to the label of the scene that runs, also after the script moved to
// another scene or the scene was parsed again: prepared commands are per scene.
TEST(Dispatch, PreparedJumpsFollowTheRunningScene) {
    GameFixture f(0);
    Game& g = *f.game;
    const auto scene_with_label_at = [](int filler) {
        testing::SceneScriptWriter w;
        w.command("GOTO", {"TARGET"});
        for (int i = 0; i < filler; ++i) w.command("WKAD", {"F001", "1"});
        w.label("TARGET");
        w.command("WKAD", {"F002", "1"});
        w.command("WTTM", {"100000"});
        return w;
    };
    for (const int filler : {3, 1, 5}) {
        f.load_script(scene_with_label_at(filler));
        g.delay_ms = 0;
        f.step();
        EXPECT_EQ(g.vars.get("F001"), 0) << filler;
        EXPECT_EQ(g.pc, uint64_t(filler) + 4) << filler;
    }
    EXPECT_EQ(g.vars.get("F002"), 3);

    // The same scene object run again keeps its prepared commands, which still read the
    // variables as they stand.
    testing::SceneScriptWriter w;
    w.label("TOP");
    w.command("WKAD", {"F003", "F004"});
    w.command("IF__", {"F003", "ge", "10", "TOP"});
    w.command("WTTM", {"100000"});
    f.load_script(w);
    const auto scene = g.scene;
    g.vars.set("F004", 2);
    g.delay_ms = 0;
    f.step();
    EXPECT_EQ(g.vars.get("F003"), 10);
    g.scene = scene;
    g.pc = 0;
    g.wait = WaitState::none();
    g.delay_ms = 0;
    g.vars.set("F004", 7);
    f.step();
    EXPECT_EQ(g.vars.get("F003"), 17);
}

}  // namespace
}  // namespace dispatch_test
}  // namespace ostrel::game::test
