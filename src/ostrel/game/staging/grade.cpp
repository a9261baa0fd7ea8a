// Stage commands that colour a layer: the colour mode and multiplier, the brightness
// and contrast factors, and the grade request that follows from them.

#include "game/game.hpp"
#include "game/model/layer_grade.hpp"
#include "game/staging/stage_commands.hpp"
#include "grade/grade.hpp"

namespace ostrel::game {
namespace {

using vm::command_code;
using vm::CommandArgs;

// A shared record keeps the grade of the picture already shown, so it is left out along with
// layers that have no pending show.
bool grade_pending_layer(const stage::LayerRecord& rec) { return rec.pending_show && !rec.content_shared; }

void set_colour_mode(stage::LayerTable& table, const vm::ScriptCommand& cmd) {
    const int32_t n = CommandArgs::int_or(cmd, 0, -1);
    const int32_t mode = CommandArgs::int_or(cmd, 1, 0);
    stage::LayerRecord* rec = used_layer(table, n);
    // An unused layer or a mode outside 0..82 leaves everything as it was.
    if (!rec || mode < 0 || mode > 82) return;
    stage::LayerColour colour{};
    if (const auto c = CommandArgs::int_(cmd, 2)) {
        const uint32_t v = uint32_t(*c);
        // Splits 0xRRGGBB and ignores the bits above: 0xFF8000 gives 1, about 0.5 and 0.
        colour = {float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f, float(v & 0xFF) / 255.0f};
    }
    rec->colour_mode = mode;
    // The colour argument counts in mode 1 alone; the other modes multiply by white.
    rec->colour_mul = mode == 1 ? colour : stage::LayerColour{1, 1, 1};
    if (grade_pending_layer(*rec)) {
        // Mode 0 drops both the tint and the shader, modes from 2 drop just the tint, and mode 1
        // leaves both.
        if (mode == 0) {
            rec->tint.reset();
            rec->shader_kind = 0;
        } else if (mode >= 2) {
            rec->tint.reset();
        }
    }
    refresh_layer_grade(table, n);
}

}  // namespace

// To be called after a colour mode or grade factor has been changed. A regrade is flagged when the
// request update returns true, and then for image content alone, since a plain colour has no image
// to grade.
void refresh_layer_grade(stage::LayerTable& table, int32_t n) {
    stage::LayerRecord* rec = used_layer(table, n);
    if (!rec || !grade_pending_layer(*rec)) return;
    if (update_layer_grade_request(*rec))
        rec->regrade_pending = std::holds_alternative<std::shared_ptr<const stage::StageImage>>(rec->content);
}

bool run_grade_command(Game& g, const vm::ScriptCommand& cmd) {
    const int32_t n = CommandArgs::int_or(cmd, 0, -1);
    switch (cmd.code) {
    case command_code("STEC"):
        set_colour_mode(g.layers, cmd);
        return true;
    case command_code("SNX2"):
        if (auto* rec = used_layer(g.layers, n)) {
            const auto v = CommandArgs::int_(cmd, 1);
            // An argument of 51 gives 1.2 and -255 gives 0; a missing one restores the neutral 1.
            rec->grade_factors[0] = v ? 1.0f + float(*v) / 255.0f : 1.0f;
            refresh_layer_grade(g.layers, n);
        }
        return true;
    case command_code("SNX3"):
        if (auto* rec = used_layer(g.layers, n)) {
            const auto v = CommandArgs::int_(cmd, 1);
            // Counted in hundredths: 20 gives 1.2, and a missing argument gives 1.
            rec->grade_factors[1] = v ? 1.0f + float(*v) * 0.01f : 1.0f;
            refresh_layer_grade(g.layers, n);
        }
        return true;
    case command_code("SNX4"):
        // Kept with the record and its captures; nothing draws with them.
        if (auto* rec = used_layer(g.layers, n); rec && g.second_title()) {
            rec->grade_factors[2] = float(CommandArgs::int_or(cmd, 1, 0));
            rec->grade_factors[3] = float(CommandArgs::int_or(cmd, 2, 0));
        }
        return true;
    default:
        return false;
    }
}

}  // namespace ostrel::game
