#include "ui/orvain/objs.hpp"

namespace ostrel::ui {

int32_t OrvainObjList::hit_test(float, float) const { return -1; }
int32_t OrvainObjList::update_focus(TouchState&) { return -1; }
void OrvainObjList::set_tip(int32_t, bool) {}
void OrvainObjList::clear_tip() {}

void orvain_draw_part(const OrvainDrawContext&, std::vector<render::DrawItem>&, const render::SharedTexture&, uint32_t,
                      std::optional<OrvainSource>, float, float) {}
void orvain_draw_surface(const OrvainDrawContext&, std::vector<render::DrawItem>&, const render::SharedTexture&, float,
                         float, float, float) {}
void orvain_draw_object(const OrvainDrawContext&, std::span<const OrvainSprite>, std::vector<render::DrawItem>&,
                        const OrvainPartRegistry&, float, float, float, std::array<float, 2>) {}
void orvain_objects_draw_matching(const OrvainObjList&, const OrvainDrawContext&, uint8_t,
                                  std::vector<render::DrawItem>&, const OrvainPartRegistry&) {}
void orvain_draw_mode_panel_button(const Ui&, const OrvainStateSprites&, uint8_t, std::vector<render::DrawItem>&, float,
                                   float, float) {}

}  // namespace ostrel::ui
