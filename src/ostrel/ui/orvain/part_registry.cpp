#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {

void OrvainPartRegistry::register_parts(game::Game&, render::Renderer&, std::span<const PartRef>) {}
const OrvainPartRegistry::Texture* OrvainPartRegistry::texture_by_id(uint32_t) const { return nullptr; }
void OrvainPartRegistry::reload_all(game::Game&, render::Renderer&) {}

std::span<const PartRef> menu_part_refs() { return {}; }
std::span<const PartRef> save_part_refs() { return {}; }
std::span<const PartRef> dialog_part_refs() { return {}; }
std::span<const PartRef> conf_part_refs() { return {}; }
std::span<const PartRef> modepnl_part_refs() { return {}; }
std::span<const PartRef> disp_part_refs() { return {}; }
std::span<const PartRef> extra_part_refs() { return {}; }
std::span<const PartRef> sound_part_refs() { return {}; }
std::span<const PartRef> cg_part_refs() { return {}; }
std::span<const PartRef> archive_part_refs() { return {}; }
std::span<const PartRef> archthumb_part_refs() { return {}; }
std::span<const PartRef> border_part_refs() { return {}; }

}  // namespace ostrel::ui
