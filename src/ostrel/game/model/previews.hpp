#pragma once
// Save-slot previews. The save file keeps no pictures: a slot's picture is its saved
// stage rendered again, small. A screen asks for the picture of an id every frame
// (`Game::image_by_id`); the first miss queues a request with a copy of the saved
// layers, and the frame composition renders each request once all its images sit in
// the asset store's cache: into the 256x144 "preview" target, then reduced into a
// 248x140 picture that the map keeps under the id. Worker thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/model/snapshot.hpp"
#include "render/types.hpp"

namespace ostrel::render {
class Renderer;
}

namespace ostrel::game {

class Game;

// One queued preview: the saved layers, or a fixed picture used in their place.
struct PreviewRequest {
    std::vector<SavedLayer> layers;
    uint64_t id = 0;
    std::optional<std::string> image;
};

// The game's previews: the queue in request order, the pictures by id and the scratch
// target (made on the first rendered request, dropped when the render scale changes).
struct SlotPreviews {
    std::vector<PreviewRequest> queue;
    std::unordered_map<uint64_t, render::SharedTexture> pictures;
    render::RenderTarget scratch;

    // The picture of `id`; null when there is none.
    render::SharedTexture picture(uint64_t id) const;
    bool queued(uint64_t id) const;
    // Drops the picture of `id` and every queued request of that id (the others keep
    // their order).
    void forget(uint64_t id);
    // Drops every picture and every queued request.
    void clear();
};

// Logical sizes of the scratch target and of a picture.
inline constexpr uint32_t kPreviewScratchWidth = 256, kPreviewScratchHeight = 144;
inline constexpr uint32_t kPreviewWidth = 248, kPreviewHeight = 140;

// Whether saved layer `i` of `layers` takes part in a preview: visible (alpha, display
// value, scales), not attached to a collapsed visible parent, and not shown through a
// rule image.
bool preview_layer_shown(const std::vector<SavedLayer>& layers, size_t i);

// Before the asset poll of a frame: drops the scratch target and every picture whose
// physical size no longer matches the render scale.
void drop_stale_previews(SlotPreviews& previews, const render::Renderer& renderer);

// After the asset poll: renders every queued request whose images are all cached and
// requests the missing images of the others, which stay queued.
void render_ready_previews(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder);

}  // namespace ostrel::game
