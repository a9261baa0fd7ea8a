// The backlog ring and the rewind history: pushes with eviction and page pruning, the
// entries of message lines, the refresh after an append, automatic save points, the
// restore of an entry in its three modes and the rows of the message window.

#include <deque>

#include <gtest/gtest.h>

#include "tests/game/game_fixture.hpp"

namespace ostrel::game {
namespace {

using test::replace_scene;

GameSnapshot at(uint64_t scene, uint64_t pc) {
    GameSnapshot s;
    s.scene_index = scene;
    s.pc = pc;
    return s;
}

TEST(Backlog, The801stPushEvictsAndPrunesPages) {
    test::GameFixture f(0);
    Game& g = *f.game;
    for (int i = 0; i < 800; ++i) g.push_backlog_entry({}, {0, uint64_t(i), 1}, false, kBacklogMessage);
    ASSERT_EQ(g.backlog.size(), 800u);
    auto page = [](std::optional<uint64_t> first) { return BacklogPage{first, first, {}, {}, false}; };
    g.message.backlog_pages = {page(std::nullopt), page(0), page(1), page(5)};
    EXPECT_EQ(g.push_backlog_entry({}, {0, 800, 1}, false, kBacklogMessage), 800u);
    EXPECT_EQ(g.backlog.size(), 800u);
    EXPECT_EQ(g.backlog.oldest().id, 1u);
    EXPECT_EQ(g.backlog.newest().id, 800u);
    ASSERT_EQ(g.message.backlog_pages.size(), 2u);
    EXPECT_EQ(g.message.backlog_pages[0].first_backlog_id, 1u);
    EXPECT_EQ(g.message.backlog_pages[1].first_backlog_id, 5u);
}

// The ring against a plain queue of ids: appends past its slots (and past kCapacity),
// drops at both ends across the wrap, truncation and clearing keep the order, and every
// id stays findable while it is held.
TEST(Backlog, TheRingKeepsTheOrderOfAQueue) {
    Backlog ring;
    std::deque<uint64_t> model;
    uint64_t next_id = 0;
    const auto append = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) {
            BacklogEntry e;
            e.id = next_id;
            e.snapshot.message_text = std::string(20, char('a' + next_id % 26));
            ring.append(std::move(e));
            model.push_back(next_id++);
        }
    };
    const auto check = [&](const char* after) {
        ASSERT_EQ(ring.size(), model.size()) << after;
        ASSERT_EQ(ring.empty(), model.empty()) << after;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(ring.at(i).id, model[i]) << after << ", entry " << i;
            ASSERT_EQ(ring.at(i).snapshot.message_text, std::string(20, char('a' + model[i] % 26))) << after;
        }
        if (!model.empty()) {
            EXPECT_EQ(ring.oldest().id, model.front()) << after;
            EXPECT_EQ(ring.newest().id, model.back()) << after;
            const BacklogEntry* found = ring.find(model[model.size() / 2]);
            ASSERT_NE(found, nullptr) << after;
            EXPECT_EQ(found->id, model[model.size() / 2]) << after;
        }
        EXPECT_EQ(ring.find(next_id), nullptr) << after;
    };
    check("nothing");
    append(10);
    check("ten appended");
    for (int i = 0; i < 5; ++i) ring.drop_oldest(), model.pop_front();
    append(20);  // wraps around the freed front slots, then grows
    check("grown across the wrap");
    for (int round = 0; round < 3; ++round) {
        // The game's bounded use: one drop at the old end per append once full.
        while (ring.size() < Backlog::kCapacity) append(1);
        for (int i = 0; i < 300; ++i) {
            ring.drop_oldest(), model.pop_front();
            append(1);
        }
        check("a full ring turned over");
    }
    for (int i = 0; i < 7; ++i) ring.drop_newest(), model.pop_back();
    check("dropped at the new end");
    ring.keep_oldest(ring.size() + 5);
    check("kept more than it holds");
    ring.keep_oldest(123);
    model.resize(123);
    check("kept the 123 oldest");
    append(Backlog::kCapacity);
    check("appended past kCapacity");
    const uint64_t gone = model.front();
    ring.drop_oldest(), model.pop_front();
    EXPECT_EQ(ring.find(gone), nullptr);
    ring.clear();
    model.clear();
    check("cleared");
    append(3);
    check("appended after the clear");
}

// Every message line records one entry with its page size and the text cut to 510
// bytes; the current snapshot follows it. F929 records none; F823 above 1 keeps the
// current snapshot.
TEST(Backlog, MessageLinesRecordEntries) {
    test::GameFixture f(0);
    Game& g = *f.game;
    testing::SceneScriptWriter w;
    w.message("00001", "one").message("00002", std::string(600, 'x')).command("WKST", {"F929", "0", "1"});
    w.message("00003", "three");
    f.load_script(w);
    g.vars.set("F822", 1);
    g.vars.set("F823", 2);  // lines stay on one page
    f.step();
    ASSERT_EQ(g.backlog.size(), 1u);
    EXPECT_EQ(g.backlog.newest().page_line_count, 1u);
    EXPECT_EQ(g.backlog.newest().kind, kBacklogMessage);
    EXPECT_EQ(g.message.page_backlog_first, g.backlog.newest().id);
    EXPECT_FALSE(g.snapshot) << "F823 2 keeps the current snapshot";
    g.vars.set("F823", 1);
    g.wait = WaitState::none();
    f.step();
    ASSERT_EQ(g.backlog.size(), 2u);
    const BacklogEntry& e = g.backlog.newest();
    EXPECT_EQ(e.pc, 1u);
    EXPECT_EQ(e.snapshot.message_text.size(), 510u);
    EXPECT_EQ(e.snapshot.message_lines.size(), e.page_line_count - 1);
    ASSERT_TRUE(g.snapshot);
    EXPECT_EQ(g.snapshot->pc, 1u);
    EXPECT_EQ(g.message.page_backlog_last, e.id);
    g.wait = WaitState::none();
    f.step();
    EXPECT_EQ(g.backlog.size(), 2u) << "F929 records no entry";
}

// The refresh gives the newest entry the message text (cut at a character boundary)
// and makes the current snapshot follow it.
TEST(Backlog, RefreshAfterAnAppend) {
    test::GameFixture f(0);
    Game& g = *f.game;
    g.scratch_text = std::string(509, 'a') + "\xC3\xA9" + "tail";  // byte 510 inside "é"
    g.refresh_backlog_message();
    EXPECT_FALSE(g.snapshot) << "empty backlog: nothing changes";

    g.push_backlog_entry(at(3, 4), {3, 4, kBacklogPointMarker}, false, kBacklogStage);
    g.refresh_backlog_message();
    EXPECT_EQ(g.backlog.newest().snapshot.message_text, std::string(509, 'a'));
    ASSERT_TRUE(g.snapshot);
    EXPECT_EQ(g.snapshot->pc, 4u);
    EXPECT_FALSE(g.snapshot->parent) << "empty history";

    g.snapshot.reset();
    g.vars.set("F823", 2);
    g.scratch_text = "new";
    g.refresh_backlog_message();
    EXPECT_EQ(g.backlog.newest().snapshot.message_text, "new");
    EXPECT_FALSE(g.snapshot);

    // MSAD takes the appended text into the newest entry.
    g.vars.set("F823", 0);
    testing::SceneScriptWriter w;
    w.message("00001", "head").command("MSAD", {" more"});
    f.load_script(w);
    f.step();
    g.wait = WaitState::none();
    f.step();
    EXPECT_EQ(g.backlog.newest().snapshot.message_text, g.scratch_text);
    EXPECT_NE(g.scratch_text.find("more"), std::string::npos);
}

// ATSV: 8 does nothing, 4 records the point without a rewind point, the others both;
// the history keeps its newest 300 points.
TEST(Backlog, AutomaticSavePoints) {
    test::GameFixture f(0);
    Game& g = *f.game;
    struct Case {
        std::string v;
        size_t entries, points;
        uint16_t kind;
    };
    const Case cases[] = {{"8", 0, 0, 0}, {"4", 1, 0, kBacklogAutoSave}, {"0", 2, 1, kBacklogAutoSave}};
    for (const Case& c : cases) {
        f.load_command("ATSV", {c.v});
        f.step();
        EXPECT_EQ(g.backlog.size(), c.entries) << c.v;
        EXPECT_EQ(g.history.size(), c.points) << c.v;
        if (c.entries) {
            EXPECT_EQ(g.backlog.newest().kind, c.kind);
        }
    }
    EXPECT_EQ(g.history.back().backlog_id, g.backlog.newest().id);
    EXPECT_EQ(g.rewind_counter, 2);
    ASSERT_TRUE(g.snapshot);
    EXPECT_EQ(g.snapshot->kind, kBacklogAutoSave);

    // With text (v mod 4 = 1) the point keeps the message text.
    g.scratch_text = "said@nafter";
    f.load_command("ATSV", {"1"});
    f.step();
    EXPECT_EQ(g.backlog.newest().kind, kBacklogAutoSaveText);
    EXPECT_EQ(g.backlog.newest().snapshot.message_text, "said@nafter");

    // While a message goes on after "@n", no point: the newest entry takes the text.
    g.message_continues = true;
    const size_t before = g.backlog.size();
    g.scratch_text = "other";
    f.load_command("ATSV", {"5"});
    f.step();
    EXPECT_EQ(g.backlog.size(), before);
    EXPECT_EQ(g.backlog.newest().snapshot.message_text, "other");
    g.message_continues = false;

    for (int i = 0; i < 305; ++i) {
        f.load_command("ATSV", {"0"});
        f.step();
    }
    EXPECT_EQ(g.history.size(), kHistoryCapacity);
}

// With F929 or F1102 set, or while a message goes on after "@n", ATSV pushes no entry of
// its own: the newest entry takes the text and the rewind point is a copy of that entry
// tied to none. No entry at all: nothing happens.
TEST(Backlog, AutomaticSavePointWithoutAnEntryOfItsOwn) {
    for (const char* off : {"F929", "F1102", "@n"}) {
        SCOPED_TRACE(off);
        test::GameFixture f(0);
        Game& g = *f.game;
        auto suppress = [&] {
            if (std::string(off) == "@n") {
                g.message_continues = true;
            } else {
                g.vars.set(off, 1);
            }
        };
        suppress();
        f.load_command("ATSV", {"0"});
        f.step();
        EXPECT_TRUE(g.backlog.empty());
        EXPECT_TRUE(g.history.empty()) << "no entry to copy";
        EXPECT_FALSE(g.snapshot);

        g.push_backlog_entry(at(7, 3), {7, 3, kBacklogPointMarker}, false, kBacklogStage);
        const size_t entries = g.backlog.size();
        g.scratch_text = "spoken";
        f.load_command("ATSV", {"1"});
        f.step();
        EXPECT_EQ(g.backlog.size(), entries);
        EXPECT_EQ(g.backlog.newest().snapshot.message_text, "spoken");
        ASSERT_EQ(g.history.size(), 1u);
        EXPECT_FALSE(g.history.back().backlog_id);
        EXPECT_EQ(g.history.back().snapshot.scene_index, 7u) << "a copy of the newest entry";
        EXPECT_EQ(g.history.back().snapshot.pc, 3u);
        EXPECT_EQ(g.history.back().snapshot.message_text, "spoken");
        EXPECT_EQ(g.rewind_counter, 2);
        ASSERT_TRUE(g.snapshot) << "the current snapshot still follows the save point";
        EXPECT_EQ(g.snapshot->kind, kBacklogAutoSaveText);
    }
}

// A save point inside a movie or the staff roll is recorded in the backlog, marked, but
// becomes neither the current snapshot nor a rewind point; a copied entry so marked
// neither.
TEST(Backlog, AutomaticSavePointsInsideMoviesAndStaffRolls) {
    for (bool movie : {true, false}) {
        SCOPED_TRACE(movie ? "movie" : "staff");
        test::GameFixture f(0);
        Game& g = *f.game;
        f.load_command("ATSV", {"0"});
        if (movie) {
            g.wait = WaitState::of(WaitKind::Movie);
        } else {
            g.staff_sequence = true;
        }
        g.record_auto_save_point(kBacklogAutoSave, true);
        ASSERT_EQ(g.backlog.size(), 1u);
        EXPECT_TRUE(g.backlog.newest().movie_or_staff);
        EXPECT_TRUE(g.history.empty());
        EXPECT_FALSE(g.snapshot);
        EXPECT_NE(g.rewind_counter, 2);

        g.vars.set("F929", 1);
        g.wait = WaitState::none();
        g.staff_sequence = false;
        g.record_auto_save_point(kBacklogAutoSave, true);
        EXPECT_EQ(g.backlog.size(), 1u);
        EXPECT_TRUE(g.history.empty()) << "the copied entry is marked";
        EXPECT_FALSE(g.snapshot);
    }
}

// Restores of a message entry: mode 0 cuts the ring back to the entry, drops the rewind
// points of later entries and shows the message at the entry again; "@n" continues
// without a wait, "@e" waits. Mode 2 leaves the history; mode 1 hides the window.
TEST(Backlog, RestoresInModes0To2) {
    for (uint8_t mode : {0, 1, 2}) {
        for (const char* marker : {"@n", "@e"}) {
            SCOPED_TRACE(::testing::Message() << int(mode) << marker);
            test::GameFixture f(0);
            Game& g = *f.game;
            const uint64_t scene = f.facts.control_flow_scene;
            testing::SceneScriptWriter w;
            w.message("00001", std::string("said") + marker + "later").message("00002", "second");
            replace_scene(g, scene, w);
            ASSERT_TRUE(g.enter_scene(scene, std::nullopt));
            f.step();
            g.wait = WaitState::none();
            g.message_continues = false;
            f.step();
            ASSERT_EQ(g.backlog.size(), 2u);
            g.history.push_back({at(scene, 0), g.backlog.at(0).id});
            g.history.push_back({at(scene, 1), g.backlog.at(1).id});
            g.push_backlog_entry(at(scene, 2), {scene, 2, kBacklogPointMarker}, false, kBacklogStage);

            g.restore_backlog_entry(*f.renderer, 0, mode);
            EXPECT_EQ(g.backlog.size(), 1u);
            EXPECT_EQ(g.history.size(), mode == 2 ? 2u : 1u);
            if (mode == 0) {
                EXPECT_TRUE(g.backlog_restored);
                EXPECT_TRUE(g.message_read);
                EXPECT_EQ(g.pc, 1u);
                ASSERT_EQ(g.message.page_lines.size(), 1u);
                EXPECT_EQ(g.message.page_lines[0], "said");
                EXPECT_EQ(g.message_continues, std::string(marker) == "@n");
                EXPECT_EQ(g.wait.is(WaitKind::Click), std::string(marker) == "@e");
            } else {
                EXPECT_EQ(g.pc, 0u);
                EXPECT_TRUE(g.message.page_lines.empty());
            }
            if (mode == 1) {
                EXPECT_FALSE(g.message.message_visible);
            }
            EXPECT_EQ(g.message.page_backlog_last, g.backlog.at(0).id);
            EXPECT_EQ(g.message.page_backlog_first, g.backlog.at(0).id);
        }
    }
}

TEST(Backlog, RestoreOutsideTheRingIsRefused) {
    test::GameFixture f(0);
    Game& g = *f.game;
    g.push_backlog_entry({}, {}, false, kBacklogStage);
    g.pc = 7;
    log::ScopedCapture capture;
    g.restore_backlog_entry(*f.renderer, 1, 0);
    g.restore_backlog_entry(*f.renderer, 0, 3);
    EXPECT_EQ(g.pc, 7u);
    EXPECT_EQ(g.backlog.size(), 1u);
    EXPECT_TRUE(capture.capture().contains(log::Level::Error, "backlog restore of entry 1"));
}

TEST(Backlog, SummaryRowsNewestFirst) {
    test::GameFixture f(0);
    Game& g = *f.game;
    GameSnapshot a;
    a.message_text = "a";
    a.vars = {{"F1105", 4}, {"F823", 1}, {"F823", 0}};
    a.voice_name = "v1";
    GameSnapshot b;
    b.message_text = "b";
    b.vars = {{"F823", 1}};
    g.push_backlog_entry(a, {0, 0, 1}, false, kBacklogMessage);
    g.push_backlog_entry({}, {}, false, kBacklogStage);
    g.push_backlog_entry(b, {0, 2, 1}, true, kBacklogMessage);
    const auto rows = g.backlog_summary();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].message_text, "b");
    EXPECT_EQ(rows[0].id, 2u);
    EXPECT_FALSE(rows[0].line_mode_one) << "taken during a movie";
    EXPECT_EQ(rows[0].window_style, 0);
    EXPECT_EQ(rows[1].message_text, "a");
    EXPECT_EQ(rows[1].voice_name, "v1");
    EXPECT_EQ(rows[1].window_style, 4);
    EXPECT_TRUE(rows[1].line_mode_one) << "the first F823 decides";
    EXPECT_FALSE(g.backlog_entry_preview(99, false));
}

}  // namespace
}  // namespace ostrel::game
