#pragma once
// The text language and title variant codes, apart from the engine globals so that
// headers that only name them stay free of the globals' file-system types.

#include <cstdint>

namespace ostrel {

// 0 Japanese, 1 English, 2 simplified Chinese, 3 traditional Chinese.
using Language = uint16_t;
inline constexpr Language kLanguageJapanese = 0;
inline constexpr Language kLanguageEnglish = 1;
inline constexpr Language kLanguageSimplifiedChinese = 2;
inline constexpr Language kLanguageTraditionalChinese = 3;
inline constexpr uint16_t kNoLanguage = 0xFFFF;

// 0 the first title's Japanese edition, 1 its multi-language edition, 2 the second title.
using TitleVariant = uint8_t;

}  // namespace ostrel
