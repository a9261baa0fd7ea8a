#pragma once
// Fixtures of the text tests: the Debian fonts, a small console bitmap font with the
// dash and box pieces, and a font set answered from tables for layout tests.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testing/bffnt_writer.hpp"
#include "testing/fixtures.hpp"
#include "text/font_set.hpp"

namespace ostrel::text::test {

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kDejaVuExtraLight = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";
inline const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

inline std::vector<uint8_t> font_bytes(const char* path) { return testing::read_file(path); }

// The bitmap font's glyphs: the dash piece U+0153 and its bordered form U+0152, the box
// piece U+00BD and its bordered form U+00BC, and an alternate character (index 4).
inline constexpr uint8_t kPieceWidth = 20;
inline constexpr uint8_t kAlternateAdvance = 33;
inline std::vector<uint8_t> test_bffnt() {
    testing::BffntWriterFont s;
    s.sheet = testing::small_font_sheet(128, 64);
    s.cell_width = 24, s.cell_height = 28, s.cells_per_row = 5;
    s.alternate = 4;
    s.widths = {testing::BffntWidths{0, 4, {{0, kPieceWidth, 41}, {0, kPieceWidth, 41}, {1, 18, 41}, {1, 18, 41},
                                            {2, 22, kAlternateAdvance}}}};
    testing::BffntMap scan;
    scan.method = 2;
    scan.scan = {{0x153, 0}, {0x152, 1}, {0xBD, 2}, {0xBC, 3}};
    s.maps = {scan};
    return testing::write_bffnt(s);
}

// A font set answered from tables: full-width characters advance `full`, ASCII `half`,
// listed characters their own advance; kerning from a pair table.
class TableFonts : public FontQueries {
public:
    std::map<char32_t, BitmapGlyphMetrics> bitmap;
    std::map<char32_t, float> advances;  // at size 40
    std::map<std::pair<char32_t, char32_t>, float> pairs;
    float full = 40.0f;
    float half = 20.0f;
    uint8_t message = 0;

    // The console pieces of test_bffnt.
    void add_pieces() {
        bitmap[0x153] = {1, 1, 0, kPieceWidth, 41};
        bitmap[0xBD] = {1, 1, 1, 18, 41};
    }
    std::optional<BitmapGlyphMetrics> bitmap_font_glyph(char32_t c) const override {
        auto it = bitmap.find(c);
        if (it == bitmap.end()) return std::nullopt;
        return it->second;
    }
    float glyph_advance(char32_t c, uint8_t, float size) const override {
        if (auto it = bitmap.find(c); it != bitmap.end()) return size * it->second.advance / 40.0f;
        if (auto it = advances.find(c); it != advances.end()) return size * it->second / 40.0f;
        return size * (c < 0x80 ? half : full) / 40.0f;
    }
    float kerning(char32_t prev, char32_t c, uint8_t, float size) const override {
        auto it = pairs.find({prev, c});
        return it == pairs.end() ? 0.0f : size * it->second / 40.0f;
    }
    float advance_adjustment(char32_t, uint8_t, float) const override { return 0.0f; }
    uint8_t message_font_byte() const override { return message; }
    bool can_draw(char32_t) const override { return true; }
};

}  // namespace ostrel::text::test
