/*
 * Keeps a page's canvas-sized render targets usable from frame to frame, creating them only when
 * they are missing or their pixel size is out of date.
 */
#include "ui/orvain/surfaces.hpp"

#include "base/error.hpp"
#include "render/renderer.hpp"

namespace ostrel::ui {

namespace {

constexpr uint32_t kSurfaceWidth = 1920, kSurfaceHeight = 1080;

}  // namespace

void prepare_surfaces(render::Renderer& renderer, std::span<render::RenderTarget> surfaces,
                      std::span<const std::string_view> labels) {
    OSTREL_CHECK(!surfaces.empty() && surfaces.size() == labels.size(), "{} surfaces with {} labels",
                 surfaces.size(), labels.size());
    // The pair's members are always made together, so the first one speaks for all.
    const render::SharedTexture& first = surfaces[0].texture;
    // Decided before the loop, because `first` refers into surfaces[0], which the loop may
    // replace. An absent first texture does not count as stale; the loop creates it anyway.
    const bool stale = first && (first->width != renderer.physical_size(float(kSurfaceWidth)) ||
                                 first->height != renderer.physical_size(float(kSurfaceHeight)));
    for (size_t i = 0; i < surfaces.size(); ++i)
        if (stale || !surfaces[i].texture)
            surfaces[i] = renderer.create_render_target(kSurfaceWidth, kSurfaceHeight, labels[i]);
}

}  // namespace ostrel::ui
