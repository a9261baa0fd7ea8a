// The option words, the create-time JSON options and the font discovery.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "qvostrel/options.hpp"
#include "testing/fixtures.hpp"

namespace {

using namespace qvostrel;

// Runs the option readers over tables of texts and expected values, where an empty optional means
// that the word is refused. The first tests cover single words: flags, three-state switches,
// scales, languages, numbers and scene names. read_create_options applies such rules to a JSON
// text, and there a value it cannot use falls back instead of failing the whole read. The last two
// tests put small files into a temporary folder to check the font search order and the return
// codes of the font settings.
TEST(OptionWords, FlagWords) {
    // Case and surrounding blanks do not matter. "enabled" is refused here, although the
    // three-state reader in the next test accepts it.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"1", true},   {" ON ", true},   {"Yes", true},   {"true", true},  {"0", false},   {"no", false},
        {"OFF", false}, {"false", false}, {"", std::nullopt}, {"maybe", std::nullopt}, {"2", std::nullopt},
        {"enabled", std::nullopt},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(parse_flag_word(text), expected) << text;
}

TEST(OptionWords, BoolWordsWithAutomatic) {
    // The result is 1, 0 or -1 for automatic. Other numbers are refused and not clamped, and so is
    // 99999999999, which does not fit into 32 bits.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"1", 1},     {"+1", 1},        {"-1", -1},      {"0", 0},          {"enabled", 1}, {"Disabled", 0},
        {"auto", -1}, {"automatic", -1}, {"on", 1},       {"off", 0},        {"2", std::nullopt},
        {"-2", std::nullopt}, {"99999999999", std::nullopt}, {"", std::nullopt}, {"x", std::nullopt},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(parse_bool_word(text), expected) << text;
}

TEST(OptionWords, RenderResolution) {
    // Positive numbers are clamped to 0.5 to 2.0, so 0.1 becomes 0.5 and 3 becomes 2.0. Zero,
    // negative and non-finite values are refused instead. The names stand for fixed scales.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.5", 1.5},       {" 0.1 ", 0.5},     {"3", 2.0},       {"0", std::nullopt}, {"-1", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"720p", 0.6667}, {"HALF", 0.6667}, {"0.67x", 0.6667},
        {"1440p", 1.3333},  {"retina", 2.0},    {"4K", 2.0},      {"1x", 1.0},         {"standard", 1.0},
        {"huge", std::nullopt},
    };
    // The comparison is exact, so "720p" must yield the very double 0.6667; a computed 720 / 1080
    // would not match.
    for (auto [text, expected] : cases) EXPECT_EQ(parse_render_resolution(text), expected) << text;
}

TEST(OptionWords, LanguageCodes) {
    // The numbers are 0 Japanese, 1 English, 2 simplified Chinese, 3 traditional Chinese and -1
    // automatic. Case does not matter and '-' and '_' are interchangeable. An empty text is
    // refused and does not mean automatic.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"ja", 0},      {"JP", 0},         {"japanese", 0}, {"en-US", 1},  {"en_us", 1},       {"zh_CN", 2},
        {"zh-Hans", 2}, {"chs", 2},        {"zh_TW", 3},    {"zh-hk", 3},  {"traditional", 3}, {"auto", -1},
        {"default", -1}, {"-1", -1},       {"2", 2},        {"4", std::nullopt}, {"xx", std::nullopt},
        {"", std::nullopt},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(normalize_language_code(text), expected) << text;
}

TEST(OptionWords, OneNumberReaderWithAtMostOneSign) {
    // One leading sign is allowed and a digit before the point is not required. Anything left over
    // after the number, as in "1x", refuses the whole text.
    const std::pair<const char*, std::optional<float>> numbers[] = {
        {"+1.5", 1.5f}, {"-1", -1.0f}, {"2", 2.0f},  {".5", 0.5f},  {"+.5", 0.5f},  {"+-1", std::nullopt},
        {"-+1", std::nullopt}, {"++1", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt}, {"1x", std::nullopt},
        {"+inf", std::nullopt},
    };
    for (auto [text, expected] : numbers) EXPECT_EQ(parse_option_number<float>(text), expected) << text;
    // Every word that reads a number follows the same rule.
    for (const char* text : {"+-1", "-+1", "++1"}) {
        EXPECT_EQ(parse_bool_word(text), std::nullopt) << text;
        EXPECT_EQ(normalize_language_code(text), std::nullopt) << text;
        EXPECT_EQ(parse_render_resolution(text), std::nullopt) << text;
    }
    // A single plus is accepted by the word readers too, so the refusals above come from the
    // second sign.
    EXPECT_EQ(parse_render_resolution("+1.5"), 1.5);
    EXPECT_EQ(normalize_language_code("+3"), 3);
}

TEST(OptionWords, StartSceneCheck) {
    // Blanks around the name are removed and its case is kept. Path separators and the endings of
    // game data files are refused, the endings in any case, so a file name cannot pass as a scene
    // label.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  s01:top ", "s01:top"}, {"S01", "S01"},        {"ab", "ab"},         {"scene/01", std::nullopt},
        {"a\\b", std::nullopt},    {"allscr.mrg", std::nullopt}, {"OP.MP4", std::nullopt}, {"x.bffnt", std::nullopt},
        {"y.Bfsar", std::nullopt}, {"   ", std::nullopt},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(check_start_scene(text), expected) << text;
}

TEST(CreateOptions, ReadsTheJsonKeys) {
    struct Case {
        const char* json;
        int32_t language;
        double scale;
        bool skip_intro, skip_movies;
        // -1 is automatic, 0 off and 1 on.
        int32_t corvaline;
    };
    // A key with an unusable value leaves its default: -1, 1.0, false, false, -1. For the scale, a
    // backing_scale of 0 gives way to render_resolution. A render_resolution of the wrong type,
    // however, hides the second spelling, so "4k" has no effect in that row.
    const Case cases[] = {
        {nullptr, -1, 1.0, false, false, -1},
        {"not json", -1, 1.0, false, false, -1},
        {"[1,2]", -1, 1.0, false, false, -1},
        {R"({"language":"zh_TW"})", 3, 1.0, false, false, -1},
        {R"({"language":2})", 2, 1.0, false, false, -1},
        {R"({"language":7})", -1, 1.0, false, false, -1},
        {R"({"language":"xx"})", -1, 1.0, false, false, -1},
        {R"({"language":4294967295})", -1, 1.0, false, false, -1},
        {R"({"backing_scale":0,"render_resolution":"720p"})", -1, 0.6667, false, false, -1},
        {R"({"backing_scale":3})", -1, 2.0, false, false, -1},
        {R"({"backing_scale":"high"})", -1, 1.3333, false, false, -1},
        {R"({"render_resolution":5,"renderResolution":"4k"})", -1, 1.0, false, false, -1},
        {R"({"renderResolution":"retina"})", -1, 2.0, false, false, -1},
        {R"({"skip_intro":"YES","skip_movies":1})", -1, 1.0, true, true, -1},
        {R"({"skip_intro":"maybe","skip_movies":true})", -1, 1.0, false, true, -1},
        {R"({"corvaline":"auto"})", -1, 1.0, false, false, -1},
        {R"({"corvaline":true})", -1, 1.0, false, false, 1},
        {R"({"corvaline":0})", -1, 1.0, false, false, 0},
        {R"({"corvaline":"disabled"})", -1, 1.0, false, false, 0},
        {R"({"corvaline":5})", -1, 1.0, false, false, -1},
    };
    for (const Case& c : cases) {
        const CreateOptions o = read_create_options(c.json);
        // Gives the row with the null pointer a readable name in failure messages.
        const char* name = c.json ? c.json : "(null)";
        EXPECT_EQ(o.language, c.language) << name;
        EXPECT_EQ(o.render_scale, c.scale) << name;
        EXPECT_EQ(o.skip_intro, c.skip_intro) << name;
        EXPECT_EQ(o.skip_movies, c.skip_movies) << name;
        EXPECT_EQ(o.corvaline_mode, c.corvaline) << name;
    }
    const CreateOptions o = read_create_options(
        R"({"mod_root":" m ","custom_font_path":"  /f.ttf  ","custom_font_policy":" Force_All ","start_scene":" s01:top "})");
    // The mod folder is kept exactly as written, blanks included, whereas the font path, the
    // policy word and the start scene are trimmed.
    EXPECT_EQ(o.mod_root, " m ");
    EXPECT_EQ(o.custom_font_path, "/f.ttf");
    EXPECT_TRUE(o.font_force);
    EXPECT_EQ(o.start_scene, "s01:top");
    EXPECT_FALSE(read_create_options(R"({"custom_font_policy":"normal","start_scene":"OP.mp4"})").font_force);
    // A refused scene leaves the option empty, and the number given for mod_root does not upset
    // the reading of the other keys.
    EXPECT_EQ(read_create_options(R"({"start_scene":"OP.mp4","mod_root":5})").start_scene, std::nullopt);
}

TEST(FontDiscovery, HostFolderThenTranslationThenSystem) {
    ostrel::testing::TempDir tmp("fonts");
    // The translation folder is a sibling of this one, so the search has to step up from the font
    // folder to find it.
    const auto root = tmp.path() / "fonts";
    ostrel::testing::write_file(root / "Konatu.ttf", std::string("x"));
    ostrel::testing::write_file(root / "ume-tmo3.ttf", std::string("x"));
    ostrel::testing::write_file(tmp.path() / "translation" / "NotoSansCJKtc-Regular.otf", std::string("x"));
    std::filesystem::create_directories(root / "NotoSansCJK-Regular.ttc");  // not a regular file
    // The two trailing slashes must not disturb that step: the parent has to come out as the
    // temporary folder and not as the font folder itself.
    const auto found = discover_fallback_fonts((root.string() + "//").c_str());
    // A lower bound, because the machine's own fonts may follow and differ from one machine to
    // another. It is fatal, as the next lines index the first three entries.
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(std::filesystem::path(found[0]).filename(), "Konatu.ttf");
    EXPECT_EQ(std::filesystem::path(found[1]).filename(), "ume-tmo3.ttf");
    EXPECT_EQ(std::filesystem::path(found[2]).filename(), "NotoSansCJKtc-Regular.otf");
    // rfind with position 0 tests for a prefix: entries after the first three must be absolute
    // paths.
    for (size_t i = 3; i < found.size(); ++i) EXPECT_EQ(found[i].rfind("/", 0), 0u);
}

TEST(FontSettings, FallbackListAndCustomFontReportTheirErrors) {
    ostrel::testing::TempDir tmp("font-settings");
    const std::string font = (tmp.path() / "a.ttf").string();
    ostrel::testing::write_file(font, std::string("x"));
    const std::string missing = (tmp.path() / "missing.ttf").string();
    // The count, not the null entry, ends the list. Null and blank entries are passed over without
    // failing the call.
    const char* good[] = {font.c_str(), nullptr, "   "};
    EXPECT_EQ(set_fallback_fonts(good, 3), 0);
    // One missing file is enough to fail the whole call, even with a usable font in front of it.
    const char* bad[] = {font.c_str(), missing.c_str()};
    EXPECT_EQ(set_fallback_fonts(bad, 2), -1);
    const char* invalid[] = {"\xff"};
    EXPECT_EQ(set_fallback_fonts(invalid, 1), -1);
    // A null list counts as empty whatever the count says, so the count must not be used to read
    // it.
    EXPECT_EQ(set_fallback_fonts(nullptr, 5), 0);
    EXPECT_EQ(apply_custom_font(missing.c_str(), 1), -1);
    EXPECT_EQ(apply_custom_font(font.c_str(), 1), 0);
    // A null path is accepted, unlike a path that names no file or is not valid UTF-8.
    EXPECT_EQ(apply_custom_font(nullptr, 0), 0);
    EXPECT_EQ(apply_custom_font("\xfe", 0), -1);
    EXPECT_EQ(set_text_scale_guarded(1.5f), 0);
}

}  // namespace
