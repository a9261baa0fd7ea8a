#pragma once
// The second title's configuration page (its record and entry points are in
// ui/model/orvain_conf.hpp).

#include "ui/model/orvain_conf.hpp"
