// The save-file inspection over a valid image of either title whose slot area carries
// the input: byte 0 picks the title and whether a sample game folder is given, bytes 1-2
// the slot, bytes 3-4 the offset inside its record; the rest is written there (cut at
// the end of the file). The inspection must answer with counts that match its slots and
// texts of valid UTF-8, or with an error text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "inspect/save_file.hpp"
#include "savedata/layout.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"

namespace {

struct Games {
    ostrel::testing::TempDir dir{"fuzz-inspect"};
    std::filesystem::path first = dir.path() / "first";
    std::filesystem::path second = dir.path() / "second";
    Games() {
        ostrel::testing::SampleGameOptions options;
        options.font.clear();
        ostrel::testing::write_sample_game(first, 0, options);
        ostrel::testing::write_sample_game(second, 2, options);
    }
};

const Games& games() {
    static const Games g;
    return g;
}

}  // namespace

// The two sample folders are written before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    games();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    if (size < 5) return 0;
    const bool second_title = (data[0] & 1) != 0;
    const savedata::SaveLayout& layout = savedata::save_layout_for(second_title);
    std::vector<uint8_t> image(layout.file_size, 0);
    image[savedata::kInitialisedMarkerOffset] = 1;
    const uint64_t slot = load_u16le(data + 1) % layout.slot_count;
    const uint64_t at = layout.slot_offset(slot) + load_u16le(data + 3) % layout.slot_stride;
    const size_t count = size_t(std::min<uint64_t>(size - 5, image.size() - at));
    std::memcpy(image.data() + at, data + 5, count);

    std::optional<std::filesystem::path> folder;
    if ((data[0] & 2) != 0) folder = (data[0] & 4) != 0 ? games().second : games().first;
    const auto result = inspect::inspect_save_file(image, folder);
    if (!result) {
        if (result.error().chain().empty()) std::abort();
        return 0;
    }
    uint32_t counted = 0;
    for (const auto& s : result->slots) {
        if (!utf8::is_valid(s.preview) || !utf8::is_valid(s.scene_name) || s.kind.empty()) std::abort();
        ++counted;
    }
    if (counted != result->manual_count + result->auto_count + result->quick_count) std::abort();
    return 0;
}
