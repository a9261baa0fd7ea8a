// The status records: fixed-size texts, titles, the message serial, the frame-time
// statistics, and the session's request rules seen through its cached status.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "globals/engine_globals.hpp"
#include "qvostrel/frame_stats.hpp"
#include "qvostrel/session.hpp"
#include "qvostrel/status.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game_fixture.hpp"
#include "tests/plugin/worker_fixture.hpp"
#include "qvostrel/worker.hpp"

namespace {

using namespace qvostrel;
using namespace std::chrono_literals;

TEST(FixedText, CutsOnCharacterBoundariesAndReplacesNuls) {
    char field[8];
    fill_fixed_text(field, "abc\xe3\x81\x82" "de");  // the 3-byte character ends at byte 6
    EXPECT_EQ(std::string(field), "abc\xe3\x81\x82" "d");
    fill_fixed_text(field, "abcde\xe3\x81\x82");  // would end at byte 8: cut before it
    EXPECT_EQ(std::string(field), "abcde");
    EXPECT_EQ(field[5], 0);
    EXPECT_EQ(field[7], 0);
    fill_fixed_text(field, std::string("a\0b", 3));
    EXPECT_EQ(std::string(field), "a b");
    char one[1] = {'x'};
    fill_fixed_text(one, "abc");
    EXPECT_EQ(one[0], 0);
    StatusBlock block;
    const std::string copy(3000, 'c');
    fill_fixed_text(block.copy_text, copy);
    EXPECT_EQ(fixed_text(block.copy_text).size(), 2047u);
    std::string title(254, 't');
    title += "\xc3\xa9";  // bytes 254 and 255: the character would end past 255
    fill_fixed_text(block.title, title);
    EXPECT_EQ(fixed_text(block.title), std::string(254, 't'));
}

// The plain form: byte by byte into a zeroed field.
void fill_fixed_text_plain(char* field, size_t capacity, std::string_view text) {
    std::memset(field, 0, capacity);
    if (capacity == 0) return;
    size_t n = std::min(text.size(), capacity - 1);
    while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    for (size_t i = 0; i < n; ++i) field[i] = text[i] == '\0' ? ' ' : text[i];
}

TEST(FixedText, FillsAsThePlainFormOnRandomTexts) {
    std::mt19937 random(7);
    // Bytes weighted towards NULs, continuation bytes and lead bytes, over fields of
    // every size from none to longer than the text; the field starts dirty.
    const uint8_t picks[] = {0x00, 0x80, 0xBF, 0xC3, 0xE3, 0xF0, 'a', ' '};
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 80, '\0');
        for (char& c : text) c = char(random() % 3 == 0 ? random() % 256 : picks[random() % std::size(picks)]);
        const size_t capacity = random() % 96;
        std::vector<char> fast(capacity + 1, '#'), plain(capacity + 1, '#');
        fill_fixed_text(fast.data(), capacity, text);
        fill_fixed_text_plain(plain.data(), capacity, text);
        ASSERT_EQ(fast, plain) << "round " << round << ", capacity " << capacity;
    }
}

// A field refilled again and again, with texts often repeated, extended or cut short,
// reads each time as a plain fill of the latest text into a zeroed field.
TEST(FixedText, RefillsAsThePlainFormOnRandomSequences) {
    std::mt19937 random(11);
    const uint8_t picks[] = {0x00, 0x80, 0xC3, 0xE3, 'a', 'b'};
    for (int round = 0; round < 300; ++round) {
        const size_t capacity = random() % 40;
        std::vector<char> field(capacity + 1, '\0'), plain(capacity + 1, '\0');
        std::string text;
        for (int step = 0; step < 40; ++step) {
            switch (random() % 4) {
                case 0: break;  // the same text again
                case 1: text.resize(random() % (text.size() + 1)); break;
                case 2: text += char(picks[random() % std::size(picks)]); break;
                default:
                    text.assign(random() % 48, 'a');
                    for (char& c : text) c = char(picks[random() % std::size(picks)]);
            }
            refill_fixed_text(field.data(), capacity, text);
            fill_fixed_text_plain(plain.data(), capacity, text);
            ASSERT_EQ(field, plain) << "round " << round << ", step " << step << ", capacity " << capacity;
        }
    }
}

TEST(StatusTexts, TitlesBuildsAndLanguages) {
    EXPECT_STREQ(display_title(0, 1), "Corvale -An ember of silent ash-");
    EXPECT_STREQ(display_title(1, 1), "CORVALE An ember of silent ash");
    EXPECT_STREQ(display_title(1, 3), display_title(1, 2));
    EXPECT_STREQ(display_title(2, 1), "ORVAIN OF THE STILL HOURS");
    EXPECT_STREQ(display_title(2, 0), "Orvain");
    EXPECT_STREQ(display_title(2, 9), "Orvain");  // 4 and above: the first column
    EXPECT_STREQ(build_word(0), "japanese");
    EXPECT_STREQ(build_word(1), "overseas");
    EXPECT_STREQ(build_word(2), "orvain");
    EXPECT_STREQ(status_language_code(1), "en");
    EXPECT_STREQ(status_language_code(2), "zc");
    EXPECT_STREQ(status_language_code(3), "zt");
    EXPECT_STREQ(status_language_code(0), "ja");
    EXPECT_STREQ(status_language_code(7), "ja");
}

TEST(MessageUpdate, SerialCountsDistinctMessages) {
    MessageCache cache;
    using R = std::tuple<uint64_t, uint64_t, uint8_t, uint64_t>;
    EXPECT_EQ(message_update(cache, R{0, 0, 0, 0}, 0, {}), std::nullopt);
    auto u = message_update(cache, R{1, 1, 0, 5}, 0, {"Hello"});
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, std::pair(uint64_t{1}, std::string("Hello")));
    EXPECT_EQ(message_update(cache, R{1, 1, 0, 5}, 0, {"Hello"}), std::nullopt);  // unchanged reveal
    u = message_update(cache, R{1, 2, 0, 5}, 0, {"Hello", "world"});               // grows: same serial
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, std::pair(uint64_t{1}, std::string("Hello\nworld")));
    EXPECT_EQ(message_update(cache, R{1, 2, 1, 5}, 0, {"Hello", "world"}), std::nullopt);  // same text
    u = message_update(cache, R{2, 1, 0, 3}, 0, {"Bye"});
    ASSERT_TRUE(u);
    EXPECT_EQ(u->first, 2u);
    EXPECT_EQ(message_update(cache, R{3, 0, 0, 0}, 0, {}), std::nullopt);  // no lines shown

    // The same page laid out again in another language: its reveal status is unchanged,
    // the text is sent again with the message's serial.
    u = message_update(cache, R{4, 1, 0, 3}, 0, {"Ja"});
    ASSERT_TRUE(u);
    EXPECT_EQ(u->first, 3u);
    u = message_update(cache, R{4, 1, 0, 3}, 1, {"En"});
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, std::pair(uint64_t{3}, std::string("En")));
    EXPECT_EQ(message_update(cache, R{4, 1, 0, 3}, 1, {"En"}), std::nullopt);
    EXPECT_EQ(message_update(cache, R{4, 1, 0, 3}, 2, {"En"}), std::nullopt) << "the same text";
}

TEST(FrameTimeStatistics, CountsShortIntervalsOnly) {
    FrameTimeStatistics s;
    const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
    int timing_calls = 0;
    auto timings = [&](double c, double r) {
        return [&timing_calls, c, r] {
            ++timing_calls;
            return std::pair{c, r};
        };
    };
    update_frame_statistics(s, 1, t0, timings(3.0, 1.25));
    EXPECT_EQ(s.measured_frames, 0u);  // the first frame starts the interval
    EXPECT_TRUE(s.render_time_valid);
    EXPECT_EQ(s.render_time_us, 4250u);
    update_frame_statistics(s, 3, t0 + 16ms, timings(5000.0, 0.0));
    EXPECT_EQ(s.measured_frames, 2u);
    EXPECT_EQ(s.measured_ns, 16'000'000u);
    EXPECT_EQ(s.max_frame_ns, 8'000'000u);
    EXPECT_EQ(s.render_time_us, 2'000'000u);
    update_frame_statistics(s, 4, t0 + 616ms, timings(std::numeric_limits<double>::quiet_NaN(), 1.0));
    EXPECT_EQ(s.measured_frames, 2u);  // a 0.6 s gap is not counted
    EXPECT_EQ(s.render_time_us, 2'000'000u);
    const int calls = timing_calls;
    update_frame_statistics(s, 4, t0 + 700ms, timings(1.0, 1.0));  // no new frame
    EXPECT_EQ(timing_calls, calls);
    EXPECT_EQ(*s.last_wall_time, t0 + 616ms);
    update_frame_statistics(s, 5, t0 + 626ms, timings(-2.0, 1.0));  // negative sum ignored
    EXPECT_EQ(s.measured_frames, 3u);
    EXPECT_EQ(s.render_time_us, 2'000'000u);
}

// The session itself, below the entry points.
class SessionRequests : public ::testing::Test {
protected:
    void SetUp() override {
        SessionCreateConfig c;
        game = (tmp.path() / "g").string();
        save = (tmp.path() / "s").string();
        ostrel::testing::place_sample_game(game, 0);
        c.game_root = game.c_str();
        c.save_root = save.c_str();
        c.mod_root = "   ";
        c.render_scale = 3.0;
        c.sample_rate = 4000;
        s = qvostrel_create(&c, nullptr, nullptr);
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override { Session::shutdown(s); }
    FrameStats stats() {
        FrameStats f;
        Session::frame_stats(s, &f);
        return f;
    }
    qvostrel::test::ScopedHeadlessGpu headless;
    ostrel::testing::TempDir tmp{"session-requests"};
    std::string game, save;
    Session* s = nullptr;
};

TEST_F(SessionRequests, NotStartedAnswersFromMinimalSnapshots) {
    EXPECT_EQ(stats().sample_rate, 8000u);
    EXPECT_EQ(stats().logical_width, 1920u);
    EXPECT_EQ(Session::frame_pixels(s, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Session::controller_button(s, 1, 20, 1), -1);
    EXPECT_STREQ(Session::last_error(s), "unsupported controller button 20");
    EXPECT_EQ(Session::controller_axis(s, 1, 4, 0.5), 0);
    EXPECT_EQ(Session::command(s, 14, 0), 0);
    EXPECT_EQ(Session::pad(s, 23, 1), 0);
    Session::set_audio_paused(s, 1);
    EXPECT_EQ(stats().paused, 1u);
    Session::set_audio_paused(s, 0);
    EXPECT_TRUE(s->resume_check->load());
    EXPECT_EQ(stats().paused, 0u);
    EXPECT_EQ(Session::stop(s), 0);  // Stop without a start still answers
}

// The summary's status keys are the sixteen of the status record, nothing besides: alone
// with the schema and the engine without a session, merged into the document with one.
TEST_F(SessionRequests, TheSummaryAddsExactlyTheSixteenStatusKeys) {
    using json = nlohmann::json;
    const std::vector<std::string> status_keys{"audio_frames", "build",       "corvaline", "errors",
                                               "frames",       "language",    "movie_playing", "pc",
                                               "recent_log",   "saves",       "scene_index", "scene_name",
                                               "screen",       "steps",       "title",       "warnings"};
    const auto keys_of = [](const json& v) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : v.items()) keys.push_back(key);
        return keys;
    };

    const std::string alone = Session::state_summary(nullptr);
    const json a = json::parse(alone);
    EXPECT_EQ(a.dump(), alone) << "compact, keys in byte order";
    std::vector<std::string> expected = status_keys;
    expected.insert(expected.end(), {"engineId", "schema"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys_of(a), expected);
    EXPECT_EQ(a["schema"], "tolvane.engine_state.v1");
    EXPECT_EQ(a["engineId"], "ostrel");
    for (const char* text : {"title", "build", "language", "screen", "scene_name", "recent_log"})
        EXPECT_EQ(a[text], "") << text;
    for (const char* flag : {"movie_playing", "corvaline"}) EXPECT_EQ(a[flag], false) << flag;
    for (const char* number : {"scene_index", "pc", "frames", "steps", "saves", "audio_frames", "warnings", "errors"})
        EXPECT_EQ(a[number], 0) << number;

    ASSERT_EQ(Session::start(s), 0);
    std::vector<char> buf(1 << 18);
    const int32_t n = Session::query_engine_state(s, true, buf.data(), buf.size());
    ASSERT_GT(n, 0);
    const json document = json::parse(std::string(buf.data(), size_t(n)));
    ASSERT_TRUE(document.is_object());
    const json merged = json::parse(Session::state_summary(s));
    std::set<std::string> want(status_keys.begin(), status_keys.end());
    for (const auto& [key, value] : document.items()) want.insert(key);
    const std::vector<std::string> got = keys_of(merged);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
}

TEST_F(SessionRequests, StartedRules) {
    ASSERT_EQ(Session::start(s), 0);
    EXPECT_EQ(stats().frame_width, 3840u);  // 3.0 clamps to 2.0
    EXPECT_EQ(stats().frame_height, 2160u);
    EXPECT_EQ(stats().frame_stride, 3840u * 4);
    Session::pointer(s, 0, 0, -5, 2000);
    EXPECT_EQ(stats().pointer_x, 0);
    EXPECT_EQ(stats().pointer_y, 1080);
    Session::pointer(s, 7, 1, 100.5, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(stats().pointer_x, 101);
    EXPECT_EQ(stats().pointer_y, 0);
    EXPECT_EQ(Session::pad(s, 23, 1), -1);
    EXPECT_STREQ(Session::last_error(s), "unknown QvOstrel pad button 23");
    EXPECT_EQ(Session::controller_axis(s, 1, 4, 0.5), -1);
    EXPECT_STREQ(Session::last_error(s), "unsupported controller axis 4");
    EXPECT_EQ(Session::pad(s, 22, 1), 0);
    EXPECT_EQ(stats().skip_mode, 1u);  // the hold-to-skip latch
    Session::reset_input(s);
    EXPECT_EQ(stats().skip_mode, 0u);
    EXPECT_EQ(Session::set_display_options(s, 1, 0.6667), 0);
    EXPECT_EQ(Session::tick(s, 0.016), 1);
    EXPECT_EQ(Session::stop(s), 0);
    EXPECT_EQ(stats().running, 0u);
    EXPECT_EQ(Session::tick(s, 0.016), -1);
    // A new Start after Stop uses the latest render scale.
    ASSERT_EQ(Session::start(s), 0);
    EXPECT_EQ(stats().frame_width, 1280u);
    EXPECT_EQ(stats().frame_height, 720u);
}

// The status block the host copies is the one the last answer filled, whichever kind
// of request it answered; a failed request keeps it and adds its error count.
TEST_F(SessionRequests, StatusBlockFollowsEveryAnswer) {
    ASSERT_EQ(Session::start(s), 0);
    auto block = [&] {
        StatusBlock b;
        Session::copy_status_block(s, &b);
        return b;
    };
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(Session::tick(s, 0.016), 1);
        const uint64_t steps = stats().frames_ticked;
        EXPECT_EQ(block().steps, steps) << i;
        EXPECT_EQ(block().frames, stats().frames_read_back) << i;
        // Every second round a status request answers between the ticks.
        if (i % 2 == 0) {
            Session::pointer(s, 2, 1, 100.0 * i, 50);
            EXPECT_EQ(stats().pointer_x, 100 * i);
            EXPECT_EQ(block().steps, steps) << i;
        }
        EXPECT_EQ(std::string(fixed_text(block().build)), build_word(0)) << i;
    }
    const StatusBlock before = block();
    EXPECT_EQ(Session::pad(s, 23, 1), -1);
    const StatusBlock after = block();
    EXPECT_EQ(after.steps, before.steps);
    EXPECT_EQ(after.errors, before.errors + 1);
    EXPECT_EQ(std::string(fixed_text(after.scene_name)), std::string(fixed_text(before.scene_name)));
    ASSERT_EQ(Session::tick(s, 0.016), 1);
    EXPECT_EQ(block().steps, before.steps + 1);
    EXPECT_EQ(block().errors, before.errors + 1);
}

// The texts of a status block are filled again only when what they are made of changed:
// in every answer, whichever of the two shared blocks it fills, they are those of the
// shared status that state queries fall back on, and the copy text is the current one
// (replaced at ticks of both parities).
TEST_F(SessionRequests, StatusTextsAgreeInEitherBlock) {
    ASSERT_EQ(Session::start(s), 0);
    const auto block = [&] {
        StatusBlock b;
        Session::copy_status_block(s, &b);
        return b;
    };
    const auto shared = [&] {
        std::lock_guard lock(s->shared_status->lock);
        const SharedStatusData& d = s->shared_status->data;
        return std::tuple{d.screen, d.scene_name, d.language};
    };
    for (int i = 0; i < 240; ++i) {
        if (i % 7 == 0 || i % 11 == 0) ostrel::replace_copy_text("line " + std::to_string(i));
        ASSERT_EQ(Session::tick(s, 1.0 / 60.0), 1) << i;
        const StatusBlock b = block();
        // The game may set its own inside a tick (a message it shows).
        EXPECT_EQ(fixed_text(b.copy_text), ostrel::copy_text_snapshot()) << i;
        const auto [screen, scene_name, language] = shared();
        EXPECT_EQ(fixed_text(b.screen), screen) << i;
        EXPECT_EQ(fixed_text(b.scene_name), scene_name) << i;
        EXPECT_EQ(fixed_text(b.language), language) << i;
    }
    EXPECT_EQ(fixed_text(block().build), build_word(0));
}

TEST(SessionCreate, NormalisesScalesAndRates) {
    const std::pair<double, float> scales[] = {{3.0, 2.0f}, {0.1, 0.5f}, {0.0, 1.0f}, {-1.0, 1.0f},
                                               {std::numeric_limits<double>::quiet_NaN(), 1.0f},
                                               {std::numeric_limits<double>::infinity(), 1.0f},
                                               {std::numeric_limits<double>::denorm_min(), 0.5f}, {1.5, 1.5f}};
    for (auto [in, out] : scales) EXPECT_EQ(normalize_render_scale(in), out) << in;
    const std::pair<int32_t, uint32_t> rates[] = {{4000, 8000}, {200000, 192000}, {0, 0}, {-5, 0}, {44100, 44100}};
    for (auto [in, out] : rates) EXPECT_EQ(normalize_sample_rate(in), out) << in;
    EXPECT_EQ(qvostrel_create(nullptr, nullptr, nullptr), nullptr);
    EXPECT_STREQ(Session::last_error(nullptr), "qvostrel_create called with NULL config");
}

}  // namespace
