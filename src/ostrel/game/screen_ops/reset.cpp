// The game operations the screens call between games and when they leave the story: the
// full reset to a new game's state, the archive scene, the reset that keeps the music,
// and emptying the stage, the save-slot previews or a held transition.

#include <algorithm>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "sound/sound_system.hpp"
#include "game/model/script_var_names.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kResetLog = "ostrel::game";
constexpr uint32_t kArchiveSceneId = 3000;
// The archive scene fades the music over its volume x 100 / this seconds.
constexpr double kArchiveFadeDivisor = 200.0;
constexpr double kArchiveFadeWithoutMusic = 0.5;
constexpr int16_t kFullChannelPercent = 100;

// The memos a new layer table starts with: the position of each slot that had one, the
// unset memo elsewhere.
std::array<stage::SlotMemo, stage::kLayerSlots> reset_memos(const stage::LayerTable& table,
                                                             stage::ImageSizeLookup image_size) {
    std::array<stage::SlotMemo, stage::kLayerSlots> memos{};
    for (size_t slot = 0; slot < stage::kLayerSlots; ++slot) {
        const stage::SlotMemo e = stage::SlotMemo::unpack(stage::layer_snapshot_entry(table, slot, image_size));
        if (e.x != 0 || e.y != 0) memos[slot] = stage::SlotMemo{e.x, e.y, 255, 0, 0};
    }
    return memos;
}

}  // namespace

std::optional<std::array<float, 2>> Game::image_table_size(std::string_view name) const {
    const format::ImageInfo* info = assets->image_info(name);
    if (!info) return std::nullopt;
    return info->size;
}

void Game::reset_state() {
    awaiting_first_message = true;
    start_cover_alpha = 0;
    delay_ms = 0;
    pending_se.clear();

    backlog.clear();
    replace_next_backlog_point = false;
    message.backlog_pages.clear();
    read_mark.reset();
    // A new game's entries count from 0 again: nothing refers to the old ids any more.
    backlog_next_id = 0;

    fast_forward = false;
    refresh_after_run = false;
    refresh_next_step = false;
    regrade_layers = false;
    backlog_restored = false;
    held_audio = HeldAudio{};

    steps_per_frame = 1;
    focus.kind = 0;
    screen_effect.turn_off();
    effect_request = 0;

    end_movie();
    sound->stop_all();
    sound->channel_percents.fill(kFullChannelPercent);
    sound->channel_pans.fill(0);
    sound->channel_flags.fill(false);

    const auto memos = reset_memos(layers, [this](std::string_view name) { return image_table_size(name); });
    const float rule_soft = layers.rule_soft;
    layers = stage::LayerTable();
    layers.rule_soft = rule_soft;
    layers.cleared_memo = memos;

    display_state.reset();
    history.clear();
    scratch_text.clear();
    message_continues = false;
    keep_music = false;
    voice_name.reset();
    pending_voice.reset();
    line_voice_name.reset();
    reload_layers = false;
    line_voice_code = 0;

    // Only the global G variables outlive a game.
    vars.clear_locals();

    clear_message_page(false);
    message.message_visible = false;
    message.message_waiting = false;
    click_cursor = {};
    pending_cursor_mark = 0;
    message.window_alpha = 0;
    message.window_fade = 0;
    message.window_fade_rate = 0;

    choice.reset();
    teatime.reset();
    choice_options.clear();
    transition.release();
    stage_fade_phase = 2;
    sway.active = -1;
    sway.remaining = 0;
    shake = ShakeState{};

    wait = WaitState::of(WaitKind::Halt);
    ended = false;
    return_to_menu = false;
    seen_scene_request = false;
    seen_scene_answer = false;
    seen_scene_skip = false;
    save_indicator_active = false;
    save_indicator_hurry = false;
    end_staff_sequence();
    archive_scene = false;
}

bool Game::start_archive_scene(int32_t value) {
    const auto index = assets->exe_tables.index_of_id(kArchiveSceneId);
    if (!index) {
        LOG_WARN(kResetLog, "no archive scene (id {})", kArchiveSceneId);
        return false;
    }
    if (sound->bgm.state != sound::BgmState::None)
        sound->stop_bgm(double(sound->bgm.own_volume) * 100.0 / kArchiveFadeDivisor);
    else
        sound->stop_bgm(kArchiveFadeWithoutMusic);
    reset_state();
    assign_var(var_names::kArchiveSceneValue, value);
    archive_scene = true;
    enter_scene(*index, std::nullopt);
    wait = WaitState::none();
    return true;
}

void Game::reset_keeping_bgm() {
    sound::BgmBlock bgm = std::exchange(sound->bgm, sound::BgmBlock{});
    sound::PendingBgm pending = std::exchange(sound->pending_bgm, sound::PendingBgm{});
    reset_state();
    sound->restore_bgm(std::move(bgm), std::move(pending));
}

void Game::clear_stage_layers() {
    message.message_visible = false;
    message.message_waiting = false;
    if (!return_to_menu || var(var_names::kKeepStageOnMenuReturn) != 0) return;
    layers.clear_layers(-1);
    transition.release();
}

void Game::clear_image_cache(bool one, uint64_t id) {
    if (one)
        previews.forget(id);
    else
        previews.clear();
}

void Game::cancel_held_transition() {
    const uint8_t phase = std::exchange(stage_fade_phase, uint8_t(2));
    if (phase == 0 && transition.state == 1) transition.release();
}

}  // namespace ostrel::game
