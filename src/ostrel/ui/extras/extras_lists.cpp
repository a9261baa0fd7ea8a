// The extras screens' lists: the gallery rows opened at an item and the focus moved onto
// an item.
#include <algorithm>

#include "game/screen_face.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr size_t kExtrasListsGalleryColumns = 6;
constexpr float kExtrasListsGalleryRowHeight = 139, kGalleryFirstRow = 103;
constexpr float kShownTop = 109, kShownBottom = 804;

}  // namespace

void ExtrasScreen::open_gallery_row(Ui& ui, game::Game& game, bool category, uint64_t row, uint64_t item,
                                    float scroll_hint) {
    // What the CG view's return goes back to.
    gallery.last_chosen = GalleryState::ChosenGroup{gallery.page ? gallery.page->group : row, gallery.scroll};
    extras_frame.cg_return = {uint8_t(gallery.page ? 1 : 0), gallery.page ? gallery.page->group : 0, gallery.scroll,
                              ui.focus};
    // A change of page fades the page left out while the new one fades in.
    const std::optional<uint64_t> before = gallery.page ? std::optional(gallery.page->group) : std::nullopt;
    const std::optional<uint64_t> after = category ? std::optional(row) : std::nullopt;
    if (ui.screen.is<Screen::Gallery>() && before != after) {
        gallery_draw.previous = GalleryPageView{before, gallery.scroll, ui.focus};
        gallery.page_clock = 0;
    }
    if (category)
        gallery.page = GalleryState::ChosenGroup{row, scroll_hint};
    else
        gallery.page.reset();
    const std::span<const uint64_t> items = gallery_index_list(ui);
    const auto at = std::find(items.begin(), items.end(), item);
    const float y = at == items.end()
                        ? kGalleryFirstRow
                        : float(size_t(at - items.begin()) / kExtrasListsGalleryColumns) * kExtrasListsGalleryRowHeight + kGalleryFirstRow;
    // From the hint, a row at a time until the item lies inside the shown band.
    float scroll = scroll_hint;
    for (int guard = 0; guard < 1000 && y - scroll < kShownTop; ++guard) scroll -= kExtrasListsGalleryRowHeight;
    for (int guard = 0; guard < 1000 && y - scroll > kShownBottom; ++guard) scroll += kExtrasListsGalleryRowHeight;
    scroll = std::clamp(scroll, 0.0f, gallery_scroll_maximum(items.size()));
    gallery.scroll = scroll;
    ui.extras_ease = {scroll, scroll, 0, 0, false};
    gallery.first_row_from_scroll();
    ui.focus_target(game, UiAction::with_u64(UiAction::CgItem, item));
}

void Ui::focus_target(const game::Game& game, UiAction target) {
    if (target.code == UiAction::MusicTrack) extras_screen->music.selected_track = target.value64;
    hit_targets(*this, game, hover_targets);
    for (size_t i = 0; i < hover_targets.size(); ++i)
        if (hover_targets[i].action == target) {
            focus = SavedFocus::at(i);
            return;
        }
    focus = {false, hover_targets.size()};
}

}  // namespace ostrel::ui
