#pragma once
// The console's scrambled system-font container: a signature word, a scrambled length
// word and a payload of 32-bit words, each mixed with a key by exclusive or.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostrel::format {

// The two constants of the container format. They belong to the titles' platform
// rather than to the engine, so they are title settings (title tables "settings":
// "font_container_signature", "font_container_key").
struct FontContainerSettings {
    // Placeholder defaults, not the platform's values: until the title tables supply
    // the real ones no real container is recognised and fonts pass through unchanged.
    static constexpr uint32_t kDefaultSignature = 0x4E544653;  // "SFTN" read little-endian
    static constexpr uint32_t kDefaultKey = 0x5A3C96E1;

    uint32_t signature = kDefaultSignature;
    uint32_t key = kDefaultKey;

    bool operator==(const FontContainerSettings&) const = default;
};

// The restored font bytes of a container under `settings`, or nothing when the bytes
// are not one.
std::optional<std::vector<uint8_t>> unscramble_font_container(std::span<const uint8_t> bytes,
                                                              const FontContainerSettings& settings);

}  // namespace ostrel::format
