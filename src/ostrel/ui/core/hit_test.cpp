// Hit tests over target lists, the menu's tab column and the extras tab row.
#include "ui/core/hit_test.hpp"

#include <array>
#include <cmath>

namespace ostrel::ui {

bool target_contains(const HitTarget& t, float x, float y) {
    // The right and bottom edges are excluded, so a point where two targets meet belongs to one of
    // them only.
    return x >= t.x && x < t.x + t.width && y >= t.y && y < t.y + t.height;
}

// The pointer leads into the caller's targets and is good only as long as they are.
const HitTarget* hit_target_at(std::span<const HitTarget> targets, float x, float y) {
    const auto i = hit_target_index_at(targets, x, y);
    return i ? &targets[*i] : nullptr;
}

std::optional<size_t> hit_target_index_at(std::span<const HitTarget> targets, float x, float y) {
    for (size_t i = 0; i < targets.size(); ++i)
        if (target_contains(targets[i], x, y)) return i;
    return std::nullopt;
}

std::optional<size_t> action_position(std::span<const HitTarget> targets, UiAction action) {
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].action == action) return i;
    return std::nullopt;
}

std::optional<size_t> menu_tab_at(float x, float y) {
    // Written as a negated range so that an x of NaN is rejected too.
    if (!(x >= 78.0f && x < 303.0f)) return std::nullopt;
    for (size_t i = 0; i < 5; ++i) {
        // The top is cut to a whole layout row before scaling: tab 1 gives 74.667, then 74, then
        // about 178.4. Tab 0 ends near 176, so a y of 177 falls between them and hits neither.
        const float top = std::trunc(43.556f + 31.111f * float(i)) * 2.4107144f;
        if (y >= top && y < top + 72.321434f) return i;
    }
    return std::nullopt;
}

bool is_slot_target(bool present, size_t index, std::span<const HitTarget> targets) {
    // The bounds test must come before the lookup, as the index may be past the end of the list.
    return present && index < targets.size() && targets[index].action.code == UiAction::SaveLoadSlot;
}

std::span<const HitTarget> extras_tab_targets() {
    // Static storage keeps the returned span valid after the call. Tabs are 96 high but 80 apart,
    // so neighbours overlap by 16: y 250 lies in tabs 0 and 1, and a first-hit search picks tab 0.
    static constexpr auto kTabs = [] {
        std::array<HitTarget, kExtrasTabActions.size()> tabs{};
        for (size_t k = 0; k < tabs.size(); ++k)
            tabs[k] = HitTarget{80, 160 + 80 * float(k), 256, 96, UiAction::of(kExtrasTabActions[k])};
        return tabs;
    }();
    return kTabs;
}

}  // namespace ostrel::ui
