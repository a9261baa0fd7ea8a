// The gallery's open page. Until the gallery's table is read no page lists an image.
#include "ui/ui.hpp"

namespace ostrel::ui {

std::span<const uint64_t> Ui::gallery_index_list() const { return {}; }

}  // namespace ostrel::ui
