// The movie commands TOMP and TOMW, the second title's opening, the first title's
// title-screen movie and music with the variable that picks them, and ending or
// stopping a movie.

#include <array>
#include <string>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"
#include "movie/player.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kCommandsLog = "ostrel::game";
using vm::command_code;
using vm::CommandArgs;

// The movie that plays with the skip flag kept and is not played while fast-forwarding.
constexpr int32_t kPlainMovie = 7;
// Title movies loop back to this point (seconds).
constexpr float kTitleLoopStart = 8.0f;
// Flowchart nodes that move the title screen on.
constexpr uint64_t kTitleNodeFirst = 560, kTitleNodeSecond = 383, kTitleNodeThird = 562;

constexpr std::array<std::string_view, 4> kOpeningNames{"opening_ja", "opening_en", "opening_zc", "opening_zt"};

// The movie of marked story movie m (4, 5, 6, 35, 36, 37) sets this bit of
// movie_flags when it ends; none for other movies or without the title's table.
std::optional<uint16_t> marked_movie_bit(const assets::AssetStore& store, int32_t m) {
    const bool marked = (m >= 4 && m <= 6) || (m >= 35 && m <= 37);
    const auto& marks = store.title_tables.movie_marks;
    if (!marked || !marks || size_t(m - 4) >= marks->size()) return std::nullopt;
    return (*marks)[size_t(m - 4)];
}

}  // namespace

int32_t localized_movie_number(int32_t m, uint64_t language) {
    const size_t l = language >= 4 ? 4 : size_t(language);
    if (m == 4) return std::array<int32_t, 5>{4, 46, 47, 106, 46}[l];
    if (m == 5 || m == 6) return m + std::array<int32_t, 5>{0, 97, 99, 99, 97}[l];
    if (m >= 8 && m <= 34) return m + std::array<int32_t, 5>{0, 40, 67, 99, 40}[l];
    return m;
}

int32_t title_movie_number(int32_t g002) {
    if (g002 <= 0) return 1;
    switch (g002) {
    case 1: return 2;
    case 2: case 3: return 3;
    case 5: return 4;
    default: return 2;
    }
}

bool Game::run_movie_command(render::Renderer& renderer, const vm::ScriptCommand& cmd) {
    if (cmd.code == command_code("TOMW")) {
        if (movie) wait = WaitState::of(WaitKind::Movie);
        return true;
    }
    if (cmd.code != command_code("TOMP")) return false;
    if (second_title()) {
        if (fast_forward) end_fast_forward(false);
        skip = false;
        play_opening_movie(renderer);
        return true;
    }
    const int32_t m = CommandArgs::int_or(cmd, 0, -1);
    std::optional<uint16_t> mark;
    if (m == kPlainMovie) {
        if (fast_forward) return true;
    } else {
        if (fast_forward) end_fast_forward(false);
        skip = false;
        mark = marked_movie_bit(*assets, m);
    }
    vars.set(var_names::kWindowClosed, 1);
    const int32_t localized = localized_movie_number(m, assets->language);
    const std::optional<std::string> name = m < 0 ? std::nullopt : movie::movie_file_name(localized);
    if (!name) {
        LOG_WARN(kCommandsLog, "TOMP {}: unknown movie", m);
        return true;
    }
    play_movie(renderer, *name);
    if (!movie) return true;
    ScreenFade f;
    f.language = assets->language;
    f.kind = mark ? kFadeMarkedMovie : kFadeMovie;
    f.mark_bit = mark.value_or(0);
    f.movie = m;
    // The two movies that open on white.
    f.effect_level = (localized & ~32) == 5 ? 1.0f : 0.0f;
    f.skippable = !mark || *mark >= 16 || (movie_flags >> *mark) & 1;
    screen_fade = f;
    saved_movie_mode = std::exchange(movie_mode, true);
    saved_auto = std::exchange(auto_mode, false);
    saved_skip_mode = std::exchange(skip_mode, false);
    return true;
}

void Game::play_movie(render::Renderer& renderer, std::string_view name) {
    auto player = [&]() -> Result<movie::MoviePlayer> {
        const std::string path = TRY(assets->resolve_data_path(fmt::format("movie/{}.mp4", name)));
        return movie::MoviePlayer::open(renderer, path, false);
    }();
    if (!player) {
        LOG_WARN(kCommandsLog, "movie {}: {}", name, player.error());
        return;
    }
    player->start_audio();
    movie = std::make_unique<movie::MoviePlayer>(std::move(*player));
}

void Game::play_opening_movie(render::Renderer& renderer) {
    if (screen_fade.active()) end_movie();
    play_movie(renderer, kOpeningNames[std::min<uint64_t>(assets->language, 3)]);
    if (!movie) return;
    vars.set(var_names::kStaffSequence, 1);
    ScreenFade f;
    f.language = assets->language;
    f.kind = kFadeMovie;
    f.movie = -1;
    f.skippable = true;
    f.reset_f36 = true;
    screen_fade = f;
    saved_movie_mode = std::exchange(movie_mode, true);
    saved_auto = std::exchange(auto_mode, false);
    saved_skip_mode = std::exchange(skip_mode, false);
}

void Game::end_movie() {
    if (std::unique_ptr<movie::MoviePlayer> player = std::exchange(movie, nullptr)) player->stop();
    sound->movie_data.reset();
    if (sound->movie_handle) sound->movie_handle->stop(0.1);
    if (!screen_fade.active()) return;
    if (screen_fade.kind == kFadeMarkedMovie && screen_fade.mark_bit < 16)
        movie_flags = uint16_t(movie_flags | (1u << screen_fade.mark_bit));
    if (screen_fade.reset_f36) vars.set(var_names::kStaffSequence, 0);
    movie_mode = saved_movie_mode;
    auto_mode = saved_auto;
    skip_mode = saved_skip_mode;
    screen_fade.kind = kFadeNone;
}

void Game::stop_movie() {
    if (movie) {
        movie->stop();
        movie->finished = true;
    }
    sound->movie_data.reset();
    if (sound->movie_handle) sound->movie_handle->stop(0.1);
}

void Game::play_title_movie(render::Renderer& renderer) {
    auto player = [&]() -> Result<movie::MoviePlayer> {
        const std::string file =
            fmt::format("movie/titlebg{}.mp4", title_movie_number(var(var_names::kTitleScreenStage)));
        const std::string path = TRY(assets->resolve_data_path(file));
        return movie::MoviePlayer::open(renderer, path, true);
    }();
    if (!player) {
        LOG_WARN(kCommandsLog, "title movie: {}", player.error());
        return;
    }
    player->loop_start = kTitleLoopStart;
    movie = std::make_unique<movie::MoviePlayer>(std::move(*player));
}

void Game::play_title_bgm() { play_bgm(var(var_names::kTitleScreenStage) == 5 ? 72 : 2, 0, 1.0f, 0.0); }

void Game::refresh_title_screen_var(bool reset) {
    int32_t next = 0;
    if (!reset) {
        switch (var(var_names::kTitleScreenStage)) {
        case 0: next = bitset_test(node_bits, kTitleNodeFirst) ? 1 : 0; break;
        case 1: next = bitset_test(node_bits, kTitleNodeSecond) ? 3 : 1; break;
        case 3: next = bitset_test(node_bits, kTitleNodeThird) ? 5 : 3; break;
        case 5: next = 5; break;
        default: next = 0; break;
        }
    }
    vars.set(var_names::kTitleScreenStage, next);
}

}  // namespace ostrel::game
