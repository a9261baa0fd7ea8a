// The touch record's press, move and step, and the flick rule.
#include "ui/touch/touch_state.hpp"

namespace ostrel::ui {

Point2 layout_point(Point2 canvas) { return {canvas[0] * 640.0f / 1920.0f, canvas[1] * 448.0f / 1080.0f}; }

Point2 first_title_layout_point(Point2 canvas) { return {canvas[0] / kLayoutScaleX, canvas[1] / kLayoutScaleY}; }

void TouchHistory::push(Point2) {}
void TouchHistory::reset(Point2) {}
Point2 TouchHistory::flick_vector(const TouchHistory&, Point2, Point2) { return {}; }

void TouchState::press(Point2) {}
void TouchState::move(Point2) {}
void TouchState::begin_frame() {}

}  // namespace ostrel::ui
