// The configuration screen's controls: opening it, carrying out a control and the
// voice-test rows.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "assets/asset_store.hpp"
#include "assets/voice_ids.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/config/config_flags.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/config/config_values.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kSelectSound = 1;
constexpr float kDefaultSoundLevel = 0.4f;
// The slider track: it starts this far right of the bar's position and is this long.
constexpr float kTrackOffset = 468, kTrackLength = 508;
// The voice test of character h reads its line number and line group from G(2h + 31)
// and G(2h + 32), as ids 701.. give them.
constexpr uint64_t kLineVarBase = 1371, kGroupVarBase = 1370;
constexpr uint32_t kGroupSilent = 1u << 15;  // a group word with this bit has no line to test

// Ids by their hundreds.
constexpr uint64_t kStepDown = 100, kStepUp = 200, kSlider = 300, kToggles = 400, kPairs = 500, kOptions = 600,
                   kTests = 700, kEnd = 800;
constexpr uint64_t kOptionBitIds = 3;  // 600..602 toggle option bits, the rest mute bits
constexpr uint64_t kEffectTest = 700, kFirstVoiceTest = 701;

int32_t numbered_var(const game::Game& game, uint64_t number) { return game::var(game, fmt::format("G{:03}", number)); }

// A voice test may not go on speaking for a character the player muted.
void stop_muted_test_voice(game::Game& game, const std::optional<uint64_t>& voice_test_mark) {
    if (!voice_test_mark || *voice_test_mark >= 32) return;
    if ((game::player_settings(game).mute_bits >> *voice_test_mark & 1) == 0) return;
    for (sound::VoiceSlot& slot : game::sound_system(game).voice_slots) slot.stop();
}

}  // namespace

void ConfigScreen::open_config_screen(Ui& ui, game::Game& game) {
    se_test_mark = {};
    voice_test_mark.reset();
    ui.push_screen(Screen::Config{});
    build_voice_list(ui, game);
    ConfigPaging& paging = config_paging;
    paging.page_fade = {0.0f, 1.0f};
    config_page_request.reset();
    const uint64_t p = paging.page;
    OSTREL_CHECK(p < ConfigPaging::kPages, "configuration page {}", p);
    paging.shown_scroll = paging.scroll[p];
    paging.ease_start = paging.scroll[p];
    paging.ease_elapsed_ms = ConfigPaging::kScrollEaseMs;
    config_header_focus = p;
    focus_remembered_config_control(ui);
    paging.remembered_from.reset();  // the voice rows, and with them the grid, are new
}

void ConfigScreen::apply_config_control(Ui& ui, game::Game& game, uint64_t id, int32_t value) {
    savedata::GameSettings& s = game::player_settings(game);
    if (id < ConfigPaging::kPages) {
        config_header_focus = id;
        if (id == config_paging.page && !config_page_request) return;
        config_page_request = id;
        game::play_system_sound(game, kSelectSound);
        ui.sound_played = true;
        return;
    }
    if (id == ConfigControl::kResetId) {
        s = savedata::GameSettings::defaults();
        game::sound_system(game).bgm_volume = kDefaultSoundLevel;
        game::sound_system(game).se_volume_setting = kDefaultSoundLevel;
        game::sound_system(game).bgm_mute = false;
        game::sound_system(game).se_mute = false;
        game::apply_volume_settings(game);
        return;
    }
    if (id >= kStepDown && id < kToggles) {
        const uint64_t row = id % 100;
        const bool sound_page = config_paging.page != 0;
        const ConfigValueRange range = config_value_range(sound_page, game, row);
        float next = range.value;
        if (id < kStepUp) {
            next = range.value - range.step;
        } else if (id < kSlider) {
            next = range.value + range.step;
        } else if (value != 0) {
            next = range.value + float(value) * range.step;
        } else {
            // A touch on the bar sets the value where the pointer stands on the track.
            const std::vector<ConfigControl> controls = config_layout(config_paging.shown_scroll);
            const auto bar = std::find_if(controls.begin(), controls.end(), [&](const ConfigControl& c) {
                return c.kind == ConfigControl::SliderBar && c.index == row;
            });
            if (bar == controls.end()) return;
            const float along = (ui.input.pointer[0] - (bar->x + kTrackOffset)) / kTrackLength * range.maximum;
            next = std::max(std::trunc(along), 0.0f);
        }
        const float whole = float(round_sat<int32_t>(std::clamp(next, 0.0f, range.maximum)));
        store_config_value(sound_page, game, row, whole);
        game::apply_volume_settings(game);
    } else if (id >= kToggles && id < kPairs) {
        bool& flag = id == kToggles ? s.flag1 : id == kToggles + 1 ? s.flag2 : s.flag4;
        flag = !flag;
    } else if (id >= kPairs && id < kOptions) {
        const uint64_t pair = (id - kPairs) / 2;
        pair_flag(s, pair) = (id & 1) != 0;
        if (pair == 4) game::apply_volume_settings(game);
    } else if (id >= kOptions && id < kTests) {
        const uint64_t n = id - kOptions;
        if (n < kOptionBitIds) {
            s.option_bits ^= 1u << n;
            game::sound_system(game).bgm_mute = (s.option_bits & 1) != 0;
            game::sound_system(game).se_mute = (s.option_bits & 2) != 0;
        } else if (n - kOptionBitIds < 32) {
            // The mute bits cover the 32 channels the settings can hold; a box beyond
            // them has nothing to toggle.
            s.mute_bits ^= 1u << (n - kOptionBitIds);
        }
        game::apply_volume_settings(game);
    } else if (id == kEffectTest) {
        const auto [played, channel] = game::config_se_test(game, int32_t(se_test_mark.flag), se_test_mark.channel);
        se_test_mark = {played ? 1u : 0u, channel};
        return;
    } else if (id > kEffectTest && id < kEnd) {
        const uint64_t h = id - kFirstVoiceTest;
        OSTREL_CHECK(h < ConfigListCursor::kEntries, "voice test control {}", id);
        const int32_t line = numbered_var(game, 2 * id - kLineVarBase);
        const int32_t group = numbered_var(game, 2 * id - kGroupVarBase);
        const int32_t gate = game::var(game, config_list_gate(uint32_t(h)));
        voice_test_mark.reset();
        if (line <= 0 || gate == 0) return;
        voice_test_mark = h;
        if ((uint32_t(group) & kGroupSilent) == 0 && (s.mute_bits >> h & 1) == 0) {
            const int32_t voice_id = int32_t(uint32_t(group) << 16 | (uint32_t(line) & 0xFFFF));
            // A line without a name plays nothing; the mark stays.
            if (const auto name = voice_name_from_id(game::asset_store(game).title_tables.voices, voice_id))
                game::config_voice_test(game, *name, h);
        }
    } else {
        return;
    }
    stop_muted_test_voice(game, voice_test_mark);
}

void ConfigScreen::build_voice_list(Ui& ui, game::Game& game) {
    const bool from_title = std::any_of(ui.screen_stack.begin(), ui.screen_stack.end(),
                                        [](const Screen& s) { return s.is<Screen::Title>(); });
    ConfigListCursor cursor{!from_title};
    voice_list.clear();
    while (const auto entry = next_config_list_entry(game, cursor)) voice_list.push_back(*entry);
}

void ConfigScreen::stop_config_test_sounds(const Ui& ui, game::Game& game) {
    const auto is_config = [](const Screen& s) { return s.is<Screen::Config>(); };
    if (is_config(ui.screen) || std::any_of(ui.screen_stack.begin(), ui.screen_stack.end(), is_config)) return;
    if (se_test_mark.flag == 1)
        game::sound_system(game).stop_se(int32_t(std::min<uint32_t>(se_test_mark.channel, INT32_MAX)));
    if (voice_test_mark)
        if (auto voice = std::exchange(game::sound_system(game).test_voice, std::nullopt)) voice->stop(0.0);
    se_test_mark = {};
    voice_test_mark.reset();
}

}  // namespace ostrel::ui
