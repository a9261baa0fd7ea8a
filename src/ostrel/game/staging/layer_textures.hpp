#pragma once
// What the textures of a saved layer are requested with.

#include "game/model/snapshot.hpp"
#include "grade/grade.hpp"

namespace ostrel::game {

// The grade of a saved layer's texture: its preset when it is a real grade (2 or above)
// that the title's table has, else 0; its brightness and contrast when they were saved,
// else 1.0.
grade::GradeRequest saved_layer_grade(const SavedLayer& s);

}  // namespace ostrel::game
