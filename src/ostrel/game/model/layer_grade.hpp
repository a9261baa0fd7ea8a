#pragma once
// The grade a layer record asks for, from its colour mode and grade factors.

#include "stage/layer_table.hpp"

namespace ostrel::game {

// The grade a layer's colour mode and grade factors ask for becomes its grade request;
// a layer in colour mode 1 also takes its multiplier through the levels as its tint.
// Whether the request changed.
bool update_layer_grade_request(stage::LayerRecord& rec);

}  // namespace ostrel::game
