#pragma once
// The menu's sparkles as particle quads of the "kirakira" part.

#include <vector>

#include "fx/particles.hpp"
#include "ui/draw/particles.hpp"

namespace ostrel::ui {

// One quad per ember in list order into `out` (emptied first, its storage kept). Embers
// grow in over their first second and flicker while they die away in their last.
void ember_quads(const EmberField& embers, std::vector<fx::ParticleQuad>& out);

}  // namespace ostrel::ui
