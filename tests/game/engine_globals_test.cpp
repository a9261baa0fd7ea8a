#include "globals/engine_globals.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(EngineGlobals, LanguageFromLocale) {
    struct Case {
        const char* locale;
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
    EXPECT_EQ(default_language_for_variant(0), kLanguageJapanese);
    EXPECT_EQ(default_language_for_variant(1), kLanguageTraditionalChinese);
    EXPECT_EQ(default_language_for_variant(2), kLanguageTraditionalChinese);
    set_system_locale_override("de_DE");
    EXPECT_EQ(default_language_for_variant(2), kLanguageEnglish);
    set_system_locale_override(std::nullopt);
}

TEST(EngineGlobals, TitleFlagsAndOverride) {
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

}  // namespace
}  // namespace ostrel
