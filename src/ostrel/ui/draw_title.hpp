#pragma once
// The menu's sparkles as particle quads of the "kirakira" part.

#include <vector>

#include "fx/particles.hpp"
#include "ui/particles.hpp"

namespace ostrel::ui {

// One quad per ember in list order, appended to `out` (emptied first), then the end
// marker.
void ember_quads(const EmberField& embers, std::vector<fx::ParticleQuad>& out);

}  // namespace ostrel::ui
