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
namespace {

using Json = nlohmann::json;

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
    ASSERT_TRUE(tables->music_loop_windows);
    const MusicLoopWindows& rows = *tables->music_loop_windows;
    ASSERT_EQ(rows.size(), kMusicLoopWindowRows);
    EXPECT_EQ(rows[0], (MusicLoopWindow{1'340'383, 10'315'267}));
    EXPECT_EQ(rows[7], (MusicLoopWindow{0, 7'328'754}));
    EXPECT_EQ(rows[89], (MusicLoopWindow{1'800'000, 6'479'999}));
    EXPECT_EQ(rows[92], (MusicLoopWindow{0, testing::kFixtureTrack92End}));
    EXPECT_FALSE(rows[12]);

    const auto short_list = music_loop_windows_from_json(Json{{"music_loop_windows", {{0, 1}, nullptr}}});
    ASSERT_TRUE(short_list);
    EXPECT_EQ(**short_list, (MusicLoopWindows{MusicLoopWindow{0, 1}, std::nullopt}));
    const auto largest = music_loop_windows_from_json(Json{{"music_loop_windows", {{4294967294u, 4294967295u}}}});
    ASSERT_TRUE(largest);
    EXPECT_EQ((**largest)[0], (MusicLoopWindow{4294967294u, 4294967295u}));
}

// A malformed table stops the start-up, naming the file and the row: an empty or
// reversed window would hang the clock's wrap.
TEST(MusicLoopWindows, MalformedTablesAreErrors) {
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
    const Json too_many = {{"schema_version", 1}, {"music_loop_windows", Json(96, nullptr)}};
    EXPECT_EQ(parse_title_tables(too_many.dump(), 0).error().chain(), "music_loop_windows has more than 95 rows");
    for (const auto& c : cases) {
        const std::string doc = std::string(R"({"schema_version": 1, "music_loop_windows": )") + c.value + "}";
        const auto r = parse_title_tables(doc, 0);
        ASSERT_FALSE(r) << c.value;
        EXPECT_EQ(r.error().chain(), c.error);
    }

    testing::TempDir data;
    set_resource_search_path({data.path()});
    Json doc = Json::parse(testing::write_title_tables());
    doc["music_loop_windows"][93] = {5, 5};
    testing::write_file(data.path() / "title_tables_japanese.json", doc.dump());
    const auto loaded = load_title_tables_for_variant(0);
    set_resource_search_path({});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().chain(),
              "title_tables_japanese.json: music_loop_windows row 93 is not a loop window: its end 5 is not above its "
              "start 5");
}

// Missing on the first title: one warning. The second title has no music room.
TEST(MusicLoopWindows, MissingKeyWarnsOnTheFirstTitleOnly) {
    for (const unsigned variant : {0u, 1u, 2u}) {
        log::ScopedCapture capture;
        const auto tables = parse_title_tables(R"({"schema_version": 1})", variant);
        ASSERT_TRUE(tables);
        EXPECT_FALSE(tables->music_loop_windows);
        std::vector<std::string> music;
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

}  // namespace
}  // namespace ostrel
