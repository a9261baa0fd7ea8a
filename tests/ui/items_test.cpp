/*
 * Pins down what the user can press on the title, menu, backlog and confirm screens, and how the
 * stored saves alter the title. Each test builds its own UiFixture, assigns `ui.screen` directly
 * and reads back hit targets, title items or `has_action` answers. Slots written with `put_slot`
 * go through `refresh_save_slot_list` before the title is asked about them. Positions are compared
 * as exact floats, so a change in rounding or in the order of a multiplication shows up here.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_items.hpp"

namespace ostrel::ui {
namespace {

using test::UiFixture;

// Keeps the order of the targets, so one comparison covers the number of items, their identity and
// their sequence.
std::vector<uint8_t> codes_of(const std::vector<HitTarget>& targets) {
    std::vector<uint8_t> out;
    for (const auto& t : targets) out.push_back(t.action.code);
    return out;
}

TEST(UiTitleItems, FourOrFiveItemsOnTheirSnappedRows) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Title{};
    auto targets = hit_targets(ui, *f.env.game);
    ASSERT_EQ(codes_of(targets), (std::vector<uint8_t>{0, 4, 6, 9}));
    // Sizes are source units times 2.4107144: row 312 plus an inset of 4 gives about 761.79, and
    // the height 53.035717 is 22 units.
    EXPECT_EQ(targets[0].y, (312 + 4) * 2.4107144f);
    EXPECT_EQ(targets[0].x, 816);
    EXPECT_EQ(targets[0].width, 297);
    EXPECT_EQ(targets[0].height, 53.035717f);
    // Row 1: 23.22963 + 312.35553 = 335.58516, kept whole as 335.
    EXPECT_EQ(targets[1].y, (335 + 4) * 2.4107144f);

    f.put_slot(3, 1'700'000'000);
    refresh_save_slot_list(*f.ui, *f.env.game);
    const auto items = title_menu_items(ui);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].action, UiAction::of(UiAction::Continue));
    EXPECT_EQ(items[0].label_part, "titlemenu");
    EXPECT_EQ(items[0].source_y, 376);
    // Index 3 is the action with code 6, so the label's source row belongs to the item and not to
    // its place in the list.
    EXPECT_EQ(items[3].source_y, 200);
    targets = hit_targets(ui, *f.env.game);
    ASSERT_EQ(codes_of(targets), (std::vector<uint8_t>{2, 0, 4, 6, 9}));
    // With five items the first row starts at 298 instead of 312, which moves it from about 761.79
    // up to 728.04.
    EXPECT_EQ(targets[0].y, (298 + 4) * 2.4107144f);

    ui.title.press_start = true;
    EXPECT_TRUE(hit_targets(ui, *f.env.game).empty());
}

TEST(UiTargets, MenuBacklogAndConfirmButtons) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Menu{};
    const auto menu = hit_targets(ui, *f.env.game);
    ASSERT_EQ(codes_of(menu), (std::vector<uint8_t>{5, 4, 6, 7, 23}));
    // In source units these are rows 43, 74, 105, 136 and 168. The last gap is 32 where the others
    // are 31, so an even spacing computed in screen pixels would not match.
    const float ys[] = {103.660721f, 178.392868f, 253.125015f, 327.857147f, 405.000031f};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(menu[i].y, ys[i]) << i;
        EXPECT_EQ(menu[i].x, 78);
        EXPECT_EQ(menu[i].height, 72.321434f);
    }

    ui.screen = Screen::Backlog{3};
    const auto backlog = hit_targets(ui, *f.env.game);
    ASSERT_EQ(backlog.size(), 1u);
    EXPECT_EQ(backlog[0].width, 1629);
    EXPECT_EQ(backlog[0].action, UiAction::of(UiAction::JumpToBacklogEntry));

    struct Case {
        uint32_t kind;
        float y;
    };
    // Divided by 2.4107144 the two heights are rows 259 and 247: the quick load question has its
    // buttons 12 units lower than the other two.
    for (const Case& c : {Case{ConfirmAction::QuickLoad, 624.375f}, Case{ConfirmAction::LoadSlot, 595.44647f},
                          Case{ConfirmAction::ReturnToTitle, 595.44647f}}) {
        ui.screen = Screen::Confirm{c.kind};
        const auto buttons = hit_targets(ui, *f.env.game);
        ASSERT_EQ(codes_of(buttons), (std::vector<uint8_t>{28, 29})) << c.kind;
        EXPECT_EQ(buttons[0].x, 990);
        // The second target lies to the left of the first, so list order is not left to right.
        EXPECT_EQ(buttons[1].x, 756);
        EXPECT_EQ(buttons[0].y, c.y) << c.kind;
        EXPECT_EQ(buttons[1].y, c.y) << c.kind;
        EXPECT_EQ(buttons[0].height, 65.089287f);
    }

    // The explicit Screen conversions give the braced list one element type; without them the
    // loop's range could not be deduced.
    for (Screen s : {Screen(Screen::Intro{}), Screen(Screen::Game{}), Screen(Screen::MoviePlay{}),
                     Screen(Screen::CgView{}), Screen(Screen::OrvainUi{})}) {
        ui.screen = s;
        EXPECT_TRUE(hit_targets(ui, *f.env.game).empty()) << s.name();
    }
}

TEST(UiHasAction, TheTitlesNewGameEntryStandsForItsDefaultItem) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    ui.screen = Screen::Title{};
    // No slot: new game itself.
    EXPECT_EQ(ui.action_position(game, UiAction::of(UiAction::NewGame)), 0u);
    EXPECT_TRUE(ui.has_action(game, UiAction::of(UiAction::OpenLoad)));
    EXPECT_FALSE(ui.has_action(game, UiAction::of(UiAction::Continue)));

    // A used manual slot that is not the newest save's... is the newest here; it loads.
    f.put_slot(5, 1'700'000'000);
    refresh_save_slot_list(ui, game);
    // The list is now 2, 0, 4, 6, 9, where new game itself sits at 1; the answer 0 shows that the
    // query was turned into continue first.
    EXPECT_EQ(ui.action_position(game, UiAction::of(UiAction::NewGame)), 0u) << "continue, first of five";
    EXPECT_TRUE(ui.has_action(game, UiAction::of(UiAction::Continue)));

    ui.screen = Screen::Menu{};
    EXPECT_FALSE(ui.has_action(game, UiAction::of(UiAction::NewGame))) << "resolved to continue; the menu has none";
    EXPECT_TRUE(ui.has_action(game, UiAction::of(UiAction::TitleFromMenu)));
    ui.screen = Screen::Confirm{ConfirmAction::LoadSlot, 3};
    EXPECT_TRUE(ui.has_action(game, UiAction::of(UiAction::No)));
    // The action being confirmed is not an item of the dialog, whose targets are just its two
    // buttons.
    EXPECT_FALSE(ui.has_action(game, UiAction::with_u64(UiAction::LoadSlot, 3)));
}

TEST(UiSlots, AUsedSlotThatDoesNotResolveIsNotLoadableButStaysOnTheTitle) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    f.put_slot(7, 1'600'000'000);
    // Slot 9 has the later time, so it is the newest save although it cannot be loaded.
    f.put_slot(9, 1'700'000'000, /*resolves=*/false);
    {
        log::ScopedCapture capture(log::Level::Warn);
        refresh_save_slot_list(ui, game);
        EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "save record 9 does not resolve to a script position"));
        // Counting the warnings shows that neither slot 7 nor the unused slots are reported.
        size_t warnings = 0;
        for (const auto& r : capture.capture().records()) warnings += r.level == log::Level::Warn;
        EXPECT_EQ(warnings, 1u);
    }
    ASSERT_EQ(ui.save_data.slots.size(), 140u);
    EXPECT_TRUE(ui.save_data.slots[7]);
    EXPECT_FALSE(ui.save_data.slots[9]);
    EXPECT_FALSE(ui.save_data.slots[0]);

    // The newest save is slot 9: continue shows, but the default item is load.
    ui.prologue_pending = false;
    ui.enter_title_screen(game);
    const auto items = title_menu_items(ui);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].action, UiAction::of(UiAction::Continue));
    ASSERT_TRUE(ui.focus.present);
    // Slot 7 could be loaded, yet the default falls on the load item, because continue stands for
    // the newest save and that one does not resolve.
    EXPECT_EQ(items[ui.focus.index].action, UiAction::of(UiAction::OpenLoad));
}

}  // namespace
}  // namespace ostrel::ui
