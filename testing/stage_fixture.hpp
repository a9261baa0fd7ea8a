#pragma once
// A test game over a sample game folder that holds the stage pictures
// (sample_game_stage.hpp): backgrounds with numbered variants, a rule image, the noise
// parts, the clock parts, BG_ERROR and the character pictures. Commands run through
// the executor, one at a time or as a scene of their own.

#include <memory>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "testing/sample_game.hpp"
#include "testing/sample_game_stage.hpp"

namespace ostrel::testing {

class StageFixture {
public:
    // A fresh game of the variant (0, 1 or 2) on a sample game written once per variant.
    explicit StageFixture(unsigned variant);
    ~StageFixture();
    StageFixture(const StageFixture&) = delete;
    StageFixture& operator=(const StageFixture&) = delete;

    // A four-letter command with its arguments ("" stands for an argument left empty).
    static vm::ScriptCommand command(const std::string& name, const std::vector<std::string>& args = {});
    // Runs one command through the executor.
    void run(const std::string& name, const std::vector<std::string>& args = {});
    // Runs one STCH, SCH2, STCG, CKDP or CKTT through the image-command family alone.
    void run_image(const std::string& name, const std::vector<std::string>& args = {});
    // Makes `text` (a scene script) the current scene from its first command.
    void load_script(const std::string& text);
    // One script step of `dt_ms`.
    void step(float dt_ms = 16.666666f);

    // The record in a slot; null when the slot is empty.
    const stage::LayerRecord* layer(size_t slot) const;
    // The picture a record shows (null for a colour or an empty slot).
    const stage::StageImage* image(size_t slot) const;
    // The row of a picture of the stage set by name; throws when unknown.
    static const StagePicture& picture(const std::string& name);
    // The image-table index of a name; throws when the table lacks it.
    uint64_t image_index(const std::string& name) const;

    std::unique_ptr<render::Renderer> renderer;
    std::unique_ptr<game::Game> game;
    SampleGameFacts facts;
};

}  // namespace ostrel::testing
