// Conditions, jumps, scene entry, timed waits, skip control, replay points and read
// marks.

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/text_helpers.hpp"
#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace {

bool logged(log::ScopedCapture& capture, log::Level level, std::string_view text) {
    return capture.capture().contains(level, text);
}

// IF__ goes on to the next command when its condition holds and jumps to the label when it fails.
// An empty operator holds for 0 and fails for 1. The operator "an" tests common bits: 6 and 2
// share bit 1, so it holds, while 6 and 1 share none. An unknown operator fails with a warning.
// The last case fails too, but names no label, so execution just continues.
TEST(Control, Conditions) {
    struct Case {
        std::vector<std::string> args;
        bool jumps;
        const char* warning;
    } cases[] = {
        {{"5", "gt", "3", "L"}, false, nullptr}, {{"3", "gt", "5", "L"}, true, nullptr},
        {{"3", "xx", "5", "L"}, true, "IF__ op xx"}, {{"0", "", "", "L"}, false, nullptr},
        {{"1", "", "", "L"}, true, nullptr},     {{"6", "an", "2", "L"}, false, nullptr},
        {{"6", "an", "1", "L"}, true, nullptr},  {{"-1", "lt", "0", "L"}, false, nullptr},
        {{"3", "le", "3", "L"}, false, nullptr}, {{"3", "ne", "3"}, false, nullptr},
    };
    for (const auto& c : cases) {
        GameFixture f(0);
        testing::SceneScriptWriter w;
        // F1 is written between the condition and the label, so it stays 0 exactly when the jump
        // is taken. F2 comes after the label and is written either way, which proves that the
        // script went on.
        w.command("IF__", c.args).command("WKST", {"F1", "0", "1"}).label("L").command("WKST", {"F2", "0", "1"});
        f.load_script(w);
        log::ScopedCapture capture;
        f.step();
        const std::string what = c.args[0] + c.args[1] + c.args[2];
        // Scripts may shorten a variable's name: the F1 they write is read back here as F001.
        EXPECT_EQ(f.game->vars.get("F001"), c.jumps ? 0 : 1) << what;
        EXPECT_EQ(f.game->vars.get("F002"), 1) << what;
        if (c.warning) {
            EXPECT_TRUE(logged(capture, log::Level::Warn, c.warning)) << what;
        }
    }
}

// GOTS picks a label by an index counted from zero: 0 is A and 1 is B, which skips the write of
// F1. A stands directly after the command, so jumping to A and falling through leave the same
// variables; for the index 2, past both labels, the warning is what shows that no label was found.
TEST(Control, IndexedJumpsAndMissingLabels) {
    struct Case {
        const char* v;
        int32_t f1, f2;
        const char* warning;
    } cases[] = {
        {"-3", 1, 1, nullptr}, {"0", 1, 1, nullptr}, {"1", 0, 1, nullptr}, {"2", 1, 1, "GOTS: no label for 2"},
    };
    for (const auto& c : cases) {
        GameFixture f(0);
        testing::SceneScriptWriter w;
        w.command("GOTS", {c.v, "A", "B"}).label("A").command("WKST", {"F1", "0", "1"});
        w.label("B").command("WKST", {"F2", "0", "1"});
        f.load_script(w);
        log::ScopedCapture capture;
        f.step();
        EXPECT_EQ(f.game->vars.get("F001"), c.f1) << c.v;
        EXPECT_EQ(f.game->vars.get("F002"), c.f2) << c.v;
        if (c.warning) {
            EXPECT_TRUE(logged(capture, log::Level::Warn, c.warning)) << c.v;
        }
    }
    GameFixture f(0);
    f.load_command("GOTO", {"NOWHERE"});
    log::ScopedCapture capture;
    f.step();
    EXPECT_TRUE(logged(capture, log::Level::Warn, "label NOWHERE not found in scene 0"));
}

// An id without a scene ends the game with an error instead of going on in the old scene, and a
// missing argument is reported as -1. The id must not be narrowed: 70000 held in 16 bits would
// show up as 4464.
TEST(Control, JumpToAnotherScene) {
    for (const auto& args : {std::vector<std::string>{"70000"}, std::vector<std::string>{}, {"999"}}) {
        GameFixture f(0);
        f.load_command("JUMP", args);
        log::ScopedCapture capture;
        f.step();
        EXPECT_TRUE(f.game->ended);
        EXPECT_TRUE(logged(capture, log::Level::Error, "JUMP to unknown scene id " + (args.empty() ? "-1" : args[0])));
    }
    // Under variant 1 the id in the script is not the scene's index: 102 leads to index 2.
    GameFixture f(1);
    f.load_command("JUMP", {"102"});
    log::ScopedCapture capture;
    f.step();
    EXPECT_EQ(f.game->scene_index, 2u);
    EXPECT_TRUE(logged(capture, log::Level::Info, "scene 2 S002 label None"));
}

// A label starting with @ gives a position, with or without a plus sign, or quotes a command. The
// quoted command at 20 gives 12, eight commands earlier, and the one at 4 gives 0, as the start
// cannot go below the first command. An unclosed quote or an unknown name also starts at 0, and a
// number too large for 64 bits becomes UINT64_MAX.
TEST(Control, EnterSceneLabels) {
    GameFixture f(0);
    testing::SceneScriptWriter w;
    // The last argument differs in each command, so a quoted command matches one position only.
    for (int i = 0; i < 30; ++i) w.command("WKST", {"F1", "0", std::to_string(i)});
    f.load_script(w);
    const auto scene = f.game->scene;
    // Put the test scene where the asset store serves scene 1.
    f.game->assets->parsed_scenes[1] = scene;
    struct Case {
        std::optional<std::string_view> label;
        uint64_t pc;
    } cases[] = {
        {std::nullopt, 0}, {"@12", 12}, {"@+12", 12}, {"@WKST(F1,0,4)", 0}, {"@WKST(F1,0,20)", 12},
        {"@WKST(F1,0,2", 0}, {"NOT_A_LABEL", 0}, {"@99999999999999999999999", UINT64_MAX},
    };
    for (const auto& c : cases) {
        log::ScopedCapture capture;
        ASSERT_TRUE(f.game->enter_scene(1, c.label));
        EXPECT_EQ(f.game->pc, c.pc) << c.label.value_or("none");
        EXPECT_FALSE(capture.capture().contains(log::Level::Warn, "not found"));
    }
    log::ScopedCapture capture;
    f.game->enter_scene(1, "@12");
    EXPECT_TRUE(logged(capture, log::Level::Info, "scene 1 S001 label Some(\"@12\")"));
    // A position past the end ends the scene at the next run.
    f.game->enter_scene(1, "@500");
    f.step();
    EXPECT_TRUE(f.game->ended);
    // A scene that is not there.
    EXPECT_FALSE(f.game->enter_scene(999, std::nullopt));
    EXPECT_TRUE(logged(capture, log::Level::Error, "scene 999 missing"));
    // The failed entry leaves the scene index at that of the last scene entered.
    EXPECT_EQ(f.game->scene_index, 1u);
}

// The shortest wait under variant 0 is one frame of 50/3 ms, which both 10 and 0 give; variant 2
// sets no wait for 0. A second argument of 1 makes WTTM ignore clicks, whereas for WTIN the second
// argument is the time used in skip mode.
TEST(Control, TimedWaits) {
    struct Case {
        unsigned variant;
        std::string name;
        std::vector<std::string> args;
        bool skip;
        std::optional<WaitState> wait;
    } cases[] = {
        {0, "WTTM", {"1000"}, false, WaitState::time(1000.0f, true)},
        {0, "WTTM", {"10"}, false, WaitState::time(50.0f / 3.0f, true)},
        {0, "WTTM", {"0"}, false, WaitState::time(50.0f / 3.0f, true)},
        {2, "WTTM", {"0"}, false, std::nullopt},
        {0, "WTTM", {"1000", "1"}, false, WaitState::time(1000.0f, false)},
        {0, "WTIN", {"1000", "100"}, false, WaitState::time(1000.0f, true)},
        {0, "WTIN", {"1000", "100"}, true, WaitState::time(100.0f, true)},
    };
    for (const auto& c : cases) {
        GameFixture f(c.variant);
        f.load_command(c.name, c.args);
        f.game->skip_mode = c.skip;
        // Running the command directly, without a step, leaves the wait just as the command set
        // it.
        f.game->execute_command(*f.renderer, f.game->scene->commands[0]);
        if (c.wait) {
            EXPECT_EQ(f.game->wait.kind, WaitKind::Time) << c.name << c.args[0];
            EXPECT_FLOAT_EQ(f.game->wait.left, c.wait->left) << c.name << c.args[0];
            EXPECT_EQ(f.game->wait.click, c.wait->click) << c.name << c.args[0];
        } else {
            EXPECT_EQ(f.game->wait.kind, WaitKind::None) << c.name << c.args[0];
        }
    }
    // The second title shortens a WTTM with a third argument by the run clock.
    GameFixture f(2);
    f.load_command("WTTM", {"1000", "0", "1"});
    f.game->run_clock_ms = 500;
    f.game->execute_command(*f.renderer, f.game->scene->commands[0]);
    // 1000 less the 500 ms on the run clock leaves 500 ms, which is 30 frames of 50/3 ms.
    EXPECT_FLOAT_EQ(f.game->wait.left, 30.0f * 50.0f / 3.0f);
}

TEST(Control, VariablesAndReplayPoints) {
    GameFixture f(2);
    Game& g = *f.game;
    testing::SceneScriptWriter w;
    w.command("WKAD", {"F50", "7"}).command("WKAD", {"F51", "1"}).command("WKOR", {"F50", "8"});
    w.command("RDST", {"15"}).command("RDST", {"16"}).command("RDST", {"256"});
    w.command("RTST", {"540"}).command("RTST", {"100"});
    f.load_script(w);
    // At the largest value, the script's addition of 1 has to wrap round to INT32_MIN.
    g.vars.set("F051", INT32_MAX);
    f.step();
    // 7 is added to 0 and then joined with 8 bit by bit: 7 | 8 = 15.
    EXPECT_EQ(g.vars.get("F050"), 15);
    EXPECT_EQ(g.vars.get("F051"), INT32_MIN);
    // The RDST numbers fill words of 16 bits: 15 is the top bit of G130, which reads as -32768
    // because the word is signed, and 16 is the lowest bit of G131.
    EXPECT_EQ(g.vars.get("G130"), -32768);
    EXPECT_EQ(g.vars.get("G131"), 1);
    EXPECT_EQ(g.replay_section, 3);
    // RTST 100 ran after RTST 540 but did not replace it here, although both set their flag bits.
    EXPECT_EQ(g.vars.get("F110"), 540);
    EXPECT_TRUE(g.scene_flag_bit('R', 540));
    EXPECT_TRUE(g.scene_flag_bit('R', 100));
    EXPECT_EQ(g.vars.get("F213"), 1 << 4);  // bit 100 of kind R

    // RTST 100 sets F110 only during a gallery replay; RDED then ends it.
    GameFixture h(0);
    testing::SceneScriptWriter r;
    r.command("RTST", {"100"}).command("RDED", {"100"}).command("WKST", {"F1", "0", "1"});
    h.load_script(r);
    // F024 set to 1 is what makes this run a gallery replay. RDED then marks ending 100 and stops
    // the script, so the WKST after it never runs and F001 stays 0.
    h.game->vars.set("F024", 1);
    log::ScopedCapture capture;
    h.step();
    EXPECT_EQ(h.game->vars.get("F110"), 100);
    EXPECT_TRUE(bitset_test(h.game->ending_bits, 100));
    EXPECT_TRUE(h.game->ended);
    EXPECT_TRUE(h.game->return_to_menu);
    EXPECT_EQ(h.game->vars.get("F001"), 0);
    EXPECT_TRUE(logged(capture, log::Level::Info, "RDED 100: gallery replay finished"));

    // Under variant 0 the number given to RDST is directly the index of the bit in node_bits.
    GameFixture first(0);
    first.load_command("RDST", {"575"});
    first.step();
    EXPECT_TRUE(bitset_test(first.game->node_bits, 575));
}

// XSTP starts the staff sequence: it sets F36, switches auto mode off, locks the panel and drops
// to one step per frame. The modes that were on beforehand have to be remembered, since the end of
// the sequence brings them back.
TEST(Control, SkipControlAndStaffSequence) {
    GameFixture f(0);
    Game& g = *f.game;
    g.auto_mode = true;
    g.skip_mode = true;
    g.steps_per_frame = 64;
    f.load_command("XSTP");
    // Both modes are set again after the script is loaded, so that they are surely on when XSTP
    // runs.
    f.game->auto_mode = true;
    f.game->skip_mode = true;
    f.step();
    EXPECT_TRUE(g.staff_sequence);
    EXPECT_EQ(g.vars.get("F036"), 1);
    EXPECT_FALSE(g.auto_mode);
    EXPECT_TRUE(g.panel_locked);
    EXPECT_EQ(g.steps_per_frame, 1);
    // The step ends the sequence once a script clears F36.
    g.set_var("F36", 0);
    f.step();
    EXPECT_FALSE(g.staff_sequence);
    EXPECT_TRUE(g.auto_mode);
    EXPECT_TRUE(g.skip_mode);
    EXPECT_FALSE(g.panel_locked);

    // XSOF takes effect within the step that runs it: skipping and auto mode end, and the 64 steps
    // per frame fall back to 1.
    f.load_command("XSOF");
    g.skip = true;
    g.steps_per_frame = 64;
    g.frame_acc_ms = 16.666666f;
    g.delay_ms = 0;
    f.step();
    EXPECT_FALSE(g.skip);
    EXPECT_FALSE(g.auto_mode);
    EXPECT_EQ(g.steps_per_frame, 1);
}

// In a label such as ZL00102, three hex digits give the block and the last two the position in it.
// With 3 stored for block 1, position 02 is read and 04 is not; with 0 stored, even position 00 is
// unread. An unread message stops skipping, but a label without a readable code does not, though
// it counts as unread.
TEST(Control, ReadMarks) {
    struct Case {
        uint8_t stored;
        const char* label;
        bool read;
        bool skipping;
        bool stops;
    } cases[] = {
        {3, "ZL00102", true, false, false},
        {3, "ZL00104", false, false, false},
        {3, "ZL00104", false, true, true},
        {0, "ZL00100", false, true, true},
        {3, "ZLNOCODE", false, true, false},
    };
    for (const auto& c : cases) {
        GameFixture f(0);
        Game& g = *f.game;
        g.read_marks[1] = c.stored;
        g.skip = c.skipping;
        // The stops expected above are those with flag7 off.
        g.settings.flag7 = false;
        log::ScopedCapture capture;
        g.read_mark_step(c.label);
        EXPECT_EQ(g.message_read, c.read) << c.label;
        EXPECT_EQ(g.skip_stopped, c.stops) << c.label;
        EXPECT_EQ(g.skip, c.skipping && !c.stops) << c.label;
        if (c.stops) {
            EXPECT_TRUE(logged(capture, log::Level::Info, std::string("skip stopped at unread message ") + c.label));
        }
    }
    // The next mark raises the level of the previous block, never lowers it.
    GameFixture f(0);
    // A message's level is stored only when the next mark arrives: ZL0FF01 stores the 5 of
    // ZL00105. Later ZLXX closes ZL00102, whose 2 is below the stored 5 and changes nothing.
    f.game->read_mark_step("ZL00105");
    f.game->read_mark_step("ZL0FF01");
    EXPECT_EQ(f.game->read_marks[1], 5);
    f.game->read_mark_step("ZL00102");
    f.game->read_mark_step("ZLXX");
    EXPECT_EQ(f.game->read_marks[1], 5);
    // Positions past the 4020 bytes count as unread and are never written.
    f.game->read_mark_step("ZLFFF01");
    // Block FFF is 4095, past the last byte, so closing it here must not write to the table.
    f.game->read_mark_step("ZLXX");
    EXPECT_FALSE(f.game->message_read);
}

// All three commands end the scene, drop the music and reset the screen effect and the sway; they
// differ in whether the game returns to the menu, which END_ does not ask for.
TEST(Control, ScriptEnd) {
    for (const auto& [name, menu, keep] :
         {std::tuple{"END_", false, false}, std::tuple{"RTM_", true, false}, std::tuple{"RTMN", true, false}}) {
        GameFixture f(0);
        f.load_command(name);
        f.game->screen_effect.state = 2;
        log::ScopedCapture capture;
        f.step();
        EXPECT_TRUE(f.game->ended) << name;
        EXPECT_EQ(f.game->return_to_menu, menu) << name;
        EXPECT_EQ(f.game->keep_music, keep) << name;
        EXPECT_EQ(f.game->screen_effect.state, 0) << name;
        EXPECT_EQ(f.game->sway.active, -1) << name;
        EXPECT_TRUE(logged(capture, log::Level::Info, std::string(name) + ": scene finished"));
    }
}

// The argument is a set of bits: 8 is bit three and lets fast forward go on, while 4 lacks that
// bit and ends it. The second half relies on fast forward still being on after the first.
TEST(Control, AutoSavePointWithBitThree) {
    GameFixture f(0);
    f.game->fast_forward = true;
    f.load_command("ATSV", {"8"});
    f.game->execute_command(*f.renderer, f.game->scene->commands[0]);
    EXPECT_TRUE(f.game->fast_forward);
    f.load_command("ATSV", {"4"});
    f.game->execute_command(*f.renderer, f.game->scene->commands[0]);
    EXPECT_FALSE(f.game->fast_forward);
}

}  // namespace
}  // namespace ostrel::game::test
