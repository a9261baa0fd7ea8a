#pragma once
// A game opened on a sample game folder with a headless renderer, and helpers that put
// a script of the test's own in place of the current scene.

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/message_fonts.hpp"
#include "globals/engine_globals.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/scene_script_writer.hpp"

namespace ostrel::game::test {

// One sample game folder per variant and set of part switches, written once.
inline const testing::SampleGame& shared_sample(unsigned variant, bool disp = true, bool border = true,
                                                bool rules = true) {
    static std::map<std::tuple<unsigned, bool, bool, bool>, std::unique_ptr<testing::SampleGame>> games;
    auto& slot = games[{variant, disp, border, rules}];
    if (!slot) {
        testing::SampleGameOptions options;
        options.font.clear();
        options.disp_parts = disp;
        options.border_parts = border;
        options.rule_images = rules;
        slot = std::make_unique<testing::SampleGame>(variant, options);
    }
    return *slot;
}

// The motion tables of a shared sample game, built once, after its store was first
// opened (which installs the title's loop starts, as a start reads the title tables
// first); each fixture's game takes a copy.
inline const motion::MotionTables& shared_motion_tables(const testing::SampleGame& sample) {
    static std::map<const testing::SampleGame*, motion::MotionTables> built;
    auto [at, added] = built.try_emplace(&sample);
    if (added)
        if (auto motion = motion::MotionTables::build(sample.bundle)) at->second = std::move(*motion);
    return at->second;
}

// The system sounds played while the capture ran, in order.
inline std::vector<uint64_t> played_system_sounds(log::ScopedCapture& capture) {
    std::vector<uint64_t> out;
    for (const auto& r : capture.capture().records())
        if (r.target == "ostrel::game" && r.message.starts_with("system sound "))
            out.push_back(std::stoull(r.message.substr(13)));
    return out;
}

// A script's text parsed as a scene.
inline std::shared_ptr<const vm::ParsedScene> parsed_script(const std::string& text) {
    return std::make_shared<const vm::ParsedScene>(
        vm::parse_scene_script(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

// A scene of the test's own at `index` of the asset store's cache.
inline void replace_scene(Game& game, uint64_t index, const testing::SceneScriptWriter& w) {
    game.assets->parsed_scenes[index] = parsed_script(w.text());
}

struct GameFixture {
    // `render_scale` sizes the render targets the game makes (1920x1080 logical at any scale).
    explicit GameFixture(unsigned variant, bool disp = true, bool border = true, bool rules = true,
                         float render_scale = 1.0f) {
        reset_engine_globals();
        set_system_locale_override(std::string("ja-jp"));
        set_title_variant(TitleVariant(variant));
        const testing::SampleGame& sample = shared_sample(variant, disp, border, rules);
        renderer = testing::headless_renderer(64, 36);
        if (render_scale != 1.0f) renderer->set_render_scale(render_scale);
        auto store = sample.open_ok();
        game = Game::create(std::move(store), shared_motion_tables(sample), MessageFonts{}, *renderer);
        facts = sample.facts;
    }
    ~GameFixture() {
        game.reset();
        set_system_locale_override(std::nullopt);
        reset_engine_globals();
    }

    // Makes `text` the current scene, running from its first command.
    void load_script(const std::string& text) {
        game->scene = parsed_script(text);
        game->pc = 0;
        game->wait = WaitState::none();
        game->ended = false;
    }
    void load_script(const testing::SceneScriptWriter& w) { load_script(w.text()); }
    // One command as a scene of its own.
    void load_command(const std::string& name, const std::vector<std::string>& args = {}) {
        testing::SceneScriptWriter w;
        w.command(name, args);
        load_script(w);
    }
    void step(float dt = 16.666666f) { game->script_step(*renderer, dt, true); }
    // DejaVu Sans as the main message font set (the sample games carry no font).
    void use_latin_fonts() {
        auto set = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        ASSERT_TRUE(set);
        *game->fonts = std::move(*set);
    }
    void tick(float dt = 16.666666f) { game->tick(*renderer, dt); }
    // Ticks until the script ends or `limit` frames have passed; the frame count.
    int run_until_ended(int limit, float dt = 16.666666f) {
        int n = 0;
        while (!game->ended && n < limit) {
            tick(dt);
            ++n;
        }
        return n;
    }

    // DejaVu Sans as the message fonts, and 72 window parts told apart by their width
    // (100 + index), for the tests that draw text as data.
    void use_drawing_fonts_and_parts() {
        auto set = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        EXPECT_TRUE(set);
        if (set) *game->fonts = std::move(*set);
        game->window_parts.clear();
        for (uint32_t i = 0; i < 72; ++i)
            game->window_parts.push_back(renderer->create_dynamic_texture(100 + i, 200, false, "part"));
    }

    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<Game> game;
    testing::SampleGameFacts facts;
};

}  // namespace ostrel::game::test
