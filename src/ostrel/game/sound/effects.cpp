// The sound-effect commands SEPL, SEFD, SESP, SEVL, SEPN and SEAC: at once, or queued
// by their delay argument and carried out by the tick when they fall due. While
// fast-forwarding they change only the held loops and the channels' recorded values.

#include <algorithm>
#include <string>

#include "assets/asset_store.hpp"
#include "base/ascii.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/settings_access.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

using vm::command_code;
using vm::CommandArgs;
using sound::SeChannelState;

// Named arguments of the sound commands.
constexpr uint32_t kArgTime = 1;
// The SEAC branch writes these numbers by hand as three-digit prefixes (017, 018 and 001 for the
// time) into the commands it builds, so a change here has to be made there too.
constexpr uint32_t kArgVolume = 17;
constexpr uint32_t kArgPan = 18;
constexpr uint32_t kArgDelay = 68;
constexpr uint32_t kArgOptionBit = 70;
// Pan 64 is the centre of the script scale.
constexpr int32_t kScriptCentre = 64;
// Rate that makes a volume change immediate.
constexpr float kImmediateRate = 2000.0f;
// A fade-in that starts on a channel still fading out is this much longer (ms).
constexpr int32_t kFadingExtraMs = 1000;
// The same count as kVoiceGroups in config_block.cpp, which tests the same mute bits; the two have
// to change together.
constexpr size_t kVoiceOptionBits = 19;

// Index of a channel in the per-channel arrays. The channel must be a single one: the negative
// value that stands for all channels fails the check, so callers return or expand it into a range
// first.
size_t slot(int32_t channel) {
    OSTREL_CHECK(channel >= 0 && channel < kSoundEffectChannels, "sound-effect channel {} out of range", channel);
    return size_t(channel);
}

// An empty argument counts as a missing one, which SEPL takes as an order to stop the channel. The
// result is a view, so callers copy it into a std::string before they keep it.
std::optional<std::string_view> name_argument(const vm::ScriptCommand& cmd, size_t i) {
    auto v = CommandArgs::get(cmd, i);
    if (!v || v->empty()) return std::nullopt;
    return v;
}

// Both limit the value instead of letting it wrap: 300 becomes 127 in 8 bits, not 44. The marker
// -1 for a missing argument passes through unchanged.
int16_t to_i16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int8_t to_i8(int64_t v) { return int8_t(std::clamp<int64_t>(v, INT8_MIN, INT8_MAX)); }

// Volume change per second for a change of `delta` percent over `ms`.
float rate_over(int32_t delta, float ms) { return float(delta) * 1000.0f / 60.0f / ms; }

}  // namespace

// ---- shared rules

namespace {

// Whether option bit g - 1 silences a sound: its mute bit, voices off, or g outside
// 1..19.
bool option_bit_muted(const savedata::GameSettings& s, int32_t g) {
    // This test has to come first, because it keeps the shift below within 0..18; g = 0 would
    // shift by -1.
    if (g < 1 || g > int32_t(kVoiceOptionBits)) return true;
    return !settings::sound_on(s) || ((settings::voice_mutes(s) >> (g - 1)) & 1);
}

}  // namespace

// A delayed command turns into entries of pending_se, which apply_se_command carries out later;
// other forms act here at once. While held_audio is not live no sound is started, stopped or
// faded: loops are entered in or erased from held_audio.loops instead. SEAC does no sound work of
// its own but calls this method again with simpler commands.
void Game::run_se_command(const vm::ScriptCommand& cmd) {
    const uint32_t code = cmd.code;
    const bool play_like = code == command_code("SEPL") || code == command_code("SEAC");
    // Without a channel argument a play goes to channel 0 and the other commands get -1. A channel
    // that is still negative after reduce_se_channel means all channels to the immediate SEFD and
    // SESP, while the immediate SEPL, SEVL and SEPN then do nothing.
    const int32_t channel_arg = CommandArgs::int_or(cmd, 0, play_like ? 0 : -1);

    // Delayed forms.
    const auto delay = CommandArgs::named_int(cmd, kArgDelay);
    // While held_audio is not live the delay is ignored and the command takes effect at once. SESP
    // and SEPN are not queued in either case.
    if (delay && held_audio.live() &&
        (play_like || code == command_code("SEFD") || code == command_code("SEVL"))) {
        PendingSeCommand r;
        const int32_t frames = se_delay_frames(*delay);
        r.delay_frames = to_i16(frames);
        // The wait is one frame shorter than the count, at 60 frames a second: 31 frames give 30 *
        // 1000 / 60 = 500 ms, and 1 frame gives 0. It uses the full count, while delay_frames is
        // limited to 16 bits.
        r.remaining_ms = float(frames - 1) * 1000.0f / 60.0f;
        if (code == command_code("SEPL")) {
            r.kind = SeCommandKind::Play;
            if (auto n = name_argument(cmd, 2)) r.name = std::string(*n);
            // For time, pan and volume -1 means that the argument was not given, and for the
            // option bit 0 does. apply_se_command tests for these values, so they must stay apart
            // from real ones such as volume 0.
            r.time = CommandArgs::named_int(cmd, kArgTime).value_or(-1);
            r.option_bit_plus_one = CommandArgs::named_int(cmd, kArgOptionBit).value_or(0);
            r.pan = to_i16(CommandArgs::named_int(cmd, kArgPan).value_or(-1));
            r.loop = CommandArgs::int_or(cmd, 1, 0) != 0;
            r.volume = to_i8(CommandArgs::named_int(cmd, kArgVolume).value_or(-1));
        } else if (code == command_code("SEFD")) {
            r.kind = SeCommandKind::FadeOut;
            r.time = CommandArgs::named_int(cmd, kArgTime).value_or(-1);
        } else if (code == command_code("SEVL")) {
            r.kind = SeCommandKind::Volume;
            r.time = CommandArgs::named_int(cmd, kArgTime).value_or(-1);
            r.volume = to_i8(CommandArgs::named_int(cmd, kArgVolume).value_or(-1));
        } else if (auto n = name_argument(cmd, 1)) {
            r.kind = SeCommandKind::Compound;
            r.name = std::string(*n);
            r.pan = to_i16(CommandArgs::int_or(cmd, 5, kScriptCentre));
            // A missing target pan takes the start pan, so the compound command later finds no pan
            // movement to make.
            r.target_pan = to_i16(CommandArgs::int_or(cmd, 6, r.pan));
            r.loop = CommandArgs::int_or(cmd, 2, 0) != 0;
            r.volume = to_i8(CommandArgs::int_or(cmd, 3, -1));
            r.target_volume = to_i8(CommandArgs::int_or(cmd, 4, -1));
        } else {
            // SEAC without a name has nothing to play and is queued as a fade-out of the channel.
            r.kind = SeCommandKind::FadeOut;
        }
        const int32_t c = reduce_se_channel(channel_arg);
        const int32_t first = c < 0 ? 0 : c, last = c < 0 ? kSoundEffectChannels - 1 : c;
        for (int32_t ch = first; ch <= last; ++ch) {
            // An earlier command of the channel is carried out now, so each channel
            // keeps at most its newest delayed command waiting.
            auto it = std::find_if(pending_se.begin(), pending_se.end(),
                                   [&](const PendingSeCommand& p) { return p.channel == ch; });
            if (it != pending_se.end()) {
                // The command is moved out before the erase, which would destroy it and end the
                // iterator. By the time it is applied, the list no longer holds it.
                PendingSeCommand flushed = std::move(*it);
                pending_se.erase(it);
                apply_se_command(flushed);
            }
            r.channel = ch;
            r.first_tick = true;
            pending_se.push_back(r);
        }
        return;
    }

    sound::SoundSystem& s = *sound;
    const bool live = held_audio.live();

    if (code == command_code("SEPL")) {
        const int32_t ch = reduce_se_channel(channel_arg);
        if (ch < 0) return;
        const size_t i = slot(ch);
        const bool looping = CommandArgs::int_or(cmd, 1, 0) == 1;
        const auto name = name_argument(cmd, 2);
        if (!name) {
            if (live)
                s.stop_se(ch);
            else
                held_audio.loops.erase(ch);
            return;
        }
        const auto volume_arg = CommandArgs::named_int(cmd, kArgVolume);
        // The sound plays at the limited volume, but the channel records the argument as given:
        // 120 plays at 100 and is recorded as 120.
        int32_t play_volume = std::clamp(volume_arg.value_or(100), 0, 100);
        int32_t recorded = volume_arg.value_or(100);
        // Points into one of the two loop maps, so the comparison below has to happen before this
        // command changes either of them.
        const std::string* previous = nullptr;
        if (live) {
            if (auto it = s.looping_se_names.find(ch); it != s.looping_se_names.end()) previous = &it->second;
        } else if (auto it = held_audio.loops.find(ch); it != held_audio.loops.end()) {
            previous = &it->second.name;
        }
        // The same loop keeps playing untouched while its channel is not faded out.
        if (looping && previous && ascii::iequals(*previous, *name) && s.channel_percents[i] > 0) return;
        s.channel_flags[i] = looping;
        // The volume is a placeholder until the mute bit has been looked up; the real one is
        // filled in below.
        if (looping && !live) held_audio.loops[ch] = HeldLoop{std::string(*name), 0.0f};
        if (!looping) {
            // A one-shot sound is not started while skipping, but it still ends a loop on its
            // channel. A one-shot already playing there is left to run out, and the recorded
            // volume and pan stay as they were.
            if (skip) {
                if (!live)
                    held_audio.loops.erase(ch);
                else if (s.looping_se_names.contains(ch))
                    s.stop_se(ch);
                return;
            }
            if (!live) held_audio.loops.erase(ch);
        }
        if (const auto g = CommandArgs::named_int(cmd, kArgOptionBit)) {
            // The pair holds whether the sound belongs to a group and the group counted from 0:
            // option value 5 is stored as true and 4. For a value below 1 the second number wraps
            // around, so it must not be read while the first is false.
            s.se_groups[i] = {*g >= 1 && *g <= int32_t(kVoiceOptionBits), uint64_t(int64_t(*g) - 1)};
            // A muted sound is still started, at volume 0, and the channel records 0 as well.
            if (option_bit_muted(settings, *g)) play_volume = recorded = 0;
        } else {
            s.se_groups[i].first = false;
        }
        const int32_t pan = script_pan_thousandths(CommandArgs::named_int(cmd, kArgPan).value_or(kScriptCentre));
        if (!live) {
            // Finds just the loop entered above, since a one-shot has already erased the entry of
            // its channel.
            if (auto it = held_audio.loops.find(ch); it != held_audio.loops.end())
                it->second.volume = float(recorded) / 100.0f;
        } else {
            const auto time = CommandArgs::named_int(cmd, kArgTime);
            int64_t fade = time.value_or(0);
            // With a time of 500 on a channel that is still fading, the fade-in lasts 1500 ms and
            // is passed on as 1.5 seconds. A result of 0 or 1 ms is passed as no fade.
            if (time && s.se_channel_playing(ch) == SeChannelState::Fading) fade += kFadingExtraMs;
            if (sound::SharedSound data = assets->stream_sound(*name))
                s.play_se(ch, std::string(*name), std::move(data), looping, float(play_volume) / 100.0f,
                          fade >= 2 ? double(fade) / 1000.0 : 0.0, float(pan) / 1000.0f);
            else
                s.stop_se(ch);
        }
        s.channel_percents[i] = to_i16(recorded);
        s.channel_pans[i] = to_i16(pan);
        return;
    }

    if (code == command_code("SEFD")) {
        const int32_t c = reduce_se_channel(channel_arg);
        const int32_t first = c < 0 ? 0 : c, last = c < 0 ? kSoundEffectChannels - 1 : c;
        const int32_t time = CommandArgs::named_int(cmd, kArgTime).value_or(0);
        for (int32_t ch = first; ch <= last; ++ch) {
            // Takes back plays that have not started yet, or they would sound after the fade.
            // Other waiting kinds stay queued, unlike with SESP.
            std::erase_if(pending_se, [&](const PendingSeCommand& p) {
                return p.channel == ch && p.kind == SeCommandKind::Play;
            });
            if (!live) {
                held_audio.loops.erase(ch);
            } else if (time <= 0) {
                s.stop_se(ch);
            } else {
                // The fade starts from the volume the sound system reports, not from the recorded
                // percentage. At 0.6 and a time of 1000 ms the rate is 60 * 1000 / 60 / 1000 = 1.
                const float v = s.se_volume(ch).value_or(0.0f) * 100.0f;
                // Without its name here the dying loop no longer counts as running, so a SEPL with
                // the same name starts it anew instead of leaving it to fade away.
                s.looping_se_names.erase(ch);
                s.fade_out_se(ch, v * 1000.0f / 60.0f / float(time));
            }
            // Recorded at once, even while the fade is still running, so a SEVL that follows
            // counts its change from 0.
            s.channel_percents[slot(ch)] = 0;
        }
        return;
    }

    if (code == command_code("SESP")) {
        const int32_t c = reduce_se_channel(channel_arg);
        // Waiting commands of every kind are dropped along with the sounds, or a delayed play
        // would start after the stop.
        if (c < 0)
            pending_se.clear();
        else
            std::erase_if(pending_se, [&](const PendingSeCommand& p) { return p.channel == c; });
        const int32_t first = c < 0 ? 0 : c, last = c < 0 ? kSoundEffectChannels - 1 : c;
        for (int32_t ch = first; ch <= last; ++ch) {
            if (live)
                s.stop_se(ch);
            else
                held_audio.loops.erase(ch);
        }
        return;
    }

    if (code == command_code("SEVL")) {
        const int32_t ch = reduce_se_channel(channel_arg);
        if (ch < 0) return;
        const size_t i = slot(ch);
        int32_t volume = std::clamp(CommandArgs::named_int(cmd, kArgVolume).value_or(0), 0, 100);
        const int32_t time = CommandArgs::named_int(cmd, kArgTime).value_or(0);
        // A play still waiting for its delay takes the volume instead.
        auto queued = std::find_if(pending_se.begin(), pending_se.end(), [&](const PendingSeCommand& p) {
            return p.channel == ch && p.kind == SeCommandKind::Play;
        });
        if (queued != pending_se.end()) {
            queued->volume = to_i8(volume);
            return;
        }
        const auto [grouped, bit] = s.se_groups[i];
        // Keeps a volume command from making a muted sound audible. The stored group counts from
        // 0, so 1 is added to get the option value back.
        if (grouped && (bit >= kVoiceOptionBits || option_bit_muted(settings, int32_t(bit) + 1))) volume = 0;
        if (!live) return;
        // The rate carries the sign of the change: from 80 to 20 over 1000 ms it is -60 * 1000 /
        // 60 / 1000 = -1. It must be worked out before the recorded volume is overwritten.
        const float rate = time > 0 ? rate_over(volume - s.channel_percents[i], float(time)) : kImmediateRate;
        s.tween_se_volume(ch, float(volume) / 100.0f, rate);
        s.channel_percents[i] = to_i16(volume);
        return;
    }

    if (code == command_code("SEPN")) {
        const int32_t ch = reduce_se_channel(channel_arg);
        if (ch < 0 || !live) return;
        const size_t i = slot(ch);
        const int32_t pan = clamped_script_pan(CommandArgs::int_or(cmd, 1, kScriptCentre));
        const int32_t time = CommandArgs::int_or(cmd, 2, 0);
        if (time <= 0) {
            s.set_se_pan(ch, pan);
        } else if (s.se_channel_playing(ch) != SeChannelState::NotPlaying) {
            if (auto it = s.se_channels.find(ch); it != s.se_channels.end()) {
                // The move starts at the recorded pan, which is the target of the previous pan
                // command even if that move has not finished. From 0 to 600 over 1000 ms the rate
                // is 10.
                const int32_t from = s.channel_pans[i];
                it->second.pan = float(from);
                it->second.pan_target = float(pan);
                it->second.pan_rate = rate_over(pan - from, float(time));
            }
        }
        s.channel_pans[i] = to_i16(pan);
        return;
    }

    // Runs as SEPL, then SEVL and SEPN if there is a change to make. The order matters, because
    // the play records the volume and pan from which the other two start. If the same loop is
    // already running, SEPL leaves it alone and they move it from its recorded values. None of the
    // built commands has a delay, so they are not queued.
    if (code == command_code("SEAC")) {
        const auto start_volume_arg = CommandArgs::int_(cmd, 3);
        const auto target_volume_arg = CommandArgs::int_(cmd, 4);
        const int32_t start_pan = CommandArgs::int_or(cmd, 5, kScriptCentre);
        const int32_t target_pan = CommandArgs::int_or(cmd, 6, start_pan);
        const int32_t time = CommandArgs::int_or(cmd, 7, 0);
        const std::string channel = std::to_string(channel_arg);
        const auto built = [](std::string_view name, std::vector<std::string> args) {
            vm::ScriptCommand c;
            c.name = std::string(name);
            c.code = command_code(name);
            c.args = std::move(args);
            return c;
        };
        std::optional<int32_t> start_volume;
        // A start of 0 becomes 1, so with a target of 80 over 1000 ms the sound starts at 1 and
        // SEVL covers the remaining 79 at a rate of about 1.32.
        if (start_volume_arg) start_volume = *start_volume_arg == 0 ? 1 : *start_volume_arg;
        std::vector<std::string> play{channel, std::to_string(CommandArgs::int_or(cmd, 2, 0)),
                                      std::string(CommandArgs::get(cmd, 1).value_or("")), ""};
        if (start_volume) play.push_back(fmt::format("`017:{}", *start_volume));
        play.push_back(fmt::format("`018:{}", start_pan));
        run_se_command(built("SEPL", std::move(play)));
        // Without a start volume SEPL plays at 100, and a given target is then always sent on,
        // even if it is 100 too.
        if (target_volume_arg && *target_volume_arg >= 0 && !(start_volume && *start_volume == *target_volume_arg))
            run_se_command(built("SEVL", {channel, "", "", fmt::format("`017:{}", *target_volume_arg),
                                          fmt::format("`001:{}", time)}));
        if (target_pan != start_pan)
            run_se_command(built("SEPN", {channel, std::to_string(target_pan), std::to_string(time)}));
    }
}

// Carries out one queued command on its single channel. It does not touch pending_se, so the
// caller has to take the command off the list. Compound calls this method again as a Play before
// it makes its own changes.
void Game::apply_se_command(const PendingSeCommand& c) {
    const size_t i = slot(c.channel);
    const int32_t ch = c.channel;
    sound::SoundSystem& s = *sound;
    const bool live = held_audio.live();
    switch (c.kind) {
    case SeCommandKind::Play: {
        s.channel_flags[i] = c.loop != 0;
        if (!c.name || c.name->empty()) {
            s.stop_se(ch);
            return;
        }
        if (!live) {
            if (c.loop)
                held_audio.loops[ch] = HeldLoop{*c.name, float(s.channel_percents[i]) / 100.0f};
            else
                held_audio.loops.erase(ch);
            return;
        }
        if (!c.loop && skip) {
            if (s.looping_se_names.contains(ch)) s.stop_se(ch);
            return;
        }
        bool muted = false;
        if (c.option_bit_plus_one > 0) {
            const int32_t g = c.option_bit_plus_one;
            s.se_groups[i] = {g <= int32_t(kVoiceOptionBits), uint64_t(g - 1)};
            muted = option_bit_muted(settings, g);
        } else {
            s.se_groups[i].first = false;
        }
        int64_t fade = 0;
        if (c.time > 0)
            fade = int64_t(c.time) + (s.se_channel_playing(ch) == SeChannelState::Fading ? kFadingExtraMs : 0);
        const int32_t pan = c.pan != -1 ? script_pan_thousandths(c.pan) : 0;
        const bool has_volume = c.volume != -1;
        // A mute wins over the volume in the command, and a command without a volume plays at 100.
        const int32_t volume = muted ? 0 : (has_volume ? int32_t(c.volume) : 100);
        if (sound::SharedSound data = assets->stream_sound(*c.name))
            s.play_se(ch, *c.name, std::move(data), c.loop != 0, float(std::clamp(volume, 0, 100)) / 100.0f,
                      fade >= 2 ? double(fade) / 1000.0 : 0.0, float(pan) / 1000.0f);
        else
            s.stop_se(ch);
        if (has_volume) {
            // From a recorded 0 to 60 with a fade of 1000 ms the rate is 1. Without a fade the
            // change is spread over 1 ms, which gives 1000 and also avoids a division by 0.
            const float f = fade >= 2 ? float(fade) : 1.0f;
            s.tween_se_volume(ch, float(volume) / 100.0f, rate_over(volume - s.channel_percents[i], f));
            s.channel_percents[i] = to_i16(volume);
        } else {
            s.channel_percents[i] = muted ? 0 : 100;
        }
        return;
    }
    case SeCommandKind::FadeOut:
        if (!live) {
            held_audio.loops.erase(ch);
        } else {
            // The second title fades only a loop; other sounds play out.
            if (second_title() && !s.looping_se_names.contains(ch)) return;
            // With 0 recorded the fade rate would come out as 0, so the channel is stopped
            // instead. A missing time, stored as -1, stops it too.
            if (c.time > 0 && s.channel_percents[i] > 0) {
                s.looping_se_names.erase(ch);
                s.fade_out_se(ch, rate_over(s.channel_percents[i], float(c.time)));
            } else {
                s.stop_se(ch);
            }
        }
        if (!second_title()) s.channel_percents[i] = 0;
        return;
    case SeCommandKind::Volume:
        if (!live || c.volume == -1) return;
        s.tween_se_volume(ch, float(c.volume) / 100.0f,
                          rate_over(c.volume - s.channel_percents[i], c.time >= 2 ? float(c.time) : 1.0f));
        s.channel_percents[i] = c.volume;
        return;
    case SeCommandKind::Compound: {
        // A missing start takes the target, so the sound begins there with no change to follow. If
        // both are missing, -1 reaches the Play branch and means 100.
        const int8_t start_volume = c.volume != -1 ? c.volume : c.target_volume;
        const int16_t start_pan = c.pan != -1 ? c.pan : c.target_pan;
        PendingSeCommand play = c;
        play.kind = SeCommandKind::Play;
        play.volume = start_volume;
        play.pan = start_pan;
        apply_se_command(play);
        if (!live) return;
        // A start of 0 plays at 1 %; the target is taken as it is, so a fade to 0 ends silent.
        const int32_t start_counted = start_volume == 0 ? 1 : start_volume;
        if (c.target_volume != -1 && c.target_volume != start_counted) {
            // Relies on the play above having recorded the start volume: from 20 to 80 over 1000
            // ms the rate is 1.
            const float rate =
                c.time > 0 ? rate_over(c.target_volume - s.channel_percents[i], float(c.time)) : kImmediateRate;
            s.tween_se_volume(ch, float(c.target_volume) / 100.0f, rate);
            s.channel_percents[i] = c.target_volume;
        }
        if (c.target_pan != -1 && c.target_pan != start_pan) {
            const int32_t target = std::min(script_pan_thousandths(c.target_pan), 1000);
            if (c.time <= 0) {
                s.set_se_pan(ch, target);
            } else if (s.se_channel_playing(ch) != SeChannelState::NotPlaying) {
                if (auto it = s.se_channels.find(ch); it != s.se_channels.end()) {
                    // The start comes from the command and not from channel_pans, which the Play
                    // branch does not update.
                    const int32_t from = clamped_script_pan(start_pan);
                    it->second.pan = float(from);
                    it->second.pan_target = float(target);
                    it->second.pan_rate = rate_over(target - from, float(c.time));
                }
            }
            s.channel_pans[i] = to_i16(target);
        }
        return;
    }
    }
}

}  // namespace ostrel::game
