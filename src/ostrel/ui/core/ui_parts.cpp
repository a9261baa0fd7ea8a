// The screens' part sets, part drawing and font.
#include <fmt/format.h>

#include "assets/asset_store.hpp"
#include "assets/files.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "text/font_chain.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

// Fills the table of picture parts the screens draw from, and finds their font. load_part_sets
// starts from an empty table and merges the sets in one by one; a set that fails to load is logged
// and skipped, so the table can come back incomplete. draw_part only passes on the table held in
// Ui. ui_font does its search on the first call and keeps the outcome in Ui.
constexpr const char* kUiPartsLog = "ostrel::ui";
// The archive fonts tried after the configured chain: "2", then the language's own.
constexpr std::string_view kArchiveFontNames[] = {"2", ""};

void load_into(PartSetTable& table, game::Game& game, render::Renderer& renderer, std::string_view set_name) {
    const std::string localized = game::asset_store(game).localized_name(set_name);
    auto set = game::asset_store(game).load_part_set(renderer, localized);
    if (!set) {
        LOG_WARN(kUiPartsLog, "ui textures {}: {:#}", localized, set.error());
        return;
    }
    // Merged under the plain set name, not the localized one the files were found by.
    merge_part_set(table, set_name, std::move(*set));
}

}  // namespace

PartSetTable load_part_sets(game::Game& game, render::Renderer& renderer, bool with_gallery) {
    PartSetTable table;
    for (std::string_view name : kStandardPartSets) load_into(table, game, renderer, name);
    if (with_gallery) load_into(table, game, renderer, kGalleryPartSet);
    return table;
}

bool draw_part(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view name, float x, float y, float width,
               float height, PartSource source) {
    return ui::draw_part(ui.part_table, items, name, x, y, width, height, source);
}

std::optional<text::FontSet> load_archive_font(const game::Game& game, std::string_view name) {
    const auto path = game::asset_store(game).find_localized_entry(name);
    if (!path) {
        LOG_WARN(kUiPartsLog, "no font in {}{}", assets::language_code_or_ja(game::asset_store(game).language), name);
        return std::nullopt;
    }
    auto bytes = assets::read_whole_file(*path);
    if (!bytes) {
        LOG_WARN(kUiPartsLog, "{}: {}", *path, bytes.error());
        return std::nullopt;
    }
    auto set = text::FontSet::from_font_file(*bytes);
    if (!set) {
        LOG_WARN(kUiPartsLog, "{}: {:#}", *path, set.error());
        return std::nullopt;
    }
    // With the kerning zeroed, a font taken from the archive applies no GPOS pair kerning.
    std::ranges::fill(set->gpos_kerning, uint8_t(0));
    return std::move(*set);
}

text::FontSet* ui_font(Ui& ui, const game::Game& game) {
    if (!ui.ui_font_tried) {
        // Set before the search, so a failed one is not repeated, nor its warnings logged again,
        // on later calls.
        ui.ui_font_tried = true;
        if (auto configured = text::load_font_with_fallbacks(game::asset_store(game).load_font_chain()))
            ui.ui_font_set = std::move(*configured);
        else
            LOG_WARN(kUiPartsLog, "bubble game font fallback: {:#}", configured.error());
        for (std::string_view name : kArchiveFontNames) {
            // Tested before each load, so once the configured chain has given a font no archive
            // font is read.
            if (ui.ui_font_set) break;
            ui.ui_font_set = load_archive_font(game, name);
        }
    }
    // The pointer leads into the optional held by ui, which keeps ownership; it is null when every
    // source failed.
    return ui.ui_font_set ? &*ui.ui_font_set : nullptr;
}

}  // namespace ostrel::ui
