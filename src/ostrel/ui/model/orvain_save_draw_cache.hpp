#pragma once
// What the save and load page's drawing keeps between frames.

namespace ostrel::ui {

struct OrvainSaveDrawCache {};

}  // namespace ostrel::ui
