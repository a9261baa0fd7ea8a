/*
 * Keeps the textures of several atlases in one table by name and draws sprites from it. Sets are
 * merged as they are loaded, and drawing then looks a name up and turns a texel rectangle into
 * texture coordinates.
 */
#include "ui/draw/part_sets.hpp"

#include "render/types.hpp"
#include "text/draw_trace.hpp"

namespace ostrel::ui {
namespace {
constexpr std::string_view kConfPartSet = "CONF_PARTS";
constexpr size_t kConfExtraPart = 19;
constexpr std::string_view kConfExtraName = "conf_parts#19";
}  // namespace

void PartSetTable::merge(PartSet set) {
    // An empty table takes the whole set; a filled one usually shares names with it.
    parts_.reserve(parts_.size() + (parts_.empty() ? set.size() : (set.size() + 1) / 2));
    for (auto& [name, texture] : set) {
        // The lookup must come before the name is moved into a new entry.
        if (auto it = parts_.find(std::string_view(name)); it != parts_.end())
            it->second = std::move(texture);
        else
            parts_.emplace(std::move(name), std::move(texture));
    }
}

void merge_part_set(PartSetTable& table, std::string_view set_name, PartSet set) {
    // The extra name is given by position, so a set of 19 entries or fewer gets none. Both names
    // share one texture.
    if (set_name == kConfPartSet && set.size() > kConfExtraPart)
        set.emplace_back(std::string(kConfExtraName), set[kConfExtraPart].second);
    table.merge(std::move(set));
}

// The pointer goes to the table's own entry: a later merge may change the texture behind it, and
// clear() ends its life.
const std::shared_ptr<render::GpuTexture>* PartSetTable::find(std::string_view name) const {
    auto it = parts_.find(name);
    return it == parts_.end() ? nullptr : &it->second;
}

bool draw_part(const PartSetTable& table, std::vector<render::DrawItem>& items, std::string_view name, float x,
               float y, float width, float height, PartSource source) {
    const auto* texture = table.find(name);
    // A name can be present with a null texture, which counts as missing too.
    if (texture == nullptr || !*texture) return false;
    const render::GpuTexture& t = **texture;
    if (text::DrawTrace* trace = text::draw_trace_slot()) [[unlikely]]
        text::draw_trace_part(*trace, name, x, y, width, height);
    if (!source.enabled) source = {true, 0, 0, float(t.width), float(t.height)};
    // A size of 0 is replaced by 1 to avoid dividing by zero. On a texture 448 wide, x 224 and
    // width 216 give u from 0.5 to about 0.98.
    const float tw = t.width != 0 ? float(t.width) : 1.0f;
    const float th = t.height != 0 ? float(t.height) : 1.0f;
    const float u0 = source.x / tw, v0 = source.y / th;
    const float u1 = (source.x + source.width) / tw, v1 = (source.y + source.height) / th;
    render::DrawItem& item = items.emplace_back();
    item.texture = *texture;
    item.corners = {{{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}}};
    item.uvs = {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
    item.color = {1, 1, 1, 1};
    item.kind = render::ShaderKind::Sprite;
    item.blend = render::BlendMode::Alpha;
    return true;
}

}  // namespace ostrel::ui
