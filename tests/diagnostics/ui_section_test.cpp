// The screens' section of the engine-state document.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qvostrel/diagnostics/ui_section.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/game/game_fixture.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/popup.hpp"

namespace qvostrel {
namespace ui_section_test {
namespace {

using json = nlohmann::json;
using ostrel::ui::ConfirmAction;
using ostrel::ui::Screen;
using ostrel::ui::Ui;

// The written section read back; its text is exactly the compact dump of what it says.
json written_section(const Ui& ui, bool redacted) {
    // Reads the section back for the tests below. The sorted-key, compact dump of the parsed value
    // must equal the text byte for byte, so stray spaces or keys out of alphabetical order fail
    // here, in whichever test asked. Malformed text makes the parse throw, which fails the test as
    // well.
    const std::string text = ui_state_section_text(ui, redacted);
    const json parsed = json::parse(text);
    EXPECT_EQ(parsed.dump(), text);
    return parsed;
}

// Owns what a screen needs. Members are destroyed in reverse order, so ui goes first, while the
// game and renderer it was created from still exist. The screens are created in the constructor's
// body, after save_folder has been set up. Variant 2 is the second title, whose tests need
// ui->orvain.
struct UiSectionFixture {
    explicit UiSectionFixture(unsigned variant = 0) : env(variant) { ui = Ui::create(*env.game, *env.renderer); }
    ostrel::game::test::GameFixture env;
    ostrel::testing::ScopedSaveFolder save_folder;
    std::unique_ptr<Ui> ui;
};

TEST(UiSection, CarriesExactlyTheDocumentedKeys) {
    UiSectionFixture f;
    const json s = written_section(*f.ui, true);
    std::vector<std::string> keys;
    // The parsed object iterates in key order, so the expected list below must stay alphabetical.
    // A key added to the section fails this test until it is listed.
    for (const auto& [key, value] : s.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"inGame", "loadedUiTextures", "page", "populatedSaveSlots", "popupActive",
                                              "redacted", "saveCool", "saveWaitActive", "screen", "stack",
                                              "systemMenuShown", "titleMovie", "windowHidden"}));
    EXPECT_EQ(s["redacted"], true);
    // The flag is checked both ways, so a section that wrote a constant would fail.
    EXPECT_EQ(written_section(*f.ui, false)["redacted"], false);
}

TEST(UiSection, CountsThePartsAndTheLoadableSlots) {
    UiSectionFixture f;
    Ui& ui = *f.ui;
    json s = written_section(ui, true);
    EXPECT_EQ(s["loadedUiTextures"], ui.part_table.size());
    // Without this check the equality above would also hold for an empty part table, as 0 equals
    // 0.
    EXPECT_GT(s["loadedUiTextures"].get<size_t>(), 0u);
    EXPECT_EQ(s["populatedSaveSlots"], 0);
    // Two slots decode; the list's other entries are empty.
    ui.save_data.slots.assign(140, std::nullopt);
    // The two filled entries lie far apart in a list of 140, so the expected 2 can come neither
    // from the list's length nor from a count that stops at the first empty entry.
    ui.save_data.slots[3].emplace();
    ui.save_data.slots[100].emplace();
    s = written_section(ui, true);
    EXPECT_EQ(s["populatedSaveSlots"], 2);
}

TEST(UiSection, ScreenNamesStackAndSystemMenu) {
    UiSectionFixture f;
    Ui& ui = *f.ui;
    // One state of the screens and what the section must say of it. fade goes to screen_fade and
    // page_alpha to menu_page_alpha; the other inputs are the current screen and the stack below
    // it, lowest entry first.
    struct Case {
        const char* what;
        Screen screen;
        std::vector<Screen> stack;
        float fade, page_alpha;
        const char* name;
        bool in_game, menu_shown;
    };
    // inGame follows the current screen alone: the save screen over a game expects false. The menu
    // counts as shown under the game, the load screen or a confirmation, but not under the
    // flowchart. As the current screen it must be visible itself: page_alpha 0 gives false even at
    // fade 1, and a NaN fade gives false even with another menu in the stack. SaveLoad is named
    // "save" or "load" by its flag.
    const std::vector<Case> cases = {
        {"empty stack on the game", Screen::Game{}, {}, 1, 1, "game", true, false},
        {"menu under the game", Screen::Game{}, {Screen::Title{}, Screen::Menu{}}, 1, 1, "game", true, true},
        {"second title", Screen::OrvainUi{}, {}, 1, 1, "orvain_ui", false, false},
        {"save screen", Screen::SaveLoad{0, true}, {Screen::Game{}}, 1, 1, "save", false, false},
        {"load screen", Screen::SaveLoad{0, false}, {Screen::Menu{}}, 1, 1, "load", false, true},
        {"confirm over a menu", ConfirmAction{ConfirmAction::DeleteSlot, 3}, {Screen::Menu{}}, 1, 1, "confirm", false, true},
        {"confirm alone", ConfirmAction{ConfirmAction::ResetConfig}, {}, 1, 1, "confirm", false, false},
        {"menu half faded", Screen::Menu{}, {}, 1, 0, "menu", false, false},
        {"menu shown", Screen::Menu{}, {}, 1, 1, "menu", false, true},
        {"menu with NaN fade", Screen::Menu{}, {Screen::Menu{}}, NAN, 1, "menu", false, false},
        {"config", Screen::Config{}, {}, 1, 1, "config", false, true},
        {"flowchart over a menu", Screen::Flowchart{}, {Screen::Menu{}}, 1, 1, "flowchart", false, false},
        {"cg view", Screen::CgView{2, 1}, {Screen::Gallery{}}, 1, 1, "cg_view", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets all four inputs, so nothing carries over from the case before and the
        // order of the rows is free.
        ui.screen = c.screen;
        ui.screen_stack = c.stack;
        ui.screen_fade = c.fade;
        ui.menu_page_alpha = c.page_alpha;
        const json s = written_section(ui, false);
        EXPECT_EQ(s["screen"], c.name);
        EXPECT_EQ(s["inGame"], c.in_game);
        EXPECT_EQ(s["systemMenuShown"], c.menu_shown);
        // Stops before the loop below would index past the end of a shorter array.
        ASSERT_EQ(s["stack"].size(), c.stack.size());
        // Entries are written in stack order, so index 0 is the lowest screen.
        for (size_t i = 0; i < c.stack.size(); ++i) EXPECT_EQ(s["stack"][i], std::string(c.stack[i].name()));
    }
}

// The page on screen: the second title's pages open over its title or game keep the
// screen's name (its title is "title") and name themselves as the page.
TEST(UiSection, NamesTheSecondTitlesPageOnScreen) {
    UiSectionFixture f(2);
    Ui& ui = *f.ui;
    // Only with this part present can the reference below be taken, so its absence ends the test
    // here.
    ASSERT_TRUE(ui.orvain);
    ostrel::ui::OrvainUi& o = *ui.orvain;
    // settings stands for conf.page_active, which is kept apart from the page number: the
    // configuration is open while page still says that there is none.
    struct Case {
        Screen screen;
        uint8_t page;
        bool save_mode, settings;
        const char* screen_name;
        const char* page_name;
    };
    // One page number serves both saving and loading, and save_mode picks the name. With no page
    // and no settings, the page takes the screen's own name, as in the first and last rows.
    const Case cases[] = {
        {Screen::Title{}, ostrel::ui::kOrvainNoPage, false, false, "title", "title"},
        {Screen::Title{}, ostrel::ui::kOrvainSaveLoadPage, false, false, "title", "load"},
        {Screen::OrvainUi{}, ostrel::ui::kOrvainSaveLoadPage, true, false, "orvain_ui", "save"},
        {Screen::OrvainUi{}, ostrel::ui::kOrvainMenuPage, false, false, "orvain_ui", "menu"},
        {Screen::OrvainUi{}, ostrel::ui::kOrvainBacklogPage, false, false, "orvain_ui", "backlog"},
        {Screen::Title{}, ostrel::ui::kOrvainCgPage, false, false, "title", "gallery"},
        {Screen::Title{}, ostrel::ui::kOrvainMusicPage, false, false, "title", "music"},
        {Screen::Title{}, ostrel::ui::kOrvainArchivePage, false, false, "title", "archive"},
        {Screen::Title{}, 3, false, false, "title", "confirm"},
        {Screen::Title{}, ostrel::ui::kOrvainNoPage, false, true, "title", "config"},
        {Screen::Game{}, ostrel::ui::kOrvainNoPage, false, false, "game", "game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_name);
        ui.screen = c.screen;
        // Page, save mode and settings are written for every row, so a page left open by one row
        // can't name the next.
        o.page = c.page;
        o.save.save_mode = c.save_mode;
        o.conf.page_active = c.settings;
        const json s = written_section(ui, false);
        EXPECT_EQ(s["screen"], c.screen_name);
        EXPECT_EQ(s["page"], c.page_name);
    }
    o.page = ostrel::ui::kOrvainNoPage;
    o.conf.page_active = false;
}

TEST(UiSection, NamesTheLowest32StackEntriesButReadsTheWholeStack) {
    UiSectionFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Game{};
    // Of the 40 entries, 0 to 31 are written. The only menu sits at 34, beyond the cut, so
    // systemMenuShown can be true only if the whole stack was searched and not just the part that
    // is named. The entries at 0 and 31 show that the lowest ones are kept.
    ui.screen_stack.assign(40, Screen::Gallery{});
    ui.screen_stack[0] = Screen::SaveLoad{0, false};
    ui.screen_stack[34] = Screen::Menu{};
    ui.window_hidden = true;
    const json s = written_section(ui, false);
    ASSERT_EQ(s["stack"].size(), 32u);
    EXPECT_EQ(s["stack"][0], "load");
    EXPECT_EQ(s["stack"][31], "gallery");
    EXPECT_EQ(s["systemMenuShown"], true);
    EXPECT_EQ(s["windowHidden"], true);
}

// The save-wait, pop-up and cool-down members read the fields the saves drive, and fall
// back as the frames end the completion and the notice. A quick or automatic save sets
// the cool-down and shows its badge, but it is no save wait.
TEST(UiSection, SaveWaitPopupAndCooldownFollowTheSaves) {
    UiSectionFixture f;
    Ui& ui = *f.ui;
    ostrel::game::Game& game = *f.env.game;
    // Puts the game at a click wait in a known scene, with a snapshot of that scene, before any of
    // the saves is called.
    game.snapshot = ostrel::game::GameSnapshot{};
    game.snapshot->scene_index = f.env.facts.control_flow_scene;
    game.scene_index = f.env.facts.control_flow_scene;
    game.wait = ostrel::game::WaitState::of(ostrel::game::WaitKind::Click);
    ui.screen = Screen::Game{};
    ui.screen_stack.clear();
    // Frames until neither member holds; -1 when they still hold after 600.
    const auto frames_until_quiet = [&] {
        // Each round updates before it reads, so the result is at least 1. The -1 for a state that
        // never ends also fails the caller's lower bound of 30. 600 frames of 16.67 ms are ten
        // seconds.
        for (int n = 1; n <= 600; ++n) {
            ui.update(game, *f.env.renderer, 16.666666f);
            const json s = written_section(ui, false);
            if (!s["saveWaitActive"].get<bool>() && !s["popupActive"].get<bool>()) return n;
        }
        return -1;
    };
    // Steps while the status badge shows; every frame's section says no wait.
    const auto badge_frames_without_wait = [&] {
        int n = 0;
        // Reads before it updates, so frame 0 is the state right after the save. A save that shows
        // no badge gives 0 and fails the callers' bound of 90.
        for (; n < 600 && ui.save_data.status_badge.state != ostrel::ui::StatusBadge::kHidden; ++n) {
            const json s = written_section(ui, false);
            EXPECT_EQ(s["saveWaitActive"], false) << "frame " << n;
            EXPECT_EQ(s["popupActive"], false) << "frame " << n;
            ui.update(game, *f.env.renderer, 16.666666f);
        }
        return n;
    };

    quick_save(ui, game);
    // Read before any update, so it is the full cool-down as the save set it.
    EXPECT_EQ(written_section(ui, false)["saveCool"], 180);
    EXPECT_GT(badge_frames_without_wait(), 90) << "the quick save's badge shows";

    // The slot save runs from the save screen opened over the game, unlike the quick save, which
    // runs from the game itself.
    ui.screen = Screen::SaveLoad{0, true};
    ui.screen_stack = {Screen::Game{}};
    save_into_slot(ui, game, 3);
    // Taken before the first update: the notice and the completion must both hold at once, or the
    // count of frames below would start from a quiet state.
    json s = written_section(ui, false);
    EXPECT_EQ(s["popupActive"], true) << "the saved notice shows";
    EXPECT_EQ(s["saveWaitActive"], true) << "the completion runs";
    EXPECT_GT(frames_until_quiet(), 30);

    // The automatic save before quitting to the title.
    ui.screen = Screen::Game{};
    ui.screen_stack.clear();
    // Cleared so that the 180 read below can only come from the automatic save, not from an
    // earlier one.
    ui.save_data.cooldown = 0;
    autosave_and_leave(ui, game);
    EXPECT_EQ(written_section(ui, false)["saveCool"], 180);
    EXPECT_GT(badge_frames_without_wait(), 90) << "the quit's save badge shows";
}

// The second title's save wait is its quit waiting for the save's indicator; its quick
// save shows the same indicator without a wait.
TEST(UiSection, SecondTitleQuitWaitsForItsSaveAndAQuickSaveDoesNot) {
    UiSectionFixture f(2);
    Ui& ui = *f.ui;
    ostrel::game::Game& game = *f.env.game;
    ostrel::render::Renderer& renderer = *f.env.renderer;
    game.snapshot = ostrel::game::GameSnapshot{};
    game.snapshot->scene_index = f.env.facts.control_flow_scene;
    game.scene_index = f.env.facts.control_flow_scene;
    game.wait = ostrel::game::WaitState::of(ostrel::game::WaitKind::Click);
    game.ended = false;
    ui.screen = Screen::Game{};
    // Advances the screens by exactly one of the second title's own steps, so the counts below are
    // counts of its frames.
    const auto step = [&] { ui.update(game, renderer, ostrel::ui::OrvainUi::kStepMs); };

    orvain_quick_save(ui, game);
    // The indicator has to be up here; otherwise the false wait on the next line would prove
    // nothing.
    ASSERT_NE(ui.save_data.status_badge.state, ostrel::ui::StatusBadge::kHidden);
    EXPECT_EQ(written_section(ui, false)["saveWaitActive"], false);
    // Lets the quick save's indicator run out, so that the wait measured below belongs to the
    // quit's own save.
    for (int n = 0; n < 600 && ui.save_data.status_badge.state != ostrel::ui::StatusBadge::kHidden; ++n) step();
    ui.save_data.cooldown = 0;

    // The menu, its list faded in, quits from its fourth item.
    ui.on_cancel(game, renderer);
    for (int n = 0; n < 60; ++n) step();
    // The cursor counts from zero, so 3 is the fourth item.
    ui.orvain->menu_cursor = 3;
    // Press and release together make one full button press; the step after them lets the menu act
    // on it.
    ui.on_pad_button(game, renderer, ostrel::ui::kPadConfirm, true, false);
    ui.on_pad_button(game, renderer, ostrel::ui::kPadConfirm, false, false);
    step();
    EXPECT_EQ(written_section(ui, false)["saveWaitActive"], true);
    int frames = 0;
    // Counts the steps from the first section that reports the wait to the first that does not.
    // The step before that first reading is not counted, and a wait that never ends stops at 600,
    // which fails the upper bound below.
    for (; frames < 600 && written_section(ui, false)["saveWaitActive"].get<bool>(); ++frames) step();
    // The indicator rises, stays and falls over about 100 frames; the menu sees it gone
    // in the next.
    EXPECT_GE(frames, 99);
    EXPECT_LE(frames, 102);
    EXPECT_EQ(ui.save_data.status_badge.state, ostrel::ui::StatusBadge::kHidden);
    EXPECT_EQ(ui.save_data.status_badge.state, ostrel::ui::StatusBadge::kHidden);
}

// "popupActive" is the first title's pop-up: the second title's pop-ups, shown, held
// and closing, never set it.
TEST(UiSection, SecondTitlePopUpsLeavePopupActiveFalse) {
    UiSectionFixture f(2);
    Ui& ui = *f.ui;
    ui.screen = Screen::OrvainUi{};
    ostrel::ui::OrvainPopup::show(ui, *f.env.game, 163, 30);
    bool seen_shown = false;
    // Drives the pop-up's own tick and not the whole screen update, for enough steps to see it
    // shown, timed out and faded.
    for (int step = 0; step < 70; ++step) {
        ostrel::ui::OrvainPopup::tick(ui);
        // Remembers that state 2 was reached, as the pop-up has left it again by the end. Without
        // that, the false readings could come from a pop-up that never appeared.
        seen_shown = seen_shown || ui.orvain->dialogs.popup_active == 2;
        EXPECT_EQ(written_section(ui, true)["popupActive"], false) << "step " << step;
    }
    EXPECT_TRUE(seen_shown);
    EXPECT_FALSE(ostrel::ui::OrvainPopup::shown(ui)) << "shown, timed out and faded";
    // The first title's notice is what the key reads.
    ui.notice.state = ostrel::ui::Notice::kNormal;
    // The second title's screen is still current, so the key depends on the notice's state and not
    // on which title runs.
    EXPECT_EQ(written_section(ui, true)["popupActive"], true);
}

}  // namespace
}  // namespace ui_section_test
}  // namespace qvostrel
