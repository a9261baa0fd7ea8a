#pragma once
// The second title's CG gallery: pages of picture cells and the full-screen picture
// view. Its state is a sub-record of the second title's screen state; its steps and
// drawing are in ui/orvain/cg*.cpp.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/types.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// How a picture sits on the screen, in the 640 x 448 layout space but for the zooms.
struct OrvainCgView {
    std::array<float, 2> pan{};        // 0 or less: the picture's shift at full zoom
    std::array<float, 2> pan_limit{};  // the most negative pan of each axis
    std::array<float, 2> centre{};     // the picture's top-left at fit zoom
    float zoom = 1;
    float fit_zoom = 1;
    std::array<float, 2> drag_start_pan{};
};

// The picture a variant change fades out, with the view and variant it was shown in.
struct OrvainCgZoomSource {
    render::SharedTexture texture;
    OrvainCgView view;
    int32_t variant = 0;
};

struct OrvainCg {
    static constexpr int32_t kPages = 21, kCellsPerPage = 20, kColumns = 5, kRows = 4;
    static constexpr int32_t kCells = kPages * kCellsPerPage;

    uint32_t cg_state = 0;  // 0 closed, 1..9 the page's steps
    int32_t cg_page = 0;    // 0..20; kept between openings
    int32_t cg_cell = 0;    // 0..19, column + 5 row
    int32_t column = 0, row = 0;
    int32_t spare_page = 0;  // the page a turn starts from; shown as the page number
    // The visible variants of each cell (20 page + cell), as indexes into its variant
    // list.
    std::vector<std::vector<uint32_t>> cg_visible;
    int32_t cg_variant = 0,
            previous_variant = -1;  // indexes into the cell's visible list
    std::array<render::SharedTexture, 2> cg_images{};
    uint32_t current_slot = 0;  // 0 or 1
    std::optional<OrvainCgZoomSource> cg_zoom_source;
    OrvainCgView cg_viewport{};
    float page_fade = 0, grid_alpha = 0, image_alpha = 0, image_fade = 0, crossfade = 0;
    float leaving_fade = 0;  // 1 - page fade while the gallery is left
    bool viewing = false;
    bool dragging = false;  // a drag's start pan is taken
    struct TurnTarget {
        int32_t page = 0, column = 0, row = 0;
    } turn_target{};
    uint32_t turn_code = 0;          // 0 open, 1 leaving, 2 right, 4 left, 6 up, 8 down;
                                     // +1 once the new page is in
    render::RenderTarget capture{};  // "cg capture": the outgoing picture on black

    // Opens the page from the title's extras.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
    // One step of the page while it is the shown page; it leaves for the title itself.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // Sets the fit zoom and the view for the shown variant; `reset` centres it at fit.
    static void cell_position(Ui& ui, game::Game& game, bool reset);
    // The full-size picture of the shown cell's visible variant n; none out of range or
    // when it cannot be loaded.
    static render::SharedTexture open_cell_image(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t n);
    // Shows the next (+1) or previous (-1) variant, or closes the picture past either
    // end.
    static void turn_page(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t delta);
    // Appends one picture of cell `cell` of page `page` (its variant index into the
    // cell's list) with its backdrop; with `transition` the view is limited to the screen
    // and written back.
    static void draw_page(const game::Game& game, int32_t page, int32_t cell, const render::SharedTexture& white,
                          std::vector<render::DrawItem>& items, OrvainCgView& view,
                          const render::SharedTexture& picture, float alpha, uint32_t variant, bool transition);
};

}  // namespace ostrel::ui
