// Restores the input as a console font container under the default settings.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/font_container.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto font = ostrel::format::unscramble_font_container(std::span<const uint8_t>(data, size), {});
    if (font && font->size() > size) __builtin_trap();
    return 0;
}
