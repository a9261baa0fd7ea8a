// The sound archive from arbitrary bytes: the opener, then every lookup it offers over
// whatever tables came out (names, stream infos, files, wave sounds), and the wave
// archive and wave sound set readers on the same bytes.
#include <algorithm>
#include <cstdint>
#include <span>

#include "audio/bfsar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel::audio;
    std::span<const uint8_t> bytes(data, size);
    (void)fwar_wave_bytes(bytes, 0);
    (void)fwsd_wave_id(bytes, 0);
    auto archive = open_sound_archive(nullptr, bytes);
    if (!archive) return 0;
    for (const auto& [name, item] : archive->name_map) (void)archive->load_sound_by_name(name);
    const size_t sounds = std::min<size_t>(archive->sound_table.size(), 64);
    for (size_t i = 0; i < sounds; ++i) {
        (void)archive->stream_sound_info(i);
        (void)archive->decode_wave_sound(kItemSound | uint32_t(i));
    }
    const size_t files = std::min<size_t>(archive->file_table.size(), 64);
    for (size_t i = 0; i < files; ++i) (void)archive->internal_file(i);
    return 0;
}
