#include "testing/sample_orvain_page_parts.hpp"

namespace ostrel::testing {

void add_orvain_cg_parts(std::vector<SampleUiPart>&) {}

}  // namespace ostrel::testing
