#pragma once
// Drawing the second title's parts by id and its UI objects, from the 640 x 448 layout
// space onto the 1920 x 1080 canvas.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/types.hpp"
#include "ui/model/orvain_objects.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

class OrvainPartRegistry;

// A part's source rectangle in texels (x0, y0, x1, y1).
using OrvainSource = std::array<float, 4>;

// Appends `texture` at (x, y), anchored by the flags' low nibble; nothing at tint alpha
// 0 or less.
void orvain_draw_part(const OrvainDrawContext& ctx, std::vector<render::DrawItem>& items,
                      const render::SharedTexture& texture, uint32_t flags, std::optional<OrvainSource> source, float x,
                      float y);
// Appends the whole texture over the layout rectangle (x, y, w, h).
void orvain_draw_surface(const OrvainDrawContext& ctx, std::vector<render::DrawItem>& items,
                         const render::SharedTexture& texture, float x, float y, float w, float h);
// Appends each sprite of the list whose part is bound, at (x, y) plus its offset.
void orvain_draw_object(const OrvainDrawContext& ctx, std::span<const OrvainSprite> sprites,
                        std::vector<render::DrawItem>& items, const OrvainPartRegistry& registry, float x, float y,
                        float alpha, std::array<float, 2> scale);
// Appends every object of a group, lower indices on top, with its cross-fade.
void orvain_objects_draw_matching(const OrvainObjList& list, const OrvainDrawContext& ctx, uint8_t group,
                                  std::vector<render::DrawItem>& items, const OrvainPartRegistry& registry);
// Appends one state (0..4) of a mode-panel button's sprites at (x, y), white at the
// sprites' alpha times `alpha`; nothing while no part is bound.
void orvain_draw_mode_panel_button(const Ui& ui, const OrvainStateSprites& button, uint8_t state,
                                   std::vector<render::DrawItem>& items, float x, float y, float alpha);

// Appends the help bubble of the list's tip object while that object is set up and
// enabled and its message is positive, at the object's alpha times the tip's.
void orvain_draw_help_bubble(Ui& ui, game::Game& game, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items);

}  // namespace ostrel::ui
