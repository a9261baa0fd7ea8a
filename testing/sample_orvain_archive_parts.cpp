#include "testing/sample_orvain_page_parts.hpp"

namespace ostrel::testing {

void add_orvain_archive_parts(std::vector<SampleUiPart>&) {}

}  // namespace ostrel::testing
