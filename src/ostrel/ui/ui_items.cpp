// The items the screens offer: the title menu, the hit rectangles of each screen and
// the test whether an action is offered.
#include <cmath>

#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/menu/menu_tabs.hpp"
#include "ui/save_load/save_load_screen.hpp"

namespace ostrel::ui {

// The title's new-game entry stands for continue when the newest slot loads, else
// for load when any manual slot is used.
static UiAction resolve_default_title_action(const Ui& ui, UiAction action);

namespace {

// The 640x448 layout's rows on the 1080-line canvas.
constexpr float kUiItemsRowScale = 2.4107144f;

// ---- title menu: items, label sources and hit rectangles
constexpr float kTitleItemX = 816, kTitleItemWidth = 297, kTitleItemHeight = 53.035717f;
constexpr float kTitleItemStep = 23.22963f;
constexpr float kTitleTopFour = 312.35553f, kTitleTopFive = 298.66666f;
constexpr float kTitleRowOffset = 4;
constexpr float kLabelX = 24, kLabelWidth = 296, kUiItemsLabelHeight = 72;

// ---- in-game menu: save, load, configuration, flowchart, title
constexpr float kMenuX = 78, kMenuWidth = 225, kMenuHeight = 72.321434f;
constexpr float kMenuY[] = {103.660721f, 178.392868f, 253.125015f, 327.857147f, 405.000031f};
static_assert(std::size(kMenuY) == kMenuTabActions.size());

// ---- backlog: the page left of the scroll bar
constexpr HitTarget kBacklogPage{0, 0, 1629, 1080, UiAction::of(UiAction::JumpToBacklogEntry)};

// ---- confirmation buttons: Yes right of No
constexpr float kYesX = 990, kNoX = 756, kButtonWidth = 219, kButtonHeight = 65.089287f;
constexpr float kUiItemsButtonY = 595.44647f, kUiItemsButtonYWithPreview = 624.375f;

// The newest save's slot, when it is used.
std::optional<uint64_t> used_latest_slot(const savedata::SaveImage& image, size_t slots) {
    const savedata::LatestSlot latest = image.latest_slot();
    if (!latest.used || latest.index < 0 || size_t(latest.index) >= slots || !image.slot_used(latest.index))
        return std::nullopt;
    return uint64_t(latest.index);
}

// Row i's top: the label row snapped to the layout's whole rows, in single precision in
// this order.
float title_item_y(size_t i, float top) {
    float y = float(i) * kTitleItemStep;
    y = y + top;
    y = y * kUiItemsRowScale;
    y = y / kUiItemsRowScale;
    y = std::trunc(y) + kTitleRowOffset;
    return y * kUiItemsRowScale;
}

}  // namespace

std::vector<TitleMenuItem> title_menu_items(const Ui& ui) {
    std::vector<TitleMenuItem> items;
    items.reserve(5);
    title_menu_items(ui, items);
    return items;
}

void title_menu_items(const Ui& ui, std::vector<TitleMenuItem>& items) {
    items.clear();
    const auto label = [&](UiAction::Code code, float y) {
        items.push_back({UiAction::of(code), TitleMenuItem::kLabelPart, kLabelX, y, kLabelWidth, kUiItemsLabelHeight});
    };
    if (used_latest_slot(ui.save_data.image, ui.save_data.slots.size())) label(UiAction::Continue, 376);
    label(UiAction::NewGame, 24);
    label(UiAction::OpenLoad, 112);
    label(UiAction::OpenConfig, 200);
    label(UiAction::ExtrasFromTitle, 288);
}

std::vector<HitTarget> hit_targets(const Ui& ui, const game::Game& game) {
    std::vector<HitTarget> targets;
    hit_targets(ui, game, targets);
    return targets;
}

void hit_targets(const Ui& ui, const game::Game& game, std::vector<HitTarget>& targets) {
    targets.clear();
    if (ui.screen.is<Screen::Title>()) {
        if (ui.title.press_start) return;
        const auto items = title_menu_items(ui);
        const float top = items.size() == 4 ? kTitleTopFour : kTitleTopFive;
        for (size_t i = 0; i < items.size(); ++i)
            targets.push_back({kTitleItemX, title_item_y(i, top), kTitleItemWidth, kTitleItemHeight, items[i].action});
    } else if (ui.screen.is<Screen::Menu>()) {
        for (size_t i = 0; i < std::size(kMenuY); ++i)
            targets.push_back({kMenuX, kMenuY[i], kMenuWidth, kMenuHeight, UiAction::of(kMenuTabActions[i])});
    } else if (ui.screen.is<Screen::Backlog>()) {
        targets.push_back(kBacklogPage);
    } else if (const Screen::Confirm* question = ui.screen.get_if<Screen::Confirm>()) {
        const float y = question->kind == ConfirmAction::QuickLoad ? kUiItemsButtonYWithPreview : kUiItemsButtonY;
        targets.push_back({kYesX, y, kButtonWidth, kButtonHeight, UiAction::of(UiAction::Yes)});
        targets.push_back({kNoX, y, kButtonWidth, kButtonHeight, UiAction::of(UiAction::No)});
    } else if (ui.screen.is<Screen::SaveLoad>()) {
        ui.save_load_screen->append_save_load_targets(ui, game, targets);
    } else if (ui.screen.is<Screen::Config>()) {
        ui.config_screen->append_config_targets(ui, game, targets);
    } else if (ui.screen.is<Screen::Endings>()) {
        ui.extras_screen->append_endings_targets(ui, game, targets);
    } else if (ui.screen.is<Screen::Flowchart>()) {
        ui.flowchart_screen->append_targets(ui, targets);
    } else if (ui.screen.is<Screen::Gallery>()) {
        ui.extras_screen->append_gallery_targets(ui, targets);
    } else if (ui.screen.is<Screen::Music>()) {
        ui.extras_screen->append_music_targets(ui, targets);
    } else if (ui.screen.is<Screen::Movies>()) {
        ui.extras_screen->append_movies_targets(ui, game, targets);
    }
    // Intro, game, movie play, CG view and the second title's screens have none.
}

static UiAction resolve_default_title_action(const Ui& ui, UiAction action) {
    if (action.code != UiAction::NewGame) return action;
    const auto latest = used_latest_slot(ui.save_data.image, ui.save_data.slots.size());
    if (latest && ui.save_data.slots[*latest]) return UiAction::of(UiAction::Continue);
    for (uint32_t n = 0; n < ui.save_data.image.layout().manual_slot_count; ++n)
        if (ui.save_data.image.slot_used(n)) return UiAction::of(UiAction::OpenLoad);
    return action;
}

std::optional<size_t> Ui::action_position(const game::Game& game, UiAction action) const {
    action = resolve_default_title_action(*this, action);
    const auto targets = hit_targets(*this, game);
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].action == action) return i;
    return std::nullopt;
}

bool Ui::has_action(const game::Game& game, UiAction action) const {
    return action_position(game, action).has_value();
}

}  // namespace ostrel::ui
