/*
 * Puts a single command straight into the game's executor, with no script around it and no frame
 * step. The layer helpers overwrite a slot with a fresh record and return the stored one, not the
 * local copy. A test can therefore keep that reference, run a command and read its effect.
 */
#pragma once
// A test game that runs single stage commands through the executor, with helpers that
// put colour and image layers into slots.

#include <memory>
#include <string>
#include <vector>

#include "tests/game/game_fixture.hpp"

namespace ostrel::game::test {

struct StageCommandFixture : GameFixture {
    using GameFixture::GameFixture;

    void run(const std::string& name, std::vector<std::string> args = {}) {
        vm::ScriptCommand c;
        c.name = name;
        c.args = std::move(args);
        c.kind = vm::CommandKind::Command;
        // The executor gets the code as well as the name, so both must agree.
        c.code = vm::command_code(name);
        game->execute_command(*renderer, c);
    }
    stage::LayerRecord& colour_layer(size_t slot) {
        stage::LayerRecord rec;
        rec.content = stage::LayerColour{0.5f, 0.5f, 0.5f};
        game->layers.replace_layer(int32_t(slot), rec);
        return layer(slot);
    }
    stage::LayerRecord& image_layer(size_t slot, std::string name = "IMG0001") {
        stage::LayerRecord rec;
        rec.name = std::move(name);
        rec.content = std::make_shared<const stage::StageImage>(
            stage::StageImage{renderer->white(), {100, 50}, {50, 25}, 1.0f, false});
        game->layers.replace_layer(int32_t(slot), rec);
        return layer(slot);
    }
    // The slot must already hold a record, since it is dereferenced here.
    stage::LayerRecord& layer(size_t slot) { return *game->layers.records[slot]; }
};

}  // namespace ostrel::game::test
