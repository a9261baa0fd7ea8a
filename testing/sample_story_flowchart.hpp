#pragma once
// The first title's story on its flowchart: the chart's tables (the story's scenes as
// nodes in three chapters, the room branching to the two endings, the marks each jump of
// the story records), the chart's parts in each language (its page, chapter strips and
// titles, the nodes' thumbnails and the locked frame, the line pieces, the cursor and the
// information panel) and the panel's pictures.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"

namespace ostrel::testing {

class LabelFonts;

// The five "flowchart_..." keys of the title tables.
nlohmann::json story_flowchart_tables();
// The chart's parts of language `code` ("ja", "en", "zc", "zt"), in the same order in
// every language.
std::vector<BntxWriterTexture> story_flowchart_parts(const std::string& code, LabelFonts& fonts);
// The entries of the CG thumbnail archive: its top marker, then the panel's picture of
// each node (the node's field 7 counts from 0 after the marker), 864 x 486 texels, which
// the panel shows at half that size (432 x 243).
std::vector<ArchiveWriterEntry> story_flowchart_pictures();

}  // namespace ostrel::testing
