#pragma once
// The title's object list of the second title.

namespace ostrel::ui {

class Ui;

struct OrvainObjList {
    // Moves the focused object by the touch record. The list comes with the second
    // title's title screen; until then no object takes the focus.
    static void update_focus(Ui& ui);
};

}  // namespace ostrel::ui
