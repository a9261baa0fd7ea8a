#pragma once
// The second title's archive page (its record and entry points are in
// ui/model/orvain_archive.hpp): its entries and items, and the rules over them.

#include <array>
#include <cstdint>
#include <span>

#include "ui/model/orvain_archive.hpp"

namespace ostrel::ui {

// One item of an entry: the value the archive scene is started with (1 or more can be
// started), its thumbnail (part 4281 + thumb_index), its title's system-message line,
// the icon cell of a seen item, the flag telling that its scene was seen, and the unlock
// flags it needs (-1 ends the list).
struct OrvainArchiveItem {
    int16_t scene_value = 0;
    int16_t thumb_index = 0;
    int16_t title_line = 0;
    int16_t style = 0;
    int16_t seen_flag = 0;
    std::array<int16_t, 5> unlock_flags{-1, -1, -1, -1, -1};
};

// Entries 1..20 at indexes 0..19, each with its one to nine items.
std::span<const std::span<const OrvainArchiveItem>, OrvainArchive::kEntries> orvain_archive_entries();

// Every flag of the list is set, read in order up to the first clear one; a negative
// number ends the list with success, a number above 255 fails.
bool orvain_archive_flags_set(const game::Game& game, const std::array<int16_t, 5>& flags);

// The object of entry 0 (the back button) to 20, and the entry of an object (-1 for
// none of 325..345).
int32_t orvain_archive_entry_object(int32_t entry);
int32_t orvain_archive_object_entry(int32_t object);

}  // namespace ostrel::ui
