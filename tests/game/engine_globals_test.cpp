/*
 * Checks settings shared by the whole process: the language picked for a locale and a title
 * variant, the title flags, the font metrics and the two resets. Free functions set and read these
 * values, which outlive a test, so a test that changes them puts them back before it ends. The
 * last test moves a group of values off their start and shows which of them each reset brings
 * back.
 */
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(EngineGlobals, LanguageFromLocale) {
    struct Case {
        const char* locale;
        // Letter case and the choice of - or _ make no difference. Either a Hant script or a TW,
        // HK or MO region is enough for Traditional Chinese, so zh-Hant-CN and zh-Hans-TW both
        // give it, while plain zh falls to Simplified. An empty locale gives English.
        Language expected;
    } cases[] = {
        {"zh_TW", kLanguageTraditionalChinese}, {"zh-Hant-CN", kLanguageTraditionalChinese},
        {"zh-HK", kLanguageTraditionalChinese}, {"ZH_mo", kLanguageTraditionalChinese},
        {"zh", kLanguageSimplifiedChinese},     {"zh-CN", kLanguageSimplifiedChinese},
        {"zh_SG", kLanguageSimplifiedChinese},  {"ja_JP", kLanguageJapanese},
        {"eng-US", kLanguageEnglish},           {"fr", kLanguageEnglish},
        {"", kLanguageEnglish},                 {"zh-Hans-TW", kLanguageTraditionalChinese},
    };
    for (const auto& c : cases) EXPECT_EQ(language_for_locale(c.locale), c.expected) << c.locale;
}

TEST(EngineGlobals, DefaultLanguagePerVariant) {
    set_system_locale_override("zh_TW");
    // Variant 0 gives Japanese although the locale asks for Chinese; the other two follow the
    // locale.
    EXPECT_EQ(default_language_for_variant(0), kLanguageJapanese);
    EXPECT_EQ(default_language_for_variant(1), kLanguageTraditionalChinese);
    EXPECT_EQ(default_language_for_variant(2), kLanguageTraditionalChinese);
    set_system_locale_override("de_DE");
    EXPECT_EQ(default_language_for_variant(2), kLanguageEnglish);
    // Drops the override, which would otherwise still answer de_DE in later tests.
    set_system_locale_override(std::nullopt);
}

TEST(EngineGlobals, TitleFlagsAndOverride) {
    // The return value agrees with is_second_title: false for variant 1, true for variant 2.
    EXPECT_FALSE(set_title_variant(1));
    EXPECT_TRUE(is_multi_language_edition());
    EXPECT_FALSE(is_second_title());
    EXPECT_TRUE(set_title_variant(2));
    EXPECT_FALSE(is_multi_language_edition());
    EXPECT_TRUE(is_second_title());
    set_title_variant(0);

    EXPECT_FALSE(language_override().has_value());
    set_language_override(3);
    EXPECT_EQ(language_override(), std::optional<Language>(3));
    clear_language_override();
    EXPECT_FALSE(language_override().has_value());
}

TEST(EngineGlobals, LineMetricHeightsStayPositive) {
    FontMetricGlobals m;
    // A height of 0 is stored as 1, while the ascent passes through unchanged.
    m.message_font_height = 0;
    m.bubble_font_height = 0;
    m.message_font_ascent = 30;
    set_font_metric_globals(m);
    auto got = font_metric_globals();
    EXPECT_EQ(got.message_font_height, 1u);
    EXPECT_EQ(got.bubble_font_height, 1u);
    EXPECT_EQ(got.message_font_ascent, 30u);
    set_font_metric_globals(FontMetricGlobals{});
}

// The engine's reset returns its own globals to their start values and keeps the
// host's text choices, which the host makes before the engine starts with that reset;
// the session's end returns those too, so the next session starts clean.
TEST(EngineGlobals, ResetsReturnEveryGlobalToItsStart) {
    set_title_variant(2);
    set_fan_translation_mode(true);
    set_savedata_root("/tmp/save");
    set_default_language(kLanguageEnglish);
    set_language_override(kLanguageSimplifiedChinese);
    increment_savedata_write_count();
    set_current_language(kLanguageTraditionalChinese);
    FontMetricGlobals metrics;
    metrics.message_font_ascent = 30;
    set_font_metric_globals(metrics);
    replace_copy_text("copied");
    set_resource_search_path({"/tmp/mod"});
    set_text_scale(1.5f);
    set_custom_font("/tmp/font.ttf", 1);
    set_system_font_paths({"/tmp/fallback.ttf"});

    reset_engine_globals();
    EXPECT_FALSE(is_second_title());
    EXPECT_FALSE(is_multi_language_edition());
    EXPECT_EQ(fan_translation_mode(), 0);
    EXPECT_FALSE(savedata_root());
    EXPECT_EQ(default_language(), kLanguageJapanese);
    EXPECT_FALSE(language_override());
    EXPECT_EQ(savedata_write_count(), 0u);
    EXPECT_EQ(current_language(), kLanguageJapanese);
    // Compared with a fresh struct, so a changed default needs no edit here.
    EXPECT_EQ(font_metric_globals().message_font_ascent, FontMetricGlobals{}.message_font_ascent);
    EXPECT_EQ(copy_text_snapshot(), "");
    EXPECT_TRUE(resource_search_path().empty());
    EXPECT_EQ(text_scale(), 1.5f) << "the host's choices stay for the engine's start";
    ASSERT_TRUE(custom_font());
    EXPECT_EQ(system_font_paths().size(), 1u);

    // Must come after the checks above, which need the host's values still set.
    reset_host_text_settings();
    EXPECT_EQ(text_scale(), 1.0f);
    EXPECT_FALSE(custom_font());
    EXPECT_TRUE(system_font_paths().empty());
}

}  // namespace
}  // namespace ostrel
