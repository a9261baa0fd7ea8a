// Save data fields read from arbitrary bytes: a config block of any length through the
// settings conversion (which must come back stable after one round), and a slot record
// through the family-tag check and the timestamp. The first byte picks the title variant.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "globals/engine_globals.hpp"
#include "savedata/layout.hpp"
#include "savedata/settings.hpp"
#include "savedata/slots.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel::savedata;
    if (size < 1) return 0;
    ostrel::set_title_variant(static_cast<ostrel::TitleVariant>(data[0] % 3));
    std::span<const uint8_t> rest(data + 1, size - 1);

    std::vector<uint8_t> block(rest.begin(), rest.end());
    GameSettings::from_config_block(block).to_config_block(block);
    std::vector<uint8_t> once = block;
    GameSettings::from_config_block(block).to_config_block(block);
    if (block != once) std::abort();

    // Records always come out of the image whole, so the input fills one record.
    const SaveLayout& layout = save_layout();
    std::vector<uint8_t> record(layout.slot_record_size, 0);
    std::copy_n(rest.begin(), std::min(rest.size(), record.size()), record.begin());
    if (auto blob = SaveSlotRecord::main_blob(record); blob && blob->size() != layout.main_blob_size) std::abort();
    int64_t seconds = SaveTimestamp::to_unix_seconds(record, layout.timestamp_offset);
    if (seconds < 0) std::abort();
    (void)civil_from_unix_seconds(static_cast<uint64_t>(seconds));
    return 0;
}
