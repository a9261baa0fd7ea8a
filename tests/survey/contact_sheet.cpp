// The survey's contact sheet: every shot scaled into a tile, its title and screen
// written under it in a small font of its own, the tiles in rows, one PNG.

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "testing/fixtures.hpp"
#include "testing/png_encoder.hpp"
#include "tests/survey/survey.hpp"

namespace ostrel::survey {
namespace {

// Pastes the frames, in the order given, into one RGBA buffer that write_contact_sheet sizes and
// paints grey before tile and write draw on it; after that fill, pixels are set through put alone.
// A cell is 320 x 180 of picture with 14 of label below and a gap of 4, six cells to a row, so a
// sheet is 6 * 324 + 4 = 1948 pixels wide. The PNG is encoded once the last cell is done.
constexpr uint32_t kTileW = 320, kTileH = 180, kLabelH = 14, kColumns = 6, kGap = 4;

// 3 x 5 glyphs, a row of three bits per digit, top row first.
struct SheetGlyph {
    char c;
    std::array<uint8_t, 5> rows;
};
constexpr SheetGlyph kSheetFont[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}}, {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}},
    {'2', {6, 1, 2, 4, 7}}, {'3', {6, 1, 2, 1, 6}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 6, 1, 6}},
    {'6', {3, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}}, {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 6}},
    {'-', {0, 0, 7, 0, 0}}, {'/', {1, 1, 2, 4, 4}}, {':', {0, 2, 0, 2, 0}}, {'.', {0, 0, 0, 0, 2}},
    {'_', {0, 0, 0, 0, 7}}, {'(', {1, 2, 2, 2, 1}}, {')', {4, 2, 2, 2, 4}},
};

// rgba holds width * height * 4 bytes, row by row, and must have that size before the first put,
// which checks the coordinates but not the buffer.
struct Sheet {
    uint32_t width, height;
    std::vector<uint8_t> rgba;

    void put(uint32_t x, uint32_t y, std::array<uint8_t, 3> c) {
        // Clips at the right and bottom edges, so a label running past the sheet loses its end
        // instead of wrapping into the next pixel row.
        if (x >= width || y >= height) return;
        uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
    // Two sheet pixels per glyph bit: 8 pixels a character.
    void write(uint32_t x, uint32_t y, std::string_view s) {
        for (char ch : s) {
            const char up = char(std::toupper(static_cast<unsigned char>(ch)));
            for (const SheetGlyph& g : kSheetFont)
                if (g.c == up)
                    for (uint32_t r = 0; r < 5; ++r)
                        for (uint32_t b = 0; b < 3; ++b)
                            if (g.rows[r] & (4 >> b))
                                for (uint32_t d = 0; d < 4; ++d) put(x + b * 2 + d % 2, y + r * 2 + d / 2, {255, 255, 255});
            // Six pixels of glyph and two of space. A character without a glyph, such as a blank,
            // moves on too and leaves a gap.
            x += 8;
        }
    }
    // The frame box-averaged into the tile at (x, y).
    void tile(uint32_t x, uint32_t y, const SurveyFrame& f) {
        if (f.width == 0 || f.height == 0) return;
        for (uint32_t ty = 0; ty < kTileH; ++ty)
            for (uint32_t tx = 0; tx < kTileW; ++tx) {
                // The source columns under this tile column: at 1920 wide, tile column 1 averages
                // 6 to 11. At 192 wide both ends of tile column 0 round to 0, and the max still
                // takes one pixel, so a small frame is enlarged by repeating pixels.
                const uint32_t fx0 = tx * f.width / kTileW, fx1 = std::max(fx0 + 1, (tx + 1) * f.width / kTileW);
                const uint32_t fy0 = ty * f.height / kTileH, fy1 = std::max(fy0 + 1, (ty + 1) * f.height / kTileH);
                uint32_t sum[3] = {}, n = 0;
                for (uint32_t fy = fy0; fy < fy1 && fy < f.height; ++fy)
                    for (uint32_t fx = fx0; fx < fx1 && fx < f.width; ++fx, ++n)
                        for (int c = 0; c < 3; ++c) sum[c] += f.rgba[(size_t(fy) * f.width + fx) * 4 + size_t(c)];
                if (n != 0) put(x + tx, y + ty, {uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)});
            }
    }
};

}  // namespace

void write_contact_sheet(const std::string& path, const std::vector<SurveyFrame>& frames) {
    const uint32_t rows = uint32_t((frames.size() + kColumns - 1) / kColumns);
    // Seven frames give (7 + 5) / 6 = 2 rows and a height of 2 * 198 + 4 = 400. No frames still
    // give one grey row.
    Sheet sheet{kColumns * (kTileW + kGap) + kGap, std::max<uint32_t>(1, rows) * (kTileH + kLabelH + kGap) + kGap, {}};
    sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 0);
    // The zero fill left the pixels fully transparent, so alpha is set along with the grey.
    for (size_t i = 0; i < sheet.rgba.size(); i += 4) sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 40, sheet.rgba[i + 3] = 255;
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint32_t x = kGap + uint32_t(i % kColumns) * (kTileW + kGap);
        const uint32_t y = kGap + uint32_t(i / kColumns) * (kTileH + kLabelH + kGap);
        sheet.tile(x, y, frames[i]);
        // The glyphs are 10 pixels tall and start 2 below the picture, which leaves 2 of the
        // label's 14 under them.
        sheet.write(x + 2, y + kTileH + 2, frames[i].title + ": " + frames[i].screen + " (" + frames[i].reached + ")");
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing::write_file(path, testing::encode_png(sheet.width, sheet.height, sheet.rgba));
}

}  // namespace ostrel::survey
