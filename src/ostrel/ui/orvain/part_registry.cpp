/*
 * Binds numeric part ids to textures taken from named sets. register_parts notes where each id
 * belongs, loads a set through load_set when it is first needed, and binds the texture at the id's
 * position. texture_by_id reads only those bindings, while reload_all rebuilds them from the noted
 * places. The constant tables supply the ids, which must be registered before anything can be
 * drawn by them.
 */
#include "ui/orvain/part_registry.hpp"

#include <array>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"

namespace ostrel::ui {

namespace {

constexpr const char* kPartRegistryLog = "ostrel::ui::orvain";

// A run of ids over consecutive atlas positions: id = first_id + (index - first_index).
template <size_t N>
constexpr std::array<PartRef, N> part_run(std::string_view set, uint32_t first_id, uint64_t first_index) {
    std::array<PartRef, N> rows{};
    // For CONF_PARTS the first id is 491 at position 1, so the last of its 25 rows is id 515 at
    // position 25.
    for (size_t i = 0; i < N; ++i) rows[i] = {set, first_id + uint32_t(i), first_index + i};
    return rows;
}

// The status parts skip ids 58, 67, 74, 75 and 78..80; every id sits at atlas
// position id - 50.
constexpr std::array<PartRef, 42> disp_rows() {
    // Both ends are inclusive, and the runs hold 7 + 8 + 6 + 2 + 19 = 42 ids, which must equal the
    // array's size. A longer list would fail at compile time; a shorter one would leave blank rows
    // at the end.
    constexpr std::array<std::array<uint32_t, 2>, 5> kRuns{{{51, 57}, {59, 66}, {68, 73}, {76, 77}, {81, 99}}};
    std::array<PartRef, 42> rows{};
    size_t n = 0;
    for (const auto& [first, last] : kRuns)
        for (uint32_t id = first; id <= last; ++id) rows[n++] = {"DISP_PARTS", id, uint64_t(id - 50)};
    return rows;
}

// The registry keys by id alone, without the set, so the id ranges of these tables must not
// overlap.
constexpr auto kMenu = part_run<7>("MENU_PARTS", 395, 0);
constexpr auto kSave = part_run<14>("SAVE_PARTS", 405, 0);
constexpr auto kDialog = part_run<2>("DIALOG_PARTS", 485, 0);
constexpr auto kConf = part_run<25>("CONF_PARTS", 491, 1);
constexpr auto kModePanel = part_run<2>("MODEPNL_PARTS", 526, 0);
constexpr auto kDisp = disp_rows();
constexpr auto kExtra = part_run<14>("EXTRA_PARTS", 3624, 0);
constexpr auto kSound = part_run<17>("SOUND_PARTS", 3639, 0);
constexpr auto kCg = part_run<401>("CG_PARTS", 3656, 0);
constexpr auto kArchive = part_run<69>("ARCHIVE_PARTS", 4201, 0);
constexpr auto kArchiveThumbs = part_run<136>("ARCHTHUMB_PARTS", 4281, 0);
constexpr auto kBorder = part_run<1>("BORDER_PARTS", 242, 4);

// The set's textures in atlas order, under the language's name when the UI archive has
// it; empty (and one warning) when it cannot be loaded.
std::vector<OrvainPartRegistry::Texture> load_set(game::Game& game, render::Renderer& renderer,
                                                  std::string_view set_name) {
    const assets::AssetStore& store = game::asset_store(game);
    const std::string localized = store.localized_name(set_name);
    // Without a UI archive, or without the localized entry in it, the base name is loaded.
    const bool has_localized = store.allui && store.allui->find_entry(localized);
    const std::string_view name = has_localized ? std::string_view(localized) : set_name;
    auto loaded = store.load_part_set(renderer, name);
    if (!loaded) {
        LOG_WARN(kPartRegistryLog, "ui textures {}: {:#}", name, loaded.error());
        return {};
    }
    std::vector<OrvainPartRegistry::Texture> textures;
    textures.reserve(loaded->size());
    // Only the order is kept, since the tables address textures by position and not by part name.
    for (auto& [part_name, texture] : *loaded) textures.push_back(std::move(texture));
    return textures;
}

}  // namespace

// An id registered again takes its new place. The set is looked up for each ref, but load_set runs
// only for a name not yet in sets_.
void OrvainPartRegistry::register_parts(game::Game& game, render::Renderer& renderer, std::span<const PartRef> refs) {
    for (const PartRef& ref : refs) {
        // Noted before the load, so an id whose set fails is still tried again by reload_all.
        refs_.insert_or_assign(ref.part_id, std::pair{ref.set_name, ref.index});
        auto set = sets_.find(ref.set_name);
        // A failed set is stored empty like a loaded one, so it is not tried again.
        if (set == sets_.end()) set = sets_.emplace(ref.set_name, load_set(game, renderer, ref.set_name)).first;
        // A position past the end of the set, as with a failed and therefore empty one, adds no
        // binding.
        if (ref.index < set->second.size()) textures_.insert_or_assign(ref.part_id, set->second[ref.index]);
    }
}

// Returns null for an unbound id. The pointer leads into textures_, so it must not be kept across
// reload_all, which clears that map.
const OrvainPartRegistry::Texture* OrvainPartRegistry::texture_by_id(uint32_t part_id) const {
    const auto found = textures_.find(part_id);
    return found == textures_.end() ? nullptr : &found->second;
}

void OrvainPartRegistry::reload_all(game::Game& game, render::Renderer& renderer) {
    std::vector<PartRef> again;
    again.reserve(refs_.size());
    // The places are copied out first because register_parts writes to refs_ while it walks the
    // list.
    for (const auto& [id, place] : refs_) again.push_back({place.first, id, place.second});
    textures_.clear();
    // The sets must go too: register_parts would find the old ones and never load those of the new
    // language.
    sets_.clear();
    register_parts(game, renderer, again);
}

// The spans view constants with static storage, so callers may keep them.
std::span<const PartRef> menu_part_refs() { return kMenu; }
std::span<const PartRef> save_part_refs() { return kSave; }
std::span<const PartRef> dialog_part_refs() { return kDialog; }
std::span<const PartRef> conf_part_refs() { return kConf; }
std::span<const PartRef> modepnl_part_refs() { return kModePanel; }
std::span<const PartRef> disp_part_refs() { return kDisp; }
std::span<const PartRef> extra_part_refs() { return kExtra; }
std::span<const PartRef> sound_part_refs() { return kSound; }
std::span<const PartRef> cg_part_refs() { return kCg; }
std::span<const PartRef> archive_part_refs() { return kArchive; }
std::span<const PartRef> archthumb_part_refs() { return kArchiveThumbs; }
std::span<const PartRef> border_part_refs() { return kBorder; }

}  // namespace ostrel::ui
