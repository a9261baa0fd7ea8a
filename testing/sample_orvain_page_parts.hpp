#pragma once
// The second title's page sets in the sample games: each function puts one page's parts
// into the list of sample_ui_parts, in the atlas order the page draws them by, and takes
// out the first title's parts of the same sets.

#include <vector>

#include "testing/sample_ui_parts.hpp"

namespace ostrel::testing {

// SAVE_PARTS.
void add_orvain_save_parts(std::vector<SampleUiPart>& parts);
// CONF_PARTS.
void add_orvain_conf_parts(std::vector<SampleUiPart>& parts);
// SOUND_PARTS and EXTRA_PARTS.
void add_orvain_music_room_parts(std::vector<SampleUiPart>& parts);
// CG_PARTS.
void add_orvain_cg_parts(std::vector<SampleUiPart>& parts);
// ARCHIVE_PARTS and ARCHTHUMB_PARTS.
void add_orvain_archive_parts(std::vector<SampleUiPart>& parts);

}  // namespace ostrel::testing
