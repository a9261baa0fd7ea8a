// The movie's part of the script step: the player's tick, its failure, and the
// sequence around a story movie or the opening (the covering fade, skipping, the timed
// sounds and music, and the movie's end).

#include "assets/asset_store.hpp"
#include "game/model/movie_sequence.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/game.hpp"
#include "movie/player.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

// The opening: it shows its title after this many frames, ends its skippable part
// here, jumps to its last part at this time when skipped, and counts as over late.
constexpr float kOpeningTitleFrames = 240;
constexpr float kOpeningLastPartFrames = 11580;
constexpr float kOpeningLateFrames = 11249;
constexpr float kOpeningSkipSeconds = 193.0f;
constexpr std::string_view kOpeningSound = "SE01004";
constexpr int32_t kOpeningSoundChannel = 2;
constexpr float kOpeningSoundVolume = 0.5f;
constexpr double kOpeningSoundFadeIn = 16.667;
// The opening's music stops over this without music, else volume x 100 / the divisor.
constexpr double kOpeningMusicFade = 2.99997615814209;
constexpr float kOpeningMusicDivisor = 33.3336f;

// Story movies: frames of the fade-in's hold, the skip's fade (one second).
constexpr float kStoryHoldFrames = 60;
constexpr float kSkipFadeFrames = 60;
constexpr float kSlowFade = 0.020833f;
constexpr int32_t kTitleMusic = 2;

// The system sound that starts a story movie.
constexpr uint32_t kStartSoundFirst = 0x10040DB;
constexpr uint32_t kStartSoundSecond = 0x1002505;

struct FadeTiming {
    float start;  // frames
    float rate;   // per frame
};

FadeTiming fade_timing(int32_t m, uint64_t language) {
    switch (m) {
    case 4: return {language == 1 ? 23340.0f : 23040.0f, 1.0f};
    case 5: return {6420, 1.0f};
    case 6: return {6300, 1.0f};
    case 7: return {312, kSlowFade};
    case 13: return {540, 1.0f};
    case 35: return {18960, 1.0f};
    case 36: return {8880, 1.0f};
    case 37: return {15240, 1.0f};
    default: return m >= 39 && m <= 45 ? FadeTiming{618, 1.0f} : FadeTiming{420, kSlowFade};
    }
}

// Movies that start without the start sound.
bool silent_start(int32_t m) { return (m >= 0 && m <= 7) || m == 13 || (m >= 35 && m <= 45); }

// The points of the start sound's volume curve; the rest lies on straight lines
// between them.
struct CurvePoint {
    int index;
    float value;
};
constexpr std::array<CurvePoint, 9> kCurvePoints{{{0, 0.0f},
                                                  {1, 0.001442f},
                                                  {2, 0.002885f},
                                                  {10, 0.021795f},
                                                  {25, 0.1f},
                                                  {50, 0.311538f},
                                                  {75, 0.625f},
                                                  {98, 0.976923f},
                                                  {99, 0.988462f}}};

float builtin_curve(int i) {
    for (size_t n = 1; n < kCurvePoints.size(); ++n) {
        const CurvePoint a = kCurvePoints[n - 1], b = kCurvePoints[n];
        if (i <= b.index) return a.value + (b.value - a.value) * float(i - a.index) / float(b.index - a.index);
    }
    return kCurvePoints.back().value;
}

}  // namespace

float start_sound_volume(float s, const std::optional<std::array<float, 100>>& curve) {
    if (s < 0.0014423f) return s;
    const int i = int(std::trunc(100.0f * s));
    if (i == 0) return 0.0f;
    if (i >= 99) return 1.0f;
    const auto c = [&](int n) { return curve ? (*curve)[size_t(n)] : builtin_curve(n); };
    return c(i) + (c(i + 1) - c(i)) * (100.0f * s - float(i));
}

bool Game::advance_movie(render::Renderer& renderer, float dt) {
    if (!movie) return false;
    if (auto audio = movie->update(renderer, dt))
        sound->play_movie_audio(std::make_shared<const audio::DecodedSound>(std::move(*audio)));
    if (movie->last_error) {
        fatal_error = std::exchange(movie->last_error, std::nullopt);
        return true;
    }
    if (!screen_fade.active()) {
        if (movie->done) end_movie();
        return false;
    }

    ScreenFade f = screen_fade;
    const float e = 0.06f * dt;
    const bool done = movie->done;
    const bool presenting = !movie->finished && movie->frame_shown && movie->hold_counter == 0;
    bool end = false;

    const auto stop_music = [&] {
        const sound::BgmBlock& bgm = sound->bgm;
        sound->stop_bgm(bgm.state == sound::BgmState::None
                            ? kOpeningMusicFade
                            : double(bgm.own_volume * 100.0f / kOpeningMusicDivisor));
    };
    const auto start_sound = [&] {
        const float s = sound->bgm_mute ? 0.0f : sound->bgm_volume;
        if (sound::SharedSound data = assets->system_sound(second_title() ? kStartSoundSecond : kStartSoundFirst))
            sound->play_system_sound(1, std::move(data),
                                     start_sound_volume(s, assets->title_tables.start_sound_curve));
    };

    if (f.reset_f36) {
        f.timer += e;
        const bool late = f.timer > kOpeningLateFrames || done;
        uint8_t phase = f.phase;
        if (phase == 3 && !late) {
            f.phase = f.skip_request ? 4 : 3;
            if (f.skip_request) f.skip_latched = true;
        } else if (phase <= 1) {
            if (presenting) {
                f.phase = 2;
                f.timer = 0;
                f.skip_latched = false;
            } else {
                f.phase = 1;
            }
        } else if (phase == 2) {
            f.phase = f.timer >= kOpeningTitleFrames ? 3 : 2;
        } else if (phase == 3 || phase == 4) {
            if (sound::SharedSound data = assets->stream_sound(kOpeningSound)) {
                sound->play_se(kOpeningSoundChannel, std::string(kOpeningSound), std::move(data), true,
                               kOpeningSoundVolume, kOpeningSoundFadeIn, 0.0f);
                sound->looping_se_names.erase(kOpeningSoundChannel);
            }
            f.phase = done ? 6 : 5;
        } else if (phase == 5) {
            if (done) {
                stop_music();
                f.phase = 6;
            } else if (f.timer >= kOpeningLastPartFrames) {
                f.phase = 6;
            } else if (f.skip_latched || f.skip_request) {
                stop_music();
                if (!movie->finished) movie->restart_at(kOpeningSkipSeconds);
                sound->seek_movie_audio(kOpeningSkipSeconds);
                f.phase = 6;
            }
        } else {
            end = late && done;
        }
    } else {
        const FadeTiming timing = fade_timing(f.movie, f.language);
        const float k = timing.rate;
        const float music_point = f.language == 1 ? 21900.0f : 21600.0f;
        if (!movie->finished && movie->frame_shown && movie->clock / 1000.0f > 0)
            f.timer = std::floor(movie->clock / 1000.0f * 60.0f);
        else
            f.timer += e;
        const float t = f.timer;
        // Phase 4's rule, also reached from phase 3.
        const auto rule_4 = [&] {
            if (f.movie == 13 && t < 330) {
                f.phase = 4;
                return;
            }
            if (f.movie == 4) play_bgm(kTitleMusic, 0, 1.0f, 0.0);
            f.phase = 5;
        };
        const auto rule_6 = [&] {
            if (t >= timing.start) f.progress = std::max(f.progress - e * k, 0.0f);
            end = done && f.progress <= 0;
        };
        switch (f.phase) {
        case 0: case 1:
            if (presenting) {
                if (!silent_start(f.movie)) start_sound();
                f.progress = std::min(e * k, 1.0f);
                f.phase = 2;
                f.skip_latched = false;
                f.timer = 0;
            }
            break;
        case 2:
            f.progress = std::min(f.progress + e * k, 1.0f);
            if (t >= kStoryHoldFrames) {
                f.phase = 3;
                if (f.movie == 5) f.effect_level = 0;
            }
            break;
        case 3:
            if (f.movie == 4) {
                if (t >= music_point || (f.skippable && f.skip_request)) {
                    if (t < music_point) f.skip_latched = true;
                    play_bgm(kTitleMusic, 0, 1.0f, 0.0);
                    f.phase = 5;
                }
            } else if (f.movie == 13) {
                if (t >= 210) {
                    start_sound();
                    rule_4();
                }
            } else {
                rule_4();
            }
            break;
        case 4:
            rule_4();
            break;
        case 5:
            if (!done && f.skippable && (f.skip_latched || f.skip_request)) {
                f.phase = 7;
            } else {
                if (done) f.phase = 6;
                rule_6();
            }
            break;
        case 6:
            rule_6();
            break;
        case 7:
            f.progress -= e / kSkipFadeFrames;
            if (f.progress <= 0) {
                stop_movie();
                f.progress = 0;
                f.phase = 8;
            }
            break;
        default:
            f.phase = 6;
            break;
        }
    }

    f.skip_request = false;
    f.kind = screen_fade.kind;
    screen_fade = f;
    if (end) end_movie();
    return false;
}

void Game::request_movie_skip() {
    if (screen_fade.kind == kFadeNone) return;
    screen_fade.skip_request = true;
    screen_fade.skippable = true;
}

}  // namespace ostrel::game
