// The logging bridge: line format, counters, storing rules, the ring's eviction and
// recent text, forwarding with the host levels.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "qvostrel/logging.hpp"
#include "qvostrel/qvostrel.h"

namespace {

using namespace qvostrel;

// Sends lines into a log ring and compares what it stored and counted with what a host received.
// In Bridge the ring passes a line to its sink, the adapter behind the sink calls the host's log
// callback, and host_log appends the result to HostLines. The two views differ on purpose: stored
// text is filtered, redacted and cut, while forwarded text stays whole. The remaining tests use a
// ring without a host, or call the adapter and the event filter directly.
struct HostLines {
    std::vector<std::pair<int32_t, std::string>> lines;
    std::vector<std::string> tags;
};

void host_log(void* user, int32_t level, const char* tag, const char* line) {
    auto* h = static_cast<HostLines*>(user);
    // The text is copied into a string, so the record does not depend on how long the caller's
    // pointer lasts.
    h->lines.emplace_back(level, line);
    h->tags.emplace_back(tag);
}

// Each member holds the address of the one before it, so the declaration order matters: the host
// exists before the callbacks, and they exist before the ring. Destruction runs in reverse. A
// copied or moved Bridge would still point into the old one.
struct Bridge {
    HostLines host;
    HostCallbacks callbacks{&host, host_log, nullptr, {}};
    LogRing ring{HostLogSink{host_log_adapter, &callbacks}};
};

TEST(LoggingBridge, StoresCountsAndForwardsByLevelAndTarget) {
    Bridge b;
    struct Case {
        int32_t level;
        const char* target;
        const char* message;
        // Information from foreign targets, and from ostrel::profile, goes to the host but not
        // into the ring. A warning from gles::driver is stored.
        bool stored;
        // The host scale is 1 for information, 2 for a warning and 3 for an error. Level 0 is what
        // the two warnings with known harmless texts and the level below information arrive as.
        int32_t host_level;
    };
    const Case cases[] = {
        {0, "ostrel_render", "adapter ready", true, 1},
        {0, "ostrel::game", "scene entered", true, 1},
        {0, "qvostrel", "session", true, 1},
        {0, "wgpu_core", "other library", false, 1},
        {0, "ostrel::profile", "timing", false, 1},
        {1, "gles::driver", "driver warning", true, 2},
        {1, "qvostrel", "clip inset mask optional LUT unavailable: x", true, 0},
        {1, "ostrel::assets", "image not in allui", true, 0},
        {2, "qvostrel::fault", "fault line", true, 3},
        {5, "qvostrel", "level above error", true, 3},
        {-3, "ostrel", "level below info", true, 0},
    };
    uint64_t stored = 0;
    for (const Case& c : cases) {
        log_sink_record_line(b.ring, c.level, c.target, c.message);
        // Levels above 1 are worded as errors and those below 1 as information, so 5 reads ERROR
        // and -3 reads INFO.
        const std::string word = c.level == 1 ? "WARN" : c.level > 1 ? "ERROR" : "INFO";
        const std::string line = "[" + word + " " + c.target + "] " + c.message;
        ASSERT_FALSE(b.host.lines.empty());
        EXPECT_EQ(b.host.lines.back(), std::make_pair(c.host_level, line)) << c.message;
        EXPECT_EQ(b.host.tags.back(), "ostrel");
        if (c.stored) ++stored;
        // Nine rows are stored in all, well below 64, so the number of lines returned equals the
        // number stored so far. For a row that is not stored, this count is what proves nothing
        // was added.
        const auto lines = log_ring_recent_lines(b.ring, 64);
        ASSERT_EQ(lines.size(), stored) << c.message;
        if (c.stored) {
            EXPECT_EQ(lines.back(), line);
        }
    }
    // The two warnings that reach the host at level 0 still count: with the gles::driver one that
    // makes 3.
    EXPECT_EQ(b.ring.warnings.load(), 3u);
    EXPECT_EQ(b.ring.errors.load(), 2u);
}

TEST(LoggingBridge, RedactsStoredLinesButForwardsThemWhole) {
    Bridge b;
    // The stored line keeps the file name and replaces the folders in front of it, while the host
    // gets the full path.
    log_sink_record_line(b.ring, 1, "ostrel::assets", "missing /home/user/games/allscr.mrg");
    EXPECT_EQ(log_ring_recent_lines(b.ring, 64).back(), "[WARN ostrel::assets] missing <path>/allscr.mrg");
    EXPECT_EQ(b.host.lines.back().second, "[WARN ostrel::assets] missing /home/user/games/allscr.mrg");
    // A stored line never exceeds 512 bytes; the forwarded one keeps its length.
    log_sink_record_line(b.ring, 0, "ostrel", std::string(2000, 'z'));
    EXPECT_EQ(log_ring_recent_lines(b.ring, 1).back().size(), 512u);
    // The 14 extra bytes are the prefix "[INFO ostrel] ".
    EXPECT_EQ(b.host.lines.back().second.size(), 2000u + 14u);
    // A line with a NUL is stored (as a space) and not forwarded.
    const size_t forwarded = b.host.lines.size();
    // The explicit length keeps the NUL inside the string; without it the text would end after
    // "a".
    log_sink_record_line(b.ring, 2, "qvostrel", std::string("a\0b", 3));
    EXPECT_EQ(b.host.lines.size(), forwarded);
    EXPECT_EQ(log_ring_recent_lines(b.ring, 1).back(), "[ERROR qvostrel] a b");
    // Detached: still counted and stored.
    b.ring.detach_sink();
    log_sink_record_line(b.ring, 2, "qvostrel", "after detach");
    EXPECT_EQ(b.host.lines.size(), forwarded);
    // The two errors are the line with the NUL and the one recorded after the detach.
    EXPECT_EQ(b.ring.errors.load(), 2u);
}

TEST(LogRing, EvictsTheOldestAndCutsTheRecentText) {
    LogRing ring;
    for (int i = 1; i <= 65; ++i) log_sink_record_line(ring, 0, "ostrel", "line " + std::to_string(i));
    const auto lines = log_ring_recent_lines(ring, 64);
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines.front(), "[INFO ostrel] line 2");
    EXPECT_EQ(lines.back(), "[INFO ostrel] line 65");
    EXPECT_EQ(log_ring_recent_lines(ring, 2), (std::vector<std::string>{"[INFO ostrel] line 64", "[INFO ostrel] line 65"}));

    // 64 lines of 100 bytes, each ending in a two-byte character: the tail of 4000
    // bytes begins on a whole character.
    LogRing wide;
    // The body has 82 + 2 = 84 bytes, so a full line has 98. With 63 line breaks the whole text is
    // 64 * 98 + 63 = 6,335 bytes, which forces a cut at 4,000.
    const std::string body = std::string(82, 'w') + "\xc3\xa9";  // "[INFO ostrel] " is 14 bytes
    for (int i = 0; i < 64; ++i) log_sink_record_line(wide, 0, "ostrel", body);
    const std::string joined_line = "[INFO ostrel] " + body;
    ASSERT_EQ(joined_line.size(), 98u);
    std::string all;
    for (int i = 0; i < 64; ++i) all += (i ? "\n" : "") + joined_line;
    const std::string tail = log_ring_recent_text(wide, 4000);
    // The tail may be shorter than the limit, because a cut inside a character has to move on to
    // the next one.
    EXPECT_LE(tail.size(), 4000u);
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
    // A byte whose top bits are 10 continues a UTF-8 character, so a text starting with one would
    // begin in the middle of it.
    EXPECT_NE(static_cast<uint8_t>(tail[0]) & 0xC0, 0x80);
    std::string expected;
    for (int i = 2; i <= 65; ++i) expected += (i > 2 ? "\n" : "") + std::string("[INFO ostrel] line ") + std::to_string(i);
    // A limit larger than the content returns everything, with line breaks between the lines and
    // none at the end.
    EXPECT_EQ(log_ring_recent_text(ring, 1u << 20), expected);
    LogRing empty;
    EXPECT_EQ(log_ring_recent_text(empty, 4000), "");
}

TEST(LoggingBridge, EventFilter) {
    using ostrel::log::Level;
    // Debug and trace are off. Information is dropped when the target starts with a driver prefix:
    // "egl:" matches, while "gle" and "ostrel::gles" do not. Warnings and errors from drivers
    // pass.
    const std::tuple<Level, const char*, bool> cases[] = {
        {Level::Debug, "ostrel::game", false}, {Level::Trace, "qvostrel", false},
        {Level::Info, "gles::driver", false},  {Level::Info, "egl::driver", false},
        {Level::Info, "egl:", false},          {Level::Warn, "gles::driver", true},
        {Level::Error, "egl::driver", true},   {Level::Info, "ostrel_render", true},
        {Level::Info, "gle", true},            {Level::Info, "ostrel::gles", true},
    };
    for (auto [level, target, enabled] : cases)
        EXPECT_EQ(log_event_enabled(static_cast<int>(level), target), enabled) << target;
}

TEST(LoggingBridge, AdapterIgnoresMissingPieces) {
    HostLines host;
    HostCallbacks no_log{&host, nullptr, nullptr, {}};
    // A missing callback, a missing callback record and a missing line must each be ignored
    // without a call to the host.
    host_log_adapter(&no_log, 1, "x");
    host_log_adapter(nullptr, 1, "x");
    HostCallbacks with_log{&host, host_log, nullptr, {}};
    host_log_adapter(&with_log, 1, nullptr);
    EXPECT_TRUE(host.lines.empty());
    // The demotion test reads invalid UTF-8 lossily; the host gets the bytes unchanged.
    host_log_adapter(&with_log, 1, "\xff no font in x");
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0], std::make_pair(0, std::string("\xff no font in x")));
}

// The distinct warning and error lines the state document names: each once, a repeat
// moved to the end, the oldest dropped past 16, warnings and errors apart, info never.
TEST(LogRing, KeepsTheDistinctWarningAndErrorLines) {
    LogRing ring;
    log_sink_record_line(ring, 1, "ostrel::assets", "image A: damaged");
    log_sink_record_line(ring, 1, "ostrel::assets", "image B: damaged");
    log_sink_record_line(ring, 0, "ostrel", "an info line");
    log_sink_record_line(ring, 2, "qvostrel", "worker fault");
    // The repeat moves image A behind image B in the named lines, yet it still raises the warning
    // counter to 3.
    log_sink_record_line(ring, 1, "ostrel::assets", "image A: damaged");
    EXPECT_EQ(log_ring_named_lines(ring, 1), (std::vector<std::string>{"[WARN ostrel::assets] image B: damaged",
                                                                       "[WARN ostrel::assets] image A: damaged"}));
    EXPECT_EQ(log_ring_named_lines(ring, 2), (std::vector<std::string>{"[ERROR qvostrel] worker fault"}));
    EXPECT_EQ(ring.warnings.load(), 3u);
    // With images A and B there are now 22 distinct warnings; the newest 16 are numbers 4 to 19.
    for (int i = 0; i < 20; ++i) log_sink_record_line(ring, 1, "ostrel", "warning " + std::to_string(i));
    const std::vector<std::string> kept = log_ring_named_lines(ring, 1);
    ASSERT_EQ(kept.size(), LogRing::kMaxNamedLines);
    EXPECT_EQ(kept.front(), "[WARN ostrel] warning 4");
    EXPECT_EQ(kept.back(), "[WARN ostrel] warning 19");
}

}  // namespace
