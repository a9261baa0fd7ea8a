// Putting a saved position back into the running game: the load of a save slot (and
// the quiet reload after a device loss), and the restore that loads, rewinds and
// backlog jumps share.

#include <algorithm>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/saved_se_command.hpp"
#include "game/model/text_helpers.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kRestoreLog = "ostrel::game";

// The focus effect's presets (a, b, offset base) by F1121 - 6, and for other rows.
struct FocusRow {
    // a and b are copied into the focus state as they are; c is in hundredths, so 62 becomes an
    // offset factor of 0.62.
    float a, b, c;
};
constexpr std::array<FocusRow, 8> kFocusPresets{{
    {2.5f, 200, 50}, {2.5f, 200, 50}, {3.5f, 200, 70}, {3.1f, 105, 62},
    {3.1f, 150, 62}, {3.1f, 200, 62}, {2.5f, 200, 50}, {1.5f, 105, 30},
}};
constexpr FocusRow kFocusDefault{3.1f, 200, 62};

// The second title's scenes drawn without the backdrop.
constexpr bool restore_scene_without_backdrop(uint64_t s) {
    return (s >= 6 && s <= 11) || s == 59 || s == 66 || s == 73 || s == 74 || (s >= 129 && s <= 135) || s == 137 ||
           s == 138 || s == 163 || s == 187 || s == 192 || s == 197 || s == 208 || s == 210 || s == 213 ||
           s == 216 || s == 247;
}

}  // namespace

// Makes the backlog and history start over from the loaded position, then leaves stage, sound and
// text to restore_snapshot. `quiet` is only passed on to that call.
void Game::load_snapshot(render::Renderer& renderer, const GameSnapshot& s, bool quiet) {
    snapshot = s;
    awaiting_first_message = true;

    backlog.clear();
    message.backlog_pages.clear();
    message.page_backlog_first.reset();
    message.page_backlog_last.reset();
    // The loaded position becomes the first backlog entry, stored without its parent so that the
    // entry does not hold on to an older snapshot.
    push_backlog_entry(s.without_parent(), {s.scene_index, s.pc, kBacklogPointMarker}, false, s.kind);

    history.clear();
    // History restarts with the parent at most, itself cut off from its own parent.
    if (s.parent) history.push_back({s.parent->without_parent(), std::nullopt});

    // restore_snapshot carries the rule masks over into its new layer table, so the masks of the
    // stage being left must be dropped before the call.
    for (auto& mask : layers.rule_masks) mask.first.reset();
    restore_snapshot(renderer, s, false, quiet);
    // The loaded position's current snapshot keeps the loaded parent: it chains to the
    // history as it stands before the position itself would be added to it.
    refresh_current_snapshot(s, 0, s.kind);

    rewind_counter = 0;
    message_continues = false;
    replace_next_backlog_point = true;
}

// Replaces the stage, variables, sound, message page and choice with those of `s`. `quiet` skips
// both audio sections, the stop and the later replay. `keep_music` has two effects: music that
// already matches the snapshot plays on, and the message window keeps its visibility and alpha.
void Game::restore_snapshot(render::Renderer& renderer, const GameSnapshot& s, bool keep_music, bool quiet) {
    end_staff_sequence();
    scratch_text = s.message_text;
    capture_old_frame = false;
    end_movie();

    if (!quiet) {
        held_audio = HeldAudio{};
        // A track that is only requested counts as playing when no other has started, so a restore
        // right after a music change still compares against the new track.
        std::optional<int32_t> playing;
        if (sound->bgm.state != sound::BgmState::None)
            playing = sound->bgm.bgm_id;
        else if (sound->pending_bgm.state != sound::BgmRequestState::None)
            playing = sound->pending_bgm.bgm_id;
        // Silence can match too: with nothing playing or requested, a snapshot without music
        // counts as the same.
        const bool same_music = playing ? s.music_present == 1 && s.music_id == *playing : s.music_present == 0;
        if (keep_music && same_music) {
            // Sound effects, voices and movie sound are stopped one by one here because stop_all
            // would not spare the music.
            sound->stop_se(-1);
            for (sound::VoiceSlot& slot : sound->voice_slots) slot.stop();
            sound->movie_data.reset();
            if (sound->movie_handle) sound->movie_handle->stop(0.1);
        } else {
            sound->stop_all();
        }
    }

    choice.reset();
    teatime.reset();
    choice_options.clear();
    transition.release();
    sway.active = -1;
    sway.remaining = 0;
    shake = ShakeState{};

    {
        // Starting from a new table resets everything not moved or copied over here. The noise
        // textures, rule masks and rule softness must be taken before `layers` is overwritten.
        stage::LayerTable fresh;
        fresh.noise_textures = std::move(layers.noise_textures);
        fresh.rule_masks = std::move(layers.rule_masks);
        fresh.rule_soft = layers.rule_soft;
        layers = std::move(fresh);
        std::copy_n(s.slot_memos.begin(), std::min(s.slot_memos.size(), layers.cleared_memo.size()),
                    layers.cleared_memo.begin());
    }
    display_state = s.display_state;

    // The click icon and focus settings below are read from `vars`, so the saved locals have to be
    // in place first.
    vars.replace_locals(s.vars);
    message.click_icon_kind = vars.get(var_names::kClickIconKind);

    focus.kind = uint32_t(vars.get(var_names::kFocusKind));
    if (focus.kind == 4) {
        // A value of 6 picks the first preset and 13 the last; 5 or 14 falls outside the table and
        // gets the default row.
        const int32_t row = vars.get(var_names::kFocusRow) - 6;
        const FocusRow p = row >= 0 && row < int32_t(kFocusPresets.size()) ? kFocusPresets[size_t(row)] : kFocusDefault;
        focus.preset_a = p.a;
        focus.preset_b = p.b;
        // Stored with 127 as the zero point: 127 means no target and 100 becomes -27. Strength is
        // set to 1 below only for a target other than zero.
        focus.target = float(vars.get(var_names::kFocusTarget) - 127);
        focus.counter = 0;
        focus.sub_steps = 0;
        focus.phase = 0;
        focus.pulse = 0;
        focus.wrapped = false;
        focus.rising = false;
        focus.offset_factor = p.c / 100.0f;
        focus.angle = 30;
        if (focus.target != 0) focus.strength = 1;
    }

    effect_request = s.effect_request;
    fx::screen_effect_set_kind(screen_effect, int8_t(s.effect_request), 0);

    // A layer keeps its slot number. Empty layers, and those whose textures cannot be prepared,
    // leave the new table's slot untouched.
    for (size_t i = 0; i < s.layers.size() && i < stage::kLayerSlots; ++i) {
        if (s.layers[i].empty) continue;
        if (auto record = prepare_layer_textures(renderer, s.layers[i])) layers.replace_layer(int32_t(i), std::move(*record));
    }
    // Must follow the table swap above, which would discard the flag. The first title keeps the
    // new table's default.
    if (second_title()) layers.backdrop = !restore_scene_without_backdrop(s.scene_index);
    reload_layer_images(renderer);

    if (!quiet) {
        // Three passes, later ones winning: defaults, then the saved loops, then the per-channel
        // lists. A loop on channel 3 at volume 0.8 sets 80 percent, unless the volume list has an
        // entry for channel 3, which replaces it.
        sound->channel_percents.fill(100);
        sound->channel_pans.fill(0);
        sound->channel_flags.fill(false);
        for (const SavedLoop& loop : s.loops) {
            if (loop.channel >= uint32_t(kSoundEffectChannels)) continue;
            sound->channel_flags[loop.channel] = true;
            sound->channel_percents[loop.channel] = round_sat<int16_t>(double(loop.volume) * 100.0);
        }
        std::copy_n(s.channel_volumes.begin(), std::min<size_t>(s.channel_volumes.size(), kSoundEffectChannels),
                    sound->channel_percents.begin());
        for (size_t i = 0; i < std::min<size_t>(s.channel_loops.size(), kSoundEffectChannels); ++i)
            sound->channel_flags[i] = s.channel_loops[i] != 0;
        std::copy_n(s.channel_pans.begin(), std::min<size_t>(s.channel_pans.size(), kSoundEffectChannels),
                    sound->channel_pans.begin());
        // A recorded word is used as it is. Otherwise it is derived from the volume on the title's
        // own scale: 0.8 gives 80 in the first title and 204 in the second.
        if (s.music_volume_recorded != 0) {
            sound->music_word = s.recorded_music_volume;
        } else if (s.music_present == 1) {
            const double scale = second_title() ? 255.0 : 100.0;
            sound->music_word = round_sat<int16_t>(double(s.music_volume) * scale);
        }
        pending_se.clear();
        for (const SavedSeCommand& c : s.pending_se) pending_se.push_back(pending_se_command(c));

        HeldAudio held;
        held.state = AudioState(s.music_present);
        held.music_id = s.music_id;
        held.music_volume = s.music_volume;
        for (const SavedLoop& loop : s.loops) held.loops[int32_t(loop.channel)] = HeldLoop{loop.name, loop.volume};
        // Runs after the channel percents, pans, flags and the music word have been set for the
        // restored position.
        replay_held_audio(held);
    }

    // Looked up only after stage, variables and sound have been replaced. When the scene is
    // missing, those stay as restored, while the scene, its index and `pc` keep their earlier
    // values and the game is marked as ended.
    std::shared_ptr<const vm::ParsedScene> parsed = assets->parsed_scene(s.scene_index);
    if (!parsed) {
        LOG_ERROR(kRestoreLog, "save refers to missing scene {}", s.scene_index);
        ended = true;
        return;
    }
    scene = std::move(parsed);
    scene_index = s.scene_index;
    ended = false;

    clear_message_page(false);
    if (!keep_music) {
        message.message_visible = false;
        message.window_alpha = 0;
    }
    message.window_fade = 0;
    message.window_fade_rate = 0;
    message.window_fast_fade = false;
    for (const std::string& line : s.message_lines) add_message_line(line, false);
    // For this kind the text before the marker in message_text is laid out as one more line after
    // the saved ones.
    if (s.kind == kBacklogAutoSaveText && !s.message_text.empty())
        add_message_line(text_until_marker(s.message_text).head, false);
    // Needs all lines laid out first: the cursor jumps to the end of the layout and each record is
    // completed, so the restored text appears at once instead of being revealed again.
    message.reveal_cursor = float(message.layout_counter);
    for (RevealRecord& r : message.reveal_records) r.progress = 1;

    pc = s.pc;
    wait = WaitState::none();
    click_wait_ms = 0;

    message_voice.reset();
    voice_name = s.voice_name;
    pending_voice = s.voice_name;
    line_voice_name = s.voice_name;
    reload_layers = false;
    log_voice = false;
    line_voice_code = s.voice_group;
    read_mark.reset();
    if (s.read_mark) read_mark = std::pair<uint32_t, uint32_t>(uint32_t(s.read_mark->position), s.read_mark->level);
    run_clock_ms = 0;

    if (s.choice) {
        std::vector<ChoiceOption> options;
        // The saved pairs hold the value first, while ChoiceOption takes the text first. Without a
        // saved choice none is open, as the old one was reset above.
        for (const auto& [value, text] : s.choice->options) options.push_back({text, value, false});
        install_choice(ChoiceState::create(s.choice->target, ChoiceKind::List, std::move(options)));
    }

    capture_old_frame = false;
    stage_fade_phase = 2;
}

}  // namespace ostrel::game
