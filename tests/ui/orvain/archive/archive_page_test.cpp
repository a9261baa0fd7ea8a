// The archive page: which items the flags open, the objects it sets up, the pad's moves
// over the figures and the list, the scroll bar, leaving by the tea-time replay or to the
// title, starting an item, and the presses the fades ignore.

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "game/model/script_var_names.hpp"
#include "testing/orvain_archive_figures_fixture.hpp"
#include "tests/ui/orvain/archive/archive_fixture.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace archive_page_test {
namespace {

using archive_test::ArchiveFixture;
using archive_test::kChoosing;
using archive_test::kList;

// With kChoosing 6 and kList 8 these are the page's states. Entering runs 4 to 6, opening a list
// 6, 7, 8, closing it 8, 9, 6. Leaving goes from 6 to 5, and the start button from 8 to 10.
constexpr uint8_t kFadingIn = 4, kFadingOut = 5, kListOpening = 7, kListClosing = 9, kStarting = 10;
// The list's objects follow its cursor: 346 + cursor, so cursors 0 to 3 are the rows 346 to 349, 4
// is the start button 350 and 5 the close button 351.
constexpr int32_t kBackObject = 325, kFirstRow = 346, kStartObject = 350;

std::vector<uint64_t> played(log::ScopedCapture& capture) { return game::test::played_system_sounds(capture); }

// Sums the first number of each entry's pair, the items open now. The second number is the entry's
// item total.
int32_t available_items(const OrvainArchive& a) {
    int32_t n = 0;
    for (const auto& c : a.entry_counts) n += c[0];
    return n;
}

// An item is open when all the flags in its own list are set, so a closed item does not close
// those after it: with 72 and 206, entry 13 opens items 0, 1, 4 and 5 and skips 2 and 3.
TEST(OrvainArchive, TheFlagsOpenItemsInOrderUpToTheFirstClearOne) {
    struct Case {
        const char* name;
        std::vector<uint32_t> flags;
        int32_t entry;
        // Items left out of a case's list are value-initialized to false, so {true} also demands
        // that items 1 to 5 are closed.
        std::array<bool, 6> available;  // the entry's first six items
    };
    const Case cases[] = {
        {"entry 13 with flag 72 alone", {72}, 13, {true, true, false, false, false, false}},
        {"entry 13 with 72 and 128", {72, 128}, 13, {true, true, true, true, false, false}},
        {"entry 13 with 128 alone", {128}, 13, {false, false, false, false, false, false}},
        {"entry 13 with 72 and 206", {72, 206}, 13, {true, true, false, false, true, true}},
        {"entry 19 with four of its five", {6, 7, 8, 9}, 19, {false}},
        {"entry 19 with all five", {6, 7, 8, 9, 136}, 19, {true}},
        {"entry 2 shares flag 5", {5}, 2, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveFixture t;
        for (uint32_t flag : c.flags) t.set_flag(flag);
        t.enter();
        const auto& row = t.a().item_available[size_t(c.entry - 1)];
        for (size_t i = 0; i < c.available.size(); ++i) EXPECT_EQ(row[i], c.available[i]) << "item " << i;
        const auto count = std::count(c.available.begin(), c.available.end(), true);
        // Comparing the count with just six items works because the entries used here, 13, 19 and
        // 2, have 6, 1 and 4 items.
        EXPECT_EQ(t.a().entry_counts[size_t(c.entry - 1)][0], count);
    }
}

TEST(OrvainArchive, EveryUnlockFlagOpensAllSeventyThreeItems) {
    ArchiveFixture t;
    t.enter();
    EXPECT_EQ(available_items(t.a()), 0);
    t.unlock_all();
    // The counts are made during set-up, so flags set after entering are not seen until it runs
    // again. State 1 makes the next step do that.
    t.a().archive_state = 1;  // set up again, as every entry does
    t.step();
    EXPECT_EQ(available_items(t.a()), 73);
    // Item totals of entries 1 to 20 in order. They add up to the 73 above, the largest being the
    // nine of entry 7, which the list tests use for scrolling.
    const std::array<uint8_t, 20> counts{5, 4, 3, 1, 4, 5, 9, 6, 4, 5, 1, 5, 6, 5, 4, 2, 1, 1, 1, 1};
    for (size_t e = 0; e < counts.size(); ++e) EXPECT_EQ(t.a().entry_counts[e][1], counts[e]) << "entry " << e + 1;
}

TEST(OrvainArchive, AFlagListEndsAtMinusOneAndFailsAbove255) {
    struct Case {
        const char* name;
        std::array<int16_t, 5> flags;
        bool set;
    };
    const Case cases[] = {
        {"no flags", {-1, -1, -1, -1, -1}, true},
        {"a set flag", {5, -1, -1, -1, -1}, true},
        {"-1 ends before a flag above 255", {5, -1, 300, -1, -1}, true},
        {"a flag above 255", {5, 256, -1, -1, -1}, false},
        {"a clear flag first", {4, 5, -1, -1, -1}, false},
        {"five set flags", {5, 5, 5, 5, 5}, true},
    };
    // Only flag 5 is set, and the check changes nothing, so the cases can share one fixture. Flag
    // 300 behind a -1 is never reached, while 256 before the end fails the list. Five set flags
    // need no -1, as the array's length ends them.
    ArchiveFixture t;
    t.set_flag(5);
    for (const Case& c : cases) EXPECT_EQ(orvain_archive_flags_set(t.game(), c.flags), c.set) << c.name;
}

TEST(OrvainArchive, SetUpPlacesTheObjectsAndNarrowsOverlappedFigures) {
    ArchiveFixture t;
    t.unlock_all();
    t.enter();
    const OrvainUiObject& back = t.object(kBackObject);
    EXPECT_EQ(back.pos, (std::array<float, 2>{274.667f, 411.496f}));
    EXPECT_EQ(back.hit_rect, (std::array<int16_t, 4>{0, 0, 90, 36}));
    EXPECT_EQ(back.group, 24);
    EXPECT_EQ(back.scale, (std::array<float, 2>{1.0f / 3.0f, 0.41481f}));
    const auto figures = testing::fixture_orvain_archive_figures();
    // Objects 326 to 345 take the table's rows in order, and their parts run alongside: object 331
    // is row 5 and draws part 4211.
    for (int32_t k = 326; k <= 345; ++k) {
        const OrvainArchiveFigure& f = figures[size_t(k - 326)];
        EXPECT_EQ(t.object(k).pos, (std::array<float, 2>{f.x, f.y})) << k;
        ASSERT_NE(t.object(k).sprites, nullptr);
        const OrvainSprite& plain = t.object(k).sprites->states[Normal][0];
        const OrvainSprite& focused = t.object(k).sprites->states[Focused][0];
        EXPECT_EQ(plain.part_id, 4206u + uint32_t(k - 326));
        // Both sprites share one texture, the focused one starting where the plain one's width
        // ends. A plain source 48 wide puts the focused one at x 48.
        EXPECT_EQ(focused.source[0], plain.source[2]) << "the focused sprite stands beside the plain one";
    }
    // Both neighbours with items: the left figure gives up the overlap.
    const std::array<std::array<int32_t, 2>, 8> narrowed{
        {{1, 99}, {2, 81}, {3, 48}, {4, 24}, {10, 96}, {11, 31}, {12, 106}, {13, 15}}};
    // Entry numbers do not follow object numbers, so objects are looked up through
    // orvain_archive_entry_object. The width checked is the hit rectangle's: entry 1 has 99 here
    // against 100 when entry 2 is empty.
    for (const auto& [entry, width] : narrowed)
        EXPECT_EQ(t.object(orvain_archive_entry_object(entry)).hit_rect[2], width) << "entry " << entry;
    EXPECT_EQ(t.object(orvain_archive_entry_object(5)).hit_rect[2], 100) << "not narrowed";

    // Entry 2 without items: entry 1 keeps its width, entry 3 narrows still.
    ArchiveFixture u;
    // Flags 0 and 11 open entries 1 and 3, and entry 2 stays empty because flag 5 is clear. The
    // other three give entry 3 a right neighbour with items, which its narrowing to 48 needs.
    for (uint32_t flag : {0u, 11u, 13u, 14u, 15u}) u.set_flag(flag);
    u.enter();
    EXPECT_EQ(u.object(orvain_archive_entry_object(1)).hit_rect[2], 100);
    EXPECT_EQ(u.object(orvain_archive_entry_object(3)).hit_rect[2], 48);
}

struct Move {
    // One press on the entries. Entry 0 is the back button, repeat marks a held key's repeat, and
    // an empty sound means the press must be silent.
    const char* name;
    int32_t from;
    uint32_t button;
    bool repeat;
    int32_t to;
    std::optional<uint64_t> sound;
};

// Plays each move in a fixture of its own, so neither selection nor flags carry over. The flags go
// in before entering, since set-up decides which entries can be reached.
void run_moves(const std::vector<uint32_t>& flags, bool all, const std::vector<Move>& moves) {
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        ArchiveFixture t;
        if (all) t.unlock_all();
        for (uint32_t flag : flags) t.set_flag(flag);
        t.enter();
        // The page's selection and the object list's focus move together: a move that does
        // nothing leaves the focus on the start.
        t.a().archive_entry = m.from;
        t.ui().orvain->objects.focus = orvain_archive_entry_object(m.from);
        // Starts after the page is entered, so only the sounds of this one press are compared. The
        // whole list must match, which also catches a sound played twice.
        log::ScopedCapture capture;
        t.press(m.button, m.repeat);
        EXPECT_EQ(t.a().archive_entry, m.to);
        EXPECT_EQ(t.ui().orvain->objects.focus, orvain_archive_entry_object(m.to));
        const std::vector<uint64_t> sounds = played(capture);
        EXPECT_EQ(sounds, m.sound ? std::vector<uint64_t>{*m.sound} : std::vector<uint64_t>{});
    }
}

TEST(OrvainArchive, ThePadMovesOverTheFiguresInTheirOrders) {
    // Sound 9 goes with landing on a figure and 2 with landing on the back button. A held key does
    // not wrap from entry 20 to 1 or leave the top row upwards, but it does go from the bottom row
    // down to the back button.
    run_moves({}, true,
              {
                  {"down from back, repeated", 0, kPadDown, true, 0, std::nullopt},
                  {"down from back", 0, kPadDown, false, 5, 9},
                  {"up from back", 0, kPadUp, false, 14, 9},
                  {"up from back, repeated", 0, kPadUp, true, 14, 9},
                  {"up from the top row", 3, kPadUp, false, 0, 2},
                  {"up from the top row, repeated", 3, kPadUp, true, 3, std::nullopt},
                  {"up from the bottom row", 12, kPadUp, false, 5, 9},
                  {"down from the top row", 4, kPadDown, false, 14, 9},
                  {"down from the bottom row", 15, kPadDown, true, 0, 2},
                  {"right on 20 wraps", 20, kPadRight, false, 1, 9},
                  {"right on 20, repeated, stops", 20, kPadRight, true, 20, std::nullopt},
                  {"left on 1 wraps", 1, kPadLeft, false, 20, 9},
                  {"right", 7, kPadRight, true, 8, 9},
                  {"right on the back button", 0, kPadRight, false, 0, std::nullopt},
              });
}

TEST(OrvainArchive, ThePadSkipsEntriesWithoutItems) {
    // Items only in entries 1, 3 and 17.
    run_moves({0, 11, 127}, false,
              {
                  {"up from back", 0, kPadUp, false, 17, 9},
                  {"down from back", 0, kPadDown, false, 3, 9},
                  {"right from 1", 1, kPadRight, false, 3, 9},
                  {"right from 3", 3, kPadRight, true, 17, 9},
                  {"right from 17 wraps", 17, kPadRight, false, 1, 9},
                  {"right from 17, repeated", 17, kPadRight, true, 17, std::nullopt},
                  {"up from 17", 17, kPadUp, false, 3, 9},
                  {"down from 3", 3, kPadDown, false, 17, 9},
              });
    // Nothing below the top row: down goes to the back button.
    run_moves({0}, false, {{"down from 1 with no bottom row", 1, kPadDown, false, 0, 2}});
}

// Despite the open list, the figure stays marked: confirming swaps its active flag for the
// selected one. The choice of -1 means that no item has been picked yet.
TEST(OrvainArchive, ConfirmOpensTheEntrysListAndBackLeaves) {
    ArchiveFixture t;
    t.unlock_all();
    t.enter();
    t.a().archive_entry = 14;
    {
        log::ScopedCapture capture;
        t.press(kPadConfirm);
        EXPECT_EQ(played(capture), std::vector<uint64_t>{0});
    }
    EXPECT_EQ(t.a().archive_state, kListOpening);
    EXPECT_EQ(t.a().archive_choice, -1);
    EXPECT_TRUE(t.object(orvain_archive_entry_object(14)).flags & kObjSelected);
    EXPECT_FALSE(t.object(orvain_archive_entry_object(14)).flags & kObjActive);
    // The press itself has already made one step. Four more leave the list still opening and the
    // fifth finishes the fade, so a change of fade speed shows up here.
    t.step(4);
    EXPECT_EQ(t.a().archive_state, kListOpening);
    t.step();
    EXPECT_EQ(t.a().archive_state, kList);
    EXPECT_EQ(t.a().list_fade, 1.0f);
    EXPECT_EQ(t.ui().orvain->objects.focus, kFirstRow);
    EXPECT_TRUE(t.object(kStartObject).flags & kObjActive);
}

struct ListMove {
    const char* name;
    int32_t entry;
    // Start values for the press. The cursor is a place on screen, the scroll is the first item
    // shown, and the choice is an item index, so the item under a row is scroll + cursor.
    int32_t cursor, scroll, choice;
    uint32_t button;
    bool repeat;
    int32_t to_cursor, to_scroll;
};

TEST(OrvainArchive, ThePadMovesOverTheListRowsAndButtons) {
    // Entry 7 has nine items and four rows, so its scroll ends at 5 and the last item is 5 + 3 =
    // 8. Going back from a button lands on the chosen item's row: choice 3 at scroll 1 is row 2.
    // With nothing chosen it is row 0.
    const ListMove moves[] = {
        {"up on row 0 goes to the last item", 7, 0, 0, -1, kPadUp, false, 3, 5},
        {"up on row 0, repeated, stays", 7, 0, 0, -1, kPadUp, true, 0, 0},
        {"up on row 0 of four items", 2, 0, 0, -1, kPadUp, false, 3, 0},
        {"up on row 0 of three items", 3, 0, 0, -1, kPadUp, false, 2, 0},
        {"up on row 0 of one item", 4, 0, 0, -1, kPadUp, false, 0, 0},
        {"up on row 0 scrolls", 7, 0, 2, -1, kPadUp, true, 0, 1},
        {"up on row 2", 7, 2, 0, -1, kPadUp, true, 1, 0},
        {"down on row 3 scrolls", 7, 3, 0, -1, kPadDown, true, 3, 1},
        {"down at the last item wraps", 7, 3, 5, -1, kPadDown, false, 0, 0},
        {"down at the last item, repeated", 7, 3, 5, -1, kPadDown, true, 3, 5},
        {"down at the last of three", 3, 2, 0, -1, kPadDown, false, 0, 0},
        {"right from a row", 7, 1, 0, -1, kPadRight, true, 4, 0},
        {"right from start", 7, 4, 0, -1, kPadRight, true, 5, 0},
        {"right from close back to the chosen row", 7, 5, 1, 3, kPadRight, false, 2, 1},
        {"right from close, repeated", 7, 5, 0, 3, kPadRight, true, 5, 0},
        {"left from start to the chosen row", 7, 4, 0, 2, kPadLeft, true, 2, 0},
        {"left from start, nothing chosen", 7, 4, 0, -1, kPadLeft, true, 0, 0},
        {"left from close", 7, 5, 0, -1, kPadLeft, true, 4, 0},
        {"left from a row", 7, 2, 0, -1, kPadLeft, false, 5, 0},
        {"left from a row, repeated", 7, 2, 0, -1, kPadLeft, true, 2, 0},
    };
    for (const ListMove& m : moves) {
        SCOPED_TRACE(m.name);
        ArchiveFixture t;
        t.unlock_all();
        t.enter();
        t.open_list(m.entry);
        t.a().archive_cursor = m.cursor;
        t.a().archive_scroll = m.scroll;
        t.a().archive_choice = m.choice;
        // The focus is set along with the cursor, keeping the pair that the last check expects.
        // Otherwise the press would start from a focus that belongs to another row.
        t.ui().orvain->objects.focus = kFirstRow + m.cursor;
        t.press(m.button, m.repeat);
        EXPECT_EQ(t.a().archive_cursor, m.to_cursor);
        EXPECT_EQ(t.a().archive_scroll, m.to_scroll);
        EXPECT_EQ(t.ui().orvain->objects.focus, kFirstRow + t.a().archive_cursor);
    }
}

// Cancel works in two stages. On the start button it goes back to the chosen item's row, here item
// 1 at scroll 0, and on a row it closes the list and gives the focus back to the entry's figure.
TEST(OrvainArchive, ChoosingAnItemThenCancelReturnsToItAndASecondCancelCloses) {
    ArchiveFixture t;
    t.unlock_all();
    t.enter();
    t.open_list(7);
    t.press(kPadDown, true);
    t.press(kPadConfirm);
    EXPECT_EQ(t.a().archive_choice, 1);
    EXPECT_EQ(t.a().archive_cursor, OrvainArchive::kStartButton);
    EXPECT_EQ(t.ui().orvain->objects.focus, kStartObject);
    t.press(kPadCancel);
    EXPECT_EQ(t.a().archive_state, kList);
    EXPECT_EQ(t.a().archive_cursor, 1);
    t.press(kPadCancel);
    EXPECT_EQ(t.a().archive_state, kListClosing);
    ASSERT_TRUE(t.step_until(kChoosing));
    EXPECT_EQ(t.a().list_fade, 0.0f);
    EXPECT_FALSE(t.object(orvain_archive_entry_object(7)).flags & kObjSelected);
    EXPECT_EQ(t.ui().orvain->objects.focus, orvain_archive_entry_object(7));
}

TEST(OrvainArchive, APressOnTheScrollBarScrollsByItsPlace) {
    struct Case {
        int32_t entry;
        float x, y;
        int32_t scroll;
        bool dragging;
    };
    // The place along the bar times n - 3 is cut down to a whole scroll. For nine items at y 381
    // that is 0.998 x 6 = 5.99, so 5. For entry 14, y 178.27 counts as 350 on the lower bar: 0.673
    // x 2 = 1.35, so 1.
    const Case cases[] = {
        {7, 470, 333.51f, 2, true},            // nine items: (333.51 - 285.81) / 95.407 is just under 3 / 6
        {7, 470, 381.0f, 5, true},             // the bottom ends at n - 4
        {7, 466, 333.51f, 0, false},           // beside the bar
        {14, 470, 350.0f - 171.73f, 1, true},  // lower entries' list is higher; five items
        {4, 470, 333.51f, 0, false},           // one item: no bar to drag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "entry " << c.entry << " y " << c.y);
        ArchiveFixture t;
        t.unlock_all();
        t.enter();
        t.open_list(c.entry);
        // Layout units become pixels, 3 to one across and 1080 / 448 down, so x 470 is pixel 1410.
        // The pointer has to move first, as the touch call carries no position of its own.
        t.ui().on_pointer_moved(t.game(), c.x * 3.0f, c.y * 1080.0f / 448.0f);
        t.ui().on_touch_down(t.game(), t.renderer());
        t.step();
        EXPECT_EQ(t.a().archive_scroll, c.scroll);
        // A negative scroll_drag means that no drag is under way.
        EXPECT_EQ(t.a().scroll_drag >= 0, c.dragging);
    }
}

// The page left after a cancel on the entries, with G009 and id 500 as given.
struct Leave {
    const char* name;
    // The value of G009. A value in range stands for the scene with id 499 + G009, so 1 asks for
    // id 500.
    int32_t tea;
    bool replay_mapped;
    bool replays;
};

TEST(OrvainArchive, LeavingReplaysTheTeaTimeOfG009OrReturnsToTheTitle) {
    const Leave cases[] = {
        {"G009 0", 0, true, false},
        {"G009 1 with id 500", 1, true, true},
        {"G009 1 without id 500", 1, false, false},
        {"G009 14", 14, true, false},
    };
    for (const Leave& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveFixture t;
        const size_t replay = t.f.env.facts.backlog_scene;
        // G009 14 would name id 513; it is mapped too, so only the range refuses it.
        if (c.replay_mapped) {
            // The ids are stored by scene index, so writing 500 at an index makes that scene the
            // one found for the id. The replay case then expects exactly this index as the current
            // scene.
            t.game().assets->exe_tables.scene_ids.at(replay) = 500;
            t.game().assets->exe_tables.scene_ids.at(t.f.env.facts.unlock_scene) = 513;
        }
        t.game().set_var(game::var_names::kTeaTimeScene, c.tea);
        t.enter();
        t.press(kPadCancel);
        EXPECT_EQ(t.a().archive_state, kFadingOut);
        // The page closes itself once its fade out ends, so the loop waits for that, and the limit
        // of 60 steps turns a stuck fade into a failed check instead of a hang.
        for (int i = 0; i < 60 && t.ui().orvain->page == kOrvainArchivePage; ++i) t.step();
        EXPECT_EQ(t.ui().orvain->page, kOrvainNoPage);
        EXPECT_FALSE(t.a().set_up);
        if (c.replays) {
            EXPECT_TRUE(t.ui().screen.is<Screen::Game>());
            EXPECT_EQ(t.game().scene_index, replay);
            EXPECT_TRUE(t.game().teatime_replay);
            // The replay uses the variable up: it is back at 0 once the scene has been started.
            EXPECT_EQ(t.game().var(game::var_names::kTeaTimeScene), 0);
        } else {
            EXPECT_TRUE(t.ui().screen.is<Screen::Title>());
            EXPECT_EQ(t.ui().orvain->title.state, 46);
            EXPECT_FALSE(t.game().teatime_replay);
        }
    }
}

TEST(OrvainArchive, TheStartButtonFadesOutThenStartsTheArchiveScene) {
    struct Case {
        const char* name;
        bool scene;
        bool refused;  // a directory where the save file goes
    };
    for (const Case& c : {Case{"with the archive scene", true, false}, Case{"without it", false, false},
                          Case{"the save file refused", true, true}}) {
        SCOPED_TRACE(c.name);
        const bool scene = c.scene;
        ArchiveFixture t;
        // A directory of the save file's name makes writing it fail. The expected result is a
        // warning and a normal start, so a failed save must not hold the scene back.
        if (c.refused) std::filesystem::create_directories(t.f.save_folder.save_path() / "savedata000");
        if (scene) t.game().assets->exe_tables.scene_ids.at(t.f.env.facts.message_scene) = 3000;
        t.unlock_all();
        t.enter();
        t.open_list(14);
        // The first confirm picks item 0 and moves the cursor to the start button, and the second
        // presses that button. Entry 14's first item is what puts 284 into the variable checked
        // below.
        t.press(kPadConfirm);
        t.press(kPadConfirm);
        ASSERT_EQ(t.a().archive_state, kStarting);
        const float before = t.a().page_fade;
        t.step();
        // page_fade is how far the page is faded out. At 0.02 a step a full fade takes 50 steps,
        // which fits in the 60 allowed below.
        EXPECT_NEAR(t.a().page_fade - before, 0.02f, 1e-6f);
        log::ScopedCapture capture;
        for (int i = 0; i < 60 && t.ui().orvain->page == kOrvainArchivePage; ++i) t.step();
        EXPECT_EQ(t.ui().orvain->page, kOrvainNoPage);
        EXPECT_EQ(capture.capture().contains(log::Level::Warn, "saving savedata.bin: "), c.refused);
        if (scene) {
            EXPECT_TRUE(t.ui().screen.is<Screen::Game>());
            EXPECT_EQ(t.game().scene_index, t.f.env.facts.message_scene);
            EXPECT_EQ(t.game().var(game::var_names::kArchiveSceneValue), 284);
        } else {
            // Without a scene of id 3000 the start still closes the page, but it logs the missing
            // scene and falls back to the title.
            EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "528_ARCHIVE missing"));
            EXPECT_TRUE(t.ui().screen.is<Screen::Title>());
        }
    }
}

TEST(OrvainArchive, TheStartButtonWithoutAChosenItemDoesNothing) {
    ArchiveFixture t;
    t.unlock_all();
    t.enter();
    t.open_list(14);
    // Moving right reaches the start button without picking an item, so the choice is still -1
    // when confirm is pressed.
    t.press(kPadRight, true);
    ASSERT_EQ(t.a().archive_cursor, OrvainArchive::kStartButton);
    t.press(kPadConfirm);
    EXPECT_EQ(t.a().archive_state, kList);
}

TEST(OrvainArchive, PressesDuringTheFadesAreIgnored) {
    // Each case brings the page into a fading state, then presses every key.
    struct Case {
        const char* name;
        uint8_t state;
    };
    for (const Case c : {Case{"fading in", kFadingIn}, Case{"fading out", kFadingOut},
                         Case{"list opening", kListOpening}, Case{"list closing", kListClosing},
                         Case{"starting", kStarting}}) {
        SCOPED_TRACE(c.name);
        ArchiveFixture t;
        t.unlock_all();
        if (c.state == kFadingIn) {
            // The fixture's own enter steps on until the entries can be chosen, which would run
            // past this state, so the page is entered directly and stopped as the fade begins.
            OrvainArchive::enter(t.ui(), t.game(), false);
            ASSERT_TRUE(t.step_until(kFadingIn));
        } else {
            t.enter();
            t.a().archive_entry = 14;
            // Cancel on the entries starts the fade out. The other states all lie behind a
            // confirm, which opens the list, and closing and starting must then wait until the
            // list is fully open before their next press.
            if (c.state == kFadingOut) t.press(kPadCancel);
            if (c.state != kFadingOut) t.press(kPadConfirm);
            if (c.state == kListClosing || c.state == kStarting) {
                ASSERT_TRUE(t.step_until(kList));
            }
            if (c.state == kListClosing) t.press(kPadCancel);
            if (c.state == kStarting) {
                t.press(kPadConfirm);
                t.press(kPadConfirm);
            }
        }
        ASSERT_EQ(t.a().archive_state, c.state);
        const int32_t entry = t.a().archive_entry, cursor = t.a().archive_cursor, choice = t.a().archive_choice;
        log::ScopedCapture capture;
        // The keys go in without steps between them, followed by a single step, so the fade has no
        // time to end and let a later key through.
        for (uint32_t button : {kPadConfirm, kPadCancel, kPadLeft, kPadRight, kPadUp, kPadDown}) {
            t.f.pad(button, true);
            t.f.pad(button, false);
        }
        t.step();
        EXPECT_EQ(played(capture), std::vector<uint64_t>{});
        EXPECT_EQ(t.a().archive_entry, entry);
        EXPECT_EQ(t.a().archive_cursor, cursor);
        EXPECT_EQ(t.a().archive_choice, choice);
    }
}

TEST(OrvainArchive, ModeOneEntersWithTheSelectedEntrysListOpen) {
    ArchiveFixture t;
    t.unlock_all();
    // The entry is set before entering because mode 1 opens the list of whichever entry is already
    // selected.
    t.a().archive_entry = 14;
    t.enter(1);
    EXPECT_EQ(t.a().archive_origin, 2);
    // The two fades run in opposite directions: list_fade is 1 with the list fully shown, while
    // page_fade is 0 with the page fully shown.
    EXPECT_EQ(t.a().list_fade, 1.0f);
    EXPECT_EQ(t.a().page_fade, 0.0f);
    const OrvainUiObject& figure = t.object(orvain_archive_entry_object(14));
    EXPECT_TRUE(figure.flags & kObjSelected);
    EXPECT_FALSE(figure.flags & kObjActive);
    EXPECT_TRUE(t.object(kFirstRow).flags & kObjActive);
    EXPECT_TRUE(t.object(kStartObject).flags & kObjActive);
    EXPECT_EQ(t.ui().orvain->objects.focus, kFirstRow);
}

TEST(OrvainArchive, EnterLoadsTheTwoMessageListsAndShowsThePage) {
    ArchiveFixture t;
    t.ui().screen = Screen::Title{};
    OrvainArchive::enter(t.ui(), t.game(), false);
    // The origin is 1 for the default mode and 2 for mode 1. State 0 is what enter leaves behind,
    // as set-up waits for the page's own steps.
    EXPECT_EQ(t.a().archive_origin, 1);
    EXPECT_EQ(t.a().archive_state, 0);
    EXPECT_EQ(t.ui().orvain->page, kOrvainArchivePage);
    EXPECT_TRUE(t.ui().orvain->ui_fade_up);
    EXPECT_TRUE(t.ui().screen.is<Screen::OrvainUi>());
    EXPECT_TRUE(t.ui().screen_stack.empty());
    EXPECT_EQ(t.a().messages, t.game().assets->system_message_list(t.game().assets->language));
    EXPECT_EQ(t.a().messages_section1, t.game().assets->system_message_list(1));
    EXPECT_FALSE(t.a().messages_section1.empty());
    // The shine phases advance every step and wrap at a whole turn.
    t.step();
    // A first phase step of 0.05236 makes a whole turn of 6.2832 in about 120 steps. The second
    // phase adds 0.069813 and needs about 90.
    EXPECT_NEAR(t.a().shine_phases[0], 0.05236f, 1e-6f);
    t.step();  // set up: the phases start again from 0
    // Just short of a turn, so one step passes it. The excess is kept instead of starting from 0:
    // 6.25 + 0.05236 - 6.2832 leaves about 0.0192, and the second phase about 0.0366.
    t.a().shine_phases = {6.25f, 6.25f};
    t.step();
    EXPECT_NEAR(t.a().shine_phases[0], 6.25f + 0.05236f - 6.2832f, 1e-5f);
    EXPECT_NEAR(t.a().shine_phases[1], 6.25f + 0.069813f - 6.2832f, 1e-5f);
}

}  // namespace
}  // namespace archive_page_test
}  // namespace ostrel::ui
