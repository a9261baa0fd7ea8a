#pragma once
// The second title's archive in the playable sample's words: the name of each of its
// twenty entries (the people and records of the harbour town) and the title line of each
// item of their lists, in the title's four languages (ja, en, zc, zt).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::testing {

// Entry `entry`'s name (1..20) in language `language` (0..3).
const char* orvain_archive_entry_name(int32_t entry, size_t language);
// The name on plate part `part` (4253..4269), which the entries share as the archive's
// list draws them; empty for another part.
std::string orvain_archive_plate_name(uint32_t part, size_t language);
// Writes the items' title lines into each language's system messages (`languages`, in
// the order ja, en, zc, zt); the lines that already hold a text keep it.
void add_orvain_archive_lines(std::vector<std::vector<std::string>>& languages);

}  // namespace ostrel::testing
