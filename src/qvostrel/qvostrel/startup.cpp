#include "qvostrel/startup.hpp"

#include <atomic>
#include <charconv>
#include <cmath>
#include <system_error>
#include <tuple>

#include "assets/asset_store.hpp"
#include "assets/data_paths.hpp"
#include "assets/romfs.hpp"
#include "assets/title_resources.hpp"
#include "audio/host_pull.hpp"
#include "base/channel.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "format/scene_table.hpp"
#include "game/model/message_fonts.hpp"
#include "game/model/script_var_names.hpp"
#include "globals/engine_globals.hpp"
#include "motion/motion_tables.hpp"
#include "qvostrel/engine.hpp"
#include "qvostrel/worker.hpp"
#include "savedata/layout.hpp"
#include "savedata/save_file.hpp"

namespace qvostrel {
namespace {

namespace fs = std::filesystem;

std::atomic<GpuInstanceHook> g_gpu_instance_hook{nullptr};

constexpr float kFirstFrameMs = 16.666666f;

// The error texts of a build, for a start and for a rebuild after a device loss.
struct BuildTexts {
    const char* open;
    const char* motion;
    const char* fonts;
};
constexpr BuildTexts kStartTexts{"opening Ostrel romfs archives and scripts", "loading Ostrel motion tables",
                                 "loading Ostrel message fonts"};
constexpr BuildTexts kRebuildTexts{"reopening Ostrel romfs archives after device loss", "reloading Ostrel motion tables",
                                   "reloading Ostrel message fonts after device loss"};

// The fan-translation mode of a start: 0 off, 1 on for the first title's Japanese
// edition only, anything else as the game folder shows.
bool fan_translation_for(int32_t mode, const ostrel::assets::RomfsLocation& location, ostrel::TitleVariant variant) {
    if (mode == 0) return false;
    if (mode == 1) return variant == 0;
    return ostrel::assets::detect_translation_mod(location, variant);
}

// What a start reads beside the renderer: the executable tables, the motion data in
// them, the save file's language, the asset store and the soft-mask rows need no GPU,
// and loading the GPU driver is the longest step of a first start.
struct TableRead {
    ostrel::Result<ostrel::format::ExeBundle> bundle;
    std::optional<ostrel::Result<ostrel::motion::MotionData>> motion_data;
    uint16_t saved_language = 0;
    std::optional<ostrel::Result<std::unique_ptr<ostrel::assets::AssetStore>>> store;
    std::optional<ostrel::Result<std::vector<std::vector<uint8_t>>>> border_rows;
};

// The folders the asset store opens.
struct StoreSource {
    fs::path data_dir;
    std::optional<fs::path> mod_dir;
};

TableRead read_tables(ostrel::TitleVariant variant, const StoreSource& source) {
    TableRead read;
    read.bundle = ostrel::load_exe_tables_for_variant(variant).context("loading Ostrel executable tables");
    if (!read.bundle) return read;
    read.motion_data = ostrel::motion::MotionTables::read_data(*read.bundle);
    // The save probe: only its language setting is wanted. A save file that cannot be
    // read is set aside now, before anything could write a blank image over it (its
    // faults are collected on the worker).
    read.saved_language = ostrel::savedata::SaveImage::load().language_setting();
    read.store = ostrel::assets::AssetStore::open(source.data_dir, source.mod_dir, *read.bundle,
                                                  static_cast<int16_t>(read.saved_language));
    if (*read.store) read.border_rows = ostrel::assets::load_border_parts(***read.store);
    return read;
}

// The reading takes a fraction of a second; a thread that has not answered by then
// fails the start rather than hold it.
constexpr std::chrono::milliseconds kTableReadDeadline{60000};

// The tables read on a background thread (joined with the engine's other threads at
// the session's end), or here when no thread could be started.
class TablesAhead {
public:
    TablesAhead(ostrel::TitleVariant variant, StoreSource source) : variant_(variant), source_(std::move(source)) {
        auto [tx, rx] = ostrel::make_reply<TableRead>();
        // Shared: the thread's function is copyable, the answering end is not.
        auto answer = std::make_shared<ostrel::ReplySender<TableRead>>(std::move(tx));
        auto started = ostrel::spawn_background("qvostrel-tables", [variant, source = source_, answer] {
            try {
                (void)answer->send(read_tables(variant, source));
            } catch (...) {
                TableRead failed;
                failed.bundle = ostrel::fail("reading Ostrel executable tables failed: {}",
                                             describe_panic_payload(std::current_exception()));
                (void)answer->send(std::move(failed));
            }
        });
        if (started) answer_ = std::move(rx);
    }

    TableRead take() {
        if (!answer_) return read_tables(variant_, source_);
        ostrel::RecvStatus status = ostrel::RecvStatus::Ok;
        std::optional<TableRead> read = answer_->wait_for(kTableReadDeadline, &status);
        if (read) return std::move(*read);
        TableRead failed;
        failed.bundle = status == ostrel::RecvStatus::Timeout
                            ? ostrel::fail("reading Ostrel executable tables did not finish within {} ms",
                                           kTableReadDeadline.count())
                            : ostrel::fail("reading Ostrel executable tables ended without an answer");
        return failed;
    }

private:
    ostrel::TitleVariant variant_;
    StoreSource source_;
    std::optional<ostrel::ReplyReceiver<TableRead>> answer_;
};

}  // namespace

void set_gpu_instance_hook(GpuInstanceHook hook) { g_gpu_instance_hook.store(hook); }

ostrel::gpu::InstanceDesc engine_gpu_instance() {
    const GpuInstanceHook hook = g_gpu_instance_hook.load();
    return hook ? hook() : ostrel::gpu::InstanceDesc{};
}

StartScene parse_start_scene(std::string_view text) {
    StartScene out;
    std::string_view scene = text;
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        scene = text.substr(0, colon);
        out.label = std::string(text.substr(colon + 1));
    }
    std::string_view digits = scene;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes no sign of its own here: "+-3" and "-3" stay names.
    if (!digits.empty() && digits.front() != '-' && ec == std::errc() && end == digits.data() + digits.size())
        out.scene = value;
    else
        out.scene = std::string(scene);
    return out;
}

ostrel::Result<std::unique_ptr<ostrel::render::Renderer>> create_engine_renderer(float render_scale,
                                                                                  bool display_flag) {
    const float scale = std::fmin(std::fmax(render_scale, 0.5f), 2.0f);
    const auto [width, height] = offscreen_size(scale);
    auto renderer = TRY(ostrel::render::Renderer::create(width, height, engine_gpu_instance()));
    renderer->present_nearest = display_flag;
    renderer->set_render_scale(scale);
    return renderer;
}

ostrel::Result<std::unique_ptr<ostrel::game::Game>> build_game(GameBuild build, const ostrel::format::ExeBundle& bundle,
                                                              ostrel::render::Renderer& renderer) {
    const BuildTexts& texts = build.rebuilding ? kRebuildTexts : kStartTexts;
    auto store = TRY((build.store ? std::move(*build.store)
                                  : ostrel::assets::AssetStore::open(build.data_dir, build.mod_dir, bundle, build.language))
                         .context("{}", texts.open));
    if (auto rows = build.border_rows ? std::move(*build.border_rows) : ostrel::assets::load_border_parts(*store)) {
        renderer.upload_soft_lut(*rows);
    } else if (!build.rebuilding) {
        // A warning, not a detail: a game without the border atlas draws its clip insets
        // without their soft edges.
        LOG_WARN("qvostrel", "clip inset mask optional LUT unavailable: {}", rows.error().chain());
    }
    ostrel::Result<ostrel::motion::MotionData> motion_data =
        build.motion_data ? std::move(*build.motion_data) : ostrel::motion::MotionTables::read_data(bundle);
    auto motion = ostrel::motion::MotionTables::from_bundle_data(
        TRY(std::move(motion_data).context("{}", texts.motion)));
    // A refused or missing main font stops the start.
    ostrel::game::MessageFonts fonts =
        TRY(ostrel::game::load_message_fonts(*store, renderer).context("{}", texts.fonts));
    std::unique_ptr<ostrel::game::Game> game =
        build.sound ? ostrel::game::Game::from_parts(std::move(store), std::move(motion), std::move(fonts), renderer,
                                                     std::move(build.sound))
                    : ostrel::game::Game::create(std::move(store), std::move(motion), std::move(fonts), renderer);
    auto shared = std::make_shared<ostrel::game::SessionShared>();
    shared->text_layout = std::move(build.text_layout);
    game->attach_session_shared(std::move(shared));
    game->movie_skip_setting = build.skip_movies ? 1 : 0;
    return game;
}

bool title_parts_exist(const ostrel::assets::AssetStore& store) {
    return store.allui && store.allui->find_entry(store.localized_name("TITLE_PARTS")).has_value();
}

// A start scene the game lacks; the error names the game's scenes (the first 64), so
// that the host can say what it may ask for.
static ostrel::Error unknown_start_scene(const std::vector<std::string>& names, std::string_view scene) {
    constexpr size_t kListed = 64;
    std::string list;
    for (size_t i = 0; i < names.size() && i < kListed; ++i)
        list += fmt::format("{}{} {}", i == 0 ? "" : ", ", i, names[i]);
    if (names.size() > kListed) list += fmt::format(", ... ({} in all)", names.size());
    return ostrel::Error(fmt::format("unknown start scene '{}'; the game's scenes (number and name): {}", scene,
                                     names.empty() ? std::string("none") : list));
}

ostrel::Result<void> enter_first_position(ostrel::game::Game& game, ostrel::ui::Ui& ui,
                                          ostrel::render::Renderer& renderer,
                                          const std::optional<std::string>& start_scene, bool title_parts,
                                          bool skip_intro) {
    if (!start_scene) {
        if (title_parts) {
            ui.enter_first_screen(game, renderer, skip_intro);
        } else {
            game.enter_scene(0, std::nullopt);
            ui.enter_game_screen();
        }
        return {};
    }
    const StartScene start = parse_start_scene(*start_scene);
    uint64_t index = 0;
    if (const uint64_t* number = std::get_if<uint64_t>(&start.scene)) {
        index = *number;
    } else {
        const std::string& name = std::get<std::string>(start.scene);
        const auto found = ostrel::format::scene_index_by_name(game.assets->scene_table.names, name);
        if (!found) return std::unexpected(unknown_start_scene(game.assets->scene_table.names, name));
        index = *found;
    }
    // A start that names a scene or label the game lacks is the host's mistake: it is
    // refused rather than run from a game that already ended or from the scene's start.
    const std::string scene_text = std::get_if<uint64_t>(&start.scene) ? fmt::format("{}", index)
                                                                      : std::get<std::string>(start.scene);
    std::shared_ptr<const ostrel::vm::ParsedScene> scene = game.assets->parsed_scene(index);
    if (!scene) return std::unexpected(unknown_start_scene(game.assets->scene_table.names, scene_text));
    // Labels beginning "@" name positions, not entries of the label map.
    if (start.label && !start.label->starts_with('@') && !scene->label_index(*start.label))
        return ostrel::fail("unknown label '{}' in start scene '{}'", *start.label, scene_text);
    if (!game.enter_scene(index, start.label ? std::optional<std::string_view>(*start.label) : std::nullopt))
        return std::unexpected(unknown_start_scene(game.assets->scene_table.names, scene_text));
    if (index != 0) game.set_var(ostrel::game::var_names::kLineMode, 1);
    ui.enter_game_screen();
    return {};
}

ostrel::Result<void> start_engine(WorkerContext& context, std::vector<uint8_t>& frame) {
    if (context.engine) return ostrel::fail("QvOstrel session already started");
    const SessionConfig& config = context.config;
    std::error_code ec;
    fs::create_directories(config.save_root, ec);
    if (ec || !fs::is_directory(config.save_root)) {
        ostrel::Error error(ec ? ec.message() : std::string("not a directory"));
        return ostrel::fail(std::move(error).add_context(fmt::format("creating save directory {}", config.save_root)));
    }
    if (config.extra_root) fs::create_directories(*config.extra_root, ec);  // optional: failures ignored

    const std::optional<fs::path> mod_root =
        config.mod_root ? std::optional<fs::path>(*config.mod_root) : std::nullopt;
    const auto location = ostrel::assets::locate_romfs_folders(config.game_root, mod_root);
    if (!location)
        return ostrel::fail("No Ostrel romfs files (allscr.mrg / script_text.mrg) found in {}", config.game_root);

    ostrel::reset_engine_globals();
    ostrel::audio::host_pull_clear();
    ostrel::audio::host_pull_configure(true, config.sample_rate);
    const ostrel::TitleVariant variant = ostrel::assets::detect_title_variant(location->romfs_dir);
    ostrel::set_title_variant(variant);
    const bool fan_translation = fan_translation_for(config.corvaline_mode, *location, variant);
    ostrel::set_fan_translation_mode(fan_translation);
    ostrel::set_savedata_root(ostrel::savedata::save_file_in_folder(config.save_root));
    if (config.language >= 0) {
        ostrel::set_default_language(static_cast<ostrel::Language>(config.language));
        ostrel::set_language_override(static_cast<ostrel::Language>(config.language));
    } else {
        ostrel::set_default_language(ostrel::default_language_for_variant(variant));
        ostrel::clear_language_override();
    }

    // The title resources are looked up beside the game data (the modification folder
    // first) before the built-in folders.
    std::vector<std::string> resource_folders;
    if (location->mod_dir) resource_folders.push_back(*location->mod_dir);
    resource_folders.push_back(location->romfs_dir);
    ostrel::set_resource_search_path(std::move(resource_folders));
    TablesAhead tables(variant, StoreSource{location->romfs_dir, location->mod_dir});
    auto renderer = TRY(create_engine_renderer(config.render_scale, config.display_flag)
                            .context("creating offscreen GPU renderer for Ostrel"));
    TableRead read = tables.take();
    const auto bundle = TRY(std::move(read.bundle));

    GameBuild build;
    build.data_dir = location->romfs_dir;
    build.mod_dir = location->mod_dir;
    build.language = static_cast<int16_t>(read.saved_language);
    build.text_layout = context.text_layout;
    build.skip_movies = config.skip_movies;
    build.motion_data = std::move(read.motion_data);
    build.store = std::move(read.store);
    build.border_rows = std::move(read.border_rows);
    auto game = TRY(build_game(std::move(build), bundle, *renderer));
    const bool title_parts = title_parts_exist(*game->assets);
    auto ui = ostrel::ui::Ui::create(*game, *renderer);
    TRY(enter_first_position(*game, *ui, *renderer, config.start_scene, title_parts, config.skip_intro));
    if (game->fatal_error) return ostrel::fail("{}", *game->fatal_error);

    EngineInstance instance;
    std::tie(instance.width, instance.height) = offscreen_size(config.render_scale);
    instance.stride = instance.width * 4;
    instance.fan_translation = fan_translation;
    instance.running = true;
    instance.title_variant = variant;
    instance.renderer = std::move(renderer);
    instance.game = std::move(game);
    instance.ui = std::move(ui);
    TRY(engine_frame(instance, frame, kFirstFrameMs));
    // A successful start ends any earlier fault: the host reads a cached fault as live.
    {
        std::lock_guard lock(context.shared_status->lock);
        context.shared_status->data.fault_message.reset();
        context.shared_status->data.fault_document.reset();
    }
    context.engine = std::move(instance);
    return {};
}

}  // namespace qvostrel
