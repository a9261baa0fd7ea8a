// The choice menus: SELR's options and labels, opening, the first row's place, the
// animation and phases on both titles, confirmation into the target variable, the pad's
// and the pointer's cursor, the hit rectangles and the language change.

#include <cmath>

#include <gtest/gtest.h>

#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {
namespace choice_test {
namespace {

constexpr float kLayoutY = 2.4107144f;

struct ChoiceFixture : GameFixture {
    explicit ChoiceFixture(unsigned variant) : GameFixture(variant) {}
    // An empty label list: the rows show their own texts only (the sample's system
    // messages would put labels in front of them on the Japanese edition).
    void without_labels() { game->option_label_texts.emplace(); }
    // Runs a script up to its first wait.
    void run(const testing::SceneScriptWriter& w) {
        load_script(w);
        step();
    }
    // Opens a menu of `texts` (values 0, 1, ...) into F100 with SELR and SELD.
    void open_list(const std::vector<std::string>& texts) {
        testing::SceneScriptWriter w;
        for (size_t i = 0; i < texts.size(); ++i) w.command("SELR", {std::to_string(i), texts[i]});
        w.command("SELD", {"F100"});
        run(w);
    }
    ChoiceState& c() { return *game->choice; }
    // Steps until the menu reaches `phase` or closes; the frames taken (-1 after 400).
    int frames_until_phase(uint8_t phase) {
        for (int n = 0; n < 400; ++n) {
            if (!game->choice || game->choice->phase == phase) return n;
            step();
        }
        return -1;
    }
    int frames_until_closed() {
        for (int n = 0; n < 400; ++n) {
            if (!game->choice) return n;
            step();
        }
        return -1;
    }
};

std::vector<std::string> option_texts(const ChoiceState& c) {
    std::vector<std::string> out;
    for (const ChoiceOption& o : c.options) out.push_back(o.text);
    return out;
}

TEST(Choice, OptionLabelsOfEachEdition) {
    const std::vector<std::string> eleven = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    struct Case {
        const char* name;
        unsigned variant;
        size_t labels;  // label texts given in place of the sample's system messages; 0: none given
        std::vector<std::pair<size_t, std::string>> want;
    } cases[] = {
        // The Japanese edition's labels are system texts 1434, 1435, ... (1433 for the tenth).
        {"system texts", 0, 1440, {{0, "<1434>a"}, {1, "<1435>b"}, {2, "<1436>c"}, {9, "<1433>j"}, {10, "<1434>k"}}},
        // A list shorter than the label's index gives no label.
        {"short list", 0, 5, {{0, "a"}, {1, "b"}}},
        // Without a list given, the game's own system messages in the text language.
        {"the game's messages", 0, 0, {{0, "M1434a"}, {9, "M1433j"}}},
        // The multi-language edition puts text references in front; the tenth and later share one.
        {"references", 1, 0,
         {{0, "$043960a"}, {1, "$043961b"}, {2, "$043962c"}, {8, "$043968i"}, {9, "$043959j"}, {10, "$043959k"}}},
        {"second title", 2, 0, {{0, "a"}, {10, "k"}}},
    };
    for (const auto& c : cases) {
        ChoiceFixture f(c.variant);
        if (c.labels) {
            f.game->option_label_texts.emplace();
            for (size_t i = 0; i < c.labels; ++i) f.game->option_label_texts->push_back(fmt::format("<{}>", i));
        }
        f.open_list(eleven);
        const auto texts = option_texts(f.c());
        for (const auto& [i, text] : c.want) EXPECT_EQ(texts.at(i), text) << c.name;
        // The Japanese edition loads the list once, in the text language.
        if (c.variant == 0 && !c.labels) {
            ASSERT_TRUE(f.game->option_label_texts);
            EXPECT_EQ(f.game->option_label_texts->size(), f.facts.system_messages.size());
        }
    }
}

TEST(Choice, SelrOperands) {
    struct Case {
        unsigned variant;
        std::vector<std::string> args;
        int32_t value;
        bool disabled;
    } cases[] = {
        {0, {"7", "x"}, 7, false},         {0, {"", "x"}, 1, false},  // missing: the pending count
        {0, {"3", "x", "1"}, 3, true},     {0, {"3", "x", "2"}, 3, false},
        {2, {"3", "x", "1"}, 3, false},  // only the first title disables
    };
    for (const auto& c : cases) {
        ChoiceFixture f(c.variant);
        testing::SceneScriptWriter w;
        w.command("SELR", {"0", "first"}).command("SELR", c.args).command("SELD", {"F100"});
        f.run(w);
        ASSERT_TRUE(f.game->choice);
        const ChoiceOption& o = f.c().options.at(1);
        EXPECT_EQ(o.value, c.value) << c.variant << " " << c.args[0];
        EXPECT_EQ(o.disabled, c.disabled) << c.variant << " " << c.args[0];
    }
}

TEST(Choice, SeldWithoutOptionsRunsOn) {
    ChoiceFixture f(0);
    log::ScopedCapture capture;
    testing::SceneScriptWriter w;
    w.command("SELD", {"F100"}).command("WKST", {"F101", "0", "1"}).command("END_");
    f.run(w);
    for (int i = 0; i < 3; ++i) f.tick();  // SELD ends a run (with a short delay) whatever it does
    EXPECT_FALSE(f.game->choice);
    EXPECT_TRUE(f.game->choice_options.empty());
    EXPECT_EQ(f.game->vars.get("F101"), 1);
    EXPECT_TRUE(capture.capture().contains(log::Level::Info, "SELD without options"));
}

TEST(Choice, OpeningByCode) {
    struct Case {
        const char* code;
        ChoiceKind kind;
        size_t options;
    } cases[] = {{"SELS", ChoiceKind::Images, 2}, {"SELA", ChoiceKind::SaveImages, 2}, {"SEWI", ChoiceKind::Panels, 14}};
    for (const auto& c : cases) {
        ChoiceFixture f(0);
        f.game->message.message_visible = true;
        f.game->message.page_lines = {"a line"};
        f.game->vars.set("F823", 2);
        f.game->choice_options.push_back({"pending", 0, false});
        testing::SceneScriptWriter w;
        w.command(c.code, {"F100"});
        f.run(w);
        ASSERT_TRUE(f.game->choice) << c.code;
        EXPECT_EQ(f.c().kind, c.kind) << c.code;
        ASSERT_EQ(f.c().options.size(), c.options) << c.code;
        for (size_t i = 0; i < c.options; ++i) EXPECT_EQ(f.c().options[i].value, int32_t(i)) << c.code;
        EXPECT_EQ(f.game->wait.kind, WaitKind::Choice) << c.code;
        EXPECT_EQ(f.game->vars.get("F823"), 0) << c.code;
        EXPECT_EQ(f.game->vars.get("F1103"), 1) << c.code;
        EXPECT_EQ(f.game->choice_options.size(), 1u) << c.code << ": the pending options wait for SELD";
        // The image menus hide the window; the panels start a new page.
        EXPECT_EQ(f.game->message.message_visible, c.kind == ChoiceKind::Panels) << c.code;
        EXPECT_EQ(f.game->message.page_lines.empty(), c.kind == ChoiceKind::Panels) << c.code;
    }
    // A missing target is "_D000".
    ChoiceFixture f(2);
    f.game->choice_options.push_back({"x", 0, false});
    testing::SceneScriptWriter w;
    w.command("SELD");
    f.run(w);
    EXPECT_EQ(f.c().target, "_D000");
}

TEST(Choice, FirstTitleFilesTheRowsWithThePage) {
    ChoiceFixture f(0);
    f.without_labels();
    f.game->message.page_lines = {"one", "two"};
    f.game->vars.set("F849", 5);  // the gap variable of the first row (2 page lines + 0)
    f.game->vars.set("F850", 6);
    f.open_list({"a", "b"});
    EXPECT_EQ(f.game->message.choice_lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f.game->message.choice_line_values, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(copy_text_snapshot(), "a\nb");
}

// SELR adds its option and nothing else: in line mode (F823 above 0) on the first title
// the line gap C847 names (F847 + the line number) keeps the script's value, and the
// menu's rows read the gaps as the script left them.
TEST(Choice, SelrLeavesTheLineGapsToTheScript) {
    ChoiceFixture f(0);
    f.without_labels();
    f.game->message.page_lines = {"one", "two"};
    f.game->vars.set("F822", 1);
    f.game->vars.set("F823", 2);
    f.game->vars.set("F849", 5);
    f.game->vars.set("F850", 6);
    testing::SceneScriptWriter w;
    w.command("SELR", {"0", "a"}).command("SELR", {"1", "b"}).command("SELD", {"F100"});
    f.run(w);
    ASSERT_TRUE(f.game->choice);
    EXPECT_EQ(f.game->var("C847"), 5);
    EXPECT_EQ(f.game->var("F850"), 6);
    EXPECT_EQ(f.game->message.choice_line_values, (std::vector<int32_t>{5, 6}));
}

TEST(Choice, FirstRowPlace) {
    // Default metrics: ascent 47.88, pitch 24 + 45.6 x 50 / 40 = 81 (first title) and
    // 46.62 with 23 + 44.4 x 50 / 40 = 78.5 (second title).
    struct Case {
        unsigned variant;
        bool page;
        int32_t f823;
        float top;
    } cases[] = {
        {0, false, 0, 47.88f + 153.99884f}, {0, true, 0, 500 + 81.0f}, {0, true, 2, 500 + 2 * 81.0f},
        {0, false, 1, 47.88f + 153.99884f + 81.0f}, {2, true, 0, 500 + 78.5f},
    };
    for (const auto& c : cases) {
        ChoiceFixture f(c.variant);
        if (c.page) f.game->message.page_glyphs.emplace_back();
        f.game->message.layout_cursor_y = 500;
        f.game->choice_options.push_back({"x", 0, false});
        f.game->vars.set("F823", c.f823);
        f.game->open_choice("SELD", "F100");
        ASSERT_TRUE(f.game->choice);
        EXPECT_NEAR(f.c().top_y, c.top, 1e-3) << c.variant << " " << c.page << " " << c.f823;
    }
}

// SELR, SELR, SELD on each title: the menu appears (and reveals its texts on the first
// title), option 1 is confirmed into F100, the menu closes and IF__ takes its branch.
TEST(Choice, WholePathOnBothTitles) {
    for (unsigned variant : {0u, 2u}) {
        const bool second = variant == 2;
        ChoiceFixture f(variant);
        f.without_labels();
        f.use_latin_fonts();
        auto& s = f.game->settings;
        s.value_a = s.value_b = 33.334f;  // a glyph every two frames on the first title
        s.flag1 = s.flag2 = false;
        f.game->message.page_lines = {"before"};
        testing::SceneScriptWriter w;
        w.command("SELR", {"0", "Go"}).command("SELR", {"1", "Stay"}).command("SELD", {"F100"});
        w.command("IF__", {"F100", "eq", "1", "OTHER"}).command("WKST", {"F101", "0", "1"}).command("END_");
        w.label("OTHER").command("WKST", {"F102", "0", "1"}).command("END_");
        f.run(w);
        ASSERT_TRUE(f.game->choice) << variant;
        EXPECT_EQ(f.game->wait.kind, WaitKind::Choice);
        EXPECT_EQ(f.c().phase, kChoiceAppearing);
        ASSERT_EQ(f.c().option_glyphs.size(), 2u);
        EXPECT_EQ(f.c().option_glyphs[1].size(), 4u);

        const int appear = f.frames_until_phase(second ? kChoiceShown : kChoiceRevealing);
        if (second) {
            EXPECT_EQ(appear, 13) << "0.08 a frame";
        } else {
            EXPECT_GE(appear, 25) << "0.04 a frame";
            EXPECT_LE(appear, 26);
            // "Stay" reveals at half a glyph a frame.
            const int reveal = f.frames_until_phase(kChoiceShown);
            EXPECT_GE(reveal, 1);
            EXPECT_LE(reveal, 2) << "the reveal ran while the menu appeared";
        }
        ASSERT_EQ(f.c().phase, kChoiceShown);

        log::ScopedCapture capture;
        f.game->confirm_choice(1);
        EXPECT_EQ(f.game->vars.get("F100"), 1);
        EXPECT_EQ(f.game->last_pick, 1);
        EXPECT_EQ(played_system_sounds(capture), (std::vector<uint64_t>{second ? 0u : 4u}));
        EXPECT_EQ(f.c().phase, kChoiceClosing);

        const int close = f.frames_until_closed();
        if (second) {
            EXPECT_EQ(close, 13);
            EXPECT_TRUE(f.game->message.page_lines.empty()) << "the close starts a page";
        } else {
            EXPECT_GE(close, 50);
            EXPECT_LE(close, 51);
            EXPECT_EQ(f.game->message.page_lines.size(), 1u);
        }
        EXPECT_EQ(f.game->wait.kind, WaitKind::None);
        f.step();
        EXPECT_EQ(f.game->vars.get("F101"), 1) << variant;
        EXPECT_EQ(f.game->vars.get("F102"), 0) << variant;
        EXPECT_TRUE(f.game->ended) << variant;
    }
}

TEST(Choice, AdvanceInputRevealsThenConfirms) {
    ChoiceFixture f(0);
    f.use_latin_fonts();
    f.game->settings.value_a = f.game->settings.value_b = 1000.0f;
    f.game->settings.flag1 = f.game->settings.flag2 = false;
    f.open_list({"First option", "Second"});
    const int appear = f.frames_until_phase(kChoiceRevealing);
    ASSERT_GE(appear, 25);
    ASSERT_LE(appear, 26);
    f.game->on_advance_input();
    EXPECT_EQ(f.c().reveal[0], f.c().glyph_count(0));
    EXPECT_EQ(f.c().reveal[1], f.c().glyph_count(1));
    f.step();
    ASSERT_EQ(f.c().phase, kChoiceShown);
    // Without a cursor nothing is confirmed; with one, it is.
    f.game->on_advance_input();
    EXPECT_EQ(f.c().phase, kChoiceShown);
    f.game->choice_cursor_step(1, false);
    f.game->on_advance_input();
    EXPECT_EQ(f.c().phase, kChoiceClosing);
    EXPECT_EQ(f.game->vars.get("F100"), 0);
}

TEST(Choice, DisabledAndMissingOptionsAreNotConfirmed) {
    ChoiceFixture f(0);
    f.game->confirm_choice(0);  // no menu
    f.game->choice_options = {{"a", 5, false}, {"b", 6, true}};
    f.game->open_choice("SELD", "F100");
    f.frames_until_phase(kChoiceShown);
    log::ScopedCapture capture;
    f.game->confirm_choice(1);
    f.game->confirm_choice(2);
    EXPECT_EQ(f.c().phase, kChoiceShown);
    EXPECT_EQ(f.game->vars.get("F100"), 0);
    EXPECT_TRUE(played_system_sounds(capture).empty());
}

// Pad and wheel steps and the pad's cursor of every kind, with the sounds they play.
TEST(Choice, CursorMoves) {
    struct Case {
        const char* name;
        unsigned variant;
        ChoiceKind kind;
        std::vector<bool> disabled;  // text lists: one entry per option
        std::optional<uint64_t> from;
        bool pad;  // choice_move_cursor (forward = direction > 0) instead of choice_cursor_step
        int32_t direction;
        bool clamp;
        std::optional<uint64_t> to;  // none: no move and no sound
    } cases[] = {
        {"second: down", 2, ChoiceKind::List, {0, 0, 0, 0, 0}, 1, false, 1, true, 2},
        {"second: down at the end, clamped", 2, ChoiceKind::List, {0, 0, 0, 0, 0}, 4, false, 1, true, std::nullopt},
        {"second: down at the end wraps", 2, ChoiceKind::List, {0, 0, 0, 0, 0}, 4, false, 1, false, 0},
        {"second: up at the top wraps", 2, ChoiceKind::List, {0, 0, 0, 0, 0}, 0, false, -1, false, 4},
        {"second: up without a cursor wraps", 2, ChoiceKind::List, {0, 0, 0}, std::nullopt, false, -1, false, 2},
        {"second: down without a cursor", 2, ChoiceKind::List, {0, 0, 0}, std::nullopt, false, 1, true, 0},
        {"first: over disabled options", 0, ChoiceKind::List, {0, 1, 1, 0}, 0, false, 1, false, 3},
        {"first: wraps over disabled", 0, ChoiceKind::List, {0, 1, 1, 0}, 3, false, 1, false, 0},
        {"first: up over disabled", 0, ChoiceKind::List, {0, 1, 1, 0}, 3, false, -1, false, 0},
        {"first: down without a cursor", 0, ChoiceKind::List, {1, 0, 0}, std::nullopt, false, 1, false, 1},
        {"first: up without a cursor", 0, ChoiceKind::List, {0, 0, 1}, std::nullopt, false, -1, false, 1},
        {"first: the only enabled option", 0, ChoiceKind::List, {1, 0, 1}, 1, false, 1, false, std::nullopt},
        {"images: down", 0, ChoiceKind::Images, {}, 0, false, 1, false, 1},
        {"images: down again", 0, ChoiceKind::Images, {}, 1, false, 1, false, 0},
        {"images: up without a cursor", 0, ChoiceKind::Images, {}, std::nullopt, false, -1, false, 1},
        {"panels: wheel up", 0, ChoiceKind::Panels, {}, 5, false, -1, false, 0},
        {"panels: wheel down", 0, ChoiceKind::Panels, {}, 5, false, 1, false, 13},
        {"panels: pad forward", 0, ChoiceKind::Panels, {}, 5, true, 1, false, 6},
        {"panels: pad forward at the end wraps", 0, ChoiceKind::Panels, {}, 13, true, 1, false, 0},
        {"panels: pad forward at the end, clamped", 0, ChoiceKind::Panels, {}, 13, true, 1, true, std::nullopt},
        {"panels: pad back at the start wraps", 0, ChoiceKind::Panels, {}, 0, true, -1, false, 13},
        {"panels: pad forward without a cursor", 0, ChoiceKind::Panels, {}, std::nullopt, true, 1, false, 0},
        {"images: pad back", 0, ChoiceKind::SaveImages, {}, 1, true, -1, false, 0},
        {"text list: no pad cursor", 2, ChoiceKind::List, {0, 0}, 0, true, 1, false, std::nullopt},
    };
    for (const auto& c : cases) {
        ChoiceFixture f(c.variant);
        std::vector<ChoiceOption> options;
        for (size_t i = 0; i < c.disabled.size(); ++i) options.push_back({"x", int32_t(i), bool(c.disabled[i])});
        if (c.kind == ChoiceKind::List) {
            f.game->install_choice(ChoiceState::create("F100", c.kind, std::move(options)));
        } else {
            f.game->open_choice(c.kind == ChoiceKind::Panels ? "SEWI" : c.kind == ChoiceKind::Images ? "SELS" : "SELA",
                                "F100");
        }
        f.c().phase = kChoiceShown;
        f.c().cursor = c.from;
        f.c().highlight = 0.5f;
        log::ScopedCapture capture;
        if (c.pad)
            f.game->choice_move_cursor(c.direction > 0, c.clamp);
        else
            f.game->choice_cursor_step(c.direction, c.clamp);
        if (c.to) {
            EXPECT_EQ(f.c().cursor, c.to) << c.name;
            EXPECT_EQ(f.c().previous_cursor, c.from) << c.name;
            EXPECT_EQ(f.c().highlight, 0.0f) << c.name;
            EXPECT_EQ(played_system_sounds(capture), (std::vector<uint64_t>{c.variant == 2 ? 2u : 0u})) << c.name;
        } else {
            EXPECT_EQ(f.c().cursor, c.from) << c.name;
            EXPECT_TRUE(played_system_sounds(capture).empty()) << c.name;
        }
    }
    // Outside phase 3 the cursor stays.
    ChoiceFixture f(2);
    f.open_list({"a", "b"});
    f.game->choice_cursor_step(1, false);
    EXPECT_FALSE(f.c().cursor);
}

TEST(Choice, SecondTitleRowPositions) {
    ChoiceState s = ChoiceState::create("F100", ChoiceKind::List, std::vector<ChoiceOption>(5));
    s.appear = 1;
    s.line_counts = {1, 2, 1, 1, 1};
    const auto p = choice_layout_positions(s);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_NEAR(p[0].second, 86.697f, 1e-3);
    EXPECT_NEAR(p[1].second, 86.697f + 53.926f, 1e-3);
    EXPECT_NEAR(p[2].second, 86.697f + 53.926f + 53.926f * 2 - 9, 1e-3) << "a two-line row";
    EXPECT_NEAR(p[3].second, p[2].second + 53.926f, 1e-3);
    for (const auto& [x, y] : p) EXPECT_EQ(x, 0.0f);
    // Three rows keep the full pitch; rows slide in while the menu appears, and the
    // confirmed row stays while the others slide out.
    ChoiceState t = ChoiceState::create("F100", ChoiceKind::List, std::vector<ChoiceOption>(3));
    t.appear = 0.5f;
    EXPECT_NEAR(choice_layout_positions(t)[0].second, 113.66f, 1e-3);
    EXPECT_EQ(choice_layout_positions(t)[1].first, -160.0f);
    t.phase = kChoiceClosing;
    t.cursor = 1;
    EXPECT_EQ(choice_layout_positions(t)[1].first, 0.0f);
    EXPECT_EQ(choice_layout_positions(t)[2].first, -160.0f);
}

TEST(Choice, SelaOpensTheSaveScreenAndWritesNothing) {
    ChoiceFixture f(0);
    f.game->vars.set("F100", 7);
    f.game->last_pick = 3;
    testing::SceneScriptWriter w;
    w.command("SELA", {"F100"}).command("WKST", {"F101", "0", "1"}).command("END_");
    f.run(w);
    const int appear = f.frames_until_phase(kChoiceShown);
    EXPECT_GE(appear, 10) << "0.1 a frame";
    EXPECT_LE(appear, 11);
    log::ScopedCapture capture;
    f.game->confirm_choice(1);
    EXPECT_EQ(played_system_sounds(capture), (std::vector<uint64_t>{1}));
    EXPECT_EQ(f.c().phase, kChoiceFadingToSave);
    const int fade = f.frames_until_phase(kChoiceSaveRequested);
    EXPECT_GE(fade, 10);
    EXPECT_LE(fade, 11);
    EXPECT_EQ(f.c().appear, 0.0f);
    // The screens open the save screen, and set phase 4 once the game shows again.
    f.c().phase = kChoiceSaveOpen;
    f.step();
    f.step();
    ASSERT_TRUE(f.game->choice) << "the menu waits while the save screen is open";
    EXPECT_EQ(f.game->wait.kind, WaitKind::Choice);
    f.c().phase = kChoiceClosing;
    EXPECT_GE(f.frames_until_closed(), 1);
    f.step();
    EXPECT_EQ(f.game->vars.get("F101"), 1);
    EXPECT_EQ(f.game->vars.get("F100"), 7);
    EXPECT_EQ(f.game->last_pick, 3);
}

TEST(Choice, SelsWritesItsValue) {
    ChoiceFixture f(2);
    f.game->open_choice("SELS", "F100");
    f.frames_until_phase(kChoiceShown);
    log::ScopedCapture capture;
    f.game->confirm_choice(1);
    EXPECT_EQ(f.game->vars.get("F100"), 1);
    EXPECT_EQ(f.game->last_pick, 1);
    EXPECT_EQ(played_system_sounds(capture), (std::vector<uint64_t>{1}));
    const int close = f.frames_until_closed();
    EXPECT_GE(close, 10);
    EXPECT_LE(close, 11);
}

TEST(Choice, PanelsCloseWithAPageAndDropTheirParts) {
    ChoiceFixture f(0);
    f.game->open_choice("SEWI", "F100");
    const int appear = f.frames_until_phase(kChoiceShown);
    EXPECT_GE(appear, 50) << "0.02 a frame";
    EXPECT_LE(appear, 51);
    f.game->choice_sheet_parts.emplace();
    f.game->message.page_lines = {"x"};
    log::ScopedCapture capture;
    f.game->confirm_choice(9);
    EXPECT_EQ(f.game->vars.get("F100"), 9);
    EXPECT_EQ(played_system_sounds(capture), (std::vector<uint64_t>{4}));
    const int close = f.frames_until_closed();
    EXPECT_GE(close, 50);
    EXPECT_LE(close, 51);
    EXPECT_FALSE(f.game->choice_sheet_parts);
    EXPECT_TRUE(f.game->message.page_lines.empty());
}

TEST(Choice, HighlightAndPulse) {
    ChoiceFixture f(2);
    f.open_list({"a", "b"});
    f.frames_until_phase(kChoiceShown);
    f.game->choice_cursor_step(1, false);
    for (int i = 0; i < 5; ++i) f.step();
    EXPECT_NEAR(f.c().highlight, 0.5f, 1e-4);
    EXPECT_NEAR(f.c().pulse, 1 - 5 * 0.0113596f, 1e-4);
    // The pulse turns at a third and climbs back.
    for (int i = 0; i < 60; ++i) f.step();
    EXPECT_EQ(f.c().highlight, 1.0f);
    EXPECT_GT(f.c().pulse_speed, 0.0f);
    EXPECT_GE(f.c().pulse, 1.0f / 3.0f);
}

// The second title's skip mode ends once its menu is shown, with the option that asks
// for it; otherwise, and on the first title, it runs on.
TEST(Choice, SkipModeEndsAtAShownSecondTitleMenu) {
    struct Case {
        unsigned variant;
        bool option;
        bool ends;
    } cases[] = {{2, true, true}, {2, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "variant " << c.variant << " option " << c.option);
        ChoiceFixture f(c.variant);
        f.game->settings.flag12 = c.option;
        f.game->skip_mode = true;
        f.open_list({"a", "b"});
        ASSERT_GT(f.frames_until_phase(kChoiceShown), 0);
        EXPECT_TRUE(f.game->skip_mode) << "not before the menu is shown";
        f.step();
        EXPECT_EQ(f.game->skip_mode, !c.ends);
        ASSERT_TRUE(f.game->choice) << "skipping confirms nothing";
        EXPECT_EQ(f.c().phase, kChoiceShown);
    }
}

// Hit rectangles of every kind, and the pointer moving the cursor over them.
TEST(Choice, PointerHitRectangles) {
    struct Case {
        const char* name;
        const char* code;
        unsigned variant;
        float x, y;
        std::optional<uint64_t> hit;
    } cases[] = {
        {"panel 7 over panel 8", "SEWI", 0, 1000, 600, 7},
        {"panel 6 over panel 5", "SEWI", 0, 850, 600, 6},
        {"panel 0", "SEWI", 0, 10, 600, 0},
        {"above the panels", "SEWI", 0, 10, 100, std::nullopt},
        {"image 0", "SELS", 0, 760, 560, 0},
        {"image 1, right edge excluded", "SELA", 0, 1163.9f, 560, 1},
        {"between the images", "SELS", 2, 950, 560, std::nullopt},
    };
    for (const auto& c : cases) {
        ChoiceFixture f(c.variant);
        f.game->open_choice(c.code, "F100");
        EXPECT_EQ(f.game->choice_option_at(c.x, c.y), c.hit) << c.name;
    }

    // First title: rows from the first row's top, snapped to layout rows.
    ChoiceFixture first(0);
    first.game->choice_options = {{"a", 0, false}, {"b", 1, true}, {"c", 2, false}};
    first.game->open_choice("SELD", "F100");
    const ChoiceState& c = *first.game->choice;
    const float row1 = std::trunc((c.top_y + 81.0f - 47.88f) / kLayoutY) * kLayoutY;
    EXPECT_EQ(first.game->choice_option_at(264, row1), 1u);
    EXPECT_EQ(first.game->choice_option_at(264 + 1400.9f, row1 + 72.3f), 1u);
    EXPECT_EQ(first.game->choice_option_at(263, row1 + 10), std::nullopt);
    EXPECT_EQ(first.game->choice_option_at(264, row1 - 0.01f), std::nullopt) << "rows leave a gap";
    EXPECT_EQ(first.game->choice_option_at(264, row1 - 10), 0u);

    // The pointer moves the cursor in phase 3 only, never onto a disabled row.
    first.frames_until_phase(kChoiceShown);
    log::ScopedCapture capture;
    first.game->choice_pointer_update(true, 300, row1 + 5);
    EXPECT_FALSE(first.game->choice->cursor) << "disabled row";
    first.game->choice_pointer_update(true, 300, row1 + 5 + 81);
    EXPECT_EQ(first.game->choice->cursor, 2u);
    first.game->choice_pointer_update(true, 310, row1 + 6 + 81);
    first.game->choice_pointer_update(false, 300, row1 - 30);
    EXPECT_EQ(first.game->choice->cursor, 2u) << "an inactive pointer only moves";
    EXPECT_EQ(first.game->pointer_y, row1 - 30);
    EXPECT_EQ(played_system_sounds(capture), (std::vector<uint64_t>{0}));

    // Second title: rows from the layout positions; a two-line row is taller.
    ChoiceFixture second(2);
    second.open_list({"a", "b"});
    second.frames_until_phase(kChoiceShown);
    second.game->choice->line_counts = {2, 1};
    const auto p = choice_layout_positions(*second.game->choice);
    const float top0 = (p[0].second + 22) * kLayoutY;
    EXPECT_EQ(second.game->choice_option_at(105, top0), 0u);
    EXPECT_EQ(second.game->choice_option_at(105, top0 + 154.2f), 0u);
    EXPECT_EQ(second.game->choice_option_at(104, top0), std::nullopt);
    EXPECT_EQ(second.game->choice_option_at(105 + 1713, top0), std::nullopt);
    EXPECT_EQ(second.game->choice_option_at(105, (p[1].second + 22) * kLayoutY + 1), 1u);
}

TEST(Choice, PointerMovesTheTeaTimeCursor) {
    ChoiceFixture f(2);
    f.game->open_teatime(8);
    while (f.game->teatime->state != 2) f.game->advance_teatime(16.666666f);
    log::ScopedCapture capture;
    const float y = (311.1111f + 18) * 2.4107144f;
    f.game->choice_pointer_update(true, 577 * 3, y);
    EXPECT_EQ(f.game->teatime->cursor, 2u);
    f.game->choice_pointer_update(true, 578 * 3, y);
    EXPECT_EQ(played_system_sounds(capture), (std::vector<uint64_t>{2}));
    f.game->choice_pointer_update(false, 577 * 3, (218.1926f + 18) * 2.4107144f);
    EXPECT_EQ(f.game->teatime->cursor, 2u);
}

TEST(Choice, InstallReopensASavedList) {
    ChoiceFixture f(0);
    f.use_latin_fonts();
    f.game->install_choice(ChoiceState::create("F3", ChoiceKind::List, {{"one", 1, false}, {"two", 2, false}}));
    ASSERT_TRUE(f.game->choice);
    EXPECT_EQ(f.game->wait.kind, WaitKind::Choice);
    ASSERT_EQ(f.c().option_glyphs.size(), 2u);
    EXPECT_EQ(f.c().option_glyphs[1].size(), 3u);
    // The first title lays each row out at its own baseline from the left margin.
    EXPECT_NEAR(f.c().option_glyphs[1][0].y, f.c().top_y + 81.0f, 1e-3);
    EXPECT_NEAR(f.c().option_glyphs[0][0].x, 264.0f, 2.0f);
    EXPECT_EQ(f.c().reveal, (std::vector<float>{0, 0}));
    // The second title centres each line on x = 0 and shows its rows at once.
    ChoiceFixture g(2);
    g.use_latin_fonts();
    g.game->install_choice(ChoiceState::create("F3", ChoiceKind::List, {{"wide option", 1, false}}));
    const auto& glyphs = g.game->choice->option_glyphs[0];
    ASSERT_FALSE(glyphs.empty());
    EXPECT_LT(glyphs.front().x, 0.0f);
    EXPECT_GT(glyphs.back().x, 0.0f);
    const text::LaidGlyph& last = glyphs.back();
    const float right = last.x + g.game->fonts->glyph_advance(char32_t(last.code), last.font_kind, last.size) *
                                     last.width_factor * last.scale;
    EXPECT_NEAR(glyphs.front().x, -right, 2.0f) << "the line's extent is centred on 0";
    EXPECT_EQ(g.game->choice->reveal[0], float(glyphs.size()));
    EXPECT_EQ(g.game->choice->line_counts[0], 1u);
}

TEST(Choice, LanguageChangeLaysTheOptionsOutAgain) {
    ChoiceFixture f(1);
    f.use_latin_fonts();
    f.game->install_choice(ChoiceState::create("F3", ChoiceKind::List, {{"$00000", 0, false}, {"$00000", 1, false}}));
    ChoiceState& c = f.c();
    ASSERT_FALSE(c.option_glyphs[0].empty());
    EXPECT_EQ(c.option_glyphs[0][1].code, uint32_t('j'));  // "[ja] ..."
    c.reveal = {c.glyph_count(0), 3.0f};
    c.sheet_dirty = false;
    f.game->choice_parts.emplace();
    ASSERT_TRUE(f.game->apply_language_change(*f.renderer, kLanguageEnglish));
    EXPECT_EQ(c.option_glyphs[0][1].code, uint32_t('e'));
    EXPECT_EQ(c.reveal[0], c.glyph_count(0)) << "a complete row stays complete";
    EXPECT_EQ(c.reveal[1], 3.0f) << "a revealing row goes on from where it was";
    EXPECT_TRUE(c.sheet_dirty);
    EXPECT_FALSE(f.game->choice_parts) << "the part set loads again";
}

TEST(Choice, CopyText) {
    reset_engine_globals();
    publish_copy_text({"first", "", "second"});
    EXPECT_EQ(copy_text_snapshot(), "first\nsecond");
    publish_copy_text({"", ""});
    EXPECT_EQ(copy_text_snapshot(), "first\nsecond") << "nothing to show keeps the old text";
}

}  // namespace
}  // namespace choice_test
}  // namespace ostrel::game::test
