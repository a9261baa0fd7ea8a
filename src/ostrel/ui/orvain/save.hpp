#pragma once
// The second title's save and load page (its record and entry points are in
// ui/model/orvain_save.hpp).

#include "ui/model/orvain_save.hpp"
