// The control-help bar: a band along the bottom with key icons and their labels.
#include <array>
#include <span>

#include "base/error.hpp"
#include "render/renderer.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"

namespace ostrel::ui {
namespace {

// One piece of a set, drawn from left to right. The index counts in kBuiltInLabels for a label and
// in kKeyIcons for an icon, so the same number means different things in the two.
struct HelpPiece {
    bool label;  // false: a key icon
    uint8_t index;
};
constexpr HelpPiece k(uint8_t i) { return {false, i}; }
constexpr HelpPiece t(uint8_t i) { return {true, i}; }

constexpr HelpPiece kSet0[] = {k(10), t(0), k(7), t(1), k(0), t(2), k(11), t(26)};
constexpr HelpPiece kSet1[] = {k(10), t(0), k(15), t(13)};
constexpr HelpPiece kSet2[] = {k(10), t(0), k(7), t(1), k(0), t(12), k(15), t(13), k(11), t(26)};
constexpr HelpPiece kSet3[] = {k(10), t(0), k(7), t(11), k(0), t(2)};
constexpr HelpPiece kSet4[] = {k(10), t(0), k(7), t(1), k(0), t(2)};
// k(17) and k(16) stand side by side with no label between them: pieces needn't alternate, because
// the drawing loop simply places one after another.
constexpr HelpPiece kSet6[] = {k(10), t(0), k(7), t(1), k(8), t(21), k(9), t(22), k(17), k(16), t(13),
                               k(0),  t(2), k(11), t(26)};
constexpr HelpPiece kSet7[] = {k(10), t(0), k(7), t(1), k(14), k(13), t(13), k(0), t(2), k(11), t(26)};
constexpr HelpPiece kSet8[] = {k(10), t(0), k(7), t(1), k(14), k(13), t(13), k(0), t(2)};
constexpr HelpPiece kSet9[] = {k(10), t(0), k(15), t(23), k(11), t(25), k(12), t(24)};
constexpr HelpPiece kSet11[] = {k(10), t(0), k(7), t(1), k(9), t(16), k(0), t(2), k(11), t(26)};
// The position here is the set number callers pass. Sets 4, 5 and 10 share kSet4, so a change to
// it shows in all three.
constexpr std::array<std::span<const HelpPiece>, 12> kSets = {kSet0, kSet1, kSet2, kSet3, kSet4, kSet4,
                                                              kSet6, kSet7, kSet8, kSet9, kSet4, kSet11};

struct Rect {
    float x, y, w, h;
};
// Texels of "help_key".
constexpr std::array<Rect, 23> kKeyIcons = {{
    {8, 8, 40, 40},     {56, 8, 40, 40},    {104, 8, 40, 40},  {152, 8, 40, 40},  {200, 8, 40, 40},
    {248, 8, 40, 40},   {296, 8, 40, 40},   {8, 56, 40, 40},   {56, 56, 40, 40},  {104, 56, 40, 40},
    {152, 56, 40, 40},  {200, 56, 40, 40},  {248, 56, 40, 40}, {288, 50, 40, 40}, {16, 98, 40, 40},
    {56, 104, 40, 40},  {8, 152, 44, 40},   {60, 152, 44, 40}, {152, 104, 40, 40}, {112, 152, 44, 40},
    {164, 152, 44, 40}, {104, 104, 44, 40}, {200, 104, 40, 40},
}};
// Texels of "help_txt_ja", for labels the language's own list lacks; all 28 high.
constexpr float kLabelHeight = 28;
// Each entry is x, y and width. Its position is the label number and not its place in the texture:
// entry 19 lies to the left of entry 18.
constexpr std::array<std::array<float, 3>, 27> kBuiltInLabels = {{
    {8, 8, 48},     {64, 8, 48},    {120, 8, 48},   {176, 8, 48},   {232, 8, 48},    {288, 8, 48},
    {344, 8, 68},   {8, 44, 68},    {84, 44, 68},   {160, 44, 112}, {280, 44, 112},  {8, 80, 148},
    {164, 80, 136}, {308, 80, 116}, {8, 116, 148},  {164, 116, 92}, {264, 116, 48},  {320, 116, 184},
    {152, 152, 116}, {72, 152, 84}, {276, 152, 116}, {400, 152, 48}, {8, 188, 116},  {132, 188, 116},
    {256, 188, 116}, {380, 188, 48}, {8, 224, 116},
}};

// These are layout rows, while the band height below is in canvas rows. At offset 0 the band runs
// from about canvas row 1023 to 1082, just past the bottom edge.
constexpr float kBandTop = 424.36f, kLabelBottom = 444.0f, kIconBottom = 445.0f;
constexpr float kBandHeight = 59.40004f, kFirstX = 55.0f;
constexpr float kLabelAdvance = 4.0f + 4.0f, kIconAdvance = 6.0f + 4.0f;
constexpr render::Color kBandColour = {0.0039f, 0.2353f, 0.3961f, 0.5f};

// Layout rows to canvas rows, in the written order: times 1080, then over 448.
float canvas_y(float layout_y) { return layout_y * 1080.0f / 448.0f; }

// The language's list holds left, top, right and bottom edges, where the built-in table holds
// widths, hence the subtractions: {8, 44, 76, 72} becomes a label 68 wide and 28 high. The list
// may be short or empty, and the caller has to check the index against the built-in table first.
Rect label_rect(const std::vector<std::array<uint16_t, 4>>& language_rects, uint8_t index) {
    if (index < language_rects.size()) {
        const auto& r = language_rects[index];
        return {float(r[0]), float(r[1]), float(r[2]) - float(r[0]), float(r[3]) - float(r[1])};
    }
    const auto& b = kBuiltInLabels[index];
    return {b[0], b[1], b[2], kLabelHeight};
}

}  // namespace

// Places the pieces from x 55 rightwards, each starting where the one before ended plus a gap, so
// the length of the row follows from the labels in use. The offset is in layout rows and is added
// before conversion, which moves band, labels and icons together; 10 shifts them by about 24
// canvas rows.
void draw_control_help(Ui& ui, game::Game&, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                       uint64_t set, float offset) {
    OSTREL_CHECK(set < kSets.size(), "control-help set {}", set);
    const float top = canvas_y(kBandTop + offset);
    // Pushed ahead of the pieces so that they come after the band in the list.
    append_texture_quad(items, renderer.white(), 0, top, 1920, top + kBandHeight, kBandColour);
    const float label_bottom = canvas_y(kLabelBottom + offset);
    const float icon_bottom = canvas_y(kIconBottom + offset);
    float x = kFirstX;
    for (const HelpPiece piece : kSets[set]) {
        if (piece.label) {
            // Checked against the built-in table even if the language has its own rectangle,
            // because label_rect falls back to that table.
            OSTREL_CHECK(piece.index < kBuiltInLabels.size(), "control-help label {}", piece.index);
            const Rect r = label_rect(ui.draw_cache.help_label_rects, piece.index);
            // Labels and icons are placed by their bottom edges, so pieces of different heights
            // share a base line. A label 28 high starts at about canvas row 1042.
            draw_part_at(ui, items, "help_txt_ja", {true, r.x, r.y, r.w, r.h}, x, label_bottom - r.h);
            x += r.w + kLabelAdvance;
        } else {
            OSTREL_CHECK(piece.index < kKeyIcons.size(), "control-help key icon {}", piece.index);
            const Rect r = kKeyIcons[piece.index];
            draw_part_at(ui, items, "help_key", {true, r.x, r.y, r.w, r.h}, x, icon_bottom - r.h);
            // An icon 40 wide at x 55 puts the next piece at 105; a label 48 wide there puts the
            // one after it at 161.
            x += r.w + kIconAdvance;
        }
    }
}

}  // namespace ostrel::ui
