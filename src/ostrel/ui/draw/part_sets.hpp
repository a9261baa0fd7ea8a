#pragma once
// The screens' parts: the named textures of the UI atlases, merged into one table by
// name, and the drawing of one part.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel::render {
struct GpuTexture;
struct DrawItem;
}  // namespace ostrel::render

namespace ostrel::ui {

// A loaded part set: (name, texture) in the atlas's order.
using PartSet = std::vector<std::pair<std::string, std::shared_ptr<render::GpuTexture>>>;

// The part sets the screens load at start and after a language change, in this order.
inline constexpr std::string_view kStandardPartSets[] = {"TITLE_PARTS",  "MENU_PARTS", "SAVE_PARTS",
                                                         "CONF_PARTS",   "DIALOG_PARTS", "DISP_PARTS",
                                                         "MODEPNL_PARTS"};
// Loaded when the extras open, and with the standard sets after a language change once
// it was loaded.
inline constexpr std::string_view kGalleryPartSet = "GALLERY_PARTS";
inline constexpr std::string_view kGalleryMarkerPart = "gallerymenu_btn";

// Part name to texture; each name once.
class PartSetTable {
public:
    // Inserts every entry of the set in order; a name already present takes the new
    // texture.
    void merge(PartSet set);
    // The texture of a part; null when the table has none of that name.
    const std::shared_ptr<render::GpuTexture>* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    size_t size() const { return parts_.size(); }
    bool empty() const { return parts_.empty(); }
    void clear() { parts_.clear(); }

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::shared_ptr<render::GpuTexture>, NameHash, std::equal_to<>> parts_;
};

// Merges a loaded set into the table under the set's name: a "CONF_PARTS" set of at
// least 20 textures also gives its texture 19 the name "conf_parts#19".
void merge_part_set(PartSetTable& table, std::string_view set_name, PartSet set);

// The texel rectangle of a part to draw; the whole texture when not enabled.
struct PartSource {
    bool enabled = false;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// Appends one sprite of the part over the canvas rectangle (x, y, width, height), white
// at full alpha with the Alpha blend. False, and nothing drawn, for a part the table
// lacks.
bool draw_part(const PartSetTable& table, std::vector<render::DrawItem>& items, std::string_view name, float x,
               float y, float width, float height, PartSource source = {});

}  // namespace ostrel::ui
