/*
 * Looks up system-message lines and draws the box they are shown in; the lines are cached in the
 * dialogs' state and the box texture comes from the registry.
 */
#include "ui/orvain/dialog/dialog_box.hpp"

#include "assets/asset_store.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/objs.hpp"

namespace ostrel::ui {
namespace {

constexpr float kBoxX = 320, kBoxY = 139.79259f;
constexpr uint32_t kAnchorTopCentre = 1;

}  // namespace

std::string_view orvain_message_line(Ui& ui, const game::Game& game, uint32_t line) {
    std::vector<std::string>& lines = ui.orvain->dialogs.system_messages;
    if (lines.empty()) lines = game::system_message_list(game);
    // The view points into the cache, so it holds just while that list is unchanged.
    return line != 0 && line < lines.size() ? std::string_view(lines[line]) : std::string_view();
}

void orvain_draw_dialog_box(const Ui& ui, std::vector<render::DrawItem>& items, float s, float alpha) {
    const auto* box = ui.orvain->registry.texture_by_id(kOrvainDialogBoxPart);
    if (!box || !*box) return;
    OrvainDrawContext ctx;
    ctx.tint = {1, 1, 1, alpha};
    // An s of 0.8 squares to 0.64, so the horizontal scale is about 0.213.
    ctx.part_scale = {s * s * (1.0f / 3.0f), s * s * 0.41481f};
    orvain_draw_part(ctx, items, *box, kAnchorTopCentre | kSpritePartScale, std::nullopt, kBoxX, kBoxY);
}

}  // namespace ostrel::ui
