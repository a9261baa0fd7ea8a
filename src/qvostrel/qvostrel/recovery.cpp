/*
 * Replaces an engine whose GPU device is gone. The old instance is taken out of the worker
 * context, its save data is persisted, and what must survive moves into a Kept before the instance
 * is torn down. The process-wide audio, variant and translation settings are then applied again,
 * and the new renderer, game and ui are built from the Kept, ending with one rendered frame. The
 * new instance enters the context only after all of that succeeded.
 */
#include "qvostrel/recovery.hpp"

#include <filesystem>
#include <limits>
#include <optional>
#include <tuple>

#include "assets/asset_store.hpp"
#include "assets/title_resources.hpp"
#include "audio/host_pull.hpp"
#include "base/log.hpp"
#include "globals/engine_globals.hpp"
#include "qvostrel/engine.hpp"
#include "qvostrel/startup.hpp"

namespace qvostrel {
namespace {

// What survives the old engine.
struct Kept {
    std::filesystem::path data_dir;
    std::optional<std::filesystem::path> mod_dir;
    int16_t language = -1;
    std::unique_ptr<ostrel::sound::SoundSystem> sound;
    bool skip_movies = false;
    uint8_t title_variant = 0;
    bool fan_translation = false;
    int32_t pointer_x = 0, pointer_y = 0;
    uint64_t frames_read_back = 0, frames_ticked = 0, frame_serial = 0;
    // The position to resume at: the game screen's current position when it could be
    // saved now.
    std::optional<ostrel::game::GameSnapshot> resume;
};

// Needs the game and ui still alive, and leaves the old game without its sound system, fit only
// for destruction.
Kept keep_from(EngineInstance& old) {
    Kept k;
    ostrel::game::Game& game = *old.game;
    k.data_dir = game.assets->data_dir;
    k.mod_dir = game.assets->override_dir;
    k.language = static_cast<int16_t>(game.assets->language);
    k.sound = std::move(game.sound);
    k.skip_movies = game.movie_skip_setting != 0;
    k.title_variant = old.title_variant;
    k.fan_translation = old.fan_translation;
    k.pointer_x = old.pointer_x;
    k.pointer_y = old.pointer_y;
    k.frames_read_back = old.frames_read_back;
    k.frames_ticked = old.frames_ticked;
    k.frame_serial = old.frame_serial;
    // With no ui, or on another screen, resume stays empty and the rebuild enters the first
    // position instead.
    if (old.ui && old.ui->is_on_game_screen()) k.resume = game.saveable_snapshot();
    return k;
}

// Builds and renders the new engine; on failure everything built is released.
ostrel::Result<EngineInstance> rebuild(WorkerContext& context, Kept& kept, std::vector<uint8_t>& frame) {
    // Scale and display flag come from the config, but language and movie skipping come from the
    // old game.
    const SessionConfig& config = context.config;
    auto renderer = TRY(create_engine_renderer(config.render_scale, config.display_flag)
                            .context("recreating offscreen GPU renderer after device loss"));
    const auto bundle =
        TRY(ostrel::load_exe_tables_for_variant(kept.title_variant).context("reloading Ostrel executable tables"));
    GameBuild build;
    build.data_dir = kept.data_dir;
    build.mod_dir = kept.mod_dir;
    build.language = kept.language;
    build.text_layout = context.text_layout;
    // From here the build owns the sound system and kept.sound is null; a failure before this line
    // leaves it in kept for the caller to release.
    build.sound = std::move(kept.sound);
    build.skip_movies = kept.skip_movies;
    build.rebuilding = true;
    auto game = TRY(build_game(std::move(build), bundle, *renderer));
    auto ui = ostrel::ui::Ui::create(*game, *renderer);
    if (kept.resume) {
        // The quiet load: the kept sound system plays on.
        game->reload_snapshot(*renderer, *kept.resume);
        ui->enter_game_screen();
    } else {
        // No position to resume at: the first screen again, with the intro skipped.
        TRY(enter_first_position(*game, *ui, *renderer, std::nullopt, title_parts_exist(*game->assets), true));
    }

    EngineInstance instance;
    instance.renderer = std::move(renderer);
    instance.game = std::move(game);
    instance.ui = std::move(ui);
    instance.frames_read_back = kept.frames_read_back;
    instance.frames_ticked = kept.frames_ticked;
    // Continues one past the old serial, so 41 becomes 42; at the maximum it stays there instead
    // of wrapping to 0.
    instance.frame_serial =
        kept.frame_serial == std::numeric_limits<uint64_t>::max() ? kept.frame_serial : kept.frame_serial + 1;
    instance.pointer_x = kept.pointer_x;
    instance.pointer_y = kept.pointer_y;
    std::tie(instance.width, instance.height) = offscreen_size(config.render_scale);
    // Rows carry no padding: a width of 640 gives a stride of 2560.
    instance.stride = instance.width * 4;
    instance.fan_translation = kept.fan_translation;
    instance.title_variant = kept.title_variant;
    instance.running = true;
    // A failed first frame fails the whole rebuild, and the instance is destroyed with the sound
    // system in it.
    TRY(engine_render_frame(instance, frame));
    return instance;
}

}  // namespace

ostrel::Result<void> recover_from_device_loss(WorkerContext& context, std::vector<uint8_t>& frame) {
    // The exchange empties the slot at once; a plain move would leave the optional engaged with a
    // moved-from engine.
    std::optional<EngineInstance> old = std::exchange(context.engine, std::nullopt);
    if (!old) return {};
    LOG_WARN("qvostrel", "Ostrel {} device lost; recreating offscreen renderer and restoring state",
             ostrel::gpu::backend_name(engine_gpu_instance().backend));
    // Comes before keep_from, while the old game is still whole.
    persist_savedata_or_report(context, *old);
    Kept kept = keep_from(*old);
    // The ui goes first because it was created on the game and renderer; all three are gone before
    // a new renderer is made.
    old->ui.reset();
    old->renderer.reset();
    old.reset();

    ostrel::audio::host_pull_configure(true, context.config.sample_rate);
    ostrel::set_title_variant(kept.title_variant);
    ostrel::set_fan_translation_mode(kept.fan_translation);
    auto rebuilt = rebuild(context, kept, frame);
    if (!rebuilt) {
        // The kept sound system goes with the failed build; nothing may stay registered.
        kept.sound.reset();
        ostrel::audio::host_pull_clear();
        return ostrel::fail(std::move(rebuilt).error());
    }
    context.engine = std::move(*rebuilt);
    return {};
}

}  // namespace qvostrel
