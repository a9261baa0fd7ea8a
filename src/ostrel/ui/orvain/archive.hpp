#pragma once
// The second title's archive page (its record and entry points are in
// ui/model/orvain_archive.hpp).

#include "ui/model/orvain_archive.hpp"
