/*
 * Swaps the global save root and language settings for a scope, and builds save images: one of
 * seeded pseudo-random bytes, one blank but for a single flag.
 */
#include "testing/savedata_fixtures.hpp"

#include <random>
#include <vector>

#include "game/model/text_helpers.hpp"
#include "game/snapshot/records.hpp"

namespace ostrel::testing {

ScopedSaveFolder::ScopedSaveFolder(Language default_language)
    : dir_("ostrel-save"),
      previous_root_(savedata_root()),
      previous_default_(ostrel::default_language()),
      previous_override_(language_override()) {
    // The initialisers have already read the old settings, so these changes cannot overwrite what
    // the destructor puts back.
    set_savedata_root(save_path());
    set_default_language(default_language);
    clear_language_override();
}

ScopedSaveFolder::~ScopedSaveFolder() {
    set_savedata_root(previous_root_);
    set_default_language(previous_default_);
    if (previous_override_)
        set_language_override(*previous_override_);
    else
        clear_language_override();
}

savedata::SaveImage patterned_image(uint32_t seed) {
    savedata::SaveImage image(savedata::save_layout());
    std::mt19937 rng(seed);
    for (uint8_t& b : image.bytes()) b = static_cast<uint8_t>(rng());
    // Written after the fill, which would otherwise overwrite both values.
    image.set_u16(savedata::kInitialisedMarkerOffset, 1);
    image.set_language_setting(kLanguageTraditionalChinese);
    return image;
}

savedata::SaveImage prologue_played_image() {
    constexpr uint64_t kPrologueSeenBit = 485;
    savedata::SaveImage image = savedata::SaveImage::new_blank();
    // Four 16-bit words share each element; bit 485 falls in element 7 (485 / 64), so word_count
    // must be at least 32.
    std::vector<uint64_t> bits(game::kFirstFlagWords.word_count * 16 / 64, 0);
    game::bitset_test_and_set(bits, kPrologueSeenBit);
    game::pack_flag_words(image, game::kFirstFlagWords.first_g, game::kFirstFlagWords.word_count, bits);
    return image;
}

}  // namespace ostrel::testing
