// The player's options from the save file's options block into the game and the sound
// system, and the voice-group gains the sound system applies.

#include <algorithm>

#include "game/game.hpp"
#include "game/model/settings_access.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

// Voice-name groups, each with its own gain and mute bit.
constexpr size_t kVoiceGroups = 19;
// Second-title block words (byte offsets) of the sound levels.
constexpr size_t kMusicLevelWord = 20;
constexpr size_t kVoiceLevelWord = 22;
constexpr size_t kEffectLevelWord = 24;
constexpr size_t kMovieLevelWord = 84;

int32_t block_word(savedata::ConstConfigBlock block, size_t offset) {
    if (offset + 2 > block.size()) return 0;
    return int16_t(uint16_t(block[offset] | (block[offset + 1] << 8)));
}

// A curve value (0..255) as a whole percentage, as a fraction.
float whole_percent(int32_t curve_value) { return float(curve_value * 100 / 255) / 100.0f; }

}  // namespace

void Game::apply_config_block(savedata::ConstConfigBlock block) {
    settings = savedata::GameSettings::from_config_block(block);
    if (second_title()) {
        sound->se_volume_setting = whole_percent(savedata::config_curve_b(block_word(block, kEffectLevelWord)));
        sound->voice_volume = float(savedata::config_curve_c(block_word(block, kVoiceLevelWord))) / 255.0f;
        sound->movie_volume_override = whole_percent(savedata::config_curve_b(block_word(block, kMovieLevelWord)));
        sound->bgm_mute = false;
        sound->se_mute = false;
        // The music level stays with the game: the ducking scales it again as voices
        // start and end.
        duck_factor = savedata::config_curve_b(block_word(block, kMusicLevelWord));
        const int64_t ducked = int64_t(duck_factor) * duck_level / 512;
        sound->bgm_volume = float(std::clamp<int64_t>(ducked * 100 / 128, 0, 100)) / 100.0f;
    }
    apply_volume_settings();
}

void Game::apply_volume_settings() {
    std::vector<float> gains(kVoiceGroups, 0.0f);
    if (settings::sound_on(settings)) {
        const std::vector<float>& volumes = settings.channel_volumes;
        const uint32_t mutes = settings::voice_mutes(settings);
        for (size_t n = 0; n < kVoiceGroups; ++n)
            gains[n] = (mutes >> n) & 1 ? 0.0f : (n < volumes.size() ? volumes[n] : 1.0f);
    }
    sound->group_gains = std::move(gains);
    sound->apply_volume_settings();
}

}  // namespace ostrel::game
