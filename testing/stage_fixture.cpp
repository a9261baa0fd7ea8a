/*
 * Sets up a game on a sample folder with a small headless renderer, and lets a test drive it by
 * single commands or by a whole script. The engine's global settings are shared by the process, so
 * the constructor sets them before the game is created and the destructor puts them back after the
 * game is gone. The lookup helpers read the game's layer records and assets directly.
 */
#include "testing/stage_fixture.hpp"

#include <map>
#include <stdexcept>

#include "assets/title_resources.hpp"
#include "game/model/message_fonts.hpp"
#include "globals/engine_globals.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"

namespace ostrel::testing {
namespace {

// Written on first use and kept until the program ends, so later fixtures of the same variant
// share one folder.
const SampleGame& stage_sample(unsigned variant) {
    static std::map<unsigned, std::unique_ptr<SampleGame>> games;
    auto& slot = games[variant];
    if (!slot) {
        SampleGameOptions options;
        options.font.clear();
        slot = std::make_unique<SampleGame>(variant, options);
    }
    return *slot;
}

}  // namespace

StageFixture::StageFixture(unsigned variant) {
    reset_engine_globals();
    set_system_locale_override(std::string("ja-jp"));
    set_title_variant(TitleVariant(variant));
    const SampleGame& sample = stage_sample(variant);
    // The title tables (the image-name map among them) come from the game folder, as
    // the start-up finds them.
    set_resource_search_path({sample.dir.path()});
    renderer = headless_renderer(64, 36);
    // If the motion tables cannot be built, the game gets empty ones instead of failing.
    auto motion = motion::MotionTables::build(sample.bundle);
    game = game::Game::create(sample.open_ok(), motion ? std::move(*motion) : motion::MotionTables{},
                              game::MessageFonts{}, *renderer);
    game->wait = game::WaitState::none();
    facts = sample.facts;
}

StageFixture::~StageFixture() {
    // The game goes first, while the globals it was created under are still set. The renderer
    // outlives it, being an earlier member.
    game.reset();
    set_resource_search_path({});
    set_system_locale_override(std::nullopt);
    reset_engine_globals();
}

vm::ScriptCommand StageFixture::command(const std::string& name, const std::vector<std::string>& args) {
    vm::ScriptCommand cmd;
    cmd.kind = vm::CommandKind::Command;
    cmd.name = name;
    // Only a four-character name is turned into a code; other lengths get 0.
    cmd.code = name.size() == 4 ? vm::command_code(name) : 0;
    cmd.args = args;
    return cmd;
}

void StageFixture::run(const std::string& name, const std::vector<std::string>& args) {
    game->execute_command(*renderer, command(name, args));
}

void StageFixture::run_image(const std::string& name, const std::vector<std::string>& args) {
    if (!game->run_image_command(*renderer, command(name, args)))
        throw std::runtime_error(name + " is not an image command");
}

// Position, wait and end flag are reset along with the scene; otherwise a script loaded after
// another could start midway, waiting or already ended.
void StageFixture::load_script(const std::string& text) {
    game->scene = std::make_shared<const vm::ParsedScene>(
        vm::parse_scene_script(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    game->pc = 0;
    game->wait = game::WaitState::none();
    game->ended = false;
}

void StageFixture::step(float dt_ms) { game->script_step(*renderer, dt_ms, true); }

const stage::LayerRecord* StageFixture::layer(size_t slot) const {
    // The range check comes first, so a slot past the end gives null and is never used as an
    // index.
    if (slot >= stage::kLayerSlots || !game->layers.records[slot]) return nullptr;
    return &*game->layers.records[slot];
}

const stage::StageImage* StageFixture::image(size_t slot) const {
    const stage::LayerRecord* r = layer(slot);
    return r ? r->image() : nullptr;
}

const StagePicture& StageFixture::picture(const std::string& name) {
    for (const StagePicture& p : stage_pictures())
        if (p.name == name) return p;
    throw std::runtime_error("no stage picture " + name);
}

uint64_t StageFixture::image_index(const std::string& name) const {
    const auto index = game->assets->image_index_of(name);
    if (!index) throw std::runtime_error("no image " + name);
    return *index;
}

}  // namespace ostrel::testing
