// The rewinds of the screens: back to an automatic save point of the rewind history,
// one message back in the backlog, and to the first message of a filed page.

#include <gtest/gtest.h>

#include "audio/decoded_sound.hpp"
#include "audio/host_pull.hpp"
#include "game_fixture.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game::test {
namespace {

// A game running a script of four message lines (the second one waits at its "@e").
struct RewindFixture : GameFixture {
    explicit RewindFixture(unsigned variant = 0) : GameFixture(variant) {
        testing::SceneScriptWriter w;
        w.message("001", "first line").message("002", "second@e").message("003", "third").message("004", "fourth");
        load_script(w);
    }
    // Pushes an entry at `pc` of the current scene; its id.
    uint64_t push(uint64_t pc, uint16_t kind, int32_t f823 = 0, bool movie = false) {
        GameSnapshot s = game->capture_snapshot(pc, {});
        if (f823 != 0) s.vars.set("F823", f823);
        return game->push_backlog_entry(std::move(s), {game->scene_index, pc, kind == 0 ? 1 : kBacklogPointMarker},
                                        movie, kind);
    }
    HistoryPoint point(std::optional<uint64_t> backlog_id) { return {game->capture_snapshot(0, {}), backlog_id}; }
};

TEST(RewindToPreviousMessage, SkipsPointsMarkedEntriesAndWaitingMessages) {
    struct Entry {
        uint64_t pc;
        uint16_t kind;
        int32_t f823 = 0;
        bool movie = false;
    };
    struct Case {
        const char* name;
        Entry middle;         // entry 1 of three; entries 0 and 2 are plain message lines
        size_t restored;      // the ring index restored
    };
    const Case cases[] = {
        {"a plain message line", {2, 0}, 1},
        {"its command waits at @e", {1, 0}, 0},
        {"a backlog point", {2, kBacklogStage}, 0},
        {"taken in a movie", {2, 0, 0, true}, 0},
        {"F823 above 1", {2, 0, 2}, 0},
        {"F823 of 1", {2, 0, 1}, 1},
        {"past the scene's end: the search stops there", {9, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RewindFixture f;
        f.push(0, 0);
        f.push(c.middle.pc, c.middle.kind, c.middle.f823, c.middle.movie);
        f.push(3, 0);
        EXPECT_TRUE(f.game->rewind_to_previous_message(*f.renderer));
        EXPECT_EQ(f.game->backlog.size(), c.restored + 1);
    }
}

TEST(RewindToPreviousMessage, OneEntryIsRestoredOnlyWhenItIsAPoint) {
    struct Case {
        unsigned variant;
        uint16_t kind;
        bool restored;
    };
    const Case cases[] = {
        {0, 0, false}, {0, 12, false}, {0, kBacklogChoice, false}, {0, kBacklogStage, true},
        {2, 0, false}, {2, 12, true},  {2, kBacklogChoice, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.variant << " kind " << c.kind);
        RewindFixture f(c.variant);
        EXPECT_FALSE(f.game->rewind_to_previous_message(*f.renderer));  // an empty backlog
        const uint64_t id = f.push(0, c.kind);
        f.game->message.page_backlog_last.reset();
        EXPECT_FALSE(f.game->rewind_to_previous_message(*f.renderer));
        EXPECT_EQ(f.game->message.page_backlog_last == id, c.restored);
        EXPECT_EQ(f.game->backlog.size(), 1u);
    }
}

TEST(RewindToPreviousPoint, TwoPointsRewindOnlyWhileAMovieStaffOrChoiceHolds) {
    struct Case {
        const char* name;
        bool staff;
        int32_t counter;
        bool rewound;
    };
    const Case cases[] = {
        {"nothing holds", false, 0, false},
        {"a staff sequence", true, 0, true},
        {"a staff sequence right after a rewind", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RewindFixture f;
        Game& g = *f.game;
        g.history = {f.point(std::nullopt), f.point(std::nullopt)};
        g.staff_sequence = c.staff;
        g.rewind_counter = c.counter;
        f.push(0, 0);
        f.push(2, 0);
        EXPECT_EQ(g.rewind_to_previous_point(*f.renderer), c.rewound);
        if (c.rewound) {
            // The newest point was the target: gone, with a backlog of its one entry.
            EXPECT_EQ(g.history.size(), 1u);
            EXPECT_EQ(g.backlog.size(), 1u);
            EXPECT_EQ(g.rewind_counter, 2);
        } else {
            EXPECT_EQ(g.history.size(), 2u);
            EXPECT_EQ(g.backlog.size(), 2u);
            EXPECT_EQ(g.rewind_counter, c.counter);
        }
    }
}

TEST(RewindToPreviousPoint, APointWithItsEntryRestoresThatEntry) {
    RewindFixture f;
    Game& g = *f.game;
    f.push(0, 0);
    const uint64_t id = f.push(2, kBacklogAutoSave);
    f.push(3, 0);
    f.push(3, 0);
    g.history = {f.point(std::nullopt), f.point(id), f.point(std::nullopt)};
    ASSERT_TRUE(g.rewind_to_previous_point(*f.renderer));
    EXPECT_EQ(g.history.size(), 1u);
    EXPECT_EQ(g.backlog.size(), 2u);  // cut back to the point's entry
    EXPECT_EQ(g.backlog.newest().id, id);
    EXPECT_EQ(g.rewind_counter, 2);

    // A point whose entry has left the ring starts the backlog again from the point.
    f.push(3, 0);
    g.history = {f.point(std::nullopt), f.point(999), f.point(std::nullopt)};
    ASSERT_TRUE(g.rewind_to_previous_point(*f.renderer));
    EXPECT_EQ(g.history.size(), 1u);
    ASSERT_EQ(g.backlog.size(), 1u);
    EXPECT_EQ(g.backlog.newest().kind, 0);
}

TEST(RestoreHistoryMark, GoesToTheFirstEntryOfTheNthNewestPage) {
    struct Case {
        uint64_t n;
        bool restored;
        size_t backlog_after;
    };
    for (const Case c : {Case{0, true, 3}, Case{1, true, 1}, Case{2, false, 4}, Case{3, false, 4},
                         Case{UINT64_MAX, false, 4}}) {
        SCOPED_TRACE(c.n);
        RewindFixture f;
        Game& g = *f.game;
        for (uint64_t pc : {0, 2, 3, 3}) f.push(pc, 0);  // ids 0..3
        g.message.backlog_pages = {{std::nullopt, 0, {"x"}, {0}, false}, {0, 1, {"a"}, {0}, false},
                                   {2, 3, {"b"}, {0}, false}};
        EXPECT_EQ(g.restore_history_mark(*f.renderer, c.n), c.restored);
        EXPECT_EQ(g.backlog.size(), c.backlog_after);
    }
    // A page whose first entry has left the ring.
    RewindFixture f;
    f.push(0, 0);
    f.game->message.backlog_pages = {{7, 8, {"a"}, {0}, false}};
    EXPECT_FALSE(f.game->restore_history_mark(*f.renderer, 0));
}

// The music of a restored position: a step back by one message and a jump to a backlog
// entry keep the music that plays (or is about to start) when the position had the same
// music, at the position's volume; a rewind to an earlier point starts the position's
// music again, and a position with other music, or none, changes it.
TEST(RestoredMusic, TheSameMusicPlaysOnOrStartsAgainByTheWayBack) {
    enum class Way { MessageBack, BacklogJump, PointBack };
    struct Case {
        const char* name;
        Way way;
        bool started;  // the music plays already, else its start is pending
        uint32_t present;
        int32_t id;
        bool kept;
    };
    const Case cases[] = {
        {"a message back, the same music", Way::MessageBack, true, 1, 4, true},
        {"a message back, the same music about to start", Way::MessageBack, false, 1, 4, true},
        {"a backlog jump, the same music", Way::BacklogJump, true, 1, 4, true},
        {"a backlog jump, the same music about to start", Way::BacklogJump, false, 1, 4, true},
        {"a backlog jump, other music", Way::BacklogJump, true, 1, 5, false},
        {"a backlog jump, no music", Way::BacklogJump, true, 0, 0, false},
        {"back to a point, the same music", Way::PointBack, true, 1, 4, false},
    };
    auto tone = std::make_shared<audio::DecodedSound>();
    tone->rate = 48000;
    tone->frames.assign(4800, {0.1f, 0.1f});
    tone->loop = std::pair<uint64_t, uint64_t>{0, 4800};
    // The music plays into the host's pull: a playing track has its handle.
    struct PulledAudio {
        PulledAudio() {
            audio::host_pull_clear();
            audio::host_pull_configure(true, 48000);
        }
        ~PulledAudio() {
            audio::host_pull_clear();
            audio::host_pull_configure(false, 0);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PulledAudio pulled;
        RewindFixture f;
        Game& g = *f.game;
        sound::SoundSystem& s = *g.sound;
        for (const int32_t id : {4, 5}) s.music_cache[id] = tone;  // no decoding thread
        g.play_bgm(4, 0, 0.6f, 0.0);
        if (c.started) {
            s.advance_clock(13);
            s.submit_frame();
            s.update();
            ASSERT_EQ(s.bgm.state, sound::BgmState::Whole);
            ASSERT_TRUE(s.bgm.handle);
        }
        const uint64_t request = c.started ? s.bgm.request_id : s.pending_bgm.request_id;

        GameSnapshot position = g.capture_snapshot(0, {});
        position.music_present = c.present;
        position.music_id = c.id;
        position.music_volume = 0.3f;
        const uint64_t id = g.push_backlog_entry(position, {g.scene_index, 0, 1}, false, kBacklogMessage);
        f.push(3, kBacklogMessage);
        switch (c.way) {
        case Way::MessageBack: ASSERT_TRUE(g.rewind_to_previous_message(*f.renderer)); break;
        case Way::BacklogJump: g.restore_backlog_entry(*f.renderer, 0, 1); break;
        case Way::PointBack:
            g.history = {f.point(std::nullopt), {position, id}, f.point(std::nullopt)};
            ASSERT_TRUE(g.rewind_to_previous_point(*f.renderer));
            break;
        }

        if (c.kept && c.started) {
            EXPECT_EQ(s.bgm.state, sound::BgmState::Whole) << "playing on";
            EXPECT_EQ(s.bgm.request_id, request);
            EXPECT_FLOAT_EQ(s.bgm.own_volume, 0.3f);
        } else if (c.kept) {
            EXPECT_EQ(s.pending_bgm.request_id, request);
            EXPECT_FLOAT_EQ(s.pending_bgm.own_volume, 0.3f);
        } else if (c.present == 1) {
            EXPECT_EQ(s.bgm.state, sound::BgmState::None) << "the music that played stopped";
            EXPECT_EQ(s.pending_bgm.bgm_id, c.id);
            EXPECT_GT(s.pending_bgm.request_id, request) << "started again";
        } else {
            EXPECT_EQ(s.bgm.state, sound::BgmState::None);
            EXPECT_EQ(s.pending_bgm.state, sound::BgmRequestState::None);
        }
    }
}

}  // namespace
}  // namespace ostrel::game::test
