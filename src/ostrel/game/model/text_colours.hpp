#pragma once
// The colours message text is drawn with, per title: the border colour a line takes from
// its last high-numbered "@c" colour (the outline tokens), and the colour of a glyph by
// its colour index. The live message window and the backlog pages share them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrel::game {

// Border colours by outline index, as the glyph sprites take them (red in the low byte).
inline constexpr std::array<uint32_t, 4> kFirstTitleEdges = {0x0000FF, 0x282828, 0x000000, 0xFFFFFF};
inline constexpr std::array<uint32_t, 5> kSecondTitleEdges = {0x663300, 0x000000, 0x000000, 0x000000, 0xFFFFFF};

// The border colour of outline index `index`; black out of the title's range.
constexpr uint32_t line_edge_colour(bool second_title, size_t index) {
    if (second_title) return index < kSecondTitleEdges.size() ? kSecondTitleEdges[index] : 0;
    return index < kFirstTitleEdges.size() ? kFirstTitleEdges[index] : 0;
}

// Glyph colours by colour index 1..n (RGB 0..255).
inline constexpr std::array<std::array<uint8_t, 3>, 5> kFirstTitleGlyphColours = {
    {{255, 0, 0}, {50, 136, 255}, {16, 16, 16}, {170, 170, 170}, {0, 0, 255}}};
inline constexpr std::array<std::array<uint8_t, 3>, 4> kSecondTitleGlyphColours = {
    {{255, 0, 0}, {0, 0, 0}, {0, 157, 255}, {255, 255, 0}}};

// The colour (0..1 per channel) of glyph colour index `index`; none for 0 and for
// indexes past the title's table, which draw in the line's colour or white.
constexpr std::optional<std::array<float, 3>> glyph_colour(bool second_title, uint8_t index) {
    if (index == 0) return std::nullopt;
    const size_t i = size_t(index) - 1;
    const std::array<uint8_t, 3>* c = nullptr;
    if (second_title && i < kSecondTitleGlyphColours.size()) c = &kSecondTitleGlyphColours[i];
    if (!second_title && i < kFirstTitleGlyphColours.size()) c = &kFirstTitleGlyphColours[i];
    if (!c) return std::nullopt;
    return std::array<float, 3>{float((*c)[0]) / 255.0f, float((*c)[1]) / 255.0f, float((*c)[2]) / 255.0f};
}

}  // namespace ostrel::game
