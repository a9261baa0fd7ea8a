#pragma once
// Labels drawn into the sample games' part textures at writing time, with the engine's
// own outline-font reader: the system's CJK font where it is installed (the sample's
// Japanese and Chinese labels), then the font the sample copies (Latin text).

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace ostrel::testing {

class LabelFonts {
public:
    // The fonts that exist of the CJK font and `latin`; none may exist (labels then draw
    // nothing).
    explicit LabelFonts(const std::filesystem::path& latin);
    ~LabelFonts();
    LabelFonts(const LabelFonts&) = delete;
    LabelFonts& operator=(const LabelFonts&) = delete;

    // The advance of `text` at `pixels` per em.
    int width(std::string_view text, uint16_t pixels);
    // Draws `text` into RGBA rows of width `w` (blended over what is there), its baseline
    // at `baseline`, starting at `x` or centred on it.
    void draw(std::vector<uint8_t>& rgba, uint32_t w, uint32_t h, std::string_view text, int x, int baseline,
              uint16_t pixels, std::array<uint8_t, 4> colour, bool centred = true);

private:
    struct Face;
    std::vector<std::unique_ptr<Face>> faces_;
};

}  // namespace ostrel::testing
