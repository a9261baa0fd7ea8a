#pragma once
// The second title's music room (its record and entry points are in
// ui/model/orvain_sound.hpp).

#include "ui/model/orvain_sound.hpp"
