#pragma once
// Hit tests over the screens' targets, in canvas pixels: a target contains (x, y) when
// left <= x < left + width and top <= y < top + height; the first hit in list order wins.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "ui/model/action.hpp"

namespace ostrel::ui {

bool target_contains(const HitTarget& target, float x, float y);
const HitTarget* hit_target_at(std::span<const HitTarget> targets, float x, float y);
std::optional<size_t> hit_target_index_at(std::span<const HitTarget> targets, float x, float y);
// The first target whose action equals `action` (equality of `UiAction`).
std::optional<size_t> action_position(std::span<const HitTarget> targets, UiAction action);
// The in-game menu's tab column on a page opened from the menu: tab 0..4 under (x, y).
std::optional<size_t> menu_tab_at(float x, float y);
// Whether `index` (when present) is a save slot's target.
bool is_slot_target(bool present, size_t index, std::span<const HitTarget> targets);
// The extras screens' tab row: gallery, music room, flowchart, movies, endings, back.
inline constexpr std::array<UiAction::Code, 6> kExtrasTabActions = {
    UiAction::OpenGallery, UiAction::OpenMusic, UiAction::OpenFlowchart,
    UiAction::OpenMovies,  UiAction::OpenEndings, UiAction::Back};
std::span<const HitTarget> extras_tab_targets();

}  // namespace ostrel::ui
