// Fast-forwarding silences the music and the looping sound effects and holds them; the
// sound commands meanwhile change only what is held, and its end plays what is still
// held once.

#include "assets/asset_store.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {

// Silences audio for fast-forwarding and brings it back afterwards. Starting drops the listed
// waits so they no longer hold up the script, then copies the music and looping effects out of the
// sound system before stopping them, since the copy reads its live state. Ending takes held_audio
// out, leaving a default one in its place, and replays the copy only when asked to and when it was
// really held.
void Game::start_fast_forward() {
    fast_forward = true;
    switch (wait.kind) {
    case WaitKind::Time: case WaitKind::Click: case WaitKind::Transition: case WaitKind::Layer:
    case WaitKind::Voice: case WaitKind::Message:
        wait = WaitState::none();
        message.message_waiting = false;
        click_wait_ms = 0;
        break;
    default:
        break;
    }
    regrade_layers = true;

    HeldAudio held;
    held.state = AudioState::HeldWithoutMusic;
    if (sound->bgm.state != sound::BgmState::None) {
        // A playing track wins over a requested one, so only one id is held.
        held = {AudioState::HeldWithMusic, sound->bgm.bgm_id, sound->bgm.own_volume, {}};
    } else if (sound->pending_bgm.state != sound::BgmRequestState::None) {
        held = {AudioState::HeldWithMusic, sound->pending_bgm.bgm_id, sound->pending_bgm.own_volume, {}};
    }
    for (const sound::SoundSystem::LoopingSe& loop : sound->looping_se_list())
        held.loops[loop.channel] = HeldLoop{loop.name, loop.volume};
    held_audio = std::move(held);
    sound->stop_bgm(0.0);
    sound->stop_se(-1);
}

void Game::end_fast_forward(bool restore) {
    fast_forward = false;
    refresh_after_run = true;
    const HeldAudio held = std::exchange(held_audio, HeldAudio{});
    if (restore && !held.live()) replay_held_audio(held);
}

void Game::replay_held_audio(const HeldAudio& held) {
    // The track starts again from 0, not from where it was cut. A held id below 1, as MPLY 0
    // leaves, makes play_bgm stop the music instead.
    if (held.state == AudioState::HeldWithMusic)
        play_bgm(held.music_id, 0, held.music_volume, 0.0);
    else
        sound->stop_bgm(0.0);
    sound->stop_se(-1);
    for (const auto& [channel, loop] : held.loops) {
        if (channel >= 0 && channel < kSoundEffectChannels) sound->se_groups[size_t(channel)].first = false;
        sound::SharedSound data = assets->stream_sound(loop.name);
        if (!data) continue;
        // Pans are stored in thousandths, so 500 becomes 0.5; the range test keeps odd channel
        // numbers from indexing past the array.
        const float pan = channel >= 0 && channel < kSoundEffectChannels
                              ? float(sound->channel_pans[size_t(channel)]) / 1000.0f
                              : 0.0f;
        sound->play_se(channel, loop.name, std::move(data), true, loop.volume, 0.0, pan);
    }
    // The second title's layers of indexed images fade from where they stand.
    if (!second_title()) return;
    for (std::optional<stage::LayerRecord>& r : layers.records) {
        if (!r || r->name.empty() || assets->image_index_of(r->name).value_or(0) == 0) continue;
        r->fade_from = round_sat<int16_t>(r->alpha.base * 255.0f);
    }
}

}  // namespace ostrel::game
