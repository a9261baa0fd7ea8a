// The executor: dispatch by code, the unimplemented path, the stage-mark preamble,
// backlog points and operands.

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace executor_test {
namespace {

// Builds a command by hand, without the script parser, so a test can pass it straight to
// execute_command.
vm::ScriptCommand command(const std::string& name, std::vector<std::string> args = {}) {
    vm::ScriptCommand c;
    c.name = name;
    c.args = std::move(args);
    c.kind = vm::CommandKind::Command;
    // Only a four-character name has a code. Any other length, such as TOOLONG, gets 0 and is told
    // apart by its name alone.
    c.code = name.size() == 4 ? vm::command_code(name) : 0;
    return c;
}

// Counts records whose whole message equals the text; each comparison adds 0 or 1.
size_t count_messages(log::ScopedCapture& capture, std::string_view text) {
    size_t n = 0;
    for (const auto& r : capture.capture().records()) n += r.message == text;
    return n;
}

TEST(Executor, UnimplementedCodesAreRecordedOnce) {
    GameFixture f(0);
    log::ScopedCapture capture;
    for (const char* name : {"QQQQ", "QQQQ", "wkst", "STRC", "STRC", "TOOLONG"})
        f.game->execute_command(*f.renderer, command(name, {"1"}));
    // Six commands leave four entries, since the set keeps one per name. Lower-case wkst is an
    // entry of its own, so codes are matched with letter case, and the seven-letter name is kept
    // in full.
    EXPECT_EQ(f.game->unimplemented_ops, (std::set<std::string, std::less<>>{"QQQQ", "wkst", "TOOLONG", "STRC"}));
    EXPECT_EQ(count_messages(capture, "unimplemented: QQQQ"), 1u);
    EXPECT_EQ(count_messages(capture, "unimplemented: wkst"), 1u);
    // A known code without a handler is reported once too.
    EXPECT_EQ(count_messages(capture, "unimplemented: STRC"), 1u);
    // XSKR is the second title's alone.
    f.game->execute_command(*f.renderer, command("XSKR", {"1", "L"}));
    EXPECT_TRUE(f.game->unimplemented_ops.contains("XSKR"));
    // The record belongs to a Game, so a second fixture starts with an empty set and the XSKR
    // noted above can't leak into this check.
    GameFixture second(2);
    second.game->execute_command(*second.renderer, command("XSKR", {"1", "L"}));
    EXPECT_FALSE(second.game->unimplemented_ops.contains("XSKR"));
}

TEST(Executor, StageMarkAndFlags) {
    struct Case {
        unsigned variant;
        std::string name;
        std::vector<std::string> args;
        // Whether the command sets the stage mark, and whether it also sets F996 and F997. The
        // rows sit in pairs around a limit: STCL with 39 as its second argument sets F996 and with
        // 40 doesn't, yet both mark; CKDP marks at 34 and not at 35. A missing argument isn't
        // treated alike everywhere: bare STCH does nothing, bare STZ4 marks.
        bool marks, f996, f997;
    } cases[] = {
        {0, "STCH", {"40", "IMG"}, false, false, false},
        {0, "STCH", {"3", "IMG"}, true, true, true},
        {0, "STCH", {}, false, false, false},
        {0, "STZ4", {}, true, true, false},
        {0, "STZ4", {"45"}, false, false, false},
        {0, "SHK2", {"-1"}, true, true, false},
        {0, "SSW2", {"-1"}, true, false, false},
        {0, "STRC", {}, true, false, false},
        {0, "STCC", {"50"}, true, false, false},
        {0, "STCC", {"5"}, true, false, true},
        {0, "STNS", {"-2"}, true, false, false},
        {0, "STNS", {}, true, false, true},
        {0, "STCL", {"1", "40"}, true, false, false},
        {0, "STCL", {"1", "39"}, true, true, false},
        {0, "SGMA", {"2", "1"}, true, true, false},
        {0, "SGMA", {"2", "0"}, true, false, false},
        {0, "SNX2", {"-1"}, false, false, false},
        {0, "SNX4", {"1"}, false, false, false},
        {2, "SNX4", {"1"}, true, false, false},
        {0, "CKDP", {"35"}, false, false, false},
        {0, "CKDP", {"34"}, true, false, false},
        {0, "FLSP", {}, true, true, false},
        {0, "FADS", {"3"}, false, false, false},
        {0, "WKST", {"F1", "0", "1"}, false, false, false},
    };
    for (const auto& c : cases) {
        // A new game for each row, because the mark, the flags and the backlog entry would carry
        // over into the next one.
        GameFixture f(c.variant);
        Game& g = *f.game;
        // Stands as in a script step that has already moved past the command at position 0.
        g.pc = 1;
        // FADS in its run of delay: the stage fade itself records nothing then, so only
        // the preamble could.
        if (c.name == "FADS") {
            g.stage_fade_phase = 0;
            g.stage_fade_delay = 1;
        }
        g.execute_command(*f.renderer, command(c.name, c.args));
        const std::string what = c.name + " " + (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(g.vars.get("F991"), c.marks ? 1 : 0) << what;
        EXPECT_EQ(g.backlog.size(), c.marks ? 1u : 0u) << what;
        // Without a mark the backlog is empty and has no newest entry to look at.
        if (c.marks) {
            EXPECT_EQ(g.backlog.newest().kind, kBacklogStage) << what;
            EXPECT_TRUE(g.display_state.has_value()) << what;
        }
        EXPECT_EQ(g.vars.get("F996"), c.f996 ? 1 : 0) << what;
        EXPECT_EQ(g.vars.get("F997"), c.f997 ? 1 : 0) << what;
    }
}

// STMA's argument 2 closes the window before the motion binds: 1 always, 2 only while
// the window's fade stands still (its rate is 0, whatever its level).
TEST(Executor, MotionCommandClosesTheWindow) {
    const struct {
        const char* a2;
        // The fade's level and its rate per row. With argument 2, levels 0, 0.5 and 1 all close at
        // rate 0, whereas rates 0.01 and -0.01 both count as moving and leave F1103 at 0. Argument
        // 1 closes even at rate 0.01.
        float level, rate;
        int32_t f1103;
    } cases[] = {
        {"1", 0, 0.01f, 1}, {"2", 0, 0, 1},       {"2", 0.5f, 0, 1},  {"2", 1, 0, 1},
        {"2", 0, -0.01f, 0}, {"2", 0, 0.01f, 0},  {"0", 0, 0, 0},     {"3", 0, 0, 0},
    };
    for (const auto& c : cases) {
        GameFixture f(0);
        Game& g = *f.game;
        g.pc = 1;
        g.message.window_fade = c.level;
        g.message.window_fade_rate = c.rate;
        g.execute_command(*f.renderer, command("STMA", {"0", "1", c.a2}));
        EXPECT_EQ(g.vars.get("F1103"), c.f1103) << c.a2 << " level=" << c.level << " rate=" << c.rate;
        // Holds for rows that leave the window open too: the stage mark doesn't depend on the
        // closing.
        EXPECT_EQ(g.vars.get("F991"), 1) << "the mark follows";
    }
}

TEST(Executor, StagePointsAroundARunOfStageCommands) {
    GameFixture f(0);
    testing::SceneScriptWriter w;
    // Positions are 0 STCH, 1 STCC, 2 the message, 3 STCC and 4 VPLY. The first stage command of a
    // run opens it with a point at its own position, the next adds none, and the first command
    // that isn't a stage one ends the run with a second point.
    w.command("STCH", {"1", "IMG0001"}).command("STCC", {"2"}).message("00001", "text");
    w.command("STCC", {"2"}).command("VPLY", {"voice"});
    f.load_script(w);
    f.step();
    Game& g = *f.game;
    // The message line records its own entry after the two points.
    ASSERT_EQ(g.backlog.size(), 3u);
    EXPECT_EQ(g.backlog.at(0).kind, kBacklogStage);
    EXPECT_EQ(g.backlog.at(0).pc, 0u);
    EXPECT_EQ(g.backlog.at(1).kind, kBacklogStageAfter);
    // The closing point carries the position of the command that ended the run, here the message
    // at 2, not that of the last stage command.
    EXPECT_EQ(g.backlog.at(1).pc, 2u);
    EXPECT_EQ(g.backlog.at(2).kind, kBacklogMessage);
    EXPECT_FALSE(g.backlog.at(2).is_point());
    // The run's end clears the mark, which lets STCC at position 3 open a new run.
    EXPECT_EQ(g.vars.get("F991"), 0);
    // Lifts the wait the message left behind, so the second step goes on from position 3.
    g.wait = WaitState::none();
    f.step();
    // Three entries from before plus the two points of the second run; VPLY adds none of its own.
    ASSERT_EQ(g.backlog.size(), 5u);
    EXPECT_EQ(g.backlog.at(3).kind, kBacklogStage);
    EXPECT_EQ(g.backlog.at(4).kind, kBacklogStageAfter);
    EXPECT_EQ(g.backlog.at(4).pc, 4u);

    // Backlog points are off while F929 or F1102 is set; the mark still happens.
    for (const char* gate : {"F929", "F1102"}) {
        GameFixture h(0);
        h.game->vars.set(gate, 1);
        h.game->execute_command(*h.renderer, command("STCC", {"2"}));
        EXPECT_EQ(h.game->backlog.size(), 0u) << gate;
        EXPECT_EQ(h.game->vars.get("F991"), 1) << gate;
        EXPECT_TRUE(h.game->display_state.has_value()) << gate;
    }
}

TEST(Executor, SoundAndMusicBacklogPoints) {
    struct Case {
        int32_t mode;
        std::vector<std::string> args;
        // In mode 0 a SEPL goes unmarked only when its second argument is 0 and its third is a
        // name that isn't empty; an argument of 1, or a missing or empty name, marks. The row with
        // a fourth argument marks in mode 2 but not in mode 0.
        bool marks;
    } cases[] = {
        {0, {"1", "0", "name"}, false},
        {0, {"1", "1", "name"}, true},
        {0, {"1", "0"}, true},
        {0, {"1", "0", ""}, true},
        {2, {"1", "0", "name", "`068:5"}, true},
        {0, {"1", "0", "name", "`068:5"}, false},
    };
    for (const auto& c : cases) {
        // Asks the rule directly first, then runs the same command through the executor, which has
        // to take the mode from the held audio state set below.
        EXPECT_EQ(sound_command_marks_backlog(c.mode, command("SEPL", c.args)), c.marks) << c.args.size();
        GameFixture f(0);
        f.game->held_audio.state = AudioState(c.mode);
        f.game->pc = 1;
        f.game->execute_command(*f.renderer, command("SEPL", c.args));
        ASSERT_EQ(f.game->backlog.size(), c.marks ? 1u : 0u);
        if (c.marks) {
            EXPECT_EQ(f.game->backlog.newest().kind, kBacklogSound);
        }
    }
    // SEFD marks with the arguments that leave SEPL unmarked in mode 0.
    EXPECT_TRUE(sound_command_marks_backlog(0, command("SEFD", {"1", "0", "x"})));
    GameFixture f(0);
    f.game->execute_command(*f.renderer, command("MPLY", {"1"}));
    ASSERT_EQ(f.game->backlog.size(), 1u);
    EXPECT_EQ(f.game->backlog.newest().kind, kBacklogMusic);
}

TEST(Executor, OperandValues) {
    GameFixture f(0);
    f.game->vars.set("F001", 77);
    f.game->vars.set("_X", 5);
    struct Case {
        std::optional<std::string_view> arg;
        int32_t value;
    } cases[] = {
        {"F1", 77}, {"-5", -5}, {" 12 ", 12}, {"12x", 0}, {std::nullopt, 0}, {" F1", 0}, {"_x", 5}, {"", 0},
    };
    // F1 finds F001 and _x finds _X, so a name is brought to one form before the lookup. Blanks
    // around a number are skipped, but a blank before a name makes it no name, and " F1" reads as
    // 0. A number must fill the whole text: 12x gives 0, not 12.
    for (const auto& c : cases) EXPECT_EQ(f.game->operand_value(c.arg), c.value) << c.arg.value_or("(absent)");
}

}  // namespace
}  // namespace executor_test
}  // namespace ostrel::game::test
