// The story files: script_text.mrg language blocks and the allscr.mrg scene table.
#include <cstddef>
#include <cstdint>

#include "format/scene_table.hpp"
#include "format/script_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint64_t block = 0; block < 4; ++block) (void)ostrel::format::read_script_text({data, size}, block);
    if (const auto table = ostrel::format::read_allscr({data, size})) {
        for (const auto& name : table->names) (void)ostrel::format::scene_index_by_name(table->names, name);
    }
    return 0;
}
