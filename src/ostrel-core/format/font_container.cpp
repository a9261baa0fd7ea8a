#include "format/font_container.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "base/bytes.hpp"

namespace ostrel::format {

namespace {

// Both words in one atomic so a reader never sees half of an update.
std::atomic<uint64_t>& settings_cell() {
    static std::atomic<uint64_t> cell{uint64_t(FontContainerSettings::kDefaultSignature) << 32 |
                                      FontContainerSettings::kDefaultKey};
    return cell;
}

}  // namespace

FontContainerSettings font_container_settings() {
    const uint64_t v = settings_cell().load(std::memory_order_acquire);
    return FontContainerSettings{uint32_t(v >> 32), uint32_t(v)};
}

void set_font_container_settings(const FontContainerSettings& s) {
    settings_cell().store(uint64_t(s.signature) << 32 | s.key, std::memory_order_release);
}

std::optional<std::vector<uint8_t>> unscramble_font_container(std::span<const uint8_t> bytes) {
    const FontContainerSettings s = font_container_settings();
    if (bytes.size() < 8 || load_u32le(bytes.data()) != s.signature) return std::nullopt;
    if (bytes.size() == 8) return std::vector<uint8_t>{};
    const uint32_t declared = std::byteswap(load_u32le(bytes.data() + 4) ^ s.key);
    const std::span<const uint8_t> payload = bytes.subspan(8);
    const size_t groups = (payload.size() + 3) / 4;
    std::vector<uint8_t> out(groups * 4);
    for (size_t g = 0; g < groups; ++g) {
        uint8_t word[4] = {};
        std::memcpy(word, payload.data() + g * 4, std::min<size_t>(4, payload.size() - g * 4));
        const uint32_t v = load_u32le(word) ^ s.key;
        for (int i = 0; i < 4; ++i) out[g * 4 + i] = uint8_t(v >> (8 * i));
    }
    out.resize(std::min<size_t>(declared, out.size()));
    return out;
}

}  // namespace ostrel::format
