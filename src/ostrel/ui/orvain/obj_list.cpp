/*
 * Leaves the focus as it is: the update has no effect.
 */
#include "ui/orvain/obj_list.hpp"

namespace ostrel::ui {

void OrvainObjList::update_focus(Ui&) {}

}  // namespace ostrel::ui
