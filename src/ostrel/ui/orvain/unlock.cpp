#include "ui/model/orvain_unlock.hpp"

namespace ostrel::ui {

bool orvain_unlock_flag(const game::Game&, uint32_t) { return false; }
bool orvain_all_unlock_flags_set(const game::Game&) { return false; }

}  // namespace ostrel::ui
