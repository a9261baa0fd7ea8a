/*
 * Checks that the asset store decodes and caches sounds, loads them in the background, and builds
 * the font chain and the line metrics derived from it. Sounds asked for by id or by stream name
 * share one cache, and a background request waits in a pending list until polling or a direct call
 * takes it over. Opening a store also loads the fonts and writes their metrics to process-wide
 * globals, which the font tests read back. For this reason, files and settings that affect the
 * fonts are put in place before the store is opened, or the fonts are loaded again afterwards.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "assets/sounds.hpp"
#include "base/log.hpp"
#include "audio/decoded_sound.hpp"
#include "itype/tt.hpp"
#include "render/renderer.hpp"
#include "sample_game_helpers.hpp"
#include "testing/font_container_writer.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sound_archive_writer.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel::assets::test {
namespace {

// Read from the system, so the font tests need both files at these paths. The two faces serve as
// distinguishable fonts.
const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::filesystem::path kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

TEST_F(AssetStoreTest, SystemSounds) {
    SampleGame game(0);
    auto store = game.open_ok();
    for (uint32_t id : game.facts.system_sound_ids) {
        const auto sound = store->system_sound(id);
        ASSERT_TRUE(sound) << id;
        EXPECT_FALSE(sound->frames.empty());
        EXPECT_EQ(store->system_sound(id), sound);  // decoded once, shared
    }
    // System sounds sit in the same cache as stream sounds, under keys that start with #.
    EXPECT_TRUE(store->sound_cache.contains("#1000001"));

    log::ScopedCapture capture;
    EXPECT_FALSE(store->system_sound(0x01FFFFFF));
    // Asked for twice but logged once: the second call must not repeat the warning.
    EXPECT_FALSE(store->system_sound(0x01FFFFFF));
    const auto records = capture.capture().records();
    ASSERT_EQ(records.size(), 1u);
    // rfind with position 0 tests only the start of the message; the cause after it is left open.
    EXPECT_EQ(records[0].message.rfind("sound 0x1ffffff: ", 0), 0u) << records[0].message;

    // Beyond 256 entries the next insertion empties the cache first.
    store->sound_cache.erase("#1000000");
    // 257 entries are enough to pass the limit of 256. The values are null, as only their number
    // matters.
    for (int i = 0; i < 257; ++i) store->sound_cache[fmt::format("k{}", i)] = nullptr;
    EXPECT_TRUE(store->system_sound(game.facts.system_sound_ids[0]));
    // Everything old is gone and only the sound just decoded remains.
    EXPECT_EQ(store->sound_cache.size(), 1u);
}

TEST_F(AssetStoreTest, StreamSounds) {
    SampleGame game(0);
    auto store = game.open_ok();
    const auto voice = store->stream_sound("Voice01");
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->rate, 48000u);
    // Names are folded to lower case before the lookup, so both spellings reach the same entry.
    EXPECT_EQ(store->stream_sound("VOICE01"), voice);  // one key, voice01

    // The archive's wsd_ sound wins over a stream file of the same name.
    testing::write_file(game.path("stream/voice02.opus"), testing::read_file(game.path("stream/voice01.opus")));
    const auto archived = store->stream_sound("voice02");
    ASSERT_TRUE(archived);
    // The rate tells the two sources apart: the copied Opus file gives 48000, the archive's sound
    // 32000.
    EXPECT_EQ(archived->rate, 32000u);

    log::ScopedCapture capture;
    EXPECT_FALSE(store->stream_sound("nope"));
    EXPECT_TRUE(capture.capture().contains(
        log::Level::Warn, fmt::format("sound nope: reading {}: ", (game.dir.path() / "stream/nope.opus").string())));
    // Only nope has failed so far; the refused path is requested after this check.
    EXPECT_EQ(store->missing_sound_names(32), std::vector<std::string>{"nope"});
    // Names leaving the game folder are refused, never read.
    EXPECT_FALSE(store->stream_sound("../../etc/passwd"));
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "sound ../../etc/passwd: refused path"));

    EXPECT_TRUE(read_sound_file(*store, "stream/bgm01.opus"));
    EXPECT_EQ(read_sound_file(*store, "stream/none.opus").error().chain().rfind("reading stream/none.opus: ", 0), 0u);
}

TEST_F(AssetStoreTest, StreamSoundRequests) {
    SampleGame game(0);
    auto store = game.open_ok();
    auto renderer = testing::headless_renderer(16, 16);
    store->request_stream_sound("bgm01");
    store->request_stream_sound("BGM01");
    // The two spellings fold to one key, so the second request joins the load already pending.
    EXPECT_EQ(store->pending_sounds.size(), 1u);
    // Bounds the wait, so a load that never ends fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!store->pending_sounds.empty() && std::chrono::steady_clock::now() < deadline) {
        // Polling moves finished loads out of the pending list and into the cache.
        store->poll_loads(*renderer);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Also ends the test if the deadline passed, since at() would throw on a missing key.
    ASSERT_TRUE(store->sound_cache.contains("bgm01"));
    // A key may be present with a null value, so the sound itself is checked as well.
    EXPECT_TRUE(store->sound_cache.at("bgm01"));
    store->request_stream_sound("bgm01");  // cached: nothing starts
    EXPECT_TRUE(store->pending_sounds.empty());

    // Wanted while pending: waits for (or takes back) the load.
    store->request_stream_sound("voice01");
    // No poll is needed here: the direct call settles the pending request and leaves its result in
    // the cache.
    const auto voice = store->stream_sound("voice01");
    EXPECT_TRUE(voice);
    EXPECT_TRUE(store->pending_sounds.empty());
    EXPECT_EQ(store->sound_cache.at("voice01"), voice);
}

// Works out the globals a font load should write, from the primary metrics f and the alternative
// metrics b. Either may be absent: without b the primary ones are merged with nothing, and without
// f the fixed values are used and b plays no part.
FontMetricGlobals expected_metrics(const std::optional<itype::LineMetrics>& f, const std::optional<itype::LineMetrics>& b,
                                   bool second_title) {
    const itype::LineMetrics m1 = f ? itype::LineMetrics::merge(*f, b) : itype::LineMetrics{50, 41, 50, 41};
    FontMetricGlobals g;
    // Clamped before the cast, because a negative ascent would wrap to a huge unsigned number.
    // Heights are kept at 1 or more.
    g.message_font_ascent = uint64_t(std::max(m1.ascent, 0));
    g.message_font_top = uint64_t(std::max(m1.ascent_alt, 0));
    g.bubble_font_ascent = uint64_t(std::max(m1.ascent, 0));
    // Taken from the primary font alone, before the merge, unlike the other fields.
    g.primary_font_top = f ? uint64_t(std::max(f->ascent_alt, 0)) : 41;
    g.bubble_font_height = uint64_t(std::max(m1.height_alt, 1));
    g.message_font_height = uint64_t(std::max(m1.height_alt, 1));
    (void)second_title;
    return g;
}

// Compares field by field, so a failure names the value that differs.
void expect_metrics(const FontMetricGlobals& got, const FontMetricGlobals& want) {
    EXPECT_EQ(got.message_font_ascent, want.message_font_ascent);
    EXPECT_EQ(got.message_font_top, want.message_font_top);
    EXPECT_EQ(got.bubble_font_ascent, want.bubble_font_ascent);
    EXPECT_EQ(got.primary_font_top, want.primary_font_top);
    EXPECT_EQ(got.bubble_font_height, want.bubble_font_height);
    EXPECT_EQ(got.message_font_height, want.message_font_height);
}

// Dereferences each result unchecked, so every path must be a readable font. The size of 40 has to
// match the one the store uses, or the expected values would differ.
std::optional<itype::LineMetrics> metrics_of(const std::vector<std::filesystem::path>& fonts) {
    std::vector<itype::FontVerticalMetrics> list;
    for (const auto& path : fonts) list.push_back(*itype::read_font_vertical_metrics(testing::read_file(path)));
    return itype::pick_line_metrics(list, 40.0f);
}

TEST_F(AssetStoreTest, FontLineMetricsFromTheSampleGame) {
    SampleGame game(0);
    auto store = game.open_ok();
    const auto bitmap = itype::LineMetrics{30, 24, 32, 22};  // the sample bitmap font
    // Opening the store has already written the globals: the folder's font is the primary and the
    // bitmap font the alternative.
    expect_metrics(font_metric_globals(), expected_metrics(metrics_of({kDejaVu}), bitmap, false));
    EXPECT_EQ(store->find_localized_entry(""), game.path("ja/DejaVuSans.ttf"));
    EXPECT_FALSE(store->find_localized_entry("2"));
}

TEST_F(AssetStoreTest, FontDefaultsWithoutFonts) {
    SampleGame game(0, testing::SampleGameOptions{0, 0, {}});
    std::filesystem::remove(game.path("exfont_nx01.bffnt"));
    // Six values unlike the defaults, so the check below fails if opening the store leaves the old
    // ones in place.
    set_font_metric_globals(FontMetricGlobals{1, 2, 3, 4, 5, 6});
    auto store = game.open_ok();
    expect_metrics(font_metric_globals(), FontMetricGlobals{});

    // A host font alone still gives the primary metrics.
    set_custom_font(kDejaVuBold, 0);
    // The host font was set after the store had loaded its fonts, so they are loaded again to
    // bring it into the globals.
    store->load_fonts();
    expect_metrics(font_metric_globals(), expected_metrics(metrics_of({kDejaVuBold}), std::nullopt, false));
}

TEST_F(AssetStoreTest, FontFoldersIgnoreCaseAndPickTheTallestFont) {
    SampleGame game(1, testing::SampleGameOptions{0, 0, {}});
    std::filesystem::remove(game.path("exfont_nx01.bffnt"));
    // The bold face gets the name that sorts first but is written second, so the entry found does
    // not follow the order of writing.
    testing::write_file(game.path("EN/b.ttf"), testing::read_file(kDejaVu));
    testing::write_file(game.path("EN/a.otf"), testing::read_file(kDejaVuBold));
    testing::write_file(game.path("en2/c.ttf"), testing::read_file(kDejaVu));
    // The folder exists but holds only another folder, so it must count as having no font.
    std::filesystem::create_directories(game.path("en3/sub"));
    auto store = game.open_ok(1);
    EXPECT_EQ(store->find_localized_entry(""), game.path("EN/a.otf"));
    EXPECT_EQ(store->find_localized_entry("2"), game.path("en2/c.ttf"));
    EXPECT_FALSE(store->find_localized_entry("3"));
    // The expected metrics are picked from both faces, not just from the file the lookup returns.
    expect_metrics(font_metric_globals(), expected_metrics(metrics_of({kDejaVuBold, kDejaVu}), std::nullopt, false));
}

TEST_F(AssetStoreTest, FontChain) {
    // The console font is scrambled with the container settings the title tables name.
    SampleGame game(2, testing::SampleGameOptions{0, 0, {}});
    testing::TitleTablesParams params;
    // The same pair goes into the title tables and into the scrambled font, so the font can be
    // restored only if the store takes the pair from the tables.
    params.settings.font_container = {0x11223344, 0xA5C3F00F};
    testing::write_file(game.path("title_tables_orvain.json"), testing::write_title_tables(params));
    testing::write_file(game.path("nintendo_udsg-r_std_003.bfttf"),
                        testing::write_font_container(testing::read_file(kDejaVuBold), params.settings.font_container));
    // Needed while the store opens, since that is when it reads the tables; cleared straight after
    // because the path is process-wide.
    set_resource_search_path({game.dir.path()});
    auto store = game.open_ok(0);
    set_resource_search_path({});
    EXPECT_EQ(store->title_tables.settings.font_container, params.settings.font_container);
    {
        log::ScopedCapture capture;
        const auto chain = store->load_font_chain();
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(chain[0], testing::read_file(kDejaVuBold));  // restored from its container
        EXPECT_TRUE(capture.capture().records().empty());
    }
    // The second title without font folders takes its alternative metrics from the chain.
    const auto bold = metrics_of({kDejaVuBold});
    EXPECT_EQ(font_metric_globals().bubble_font_height,
              uint64_t(itype::LineMetrics::merge(*bold, itype::LineMetrics{30, 24, 32, 22}).height_alt));

    // Missing console fonts: a warning without fallbacks, an info line with them.
    set_custom_font(kDejaVu, 1);
    // This language wants another console font, which the game folder lacks.
    ASSERT_TRUE(store->set_language(3));
    log::ScopedCapture capture;
    auto chain = store->load_font_chain();
    EXPECT_EQ(chain.front(), testing::read_file(kDejaVu));  // the host font leads
    EXPECT_TRUE(capture.capture().contains(
        log::Level::Warn, fmt::format("system font {}: ",
                                      (game.dir.path() / "nintendo_udjxh-db_zh-tw_003.bfttf").string())));
    // Drops the warning above, so the next check looks only at what the second load logs.
    capture.capture().clear();
    // The host's list names files; each is taken once, a folder never.
    set_system_font_paths({kDejaVu.string(), kDejaVuBold.string(), kDejaVu.parent_path().string()});
    chain = store->load_font_chain();
    EXPECT_TRUE(capture.capture().contains(
        log::Level::Info, "system font nintendo_udjxh-db_zh-tw_003.bfttf absent; using host/system fallback font"));
    // The listed folder adds nothing, so 1 + 1 + 2 = 4.
    ASSERT_EQ(chain.size(), 4u);  // host, the console font, the two listed files
    // The regular face is in the chain twice, as host font at 0 and as listed file at 2: the list
    // is not compared with the host font.
    EXPECT_EQ(chain[2], testing::read_file(kDejaVu));
    EXPECT_EQ(chain[3], testing::read_file(kDejaVuBold));
}

}  // namespace
}  // namespace ostrel::assets::test
