// Save-slot previews: the requests, their readiness, the render at 256x144 and the
// reduction into the 248x140 picture of the map.

#include "assets/asset_store.hpp"
#include "game/model/previews.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "assets/images.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/staging/layer_textures.hpp"
#include "render/renderer.hpp"
#include "stage/stage_draw.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kThumbPrefix = "THUMB:";
constexpr std::string_view kPreviewLabel = "preview";
constexpr render::Color kPreviewsOpaqueBlack{0, 0, 0, 1};
// The stage's 1920x1080 logical space onto the 256-wide scratch target.
constexpr float kStageToScratch = 0.13333334f;
// Thumbnail images are a sixth of the full screen.
constexpr float kThumbnailFactor = 6.0f;

bool is_thumbnail_name(std::string_view name) { return name.size() >= 6 && name.starts_with(kThumbPrefix); }

// The thumbnail version of every image of the request. A name that is a thumbnail
// already stays, so a request that waits for its images keeps its names frame after
// frame; a fixed picture without a thumbnail leaves the request without a picture.
void use_thumbnail_names(const assets::AssetStore& store, PreviewRequest& request) {
    for (SavedLayer& layer : request.layers) {
        if (layer.empty || !layer.name || is_thumbnail_name(*layer.name)) continue;
        if (std::optional<std::string> key = store.thumbnail_key(*layer.name)) layer.name = std::move(*key);
    }
    if (request.image && !is_thumbnail_name(*request.image)) request.image = store.thumbnail_key(*request.image);
}

// Starts the load of every image of the request that is not cached yet; true when all
// of them are.
bool images_ready(assets::AssetStore& store, const PreviewRequest& request) {
    bool ready = true;
    const auto check = [&](std::string_view name, const grade::GradeRequest& grade) {
        if (store.texture_cache.contains(assets::texture_request_key(name, grade).key)) return;
        store.request_image(name, grade);
        ready = false;
    };
    if (request.image) {
        check(*request.image, grade::GradeRequest{});
        return ready;
    }
    for (const SavedLayer& layer : request.layers)
        if (!layer.empty && layer.name) check(*layer.name, saved_layer_grade(layer));
    return ready;
}

// A fixed picture over the whole stage, scaled onto the scratch target; nothing when
// its texture cannot be had.
std::vector<render::DrawItem> picture_items(Game& game, render::Renderer& renderer, const std::string& name) {
    const assets::SharedImage image = game.assets->texture(renderer, name, grade::GradeRequest{});
    if (!image || !image->texture) return {};
    const float w = kThumbnailFactor * float(image->texture->width);
    const float h = kThumbnailFactor * float(image->texture->height);
    render::DrawItem item;
    item.texture = image->texture;
    item.corners = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    return {item.scaled(kStageToScratch)};
}

// The saved stage as it is drawn, groups aside, scaled onto the scratch target. Layers
// that the filter leaves out or that cannot be made again are missing.
std::vector<render::DrawItem> stage_items(Game& game, render::Renderer& renderer,
                                          const std::vector<SavedLayer>& layers) {
    auto table = std::make_unique<stage::LayerTable>();
    for (size_t i = 0; i < std::min(layers.size(), stage::kLayerSlots); ++i) {
        if (layers[i].empty || !preview_layer_shown(layers, i)) continue;
        if (std::optional<stage::LayerRecord> record = game.prepare_layer_textures(renderer, layers[i]))
            table->replace_layer(int32_t(i), std::move(*record));
    }
    std::vector<render::DrawItem> items = stage::stage_collect_draw_items(*table, renderer.white());
    for (render::DrawItem& item : items) item = item.scaled(kStageToScratch);
    return items;
}

// The scratch target reduced into a new 248x140 picture.
render::SharedTexture reduced_picture(render::Renderer& renderer, render::FrameEncoder& encoder,
                                      const render::RenderTarget& scratch) {
    const render::RenderTarget picture = renderer.create_render_target(kPreviewWidth, kPreviewHeight, kPreviewLabel);
    render::DrawItem item;
    item.texture = scratch.texture;
    const float w = float(kPreviewWidth), h = float(kPreviewHeight);
    item.corners = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    std::optional<render::Color> clear = kPreviewsOpaqueBlack;
    renderer.draw_items(encoder, picture, clear, std::span(&item, 1));
    return picture.texture;
}

// Alpha that rounds to a visible step, a positive display value and no collapsed scale.
bool visible_alpha(const SavedLayer& s) { return round_sat<int32_t>(s.alpha * 255.0f) >= 1; }
bool collapsed(const SavedLayer& s) { return s.scale_x == 0 || s.scale_y == 0; }

// The first title's fixed slot pictures by scene: picture number and the value of F1122
// that still shows it (10000 unless stated).
struct ScenePicture {
    uint64_t scene;
    int32_t number;
    int32_t expected = 10000;
};
constexpr ScenePicture kScenePictures[] = {
    {4, 0},    {35, 1},   {60, 2},   {81, 3},   {109, 3},  {116, 4},         {157, 5, 10015}, {169, 6},
    {183, 7},  {197, 8},  {218, 9},  {239, 10}, {266, 11}, {281, 12},        {298, 13},       {323, 14},
    {348, 15}, {322, 16, 10029},     {376, 17}, {385, 18}, {391, 19},        {398, 20},       {416, 21},
    {424, 22}, {454, 23}, {490, 24}, {493, 25}, {494, 26},
};

int32_t snapshot_var(const GameSnapshot& s, std::string_view name) {
    return s.vars.get(name).value_or(0);
}

// The fixed picture a first-title position is shown by, when its scene has one that
// the image table knows.
std::optional<std::string> scene_picture(const Game& game, const GameSnapshot& s) {
    if (game.second_title()) return std::nullopt;
    const auto* row = std::find_if(std::begin(kScenePictures), std::end(kScenePictures),
                                   [&](const ScenePicture& p) { return p.scene == s.scene_index; });
    if (row == std::end(kScenePictures)) return std::nullopt;
    const int32_t f = snapshot_var(s, var_names::kSlotPictureState);
    if (f > 0 && f != row->expected) return std::nullopt;
    std::string name = fmt::format("IMG60{:02}", row->number);
    const std::optional<uint64_t> index = game.assets->image_index_of(name);
    if (!index || *index == 0) return std::nullopt;
    return name;
}

}  // namespace

render::SharedTexture SlotPreviews::picture(uint64_t id) const {
    const auto it = pictures.find(id);
    return it == pictures.end() ? nullptr : it->second;
}

bool SlotPreviews::queued(uint64_t id) const {
    return std::any_of(queue.begin(), queue.end(), [&](const PreviewRequest& r) { return r.id == id; });
}

void SlotPreviews::forget(uint64_t id) {
    pictures.erase(id);
    std::erase_if(queue, [&](const PreviewRequest& r) { return r.id == id; });
}

void SlotPreviews::clear() {
    pictures.clear();
    queue.clear();
}

bool preview_layer_shown(const std::vector<SavedLayer>& layers, size_t i) {
    const SavedLayer& s = layers.at(i);
    if (!visible_alpha(s) || s.priority <= 0 || collapsed(s)) return false;
    // A layer attached to a collapsed parent that is itself shown draws nothing; a
    // transparent parent does not take its children along.
    if (s.base_parent && *s.base_parent < layers.size()) {
        const SavedLayer& p = layers[*s.base_parent];
        if (!p.empty && visible_alpha(p) && p.priority > 0 && collapsed(p)) return false;
    }
    // A layer shown through a rule image: the preview has no rule images.
    if (uint8_t(s.stage_words[0]) == 1 && s.stage_words[1] != 0) return false;
    return true;
}

void drop_stale_previews(SlotPreviews& previews, const render::Renderer& renderer) {
    const auto stale = [&](const render::SharedTexture& t, uint32_t w, uint32_t h) {
        return t->width != renderer.physical_size(float(w)) || t->height != renderer.physical_size(float(h));
    };
    if (previews.scratch.texture && stale(previews.scratch.texture, kPreviewScratchWidth, kPreviewScratchHeight))
        previews.scratch = {};
    std::erase_if(previews.pictures, [&](const auto& entry) {
        return !entry.second || stale(entry.second, kPreviewWidth, kPreviewHeight);
    });
}

void render_ready_previews(Game& game, render::Renderer& renderer, render::FrameEncoder& encoder) {
    SlotPreviews& previews = game.previews;
    if (previews.queue.empty()) return;
    std::vector<PreviewRequest> taken = std::exchange(previews.queue, {});
    std::vector<PreviewRequest> ready;
    for (PreviewRequest& request : taken) {
        use_thumbnail_names(*game.assets, request);
        (images_ready(*game.assets, request) ? ready : previews.queue).push_back(std::move(request));
    }
    if (ready.empty()) return;

    if (!previews.scratch.texture)
        previews.scratch =
            renderer.create_render_target(kPreviewScratchWidth, kPreviewScratchHeight, kPreviewLabel);
    const render::RenderTarget scratch = previews.scratch;
    for (const PreviewRequest& request : ready) {
        const std::vector<render::DrawItem> items = request.image ? picture_items(game, renderer, *request.image)
                                                                  : stage_items(game, renderer, request.layers);
        std::optional<render::Color> clear = kPreviewsOpaqueBlack;
        renderer.draw_items(encoder, scratch, clear, items);
        previews.pictures.insert_or_assign(request.id, reduced_picture(renderer, encoder, scratch));
    }
}

render::SharedTexture Game::image_by_id(uint64_t id, const GameSnapshot& s) {
    if (render::SharedTexture hit = previews.picture(id)) return hit;
    if (previews.queued(id)) return nullptr;
    previews.queue.push_back(PreviewRequest{s.layers, id, scene_picture(*this, s)});
    return nullptr;
}

}  // namespace ostrel::game
