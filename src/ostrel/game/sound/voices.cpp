// Voices (VPLY, VPL2, VLOG, VCWT and the replays), system sounds, and the settings
// screen's tests of sound effects and voices.

#include <array>

#include "assets/asset_store.hpp"
#include "assets/sounds.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/settings_access.hpp"
#include "game/model/text_helpers.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

// Plays voices, system sounds and the settings screen's test sounds. VPLY and VLOG only leave a
// name in pending_voice, while VPL2 goes straight to play_voice, which applies the skip, sound and
// mute checks before queueing the file. Replays go through play_voice_stream, which makes none of
// those checks. The voice paths share voice_file for the path and voice_gain for the volume, and a
// file that cannot be read is logged and dropped.
constexpr std::string_view kVoicesLog = "ostrel::game";
using vm::command_code;
using vm::CommandArgs;

// Sound-archive items of the system sounds by index; 0 is none.
constexpr std::array<uint32_t, 9> kFirstTitleSystemSounds{0x010040D4, 0x010040D5, 0x010040D6,
                                                          0x010040D7, 0x010040D8, 0x010040D9,
                                                          0x010040DA, 0x010040DB, 0x010040DC};
// Indexes 11 and 12 are silent, and index 13 repeats the sound of index 3.
constexpr std::array<uint32_t, 14> kSecondTitleSystemSounds{
    0x010024FE, 0x010024FF, 0x01002500, 0x01002501, 0x01002502, 0x01002503, 0x01002504,
    0x01002505, 0x01002506, 0x01002507, 0x01002508, 0,          0,          0x01002501};
// Bit 2 of the settings flag word mutes system sounds.
constexpr uint32_t kSystemSoundsMuted = 4;

// The settings test plays one of these at random.
constexpr std::array<std::string_view, 14> kSeTestNames{
    "qebo_se02009", "qebo_se02010", "qebo_se02011", "qebo_se02023", "qebo_se02035", "qebo_se02037", "qebo_se02052",
    "qebo_se02058", "qebo_se02062", "qebo_se02091", "qebo_se10047", "qebo_se02097", "qebo_se02103", "qebo_se09005"};

std::string voice_file(std::string_view name) { return fmt::format("stream/{}.opus", name); }

// The voice gain of an option bit; 1.0 past the list.
float voice_gain(const savedata::GameSettings& s, uint64_t bit) {
    // The bound lets replay_message_voice pass UINT32_MAX for a voice without a group and get 1.0.
    return bit < s.channel_volumes.size() ? s.channel_volumes[bit] : 1.0f;
}

}  // namespace

bool Game::run_voice_command(const vm::ScriptCommand& cmd) {
    const uint32_t code = cmd.code;
    if (code == command_code("VCWT")) {
        // With no voice playing, no wait is set and the script runs on.
        if (sound->voice_playing()) wait = WaitState::of(WaitKind::Voice);
        return true;
    }
    if (code != command_code("VPLY") && code != command_code("VPL2") && code != command_code("VLOG")) return false;
    const auto name = CommandArgs::get(cmd, 0);
    if (!name) return true;
    if (!second_title()) {
        // Recorded before the fast-forward check, so a dropped voice still counts here;
        // mark_voice_group is reached only outside fast-forward.
        record_voice_group(*name);
        // The first title leaves voice_name and pending_voice untouched. The second title sets
        // them even now, and play_voice itself refuses to play during fast-forward.
        if (fast_forward) {
            voice_dropped = true;
            return true;
        }
        mark_voice_group(*name);
    }
    voice_name = std::string(*name);
    log_voice = code == command_code("VLOG");
    if (code == command_code("VPL2")) {
        // Passing false keeps message_voice as it was, so a replay still gives the earlier voice.
        // Any voice left pending is then discarded.
        play_voice(*name, false);
        pending_voice.reset();
    } else {
        pending_voice = std::string(*name);
    }
    return true;
}

void Game::play_voice(std::string_view name, bool remember) {
    if (skip || fast_forward || !settings::sound_on(settings)) return;
    LOG_DEBUG(kVoicesLog, "voice {}", name);
    // Set before the mute check, so a voice of a muted group can still be replayed. A voice
    // refused by the line at the top does not replace the remembered one.
    if (remember) message_voice = std::string(name);
    if (voice_group_muted(name)) return;
    const bool second = second_title();
    const auto bit = voice_group_option_bit(scene_code_index(name, second), second);
    auto data = assets::read_sound_file(*assets, voice_file(name));
    if (!data) {
        LOG_WARN(kVoicesLog, "voice {}: {}", name, data.error());
        return;
    }
    sound->queue_voice(std::move(*data), remember, bit ? voice_gain(settings, *bit) : 1.0f);
}

bool Game::voice_group_muted(std::string_view name) const {
    const bool second = second_title();
    const auto bit = voice_group_option_bit(scene_code_index(name, second), second);
    // Group bit 3 tests mask value 8. Voices without a group, or with a bit of 32 or more, count
    // as not muted; the limit also keeps the shift within the word.
    return bit && *bit < 32 && ((settings::voice_mutes(settings) >> *bit) & 1);
}

// Plays whatever the skip, fast-forward, sound and group mute settings say, so the caller has to
// make any such check.
void Game::play_voice_stream(std::string_view name, uint32_t option_bit) {
    auto data = assets::read_sound_file(*assets, voice_file(name));
    if (!data) {
        LOG_WARN(kVoicesLog, "voice {}: {}", name, data.error());
        return;
    }
    sound->queue_voice(std::move(*data), true, voice_gain(settings, option_bit));
}

void Game::replay_message_voice() {
    if (!message_voice) return;
    const std::string name = *message_voice;
    const bool second = second_title();
    const auto bit = voice_group_option_bit(scene_code_index(name, second), second);
    // A voice of no group plays at full gain.
    play_voice_stream(name, bit.value_or(UINT32_MAX));
}

// Muting sets the volume to 0 but still starts the sound. An index past the title's table, such as
// 9 in the first title, does nothing.
void Game::play_system_sound(uint64_t index) {
    LOG_DEBUG(kVoicesLog, "system sound {}", index);
    const float volume =
        (settings::flag_word(settings) & kSystemSoundsMuted) ? 0.0f : settings::system_sound_volume(settings);
    const std::span<const uint32_t> table =
        second_title() ? std::span<const uint32_t>(kSecondTitleSystemSounds) : std::span<const uint32_t>(kFirstTitleSystemSounds);
    if (index >= table.size() || table[index] == 0) return;
    if (sound::SharedSound data = assets->system_sound(table[index])) sound->play_system_sound(0, std::move(data), volume);
}

// Returns whether a sound started and the channel chosen. With every channel taken, the result is
// false and kSoundEffectChannels, one past the last valid channel.
std::pair<bool, uint8_t> Game::config_se_test(int32_t stop_previous, uint32_t previous_channel) {
    // The clamp keeps a large channel number from turning negative in the cast: 0xFFFFFFFF becomes
    // INT32_MAX, not the -1 that start_fast_forward passes. Stopping comes before the search for a
    // free channel.
    if (stop_previous == 1) sound->stop_se(int32_t(std::min<uint32_t>(previous_channel, INT32_MAX)));
    int32_t channel = 0;
    while (channel < kSoundEffectChannels && sound->se_channel_present(channel)) ++channel;
    if (channel == kSoundEffectChannels) return {false, uint8_t(kSoundEffectChannels)};
    // The mask leaves 31 bits, and the remainder picks an index from 0 to 13.
    const std::string_view name = kSeTestNames[(rng.next_u32() & 0x7FFFFFFF) % kSeTestNames.size()];
    LOG_DEBUG(kVoicesLog, "config SE test {} on channel {}", name, channel);
    sound::SharedSound data = assets->stream_sound(name);
    if (!data) return {false, uint8_t(channel)};
    sound->play_se(channel, std::string(name), std::move(data), false, 1.0f, 0.0, 0.0f);
    return {true, uint8_t(channel)};
}

void Game::config_voice_test(std::string_view name, uint64_t row) {
    LOG_DEBUG(kVoicesLog, "config voice test {} (row {})", name, row);
    const float gain = voice_gain(settings, row);
    // The old test is taken out and stopped before the new file is read, so if reading fails
    // nothing is left in test_voice.
    if (auto previous = std::exchange(sound->test_voice, std::nullopt)) previous->stop(0.0);
    auto data = assets::read_sound_file(*assets, voice_file(name));
    if (!data) {
        LOG_WARN(kVoicesLog, "voice {}: {}", name, data.error());
        return;
    }
    sound->play_test_voice(std::move(*data), gain);
}

// Drops only voices still waiting in a slot; a slot with nothing pending keeps its active flag.
void Game::cancel_pending_sound() {
    for (sound::VoiceSlot& slot : sound->voice_slots)
        if (slot.pending) {
            slot.pending.reset();
            slot.active = false;
        }
}

}  // namespace ostrel::game
