/*
 * Draws one row of pad icons and labels leftwards from the right edge of the screen. A layout
 * number picks a list of pairs, and each pair picks a rectangle from either the language's label
 * table or the fixed icon cells. A running distance from the right edge, in 1920-wide units, is
 * the sole state carried from pair to pair, so list order decides screen order.
 */
#include "ui/orvain/control_help.hpp"

#include <array>
#include <cstdint>
#include <span>

#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/objs.hpp"

namespace ostrel::ui {
namespace {

// (kind, code): kind 1 a label (index into the language's label rectangles), kind 0 a
// pad icon (index into kIconCells). Listed from the right edge leftwards.
struct HelpPair {
    uint8_t kind;
    uint8_t code;
};
constexpr uint8_t L = 1, I = 0;

// An icon follows its label in the list, so it lands to the left of it. Two icons in a row, as 14
// then 13 here, share the label before them and show with 13 on the left.
constexpr HelpPair kLayout0[] = {{L, 0}, {I, 10}, {L, 16}, {I, 9}, {L, 19}, {I, 8}, {L, 1},
                                 {I, 7}, {L, 13}, {I, 14}, {I, 13}, {L, 2}, {I, 0}};
constexpr HelpPair kLayout1[] = {{L, 0}, {I, 10}, {L, 13}, {I, 14}, {I, 13}};
constexpr HelpPair kLayout2[] = {{L, 0}, {I, 10}, {L, 1},  {I, 7},  {L, 5}, {I, 1},
                                 {L, 12}, {I, 2}, {L, 13}, {I, 14}, {I, 13}};
constexpr HelpPair kLayout3[] = {{L, 0}, {I, 10}, {L, 16}, {I, 9},  {L, 9},  {I, 8}, {L, 4}, {I, 7},
                                 {L, 15}, {I, 22}, {L, 13}, {I, 14}, {I, 13}, {L, 2}, {I, 0}};
constexpr HelpPair kLayout4[] = {{L, 0}, {I, 10}, {L, 16}, {I, 9},  {L, 4},  {I, 7}, {L, 15},
                                 {I, 22}, {L, 13}, {I, 14}, {I, 13}, {L, 2}, {I, 0}};
constexpr HelpPair kLayout5[] = {{L, 0}, {I, 10}, {L, 4}, {I, 7}, {L, 11}, {I, 6}, {L, 2}, {I, 2}};
constexpr HelpPair kLayout6[] = {{L, 0}, {I, 10}, {L, 1}, {I, 7}, {L, 2}, {I, 0}};
constexpr HelpPair kLayout8[] = {{L, 0}, {I, 10}, {L, 1},  {I, 7},  {L, 21}, {I, 8}, {L, 22},
                                 {I, 9}, {L, 13}, {I, 17}, {I, 16}, {L, 2},  {I, 0}};
constexpr HelpPair kLayout9[] = {{L, 0}, {I, 10}, {L, 1}, {I, 7}, {L, 13}, {I, 14}, {I, 13}, {L, 2}, {I, 0}};

// Layouts 7 and 10 repeat 6 and 9.
constexpr std::array<std::span<const HelpPair>, 11> kLayouts = {kLayout0, kLayout1, kLayout2, kLayout3,
                                                                kLayout4, kLayout5, kLayout6, kLayout6,
                                                                kLayout8, kLayout9, kLayout9};

// Cells of the icon sheet (part 76), texels x0, y0, x1, y1.
constexpr std::array<std::array<float, 4>, 23> kIconCells = {{
    {8, 8, 48, 48},     {56, 8, 96, 48},     {104, 8, 144, 48},   {152, 8, 192, 48},   {200, 8, 240, 48},
    {248, 8, 288, 48},  {296, 8, 336, 48},   {8, 56, 48, 96},     {56, 56, 96, 96},    {104, 56, 144, 96},
    {152, 56, 192, 96}, {200, 56, 240, 96},  {248, 56, 288, 96},  {288, 50, 328, 90},  {16, 98, 56, 138},
    {56, 104, 96, 144}, {8, 152, 52, 192},   {60, 152, 104, 192}, {152, 104, 192, 144}, {112, 152, 156, 192},
    {164, 152, 208, 192}, {104, 104, 148, 144}, {200, 104, 240, 144},
}};

constexpr uint32_t kIconPart = 76, kLabelPart = 77;
constexpr float kRightMargin = 10, kLabelGap = 4, kIconGap = 10;
// Already in the divided scale, unlike the gaps above: it is passed as it stands, while x is
// divided by 3.
constexpr float kLabelY = 3.3185f;

}  // namespace

void orvain_draw_control_help(const Ui& ui, std::vector<render::DrawItem>& items, const OrvainDrawContext& ctx,
                              uint32_t layout) {
    if (layout >= kLayouts.size()) return;
    const auto* icons = ui.orvain->registry.texture_by_id(kIconPart);
    const auto* labels = ui.orvain->registry.texture_by_id(kLabelPart);
    float d = kRightMargin;
    for (const HelpPair& pair : kLayouts[layout]) {
        if (pair.kind == L) {
            // A label table too short for the code drops the pair with no width or gap, so later
            // pairs close up.
            if (pair.code >= ui.draw_cache.help_label_rects.size()) continue;
            const auto& r = ui.draw_cache.help_label_rects[pair.code];
            // The width goes in first because x is the left edge. With a 60 wide label first, d is
            // 70 and x is 616.67; the gap makes 74, a 40 wide icon 114, and its x is 602.
            d += float(r[2]) - float(r[0]);
            // A missing texture skips just the drawing; d still grows, so the other sheet's items
            // keep their places.
            if (labels != nullptr)
                orvain_draw_part(ctx, items, *labels, kSpritePartScale,
                                 OrvainSource{float(r[0]), float(r[1]), float(r[2]), float(r[3])}, (1920 - d) / 3,
                                 kLabelY);
            d += kLabelGap;
        } else {
            if (pair.code >= kIconCells.size()) continue;
            const auto& c = kIconCells[pair.code];
            d += c[2] - c[0];
            if (icons != nullptr)
                orvain_draw_part(ctx, items, *icons, kSpritePartScale, OrvainSource{c[0], c[1], c[2], c[3]},
                                 (1920 - d) / 3, 0);
            d += kIconGap;
        }
    }
}

}  // namespace ostrel::ui
