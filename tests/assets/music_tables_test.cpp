/*
 * Checks how three music lists are read from the title-table JSON: loop windows, credit rows and
 * track lengths. Sound rows must arrive unchanged, a malformed row must fail the whole parse with
 * an error that names it, and a missing key must leave its table unset with a warning for variants
 * 0 and 1 but none for 2. Most cases hand text to parse_title_tables. The limits of the number
 * ranges go straight to the reader of each key, and the file name in an error is checked through
 * load_title_tables_for_variant, which needs the resource search path set first.
 */
#include "assets/music_tables.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/title_resources.hpp"
#include "assets/title_tables.hpp"
#include "base/log.hpp"
#include "testing/fixtures.hpp"
#include "testing/music_fixture.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel {
namespace music_tables_test {
namespace {

using Json = nlohmann::json;

// Keeps the warnings in the order they were logged. The callers compare whole lists, so a repeated
// or an extra warning fails them as surely as a missing one.
std::vector<std::string> warnings(const log::CapturingSubscriber& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records())
        if (r.level == log::Level::Warn) out.push_back(r.message);
    return out;
}

// The fixture's rows arrive as the file gives them; null rows and the rows past a short
// list have no window.
TEST(MusicLoopWindows, RowsAreReadWithTheirGaps) {
    const auto tables = parse_title_tables(testing::write_title_tables(), 0);
    ASSERT_TRUE(tables) << tables.error().chain();
    // Two layers can be empty: the table itself when the key is missing, and a single row when the
    // file has null there. Row 12 below is the second kind.
    ASSERT_TRUE(tables->music_loop_windows);
    const MusicLoopWindows& rows = *tables->music_loop_windows;
    ASSERT_EQ(rows.size(), kMusicLoopWindowRows);
    EXPECT_EQ(rows[0], (MusicLoopWindow{1'340'383, 10'315'267}));
    EXPECT_EQ(rows[7], (MusicLoopWindow{0, 7'328'754}));
    EXPECT_EQ(rows[89], (MusicLoopWindow{1'800'000, 6'479'999}));
    EXPECT_EQ(rows[92], (MusicLoopWindow{0, testing::kFixtureTrack92End}));
    EXPECT_FALSE(rows[12]);

    // The reader takes the whole document and finds its key itself. Its result is dereferenced
    // twice, once for success or error and once for the optional table.
    const auto short_list = music_loop_windows_from_json(Json{{"music_loop_windows", {{0, 1}, nullptr}}});
    ASSERT_TRUE(short_list);
    // The list keeps the length the file gave it, here two rows, and is not filled up to 95. Code
    // that looks up a track has to compare its number with the size first.
    EXPECT_EQ(**short_list, (MusicLoopWindows{MusicLoopWindow{0, 1}, std::nullopt}));
    // Both numbers sit at the top of the unsigned 32-bit range and are one apart, the shortest
    // window that still ends above its start.
    const auto largest = music_loop_windows_from_json(Json{{"music_loop_windows", {{4294967294u, 4294967295u}}}});
    ASSERT_TRUE(largest);
    EXPECT_EQ((**largest)[0], (MusicLoopWindow{4294967294u, 4294967295u}));
}

// A malformed table stops the start-up, naming the file and the row: an empty or
// reversed window would hang the clock's wrap.
TEST(MusicLoopWindows, MalformedTablesAreErrors) {
    // Shared by the faults of shape and range. A pair that is well formed but empty or reversed,
    // such as [7, 7] or [9, 3], gets a different message that quotes both numbers.
    const std::string pair = " is not null or a [start, end] pair of 32-bit sample positions";
    struct Case {
        const char* value;
        std::string error;
    } cases[] = {
        {"{}", "music_loop_windows is not a list"},
        {"[[0, 10], [-1, 10]]", "music_loop_windows row 1" + pair},
        {"[[0, 4294967296]]", "music_loop_windows row 0" + pair},
        {"[[0.5, 10]]", "music_loop_windows row 0" + pair},
        {"[[0, 10, 20]]", "music_loop_windows row 0" + pair},
        {"[[\"0\", 10]]", "music_loop_windows row 0" + pair},
        {"[5]", "music_loop_windows row 0" + pair},
        {"[null, null, [7, 7]]", "music_loop_windows row 2 is not a loop window: its end 7 is not above its start 7"},
        {"[[9, 3]]", "music_loop_windows row 0 is not a loop window: its end 3 is not above its start 9"},
    };
    // Only the upper count is limited here, unlike the credits and lengths, which need exactly 95
    // rows. Null is a valid row, so the 96 nulls are wrong in number alone.
    const Json too_many = {{"schema_version", 1}, {"music_loop_windows", Json(96, nullptr)}};
    EXPECT_EQ(parse_title_tables(too_many.dump(), 0).error().chain(), "music_loop_windows has more than 95 rows");
    // Rows are counted from 0: in [[0, 10], [-1, 10]] the fault is in row 1. The value 4294967296
    // is one above the largest 32-bit position.
    for (const auto& c : cases) {
        const std::string doc = std::string(R"({"schema_version": 1, "music_loop_windows": )") + c.value + "}";
        const auto r = parse_title_tables(doc, 0);
        ASSERT_FALSE(r) << c.value;
        EXPECT_EQ(r.error().chain(), c.error);
    }

    testing::TempDir data;
    // The search path outlives this test, so it is set just before the load and cleared again
    // below.
    set_resource_search_path({data.path()});
    // Starts from the complete fixture and spoils a single row, so no other fault can be reported
    // first.
    Json doc = Json::parse(testing::write_title_tables());
    doc["music_loop_windows"][93] = {5, 5};
    testing::write_file(data.path() / "title_tables_japanese.json", doc.dump());
    const auto loaded = load_title_tables_for_variant(0);
    // Cleared before the assertions: a failed ASSERT leaves the test at once and would hand this
    // path on to later tests.
    set_resource_search_path({});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().chain(),
              "title_tables_japanese.json: music_loop_windows row 93 is not a loop window: its end 5 is not above its "
              "start 5");
}

// Missing on the first title: one warning. The second title has no music room.
TEST(MusicLoopWindows, MissingKeyWarnsOnTheFirstTitleOnly) {
    for (const unsigned variant : {0u, 1u, 2u}) {
        // A fresh capture for each variant, so warnings from an earlier round are not counted
        // again.
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(R"({"schema_version": 1})", variant);
        ASSERT_TRUE(tables);
        EXPECT_FALSE(tables->music_loop_windows);
        std::vector<std::string> music;
        // The document has no tables at all, so other keys may warn too; only messages that name
        // this key are kept.
        for (const std::string& w : warnings(capture.capture()))
            if (w.find("music_loop_windows") != std::string::npos) music.push_back(w);
        const std::vector<std::string> expected =
            variant == 2 ? std::vector<std::string>{}
                         : std::vector<std::string>{title_tables_file_name(variant) +
                                                    ": title table music_loop_windows missing; the music room's clock "
                                                    "never wraps"};
        EXPECT_EQ(music, expected) << variant;
    }
}

// The credit and length rows arrive as the file gives them, negatives and the 32-bit
// extremes included.
TEST(MusicCreditsAndLengths, RowsAreRead) {
    const auto tables = parse_title_tables(testing::write_title_tables(), 0);
    ASSERT_TRUE(tables) << tables.error().chain();
    ASSERT_TRUE(tables->music_credits);
    ASSERT_TRUE(tables->music_lengths);
    ASSERT_EQ(tables->music_credits->size(), 95u);
    ASSERT_EQ(tables->music_lengths->size(), 95u);
    EXPECT_EQ((*tables->music_credits)[0], testing::kFixtureTrack0Credits);
    EXPECT_EQ((*tables->music_credits)[1], (std::array<int32_t, 4>{300, -1, -1, -1}));
    // The same number as the end of track 0's loop window in this fixture.
    EXPECT_EQ((*tables->music_lengths)[0], 10'315'267u);
    EXPECT_EQ((*tables->music_lengths)[94], testing::kFixtureTrackLength);

    // The reader refuses a list that does not have 95 rows, so the row of interest is set among
    // plain ones.
    Json credits(95, {-1, -1, -1, -1});
    credits[7] = {int64_t(INT32_MIN), int64_t(INT32_MAX), 0, -5};
    const auto extremes = music_credits_from_json(Json{{"music_credits", credits}});
    ASSERT_TRUE(extremes);
    // Credits are signed: both ends of the range, -2147483648 and 2147483647, must come through
    // without wrapping.
    EXPECT_EQ((**extremes)[7], (std::array<int32_t, 4>{INT32_MIN, INT32_MAX, 0, -5}));
    Json lengths(95, 0);
    // Lengths are unsigned, so this value fits here although a credit already fails at 2147483648.
    lengths[3] = 4294967295u;
    const auto longest = music_lengths_from_json(Json{{"music_lengths", lengths}});
    ASSERT_TRUE(longest);
    EXPECT_EQ((**longest)[3], 4294967295u);
}

// A malformed table stops the start-up, naming the key's error: a wrong count, a row
// that is not four messages, a value that is not a 32-bit integer of its kind.
TEST(MusicCreditsAndLengths, MalformedTablesAreErrors) {
    const std::string credits_row = " is not four 32-bit message numbers";
    const std::string length_row = " is not a 32-bit sample count";
    struct Case {
        const char* key;
        Json value;
        std::string error;
    };
    // Puts one bad row among 94 good ones, so the count check passes and the error has to come
    // from the row itself.
    const auto credits_with = [](size_t row, Json value) {
        Json rows(95, {-1, -1, -1, -1});
        rows[row] = std::move(value);
        return rows;
    };
    const auto lengths_with = [](size_t row, Json value) {
        Json rows(95, 0);
        rows[row] = std::move(value);
        return rows;
    };
    // 94 and 96 rows enclose the one accepted count, and 2147483648 and -2147483649 lie one step
    // outside the signed range. The value 18446744073709551615 is the largest unsigned 64-bit
    // number: read as signed it would turn into -1, an ordinary credit value, so the check has to
    // look at the sign before narrowing. For lengths, -1 and 4294967296 are the nearest values
    // outside the range.
    const Case cases[] = {
        {"music_credits", Json::object(), "music_credits is not a list of 95 rows"},
        {"music_credits", Json(94, {-1, -1, -1, -1}), "music_credits is not a list of 95 rows"},
        {"music_credits", Json(96, {-1, -1, -1, -1}), "music_credits is not a list of 95 rows"},
        {"music_credits", credits_with(4, {1, 2, 3}), "music_credits row 4" + credits_row},
        {"music_credits", credits_with(5, {1, 2, 3, 2147483648}), "music_credits row 5" + credits_row},
        {"music_credits", credits_with(6, {1, 2, 3, -2147483649}), "music_credits row 6" + credits_row},
        {"music_credits", credits_with(7, {1, 2.5, 3, 4}), "music_credits row 7" + credits_row},
        {"music_credits", credits_with(8, {1, 2, 3, 18446744073709551615u}), "music_credits row 8" + credits_row},
        {"music_credits", credits_with(9, nullptr), "music_credits row 9" + credits_row},
        {"music_lengths", Json(94, 0), "music_lengths is not a list of 95 rows"},
        {"music_lengths", Json("95"), "music_lengths is not a list of 95 rows"},
        {"music_lengths", lengths_with(0, -1), "music_lengths row 0" + length_row},
        {"music_lengths", lengths_with(1, 4294967296u), "music_lengths row 1" + length_row},
        {"music_lengths", lengths_with(2, 1.5), "music_lengths row 2" + length_row},
        {"music_lengths", lengths_with(3, "10"), "music_lengths row 3" + length_row},
    };
    for (const auto& c : cases) {
        // The document holds only the key under test. The other music tables are then missing,
        // which is a warning and not an error, so it cannot hide the expected message.
        const Json doc = {{"schema_version", 1}, {c.key, c.value}};
        const auto r = parse_title_tables(doc.dump(), 0);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error().chain(), c.error);
    }

    testing::TempDir data;
    set_resource_search_path({data.path()});
    Json doc = Json::parse(testing::write_title_tables());
    // A negative length is a fault even though negative credits are accepted.
    doc["music_lengths"][10] = -3;
    testing::write_file(data.path() / "title_tables_japanese.json", doc.dump());
    const auto loaded = load_title_tables_for_variant(0);
    set_resource_search_path({});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().chain(), "title_tables_japanese.json: music_lengths row 10" + length_row);
}

// Missing on the first title: one warning each. The second title has no music room.
TEST(MusicCreditsAndLengths, MissingKeysWarnOnTheFirstTitleOnly) {
    for (const unsigned variant : {0u, 1u, 2u}) {
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(R"({"schema_version": 1})", variant);
        ASSERT_TRUE(tables);
        EXPECT_FALSE(tables->music_credits);
        EXPECT_FALSE(tables->music_lengths);
        std::vector<std::string> music;
        // Both keys are gathered in one list, so their order counts too: the credits warning comes
        // before the lengths warning.
        for (const std::string& w : warnings(capture.capture()))
            if (w.find("music_credits") != std::string::npos || w.find("music_lengths") != std::string::npos)
                music.push_back(w);
        const std::string file = title_tables_file_name(variant);
        const std::vector<std::string> expected =
            variant == 2 ? std::vector<std::string>{}
                         : std::vector<std::string>{
                               file + ": title table music_credits missing; the music room shows no credit lines",
                               file + ": title table music_lengths missing; the music room's position knob stays at "
                                      "the bar's start"};
        EXPECT_EQ(music, expected) << variant;
    }
}

}  // namespace
}  // namespace music_tables_test
}  // namespace ostrel
