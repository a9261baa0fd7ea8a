// The save screens' slot order and hit targets, and the save and load actions: slots
// written into the image and the file, the automatic save on leaving, the quick saves
// and loads, the host's slot requests and the language switch's reload.

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/script_var_names.hpp"
#include "savedata/save_file.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/host_requests.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace save_actions_test {
namespace {

using test::UiFixture;

// The tests here build a game position and slots in a fresh UiFixture, run a save, load or
// language action, and compare what it left behind. A save passes from the game's snapshot into
// the in-memory image, and from there to the file and the decoded slot list; the tests check these
// places separately because a cool-down or a failed write can leave them different. Slots placed
// with put_slot carry small invented times, while real saves carry the clock's time. Tests that
// read the slot list directly after put_slot refresh it first. Sounds and refusals are read from a
// log capture, which must be open before the action runs.
constexpr uint64_t kFirstAutoSlot = 100, kQuickSlot = 139;

// The game at a click wait of the control-flow scene at command `pc`: saveable.
void make_saveable(UiFixture& f, uint64_t pc = 0) {
    game::Game& game = *f.env.game;
    // A new snapshot replaces the old one, so nothing from an earlier call is carried into the
    // next save. The scene is set twice because both copies count: the slot write takes its
    // position from the snapshot, while the second title's quick save and quick load also refuse
    // by the game's own scene_index.
    game.snapshot = game::GameSnapshot{};
    game.snapshot->scene_index = f.env.facts.control_flow_scene;
    game.snapshot->pc = pc;
    game.scene_index = f.env.facts.control_flow_scene;
    // The wait is part of what makes the position saveable: tests that need a refusal call this
    // helper and then put WaitState::none() in its place.
    game.wait = game::WaitState::of(game::WaitKind::Click);
    game.ended = false;
}

// The save time stored in slot n of an image; 0 when the slot is unused.
int64_t stored_time(UiFixture& f, const savedata::SaveImage& image, uint64_t n) {
    const auto record = image.slot_record(int64_t(n));
    if (!record) return 0;
    const auto s = game::decode_save_slot(*f.env.game, *record);
    // A record that is there but does not decode also gives 0, so a nonzero result shows both that
    // the slot is used and that its record can be read back.
    return s ? s->timestamp : 0;
}

// The sounds come out of the log in the order they were played, so a capture opened after the
// action would miss them.
std::vector<uint64_t> played(log::ScopedCapture& capture) { return game::test::played_system_sounds(capture); }

// ---------------------------------------------------------------- slot order

TEST(SaveSlotOrder, NewestFirstWithTheFreeSlotInFront) {
    // Each case gives the order for loading, then the order for saving, which has the lowest
    // unused slot in front. With 3, 5 and 7 used that slot is 0; with 0 and 99 used it is 1.
    struct Case {
        const char* name;
        unsigned variant;
        std::vector<std::pair<int64_t, int64_t>> slots;  // (slot, save time)
        std::vector<uint64_t> order, with_free;
    };
    std::vector<std::pair<int64_t, int64_t>> all_manual;
    std::vector<uint64_t> all_manual_order;
    // Ten slots share each save time, so both sort keys are exercised: 99, 89 and so on down to 9
    // all have time 1009 and come first, then 98, 88 and the rest of time 1008.
    for (int64_t n = 0; n < 100; ++n) all_manual.push_back({n, 1000 + n % 10});
    // Newest time first; within one time the higher slot first.
    for (int64_t t = 9; t >= 0; --t)
        for (int64_t n = 99; n >= 0; --n)
            if (n % 10 == t) all_manual_order.push_back(uint64_t(n));
    // The slots past the manual range get newer times than the manual ones, so they would lead the
    // order if they were let in. Variant 0 has manual slots 0 to 99, variant 2 has 0 to 119.
    const Case cases[] = {
        {"no used slot", 0, {}, {}, {0}},
        {"ties go to the higher slot", 0, {{3, 50}, {7, 50}, {5, 10}}, {7, 3, 5}, {0, 7, 3, 5}},
        {"slot 99 in, the automatic slot 100 out", 0, {{0, 5}, {99, 6}, {100, 9}, {139, 8}}, {99, 0}, {1, 99, 0}},
        {"second title: 119 in, the quick slot 120 out", 2, {{119, 6}, {120, 9}, {0, 5}}, {119, 0}, {1, 119, 0}},
        {"all 100 used: no free slot", 0, all_manual, all_manual_order, all_manual_order},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f(c.variant);
        for (const auto& [n, t] : c.slots) f.put_slot(n, t);
        refresh_save_slot_list(*f.ui, *f.env.game);
        EXPECT_EQ(f.ui->save_load_screen->save_slot_order(*f.ui, false), c.order);
        EXPECT_EQ(f.ui->save_load_screen->save_slot_order(*f.ui, true), c.with_free);
    }
}

// The kept order is deliberately not newest first: slot 4 has the later time, so a computed order
// would start 4, 2 for loading and 0, 4, 2 for saving. Getting exactly 2, 4 back shows that the
// kept list is used as it stands, without a free slot added.
TEST(SaveSlotOrder, AKeptOrderHoldsForSavingOnly) {
    UiFixture f;
    f.put_slot(2, 10);
    f.put_slot(4, 20);
    refresh_save_slot_list(*f.ui, *f.env.game);
    f.ui->save_load_screen->slot_order_cache = std::vector<uint64_t>{2, 4};
    EXPECT_EQ(f.ui->save_load_screen->save_slot_order(*f.ui, true), (std::vector<uint64_t>{2, 4}));
    EXPECT_EQ(f.ui->save_load_screen->save_slot_order(*f.ui, false), (std::vector<uint64_t>{4, 2}));
    // A kept order that is empty still counts as kept. Were it taken for "none", the order would
    // be computed again and would hold at least the free slot 0.
    f.ui->save_load_screen->slot_order_cache = std::vector<uint64_t>{};
    EXPECT_TRUE(f.ui->save_load_screen->save_slot_order(*f.ui, true).empty());
}

TEST(SaveSlotOrder, TheSaveScreenShowsFourTilesFromItsFirstRowAndBackOnlyOffTheMenu) {
    struct Case {
        const char* name;
        uint64_t first_row;
        bool save, over_menu;
        std::vector<uint64_t> slots;
        bool back;
    };
    // Used: 0..5 with slot n saved at time n, so the load order is 5 4 3 2 1 0 and the
    // save order puts the free slot 6 in front.
    const Case cases[] = {
        {"load from the title", 0, false, false, {5, 4, 3, 2}, true},
        {"save from the menu, second row", 1, true, true, {5, 4, 3, 2}, false},
        {"first row past the end", 40, false, false, {}, true},
        {"the last two", 5, true, true, {1, 0}, false},
    };
    // The first row is an index into the order in use. For "the last two" the save order is 6 5 4
    // 3 2 1 0, so row 5 starts at slot 1 and leaves only 1 and 0; an index past the end gives no
    // tiles instead of failing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        for (int64_t n = 0; n < 6; ++n) f.put_slot(n, 100 + n);
        refresh_save_slot_list(*f.ui, *f.env.game);
        f.ui->screen = c.over_menu ? Screen(Screen::Menu{}) : Screen(Screen::Title{});
        f.ui->push_screen(Screen::SaveLoad{c.first_row, c.save});
        const auto targets = hit_targets(*f.ui, *f.env.game);
        // The exact count matters as much as the entries: it rules out a fifth tile, and a back
        // target where the menu lies underneath. Loading from the title gives 4 + 1 = 5 targets.
        ASSERT_EQ(targets.size(), c.slots.size() + (c.back ? 1 : 0));
        // The tiles start 226 apart and are 212 high, which leaves a gap of about 14 between
        // neighbours that belongs to neither.
        const float tile_y[] = {117.00116f, 343.000793f, 569.000488f, 795.000122f};
        for (size_t i = 0; i < c.slots.size(); ++i) {
            EXPECT_EQ(targets[i].action, UiAction::with_u64(UiAction::SaveLoadSlot, c.slots[i])) << i;
            EXPECT_EQ(targets[i].x, 433.001038f);
            EXPECT_EQ(targets[i].y, tile_y[i]);
            EXPECT_EQ(targets[i].width, 898.0f);
            EXPECT_EQ(targets[i].height, 212.0f);
        }
        if (c.back) {
            // The back target comes after the tiles, so index i of the targets and index i of the
            // expected slots stay in step whether or not it is there.
            EXPECT_EQ(targets.back().action, UiAction::of(UiAction::Back));
            EXPECT_EQ(targets.back().width, 360.0f);
            EXPECT_EQ(targets.back().height, 1080.0f);
        }
    }
}

// ---------------------------------------------------------------- writing slots

TEST(SaveActions, TheAutomaticSlotPushesTheOlderOnesUpAndOtherSlotsMoveNothing) {
    struct Case {
        uint64_t slot;
        int64_t at_101, at_138;  // save times there afterwards
    };
    // Slots 100 to 138 start with their own number as save time, so a move shows as a time that no
    // longer matches its slot. After an automatic save 101 holds 100 and 138 holds 137; a save to
    // slot 5 leaves 101 and 138 as they were.
    for (const Case& c : {Case{kFirstAutoSlot, 100, 137}, Case{5, 101, 138}}) {
        SCOPED_TRACE(c.slot);
        UiFixture f;
        for (int64_t n = 100; n <= 138; ++n) f.put_slot(n, n);
        make_saveable(f);
        ASSERT_TRUE(save_to_slot(*f.ui, *f.env.game, c.slot));
        EXPECT_EQ(stored_time(f, f.ui->save_data.image, 101), c.at_101);
        EXPECT_EQ(stored_time(f, f.ui->save_data.image, 138), c.at_138);
        EXPECT_GT(stored_time(f, f.ui->save_data.image, c.slot), 1'600'000'000);  // now
        // The file holds what the image holds, and the slot list follows.
        auto file = savedata::SaveImage::read_file(f.save_folder.save_path());
        ASSERT_TRUE(file);
        // The bytes are compared whole, so a write that stored the new slot but missed the shifted
        // ones would be caught too.
        EXPECT_TRUE(std::ranges::equal(file->bytes(), f.ui->save_data.image.bytes()));
        ASSERT_TRUE(f.ui->save_data.slots.at(c.slot));
        // The latest slot follows each save, manual or automatic, not just one of the two ranges.
        EXPECT_EQ(f.ui->save_data.image.latest_slot().index, int32_t(c.slot));
    }
}

// The refusals run one after another on the same fixture, so the checks at the end cover all of
// them at once: no attempt may have created the file or marked a slot used in the image.
TEST(SaveActions, RefusedSavesWriteNothingAndSayWhy) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    log::ScopedCapture capture;
    // Not saveable: false, quietly.
    game.wait = game::WaitState::none();
    EXPECT_FALSE(save_to_slot(ui, game, 3));
    EXPECT_FALSE(host_save_slot(ui, game, *f.env.renderer, 3));
    // A slot the image lacks: refused by the host request and by the slot write.
    make_saveable(f);
    EXPECT_FALSE(host_save_slot(ui, game, *f.env.renderer, 140));
    // This is checked before save_to_slot runs with slot 140, so the warning can only come from
    // the host request. The slot write's own warning names the save it belongs to in front of the
    // same reason.
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "save slot 140 is outside 0..139"));
    EXPECT_FALSE(save_to_slot(ui, game, 140));
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "save to slot 140: save slot 140 is outside 0..139"));
    // A position the record cannot hold.
    game.snapshot->scene_index = 60000;
    EXPECT_FALSE(save_to_slot(ui, game, 3));
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "save to slot 3: position not saveable"));
    EXPECT_FALSE(std::filesystem::exists(f.save_folder.save_path()));
    for (uint32_t n = 0; n < 140; ++n) EXPECT_FALSE(ui.save_data.image.slot_used(n)) << n;
}

// The slot goes into the image before the file is written, and a failed write does not take it out
// again. The directory in the file's place has a child, so neither a plain remove nor a rename
// onto it can clear the way and let the write through.
TEST(SaveActions, AFailedFileWriteKeepsTheSlotInMemoryForTheNextPersist) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    // A directory where the file goes: the write fails and the directory stays.
    std::filesystem::create_directories(f.save_folder.save_path() / "keep");
    ui.push_screen(Screen::SaveLoad{0, true});
    make_saveable(f);
    {
        log::ScopedCapture capture;
        save_into_slot(ui, game, 5);
        // Only the start of the message is matched, so the test does not depend on how the write
        // error behind it is worded.
        bool named = false;
        for (const auto& r : capture.capture().records())
            named |= r.level == log::Level::Warn && r.message.starts_with("save to slot 5: ");
        EXPECT_TRUE(named);
    }
    // A save that reaches the file shows message 183 with an endless duration and starts the
    // completion; the failure has its own message, a finite duration and no completion.
    EXPECT_EQ(ui.notice.message, 189u);
    EXPECT_EQ(ui.notice.duration, 480.0f);
    EXPECT_FALSE(ui.save_data.completion.active);
    EXPECT_TRUE(std::filesystem::is_directory(f.save_folder.save_path()));
    EXPECT_TRUE(ui.save_data.image.slot_used(5));
    EXPECT_TRUE(ui.save_data.slots.at(5));

    std::filesystem::remove_all(f.save_folder.save_path());
    // No new save is made here: writing the image again is enough to bring slot 5 into the file,
    // because the image kept it.
    ASSERT_TRUE(persist_savedata(ui, game));
    auto file = savedata::SaveImage::read_file(f.save_folder.save_path());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->slot_used(5));
}

// Saving over the older of two used slots is where the kept and the computed order part. Before
// the save the order is 2, 1, 0; computed afresh it would be 2, 0, 1, and the tile just pressed
// would move away under the player.
TEST(SaveActions, TheSaveScreensSaveShowsItsNoticeAndKeepsTheOrderItSaved) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    f.put_slot(0, 10);
    f.put_slot(1, 20);
    refresh_save_slot_list(ui, game);
    ui.push_screen(Screen::SaveLoad{0, true});
    make_saveable(f);
    save_into_slot(ui, game, 0);
    EXPECT_EQ(ui.notice.message, 183u);
    EXPECT_EQ(ui.notice.state, Notice::kTimed);
    EXPECT_EQ(ui.notice.limit, 30.0f);
    EXPECT_EQ(ui.notice.duration, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(ui.save_data.completion.active);
    EXPECT_EQ(ui.save_load_screen->just_saved_slot, 0u);
    // The order as it was before the save (free slot 2, then 1 and 0) stays for saving;
    // the load order shows the new save first.
    EXPECT_EQ(ui.save_load_screen->save_slot_order(ui, true), (std::vector<uint64_t>{2, 1, 0}));
    EXPECT_EQ(ui.save_load_screen->save_slot_order(ui, false), (std::vector<uint64_t>{0, 1}));
    // The list entry carries the clock's time although the test does not refresh the list after
    // the save, so saving itself must bring it up to date.
    EXPECT_GT(ui.save_data.slots.at(0)->timestamp, 1'600'000'000);
    EXPECT_FALSE(ui.notice.system_messages.empty());
}

// Each round goes through the real press and update path. The first tile is slot 0, then 1, then
// 2, and the order afterwards is 1 0, then 2 1 0, then 3 2 1 0.
TEST(SaveActions, ThreeSavesInARowThroughTheScreenEachTakeTheFreeSlotNewestFirst) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    ui.screen = Screen::Game{};
    ui.push_screen(Screen::SaveLoad{0, true});
    make_saveable(f);
    std::vector<uint64_t> saved;  // newest first
    for (uint64_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        // The first tile offers the free slot, and a press there saves without asking.
        const auto targets = hit_targets(ui, game);
        ASSERT_FALSE(targets.empty());
        ASSERT_EQ(targets[0].action, UiAction::with_u64(UiAction::SaveLoadSlot, n));
        ui.run_action(game, *f.env.renderer, targets[0].action);
        ASSERT_TRUE(ui.screen.is<Screen::SaveLoad>());
        ASSERT_TRUE(ui.save_data.completion.active);
        saved.insert(saved.begin(), n);
        // Both the completion and the cool-down have to run out before the next round presses
        // again. The limit of 400 frames, about 6.7 seconds of game time, turns a state that never
        // ends into a failed assertion instead of a hang.
        for (int frame = 0; frame < 400 && (ui.save_data.completion.active || ui.save_data.cooldown != 0); ++frame)
            ui.update(game, *f.env.renderer, 16.666666f);
        ASSERT_FALSE(ui.save_data.completion.active);
        // The order kept during the save began with slot n itself. Finding n + 1 in front shows
        // that the kept order is gone once the save has completed and that the free slot is worked
        // out anew.
        std::vector<uint64_t> order{n + 1};
        order.insert(order.end(), saved.begin(), saved.end());
        EXPECT_EQ(ui.save_load_screen->save_slot_order(ui, true), order);
        // The focus moved to the slot just saved, behind the free slot.
        EXPECT_EQ(ui.focus, SavedFocus::at(1));
    }
}

// ---------------------------------------------------------------- leaving and quick saves

TEST(SaveActions, LeavingTheMenuTwiceAtOnePositionSavesOnceAndNeverUnderF025) {
    // The saved and in_file fields are separate because a running cool-down holds back only the
    // file: the slot still goes into the image. F025 stops both.
    struct Case {
        const char* name;
        int32_t f025;
        uint32_t cooldown;
        bool saved, in_file;
    };
    const Case cases[] = {
        {"saves and writes", 0, 0, true, true},
        {"within the cool-down: memory only", 0, 30, true, false},
        {"F025 set", 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        Ui& ui = *f.ui;
        game::Game& game = *f.env.game;
        make_saveable(f);
        game.set_var(game::var_names::kTeaTimeNoSave, c.f025);
        ui.save_data.cooldown = c.cooldown;
        autosave_and_leave(ui, game);
        EXPECT_EQ(ui.save_data.image.slot_used(kFirstAutoSlot), c.saved);
        EXPECT_EQ(std::filesystem::exists(f.save_folder.save_path()), c.in_file);
        EXPECT_EQ(ui.save_data.status_badge.kind, c.in_file ? 2u : 0u);
        // A save restarts the cool-down at 180 even when it was still at 30 and the file was not
        // written; under F025 it keeps its old value.
        EXPECT_EQ(ui.save_data.cooldown, c.f025 ? c.cooldown : 180u);
        // Leaving goes ahead in each case, F025 included: a save that is not made must not hold
        // the player on the screen.
        EXPECT_TRUE(ui.update_state.quit_after_fade);
        EXPECT_TRUE(ui.leaving);
        EXPECT_EQ(ui.embers.strength_rate, -1.0f / 30.0f);
        EXPECT_FALSE(ui.embers.rising);
        // Again at the same position: nothing moves up into slot 101.
        ui.save_data.cooldown = 0;
        // The cool-down was cleared first, so it cannot be what holds this second save back; the
        // unchanged position is. A repeat would have pushed the first save up into slot 101 and
        // shown there.
        autosave_and_leave(ui, game);
        EXPECT_FALSE(ui.save_data.image.slot_used(kFirstAutoSlot + 1));
        // A new position is a new automatic save; the older one moves up.
        if (c.saved) {
            // Command 1 instead of 0 in the same scene is already a different position. Only the
            // image is checked afterwards, so the cool-down left by the earlier calls does not
            // matter.
            make_saveable(f, 1);
            autosave_and_leave(ui, game);
            EXPECT_TRUE(ui.save_data.image.slot_used(kFirstAutoSlot + 1));
        }
    }
}

TEST(SaveActions, QuickSaveOnTheGameScreenFillsTheQuickSlot) {
    struct Case {
        const char* name;
        bool game_screen, saveable;
        bool saved;
        uint32_t cooldown;
    };
    // On the game screen the request starts the cool-down even when nothing can be saved. On the
    // title it is ignored altogether, so the cool-down stays 0 although the position is saveable.
    const Case cases[] = {
        {"game screen, saveable", true, true, true, 180},
        {"game screen, not saveable", true, false, false, 180},
        {"title", false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        Ui& ui = *f.ui;
        make_saveable(f);
        if (!c.saveable) f.env.game->wait = game::WaitState::none();
        ui.screen = c.game_screen ? Screen(Screen::Game{}) : Screen(Screen::Title{});
        host_quick_save_request(ui, *f.env.game, *f.env.renderer);
        EXPECT_EQ(ui.save_data.image.slot_used(kQuickSlot), c.saved);
        EXPECT_EQ(ui.save_data.status_badge.kind, c.saved ? 1u : 0u);
        EXPECT_EQ(ui.save_data.cooldown, c.cooldown);
    }
}

TEST(SaveActions, TheHostQuickLoadAsksOnTheGameScreenAndLoadsOnTheTitle) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    make_saveable(f, 1);
    ui.screen = Screen::Game{};
    // The quick slot is filled by a real save instead of put_slot, so the load further down has an
    // actual position to resume.
    ASSERT_TRUE(save_to_slot(ui, game, kQuickSlot));

    // On the game screen with the dialog parts: the mode panel's quick-load question.
    {
        log::ScopedCapture capture;
        host_quick_load_request(ui, game, *f.env.renderer);
        const auto sounds = played(capture);
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.front(), 1u);  // accepted; the question's own sound follows
        ASSERT_TRUE(ui.screen.is<Screen::Confirm>());
        EXPECT_EQ(ui.screen.get_if<Screen::Confirm>()->kind, uint32_t(ConfirmAction::QuickLoad));
    }
    // On the title the quick slot loads and the game screen shows.
    ui.enter_title_screen(game);
    // The scene is moved off the saved position, so the comparison after the load depends on what
    // the slot gives back.
    game.scene_index = 0;
    host_quick_load_request(ui, game, *f.env.renderer);
    EXPECT_TRUE(ui.is_on_game_screen());
    EXPECT_EQ(game.scene_index, f.env.facts.control_flow_scene);
    // Without a quick save the title stays.
    UiFixture empty;
    empty.ui->enter_title_screen(*empty.env.game);
    host_quick_load_request(*empty.ui, *empty.env.game, *empty.env.renderer);
    EXPECT_TRUE(empty.ui->screen.is<Screen::Title>());
}

TEST(SaveActions, TheModePanelsQuickLoadNeedsAQuickSaveAndNoF025) {
    struct Case {
        const char* name;
        bool quick_save;
        int32_t f025;
        uint64_t sound;
        bool asks;
    };
    // F025 blocks loading as well as saving: the last case has a quick save to load and is still
    // refused. Sound 1 stands for an accepted press and 2 for a refused one; only the first sound
    // is compared, since the question may add its own.
    const Case cases[] = {
        {"allowed", true, 0, 1, true},
        {"no quick save", false, 0, 2, false},
        {"F025 set", true, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f;
        if (c.quick_save) f.put_slot(kQuickSlot, 5);
        f.env.game->set_var(game::var_names::kTeaTimeNoSave, c.f025);
        f.ui->screen = Screen::Game{};
        log::ScopedCapture capture;
        press_mode_panel_button(*f.ui, *f.env.game, *f.env.renderer, 6);
        const auto sounds = played(capture);
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.front(), c.sound);
        EXPECT_EQ(f.ui->screen.is<Screen::Confirm>(), c.asks);
    }
}

TEST(SaveActions, TheSecondTitlesQuickSaveAndItsQuickLoadQuestion) {
    constexpr uint64_t kOrvainQuickSlot = 120;
    struct Case {
        const char* name;
        bool quick_save_there;  // the quick slot holds another position
        int32_t f025;
        uint32_t cooldown;
        uint64_t scene;  // 0: the saveable scene
        std::vector<uint64_t> save_sounds;
        bool saved;
        std::vector<uint64_t> load_sounds;  // the question opens with sound 7
        bool asks;
    };
    // The cases separate the two checks. F025 and scene 140 refuse both the save and the question,
    // while the cool-down refuses only the save: it plays 1 there and still opens the question
    // with 7. A completed save plays 0 and then 13.
    const Case cases[] = {
        {"saves, then asks", true, 0, 0, 0, {0, 13}, true, {7}, true},
        {"no quick save yet: saves, nothing to ask", false, 0, 0, 0, {0, 13}, true, {7}, true},
        {"F025", true, 1, 0, 0, {1}, false, {1}, false},
        {"cool-down", true, 0, 20, 0, {1}, false, {7}, true},
        {"scene 140", true, 0, 0, 140, {1}, false, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiFixture f(2);
        Ui& ui = *f.ui;
        game::Game& game = *f.env.game;
        if (c.quick_save_there) f.put_slot(kOrvainQuickSlot, 5);
        refresh_save_slot_list(ui, game);
        make_saveable(f, 1);
        // Only the game's scene changes; the snapshot keeps the saveable position, so it is the
        // current scene that causes the refusal.
        if (c.scene) game.scene_index = c.scene;
        game.set_var(game::var_names::kTeaTimeNoSave, c.f025);
        ui.save_data.cooldown = c.cooldown;
        ui.screen = Screen::Game{};
        {
            log::ScopedCapture capture;
            host_quick_save_request(ui, game, *f.env.renderer);
            EXPECT_EQ(played(capture), c.save_sounds);
        }
        EXPECT_TRUE(ui.sound_played);
        // A used slot proves nothing here, because most cases start with another position in it.
        // The scene and command 1 must match the position just set up, and has_value comes first
        // so that an empty entry is never dereferenced.
        EXPECT_EQ(ui.save_data.slots.at(kOrvainQuickSlot).has_value() &&
                      ui.save_data.slots[kOrvainQuickSlot]->scene_index == f.env.facts.control_flow_scene &&
                      ui.save_data.slots[kOrvainQuickSlot]->pc == 1,
                  c.saved);
        // The same position again is refused.
        if (c.saved) {
            // With the cool-down at 0 the only thing left to refuse the press is that the quick
            // slot already holds this position.
            ui.save_data.cooldown = 0;
            log::ScopedCapture capture;
            orvain_quick_save(ui, game);
            EXPECT_EQ(played(capture), std::vector<uint64_t>{1});
        }
        // Select on the game screen: the quick-load question of the second title.
        ui.sound_played = false;
        // This capture opens after the quick saves, so it holds only the sounds of the Select
        // press and its release.
        log::ScopedCapture capture;
        f.pad(kPadSelect, true);
        f.pad(kPadSelect, false);
        EXPECT_EQ(played(capture), c.load_sounds);
        EXPECT_EQ(ui.screen.is<Screen::OrvainUi>(), c.asks);
        if (c.asks) {
            EXPECT_EQ(ui.orvain->page, ConfirmAction::QuickLoad);
            // The question lies over the game screen, which must wait on the stack for the page to
            // pop back to, whatever the answer.
            EXPECT_EQ(ui.screen_stack.back(), Screen(Screen::Game{}));
        }
    }
}

TEST(SaveActions, AQuickSaveWhoseFileWriteFailsShowsNoBadgeNorSavedSoundAndKeepsTheWritesError) {
    // Both titles have their own quick-save path, so the failed write is run through each; variant
    // 0 uses slot 139 and variant 2 uses slot 120.
    for (const unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        UiFixture f(variant);
        Ui& ui = *f.ui;
        game::Game& game = *f.env.game;
        refresh_save_slot_list(ui, game);
        make_saveable(f, 1);
        ui.screen = Screen::Game{};
        // A folder where the temporary file goes: the save folder cannot take the write.
        std::filesystem::create_directories(f.save_folder.folder() / "savedata000.tmp");
        log::ScopedCapture capture;
        host_quick_save_request(ui, game, *f.env.renderer);
        ASSERT_TRUE(ui.save_data.last_failure);
        // The error chain must keep both ends: the save that was attempted and the path that could
        // not be written. Losing the inner part would leave a message without its cause.
        EXPECT_NE(ui.save_data.last_failure->chain().find("save to slot"), std::string::npos)
            << ui.save_data.last_failure->chain();
        EXPECT_NE(ui.save_data.last_failure->chain().find("savedata000.tmp"), std::string::npos)
            << ui.save_data.last_failure->chain();
        EXPECT_EQ(ui.save_data.status_badge.state, StatusBadge::kHidden);
        // The second title's press is accepted with its sound, but nothing says "saved".
        if (variant == 2) {
            // A successful save would play 0 and then 13; the missing 13 is what tells the player
            // that nothing reached the file.
            EXPECT_EQ(played(capture), std::vector<uint64_t>{0});
        }

        // Once the folder takes writes again the next quick save reaches the file and
        // clears the failure.
        std::filesystem::remove(f.save_folder.folder() / "savedata000.tmp");
        ui.save_data.cooldown = 0;
        game.set_var(game::var_names::kTeaTimeNoSave, 0);
        // Command 2 makes this a new position. The second title refuses a quick save at the
        // position its slot already holds, and a failed write can leave the earlier one in memory.
        make_saveable(f, 2);
        host_quick_save_request(ui, game, *f.env.renderer);
        EXPECT_FALSE(ui.save_data.last_failure);
        EXPECT_NE(ui.save_data.status_badge.state, StatusBadge::kHidden);
    }
}

// ---------------------------------------------------------------- loading

TEST(SaveActions, LoadingASlotResumesItsPositionAndAnEmptyOneChangesNothing) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    make_saveable(f, 1);
    ASSERT_TRUE(save_to_slot(ui, game, 12));
    game.scene_index = 0;
    ui.enter_title_screen(game);

    log::ScopedCapture capture;
    // Slot 13 exists but is unused, and 500 lies outside the image; both get the same answer and
    // warning, and neither may move the title screen or the scene.
    EXPECT_FALSE(host_load_slot(ui, game, *f.env.renderer, 13));
    EXPECT_FALSE(host_load_slot(ui, game, *f.env.renderer, 500));
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "load slot 13: no saved game there"));
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "load slot 500: no saved game there"));
    EXPECT_TRUE(ui.screen.is<Screen::Title>());
    EXPECT_EQ(game.scene_index, 0u);

    ASSERT_TRUE(host_load_slot(ui, game, *f.env.renderer, 12));
    EXPECT_TRUE(ui.is_on_game_screen());
    // Loading replaces the title instead of stacking the game over it, so there is nothing left to
    // pop back to.
    EXPECT_TRUE(ui.screen_stack.empty());
    EXPECT_EQ(game.scene_index, f.env.facts.control_flow_scene);
}

// ---------------------------------------------------------------- language

TEST(SaveActions, ALanguageChangeReloadsThePartsKeepingTheGalleryAndDropsTheFont) {
    UiFixture f(1);
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    ASSERT_EQ(game.assets->language, 0u);
    // The last argument asks for the gallery set, whose marker part in the table shows afterwards
    // whether the set survived the reload.
    ui.part_table = load_part_sets(game, *f.env.renderer, true);
    ASSERT_FALSE(ui.part_table.contains("logo_en"));
    auto font = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(font);
    // The font and its flag are filled by hand, so finding both cleared below can only be the work
    // of the language change.
    ui.ui_font_set = std::move(*font);
    ui.ui_font_tried = true;

    ASSERT_TRUE(ui.set_language(game, *f.env.renderer, 1));
    EXPECT_TRUE(ui.part_table.contains("logo_en"));  // the English title set
    EXPECT_TRUE(ui.part_table.contains(kGalleryMarkerPart));
    EXPECT_FALSE(ui.ui_font_set);
    EXPECT_FALSE(ui.ui_font_tried);
    // Without the gallery set loaded, the reload leaves it out.
    ui.part_table = load_part_sets(game, *f.env.renderer, false);
    // Going back to language 0 makes this a real change again. It also shows that the reload
    // replaces the table instead of adding to it, since logo_en from the other language is gone.
    ASSERT_TRUE(ui.set_language(game, *f.env.renderer, 0));
    EXPECT_FALSE(ui.part_table.contains(kGalleryMarkerPart));
    EXPECT_FALSE(ui.part_table.contains("logo_en"));
}

}  // namespace
}  // namespace save_actions_test
}  // namespace ostrel::ui
