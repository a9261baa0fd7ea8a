// Taking the running game as a position: the capture every message line, backlog point
// and automatic save point makes, the rule for when a save slot may store one, and the
// current snapshot's chaining to the rewind history.

#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/saved_se_command.hpp"
#include "savedata/slots.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
// Copies script variables, layers, sound and message state into a `GameSnapshot` and governs how
// the current one is replaced and saved. A capture has no parent set here;
// `refresh_current_snapshot` drops any parent passed in and links the copy to the newest history
// point before storing it in `snapshot`. `saveable_snapshot` then hands out that stored position
// instead of capturing the game as it stands at that moment.
GameSnapshot Game::capture_snapshot(uint64_t at_pc, std::vector<std::string> message_lines) const {
    GameSnapshot s;
    if (read_mark) s.read_mark = SavedReadMark{read_mark->first, uint8_t(read_mark->second)};
    s.scene_name = std::string(scene_name());
    s.vars = vars.locals();
    // Lines that leave the stage alone share one list of layer records.
    if (std::vector<SavedLayer> layers_now = capture_layer_states(); captured_layers_ == layers_now) {
        s.layers = captured_layers_;
    } else {
        s.layers = std::move(layers_now);
        captured_layers_ = s.layers;
    }
    s.message_lines = std::move(message_lines);
    for (sound::SoundSystem::LoopingSe& loop : sound->looping_se_list())
        s.loops.push_back({std::move(loop.name), uint32_t(loop.channel), loop.volume});
    if (!message.page_lines.empty()) s.last_line_text = expand_script_text(message.page_lines.back());
    s.slot_memos.assign(layers.cleared_memo.begin(), layers.cleared_memo.end());
    s.channel_volumes.assign(sound->channel_percents.begin(), sound->channel_percents.end());
    s.channel_loops.reserve(sound->channel_flags.size());
    for (bool flag : sound->channel_flags) s.channel_loops.push_back(flag ? 1 : 0);
    s.channel_pans.assign(sound->channel_pans.begin(), sound->channel_pans.end());
    s.pending_se.reserve(pending_se.size());
    for (const PendingSeCommand& c : pending_se) s.pending_se.push_back(saved_se_command(c));
    s.display_state = display_state;
    s.voice_name = line_voice_name;
    s.scene_index = scene_index;
    s.pc = at_pc;
    s.timestamp = int64_t(savedata::local_wall_clock_now());
    // Music that is playing wins over music still requested. With neither, `music_present` keeps
    // its default and only the recorded volume below is filled in.
    if (sound->bgm.state != sound::BgmState::None) {
        s.music_present = 1;
        s.music_id = sound->bgm.bgm_id;
        s.music_volume = sound->bgm.own_volume;
    } else if (sound->pending_bgm.state != sound::BgmRequestState::None) {
        s.music_present = 1;
        s.music_id = sound->pending_bgm.bgm_id;
        s.music_volume = sound->pending_bgm.own_volume;
    }
    s.music_volume_recorded = 1;
    s.recorded_music_volume = sound->music_word;
    s.format_tag = 1;
    s.voice_group = line_voice_code;
    s.effect_request = effect_request;
    return s;
}

std::optional<GameSnapshot> Game::saveable_snapshot() const {
    // Gives nothing when saving is not allowed, the script has ended or no snapshot has been
    // stored yet.
    if (!can_save_now() || ended || !snapshot) return std::nullopt;
    GameSnapshot s = *snapshot;
    // Only the time is renewed, so the slot shows when it was saved and not when the line was
    // captured.
    s.timestamp = int64_t(savedata::local_wall_clock_now());
    return s;
}

GameSnapshot Game::chain_to_history(std::span<const HistoryPoint> history, GameSnapshot s) {
    // The parent is a separate heap copy, so later changes to the history don't reach it; an empty
    // history gives null.
    s.parent = history.empty() ? nullptr : std::make_unique<GameSnapshot>(history.back().snapshot);
    return s;
}

void Game::refresh_current_snapshot(const GameSnapshot& s, uint32_t skip, uint16_t kind) {
    // In these cases the earlier snapshot stays current.
    if (skip != 0 || kind == 11 || kind == 12 || s.choice) return;
    // A missing variable counts as 0, so it passes along with 0 and 1; from 2 on the earlier
    // snapshot is kept.
    if (s.var(var_names::kLineModeLine).value_or(0) > 1) return;
    snapshot = chain_to_history(history, s.without_parent());
}

}  // namespace ostrel::game
