// Whether the first title's screens ignore input: while a screen, page or dialog is
// still fading or a change of screen, load or language is on its way.
#include <algorithm>

#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kGalleryColumns = 6;
// Thumbnails past the first 42 visible ones fade in at once.
constexpr uint64_t kStaggeredThumbnails = 42;

// The gallery page's thumbnails fade in diagonally from the top left of the visible
// rows; the page takes input once the last of them has faded in.
bool gallery_thumbnails_fading(size_t entries, uint64_t first_row, float clock) {
    float latest = 0;
    const uint64_t first = std::min<uint64_t>(first_row, entries / kGalleryColumns + 1) * kGalleryColumns;
    const uint64_t end = std::min<uint64_t>(entries, first + kStaggeredThumbnails);
    for (uint64_t i = first; i < end; ++i) {
        const uint64_t k = i - first;
        latest = std::max(latest, float(k % kGalleryColumns + k / kGalleryColumns) / 50.0f);
    }
    return clock < 0.5f + latest;
}

}  // namespace

bool Ui::is_input_blocked() const {
    if (leaving) return true;
    if ((screen.is<Screen::SaveLoad>() || screen.is<Screen::Config>()) && screen_fade < 1.0f) return true;
    if (closing_dialog.screen && closing_dialog.anim[0] > 0.0f) return true;
    if (screen.is<Screen::Title>() && title.exit_fade_step < 0.0f) return true;
    if (screen.is_extras()) {
        if (screen_fade < 1.0f) return true;
        if (!extras_tab_mode && change_fade < 1.0f) return true;
        if (screen.is<Screen::Gallery>() && !extras_tab_mode &&
            gallery_thumbnails_fading(gallery_index_list(*this).size(), gallery_state(*this).first_row,
                                      gallery_state(*this).page_clock))
            return true;
    }
    if (gallery_state(*this).view_state != GalleryState::kShowing) return true;
    if (!title_exit_action.is_none()) return true;
    if (pending_change) return true;
    if (menu_flowchart_request) return true;
    if (screen.is<Screen::Menu>() && menu_page_alpha < 1.0f) return true;
    if (save_data.pending_continue || save_data.pending_load || update_state.title_load) return true;
    if (screen.is<Screen::Config>() &&
        config_page_changing(*this))
        return true;
    return language_change.state != LanguageChange::kIdle || config_change_counters[1] != 0;
}

}  // namespace ostrel::ui
