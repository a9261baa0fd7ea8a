#pragma once
// Building an engine instance: the steps that create the renderer, open the game data
// and build the game, shared by Start and by the rebuild after a lost GPU device, and
// the grammar of the start-scene option.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "format/exe_bundle.hpp"
#include "game/game.hpp"
#include "gpu/gpu.hpp"
#include "motion/motion_tables.hpp"
#include "qvostrel/diagnostics/text_layout.hpp"
#include "render/renderer.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/ui.hpp"

namespace qvostrel {

// The GPU instance that start-up and recovery create their renderer on. Tests choose
// the headless backend or inject faults through it; without a hook the default
// instance serves.
using GpuInstanceHook = ostrel::gpu::InstanceDesc (*)();
void set_gpu_instance_hook(GpuInstanceHook hook);
ostrel::gpu::InstanceDesc engine_gpu_instance();

// The start-scene option: a scene index (an optional "+" and decimal digits that fit
// in 64 bits) or a scene name, optionally followed by ":" and a label (possibly empty).
struct StartScene {
    std::variant<uint64_t, std::string> scene;
    std::optional<std::string> label;
};
StartScene parse_start_scene(std::string_view text);

// The renderer of a render scale (clamped to 0.5..2.0, sized by offscreen_size) with
// its display flag and render scale set. Errors carry no context of their own.
ostrel::Result<std::unique_ptr<ostrel::render::Renderer>> create_engine_renderer(float render_scale,
                                                                                  bool display_flag);

// What a game build needs besides the executable tables and the renderer.
struct GameBuild {
    std::filesystem::path data_dir;
    std::optional<std::filesystem::path> mod_dir;
    int16_t language = -1;  // the asset store's language; negative: the variant's default
    std::shared_ptr<TextLayoutStore> text_layout;
    // The sound system carried over a rebuild; a new one when absent.
    std::unique_ptr<ostrel::sound::SoundSystem> sound;
    bool skip_movies = false;
    // A rebuild after a device loss: its own error contexts, and no log line for
    // missing soft-mask rows.
    bool rebuilding = false;
    // The motion data of the executable tables when read ahead (a start reads it while
    // the renderer is made); read from the tables when absent. Its error is reported
    // where the motion tables are built, after the asset store opened.
    std::optional<ostrel::Result<ostrel::motion::MotionData>> motion_data;
    // The asset store and its soft-mask rows when opened ahead (a start opens them while
    // the renderer is made, in `language`); opened here when absent.
    std::optional<ostrel::Result<std::unique_ptr<ostrel::assets::AssetStore>>> store;
    std::optional<ostrel::Result<std::vector<std::vector<uint8_t>>>> border_rows;
};

// Opens the asset store, uploads the soft-mask rows, builds the motion tables (each from
// what was read ahead, when given) and the message fonts and makes the game around them.
ostrel::Result<std::unique_ptr<ostrel::game::Game>> build_game(GameBuild build, const ostrel::format::ExeBundle& bundle,
                                                              ostrel::render::Renderer& renderer);

// Whether the UI archive holds the current language's title parts.
bool title_parts_exist(const ostrel::assets::AssetStore& store);

// The first scene or screen: the start scene when one is configured (F822 set for an
// index other than 0), else the first screen when the title parts exist, else scene
// 0; the game screen shows but on the first-screen path. Errors: "unknown start scene
// '{}'" (no such name or index), "unknown label '{}' in start scene '{}'".
ostrel::Result<void> enter_first_position(ostrel::game::Game& game, ostrel::ui::Ui& ui,
                                          ostrel::render::Renderer& renderer,
                                          const std::optional<std::string>& start_scene, bool title_parts,
                                          bool skip_intro);

}  // namespace qvostrel
