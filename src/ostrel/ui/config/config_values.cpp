/*
 * Maps a slider row to a setting in both directions: one function reports the row's value, maximum
 * and step, the other writes a new value. Both choose the page first and then switch on the row
 * number, so a row that is added or moved in one has to change in the other too. Text rows pass
 * their numbers through unchanged, while sound rows keep fractions and show them times 100.
 * Neither function clamps what it reads or stores.
 */
#include "ui/config/config_values.hpp"

#include "game/screen_face.hpp"
#include "savedata/settings.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::ui {
namespace {

// Text speeds reach 255 with the second title's data.
constexpr float kSpeedMaximum = 250, kSpeedMaximumSecondTitle = 255;
constexpr float kDelayMaximumMs = 10000, kDelayStepMs = 50;
constexpr float kPercent = 100;
// The rows before the per-character voice rows of the sound page.
constexpr uint64_t kConfigValuesFirstVoiceRow = 3;

}  // namespace

ConfigValueRange config_value_range(bool sound_page, const game::Game& game, uint64_t row) {
    const savedata::GameSettings& s = game::player_settings(game);
    if (!sound_page) {
        const float speed_max = game::second_title(game) ? kSpeedMaximumSecondTitle : kSpeedMaximum;
        switch (row) {
            case 0: return {s.value_a, speed_max, 1};
            case 1: return {s.value_b, speed_max, 1};
            case 2: return {s.time_c, kDelayMaximumMs, kDelayStepMs};
            default: return {s.time_d, kDelayMaximumMs, kDelayStepMs};
        }
    }
    switch (row) {
        case 0: return {game::sound_system(game).bgm_volume * kPercent, kPercent, 1};
        case 1: return {game::sound_system(game).se_volume_setting * kPercent, kPercent, 1};
        case 2: return {s.value_e * kPercent, kPercent, 1};
        default: {
            // Rows 0 to 2 have their own cases, so the subtraction can't wrap below zero; row 5
            // gives channel 2.
            const uint64_t channel = row - kConfigValuesFirstVoiceRow;
            const float v = channel < s.channel_volumes.size() ? s.channel_volumes[channel] * kPercent : kPercent;
            return {v, kPercent, 1};
        }
    }
}

void store_config_value(bool sound_page, game::Game& game, uint64_t row, float whole) {
    savedata::GameSettings& s = game::player_settings(game);
    if (!sound_page) {
        switch (row) {
            case 0: s.value_a = whole; return;
            case 1: s.value_b = whole; return;
            case 2: s.time_c = whole; return;
            default: s.time_d = whole; return;
        }
    }
    // The inverse of the multiplication done on reading: a sound row at 75 is stored as 0.75.
    const float level = whole / kPercent;
    switch (row) {
        case 0: game::sound_system(game).bgm_volume = level; return;
        case 1: game::sound_system(game).se_volume_setting = level; return;
        case 2: s.value_e = level; return;
        default: {
            const uint64_t channel = row - kConfigValuesFirstVoiceRow;
            if (channel < s.channel_volumes.size()) s.channel_volumes[channel] = level;
            return;
        }
    }
}

}  // namespace ostrel::ui
