/*
 * Derives a layer's grade request and stores it only when it differs; in colour mode 1 the tint is
 * rewritten even when false is returned.
 */
#include "game/model/layer_grade.hpp"

#include "grade/grade.hpp"

namespace ostrel::game {

bool update_layer_grade_request(stage::LayerRecord& rec) {
    int32_t preset = 0;
    // Modes below 2, and modes the lookup does not find, keep preset 0.
    if (rec.colour_mode >= 2 && grade::grade_preset_lookup(uint32_t(rec.colour_mode))) preset = rec.colour_mode;
    const grade::GradeRequest request{preset, rec.grade_factors[0], rec.grade_factors[1], false};
    if (rec.colour_mode == 1) {
        const grade::Rgb tint = grade::grade_levels_pair(request, {rec.colour_mul.r, rec.colour_mul.g, rec.colour_mul.b});
        rec.tint = stage::LayerColour{tint[0], tint[1], tint[2]};
    }
    if (request == rec.grade_request) return false;  // equal in all three values, re-apply flag clear
    rec.grade_request = request;
    return true;
}

}  // namespace ostrel::game
