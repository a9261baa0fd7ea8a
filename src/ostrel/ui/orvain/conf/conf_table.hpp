#pragma once
// The configuration page's fixed tables: the five tabs' rows (objects, positions,
// steps), the 87 UI objects it sets up and the channel unlocks.

#include <array>
#include <cstdint>
#include <span>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

enum ConfRowKind : int32_t { kConfButton = 0, kConfTwoWay = 1, kConfSlider = 2, kConfSound = 5 };

struct ConfRow {
    int32_t kind = kConfButton;
    int32_t count = 0;  // options
    std::array<int32_t, 7> objects{};
    std::array<std::array<float, 2>, 7> positions{};
    int32_t step = 0;
    int32_t initial = 0;  // the stored option a new `Ui` starts with
};

struct ConfTab {
    int32_t first_object = 0, last_object = 0;
    int32_t row_count = 0;
    std::array<ConfRow, 9> rows{};
};

inline constexpr int32_t kConfTabButton0 = 50;
inline constexpr int32_t kConfFirstKnob = 145;  // channel ch's knob is 145 + ch, its toggle 130 + ch
inline constexpr int32_t kConfFirstMute = 130;
inline constexpr int32_t kConfTabGroup = 3;  // the tab buttons; a tab's objects are group tab + 4

const std::array<ConfTab, 5>& conf_tabs();
// The tab's rows (none on tab 4).
std::span<const ConfRow> conf_rows(int32_t tab);

// Sets up the page's 87 objects in the object list.
void conf_set_up_objects(Ui& ui);
// Gives channels 0..13 their unlocked looks and tips when the game's G011..G024 is not
// 0; channel 14 always has them.
void conf_unlock_channels(Ui& ui, const game::Game& game);
// Clears the eight slider bars' highlight and sets it on the bar of (tab, row), if any.
void conf_highlight_bar(Ui& ui, int32_t tab, int32_t row);

}  // namespace ostrel::ui
