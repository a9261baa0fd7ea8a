#pragma once
// The second title's parts by numeric id: the part sets (UI atlases) load on first use,
// in the language's variant when the archive has one, and each id binds to one texture
// of its set. A set that fails to load is remembered as empty until `reload_all`.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::render {
struct GpuTexture;
}

namespace ostrel::ui {

// One row of a part table: the id a page draws by, and the texture's place in its set.
struct PartRef {
    std::string_view set_name;
    uint32_t part_id = 0;
    uint64_t index = 0;
};

class OrvainPartRegistry {
public:
    using Texture = std::shared_ptr<render::GpuTexture>;

    // Binds every row's id, loading each set not loaded yet (once per language).
    void register_parts(game::Game& game, render::Renderer& renderer, std::span<const PartRef> refs);
    // The texture bound to an id; null when none.
    const Texture* texture_by_id(uint32_t part_id) const;
    // Whether an id was registered, bound or not (its set may have failed to load); it
    // stays registered across `reload_all`.
    bool registered(uint32_t part_id) const { return refs_.contains(part_id); }
    // Drops every set and binding and registers every id ever registered again, under
    // the current language's set names.
    void reload_all(game::Game& game, render::Renderer& renderer);
    bool empty() const { return textures_.empty(); }

private:
    std::unordered_map<uint32_t, Texture> textures_;
    std::unordered_map<std::string_view, std::vector<Texture>> sets_;
    std::unordered_map<uint32_t, std::pair<std::string_view, uint64_t>> refs_;
};

}  // namespace ostrel::ui
