// The gallery's open page: the rows that show anything, or the open group's images, and
// their cells as hit rectangles.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "assets/gallery_tables.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/extras_tabs.hpp"

namespace ostrel::ui {
namespace {

// Positions 0..64: a group's page lists its images by position.
constexpr std::array<uint64_t, kGalleryMaxLayers> kPositions = [] {
    std::array<uint64_t, kGalleryMaxLayers> p{};
    std::iota(p.begin(), p.end(), uint64_t(0));
    return p;
}();

// The cells: six a row, clipped to the list's band.
constexpr uint64_t kGalleryListColumns = 6;
constexpr float kGalleryListCellX = 392, kGalleryListCellStepX = 240, kCellWidth = 231, kCellHeight = 130.5f;
constexpr float kGalleryListBandTop = 109, kGalleryListBandBottom = 1014, kGalleryListRowStep = 139;

}  // namespace

std::span<const uint64_t> ExtrasScreen::gallery_index_list(const Ui& ui) const {
    return gallery_index_list(ui, gallery.page ? std::optional(gallery.page->group) : std::nullopt);
}

std::span<const uint64_t> ExtrasScreen::gallery_index_list(const Ui& ui, std::optional<uint64_t> group) const {
    if (!group) return gallery.shown_groups;
    if (*group >= gallery.groups.size()) return {};
    return std::span(kPositions).first(std::min(kPositions.size(), gallery.groups[*group].size()));
}

// A cell scrolled out of the band keeps its position with no height.
void ExtrasScreen::append_gallery_targets(const Ui& ui, std::vector<HitTarget>& targets) const {
    const float scroll = std::trunc(gallery.scroll);
    const std::span<const uint64_t> list = gallery_index_list(ui);
    for (size_t i = 0; i < list.size(); ++i) {
        const float top = float(i / kGalleryListColumns) * kGalleryListRowStep + kGalleryListBandTop - scroll;
        const float y = std::clamp(top, kGalleryListBandTop, kGalleryListBandBottom);
        const float bottom = std::clamp(top + kCellHeight, y, kGalleryListBandBottom);
        targets.push_back({kGalleryListCellX + kGalleryListCellStepX * float(i % kGalleryListColumns), y, kCellWidth, bottom - y,
                           UiAction::with_u64(UiAction::CgItem, list[i])});
    }
    append_extras_tab_column(targets);
}

}  // namespace ostrel::ui
