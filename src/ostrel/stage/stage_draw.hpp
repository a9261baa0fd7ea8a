#pragma once
// The layer table turned into draw records: one item per visible layer, the draw order,
// soft clips and their coloured frames, heat haze, and the stream of group operations
// with which the frame composition draws layers that share a group layer.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "render/types.hpp"
#include "stage/layer_table.hpp"

namespace ostrel::stage {

using render::DrawItem;

// One step of the stage's draw stream, replayed by the frame composition.
struct StageGroupOp {
    enum Kind : uint8_t {
        Draw = 0,       // draw the item onto the stage
        Pixel = 1,      // draw the item into the group picture
        Mask = 2,       // draw the item into the group footprint
        Composite = 3,  // put the group picture, cut by its footprint, onto the stage
        End = 255,      // ends a stream early
    };
    uint8_t kind = Draw;
    uint8_t flag = 0;  // Pixel and Mask: 1 clears the target first; Composite: the BlendMode
    float alpha = 0;   // Composite only
    DrawItem item;     // Draw, Pixel and Mask
};

// Slots drawn this frame: used, not pending and of priority above 0; lower priority
// first, ties in slot order. Held in place: ordering the stage allocates nothing.
struct StageOrder {
    std::array<size_t, kLayerSlots> slots{};
    size_t count = 0;
    const size_t* begin() const { return slots.data(); }
    const size_t* end() const { return slots.data() + count; }
    size_t size() const { return count; }
    size_t operator[](size_t k) const { return slots[k]; }
};
StageOrder stage_draw_order(const LayerTable& table);

// The one record of a slot; none for an empty or invisible slot or a missing texture.
std::optional<DrawItem> stage_layer_draw_items(const LayerTable& table, size_t slot,
                                               const render::SharedTexture& white);

// Every drawn slot's record in draw order, groups ignored (the save-slot previews).
std::vector<DrawItem> stage_collect_draw_items(const LayerTable& table, const render::SharedTexture& white);

// The stage as a stream of group operations. `borders` are the twelve gradation images
// of clip frames (six plain size classes, then six inverted); frames need all twelve.
// Writes the group bookkeeping of the table and logs the group line under ostrel::group.
std::vector<StageGroupOp> stage_composite_groups(LayerTable& table, const render::SharedTexture& white,
                                                 std::span<const render::SharedTexture> borders);

// Closes the open group after its last member: its clip frame, then the composite.
void stage_finish_group(LayerTable& table, std::vector<StageGroupOp>& ops, size_t slot,
                        const render::SharedTexture& white, std::span<const render::SharedTexture> borders);

// The soft edge of a clip rectangle (x, y, w, h in 1920x1080 units; angle in degrees;
// bits: soft width in bits 0..15, shape in bits 16..23); none when the clip is hard.
std::optional<render::SoftMask> clip_soft_mask(const std::array<float, 4>& rect, float angle, uint32_t bits);

// The coloured soft frame of clip shapes 1..6: solid and gradation pieces.
std::vector<DrawItem> clip_frame_items(const std::array<float, 4>& rect, float angle, uint32_t bits,
                                       std::span<const render::SharedTexture> borders,
                                       const render::SharedTexture& white);

// The heat-haze program parameters (hx, hy) of a layer, none when its haze is off.
std::optional<std::pair<std::array<float, 4>, std::array<float, 4>>> haze_params(const HazeState& haze,
                                                                                 float texture_width,
                                                                                 float texture_height,
                                                                                 std::array<float, 2> extent);

// The item's footprint: white at `alpha`, blended into the group mask.
DrawItem group_mask_item(const DrawItem& item, float alpha);

}  // namespace ostrel::stage
