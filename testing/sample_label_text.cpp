/*
 * Measures and draws one-line text into RGBA pixel buffers with fonts found on the machine. The
 * constructor keeps the fonts that exist and parse, in order of preference. Measuring and drawing
 * both take each character from the first font that has it and move on by the same advance, so
 * centred text is measured just as it is drawn. Characters in no font take no room, and with no
 * fonts at all the width is 0 and nothing is drawn.
 */
#include "testing/sample_label_text.hpp"

#include <algorithm>
#include <optional>

#include "base/utf8.hpp"
#include "itype/glyph.hpp"
#include "itype/tt.hpp"
#include "testing/fixtures.hpp"

namespace ostrel::testing {

namespace {
constexpr const char* kCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
}  // namespace

// Keeps the file's bytes beside the face parsed from them. Each Face is allocated on its own, so
// neither moves when the list grows.
struct LabelFonts::Face {
    std::vector<uint8_t> bytes;
    std::optional<itype::OutlineFace> face;
};

LabelFonts::LabelFonts(const std::filesystem::path& latin) {
    // The CJK font comes first and wins for characters both fonts have; the given font fills gaps
    // or stands in when the first is missing.
    for (const std::filesystem::path& path : {std::filesystem::path(kCjkFont), latin}) {
        if (path.empty() || !std::filesystem::exists(path)) continue;
        auto f = std::make_unique<Face>();
        f->bytes = read_file(path);
        f->face = itype::OutlineFace::parse(f->bytes);
        if (f->face) faces_.push_back(std::move(f));
    }
}

// Defined here, where Face is a complete type, as destroying the owned faces requires.
LabelFonts::~LabelFonts() = default;

namespace {

// The face of the first font that maps the code point, and its glyph.
template <typename Faces>
std::pair<const itype::OutlineFace*, uint16_t> find_glyph(const Faces& faces, char32_t cp) {
    // Glyph 0 means that the font does not map the character.
    for (const auto& f : faces)
        if (const uint16_t g = f->face->glyph_index(uint32_t(cp)); g != 0) return {&*f->face, g};
    return {nullptr, 0};
}

// Scales font units to whole pixels, rounding down per glyph: 550 units of 1000 per em at 20
// pixels give 11. The lower bound of 1 prevents a division by zero.
int advance(const itype::OutlineFace& face, uint16_t glyph, uint16_t pixels) {
    return int(face.glyph_unit_metrics(glyph).advance_width) * pixels / std::max<int>(face.units_per_em, 1);
}

}  // namespace

int LabelFonts::width(std::string_view text, uint16_t pixels) {
    int w = 0;
    for (size_t pos = 0; pos < text.size();) {
        const auto cp = utf8::next(text, pos);
        // Text that fails to decode ends the label here, as it does in draw.
        if (!cp) break;
        pos += cp->length;
        if (const auto [face, glyph] = find_glyph(faces_, cp->value); face) w += advance(*face, glyph, pixels);
    }
    return w;
}

void LabelFonts::draw(std::vector<uint8_t>& rgba, uint32_t w, uint32_t h, std::string_view text, int x, int baseline,
                      uint16_t pixels, std::array<uint8_t, 4> colour, bool centred) {
    // With x = 100 and a width of 41, the pen starts at 80.
    int pen = centred ? x - width(text, pixels) / 2 : x;
    for (size_t pos = 0; pos < text.size();) {
        const auto cp = utf8::next(text, pos);
        if (!cp) break;
        pos += cp->length;
        const auto [face, glyph] = find_glyph(faces_, cp->value);
        if (!face) continue;
        itype::SizeInstance size = face->new_size_instance(pixels);
        if (const auto bitmap = size.render_glyph(*face, glyph, 0)) {
            for (int row = 0; row < bitmap->height; ++row)
                for (int col = 0; col < bitmap->width; ++col) {
                    const int px = pen + bitmap->left + col, py = baseline - bitmap->top + row;
                    // Clips pixel by pixel, so a label may hang over any edge of the buffer.
                    if (px < 0 || py < 0 || uint32_t(px) >= w || uint32_t(py) >= h) continue;
                    // Coverage scaled by the colour's alpha: 128 and 128 give 64. A channel of 200
                    // drawn over 100 then becomes (200 * 64 + 100 * 191) / 255 = 125.
                    const uint32_t a = uint32_t(bitmap->coverage[size_t(row) * size_t(bitmap->width) + size_t(col)]) *
                                       colour[3] / 255;
                    uint8_t* p = &rgba[(size_t(py) * w + size_t(px)) * 4];
                    for (size_t k = 0; k < 3; ++k) p[k] = uint8_t((colour[k] * a + p[k] * (255 - a)) / 255);
                    // Taking the larger alpha keeps an opaque background opaque under faint glyph
                    // edges.
                    p[3] = uint8_t(std::max<uint32_t>(p[3], a));
                }
        }
        pen += advance(*face, glyph, pixels);
    }
}

}  // namespace ostrel::testing
