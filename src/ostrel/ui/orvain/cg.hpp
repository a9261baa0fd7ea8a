#pragma once
// The second title's CG gallery (its record and entry points are in
// ui/model/orvain_cg.hpp).

#include "ui/model/orvain_cg.hpp"
