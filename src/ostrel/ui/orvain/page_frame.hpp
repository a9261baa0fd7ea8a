#pragma once
// The parts of a step that every screen of the second title runs alike: the page
// frame's fade with the back corner, and using up the step's pad masks.

namespace ostrel::ui {

class Ui;
struct TouchState;

// One step of the page frame's fade and of the back corner's tap.
void orvain_step_page_frame(Ui& ui);
// The step has read its pad masks; presses after it count for the next step.
void orvain_clear_step_buttons(TouchState& touch);

}  // namespace ostrel::ui
