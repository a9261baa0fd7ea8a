#pragma once
// The second title's controller-help bar as the playable sample draws it: a sheet of pad
// keys in the cells the bar cuts, and a sheet of the bar's labels in one language with the
// rectangles the bar reads them by.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/bntx_writer.hpp"

namespace ostrel::testing {

class LabelFonts;

struct OrvainHelpSheets {
    BntxWriterTexture icons, labels;
    // One rectangle (x0, y0, x1, y1) of `labels` per label index.
    std::vector<std::array<uint16_t, 4>> rects;
};

// The sheets of language `code`, under the names the status set lists them by.
OrvainHelpSheets orvain_help_sheets(const std::string& code, LabelFonts& fonts);

}  // namespace ostrel::testing
