#pragma once
// The second title's part tables: each page registers the ids it draws by.

#include <span>

#include "ui/model/orvain_part_registry.hpp"

namespace ostrel::ui {

// The part tables, each registered by the page that uses it.
std::span<const PartRef> menu_part_refs();       // "MENU_PARTS" 395..401
std::span<const PartRef> save_part_refs();       // "SAVE_PARTS" 405..418
std::span<const PartRef> dialog_part_refs();     // "DIALOG_PARTS" 485, 486
std::span<const PartRef> conf_part_refs();       // "CONF_PARTS" 491..515
std::span<const PartRef> modepnl_part_refs();    // "MODEPNL_PARTS" 526, 527
std::span<const PartRef> disp_part_refs();       // "DISP_PARTS" 51..99 (42 ids)
std::span<const PartRef> extra_part_refs();      // "EXTRA_PARTS" 3624..3637
std::span<const PartRef> sound_part_refs();      // "SOUND_PARTS" 3639..3655
std::span<const PartRef> cg_part_refs();         // "CG_PARTS" 3656..4056
std::span<const PartRef> archive_part_refs();    // "ARCHIVE_PARTS" 4201..4269
std::span<const PartRef> archthumb_part_refs();  // "ARCHTHUMB_PARTS" 4281..4416
std::span<const PartRef> border_part_refs();     // "BORDER_PARTS" 242

}  // namespace ostrel::ui
