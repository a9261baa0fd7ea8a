// The second title's title screen drawing: the black base, the opening cards or the
// logo movie, the title picture with its logo and the two menus, the fade, and the pages
// opened over the title.
#include <algorithm>
#include <span>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "movie/player.hpp"
#include "render/renderer.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/conf/conf.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/save/save.hpp"
#include "ui/orvain/title/title.hpp"

namespace ostrel::ui {
namespace {

constexpr float kCanvasW = 1920, kCanvasH = 1080;
// The menu items are placed in a 640x448 layout, the sparkles in a 960x544 one.
constexpr float kItemScaleX = 3, kItemScaleY = 1080.0f / 448.0f;
constexpr float kSheetScaleX = 2, kSheetScaleY = 1080.0f / 544.0f;
constexpr float kItemW = 592, kItemH = 104;
constexpr float kCellW = 60, kCellH = 75;

// Title textures by number.
constexpr uint32_t kMainSheet = 2, kFooter = 7, kExtrasSheet = 8, kSecondCard = 9, kFirstCard = 10,
                   kLogoCard = 11, kStudioCard = 12;
// Added to the picture set (0, or 1 with the other title music).
constexpr uint32_t kLogoOffset = 3, kSparkleOffset = 5;

// The menus' rows in the 640x448 layout; the last entry also takes every later step.
constexpr std::array<std::array<float, 2>, 5> kRowPositions = {{
    {221.33333f, 195.79259f},
    {221.33333f, 239.76297f},
    {221.33333f, 283.73334f},
    {221.33333f, 327.7037f},
    {221.33333f, 371.67407f},
}};
constexpr std::array<float, 2> kHiddenRow = {0, -100};
constexpr std::array<float, 2> kRowSlidOut = {-500, 0};
constexpr std::array<float, OrvainTitleState::kMainItems> kMainSpriteRows = {220, 8, 114, 326, 326, 432, 432};
constexpr std::array<float, OrvainTitleState::kExtrasItems> kExtrasSpriteRows = {8, 114, 220, 326, 326};

// Sparkle beside a main item, by text language and column: left x, right x, then y
// without continue and y with it (the continue row exists only with continue).
struct SparkleSpot {
    float left, right, y_without_continue, y_with_continue;
};
constexpr std::array<std::array<SparkleSpot, 5>, 4> kMainSparkles = {{
    {{{356, 604, -250, 238}, {356, 604, 238, 291}, {371, 589, 291, 344}, {386, 574, 344, 397}, {411, 549, 397, 450}}},
    {{{371, 589, -250, 238}, {406, 554, 238, 291}, {316, 643, 291, 344}, {391, 569, 344, 397}, {406, 554, 397, 450}}},
    {{{380.5f, 579.5f, -250, 238},
      {344, 616.5f, 238, 291},
      {391, 569.5f, 291, 344},
      {380.5f, 580, 344, 397},
      {418, 542.5f, 397, 450}}},
    {{{375, 585.5f, -250, 238},
      {375, 585.5f, 238, 291},
      {388, 572, 291, 344},
      {414.5f, 546, 344, 397},
      {414.5f, 546, 397, 450}}},
}};
// Sparkle beside an extras item by cursor 0..4 (the extras row 3 is hidden): left, right, y.
constexpr float kExtrasSparkleLeft = 406, kExtrasSparkleRight = 554;
constexpr std::array<float, 5> kExtrasSparkleY = {238, 291, 344, 0, 397};

// The sparkle column of a main menu result; continue (result 0) has one only while it
// is available. Items 4 and 6 stay disabled, so they have none.
std::optional<size_t> sparkle_column(int32_t result, bool continue_available) {
    switch (result) {
    case 0: return continue_available ? std::optional<size_t>(0) : std::nullopt;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 5: return 4;
    default: return std::nullopt;
    }
}

void full_canvas(std::vector<render::DrawItem>& items, const render::SharedTexture& white, float grey, float alpha) {
    append_texture_quad(items, white, 0, 0, kCanvasW, kCanvasH, {grey, grey, grey, alpha});
}

void push_full_canvas(const std::vector<render::SharedTexture>& textures, uint32_t texture,
                      std::vector<render::DrawItem>& items, float alpha) {
    OrvainTitle::push_texture_quad(textures, texture, items, {0, 0, kCanvasW, kCanvasH}, std::nullopt, alpha);
}

// The texture's own pixel size, or none when the title lacks it.
std::optional<std::array<float, 2>> texture_size(const std::vector<render::SharedTexture>& textures, uint32_t texture) {
    if (texture >= textures.size() || !textures[texture]) return std::nullopt;
    return std::array<float, 2>{float(textures[texture]->width), float(textures[texture]->height)};
}

// A row's place for step value `k` of a menu whose table ends at `last`.
std::array<float, 2> row_position(int32_t k, int32_t last) { return kRowPositions[size_t(std::min(k, last))]; }

void draw_main_rows(Ui& ui, std::vector<render::DrawItem>& items) {
    OrvainTitleState& t = ui.orvain->title;
    const float m = t.menu_visible, s = t.extras_alpha;
    const float n = float(std::max(t.main_row_count, 1));
    const int32_t last = t.main_row_count < 5 ? 3 : 4;
    for (size_t i = 0; i < OrvainTitleState::kMainItems; ++i) {
        OrvainTitleItem& item = t.items[i];
        const int32_t k = t.main_rows[i];
        if (k < 0) {
            item.position = kHiddenRow;
            item.alpha = 0;
            continue;
        }
        item.position = row_position(k, last);
        // The main rows slide out from the last while the extras menu comes in.
        if (s > 0 && 2.0f * (1.0f - s) - float(k) / 7.0f <= 0) item.position = kRowSlidOut;
        float a = m;
        if (t.state == 34) {
            a = 1.0f - 2.0f * s;
            item.position[1] += 30.0f * s;
        } else if (t.state == 36) {
            a = 1.0f - 1.2f * s;
        }
        item.alpha = std::clamp(2.0f * a - float(k + 1) / n, 0.0f, 1.0f);
    }
    for (uint32_t i = 0; i < OrvainTitleState::kMainItems; ++i)
        OrvainTitle::draw_menu_item(ui, items, i, kMainSheet, kMainSpriteRows[i]);
}

void draw_extras_rows(Ui& ui, std::vector<render::DrawItem>& items, uint32_t sparkle_sheet) {
    OrvainTitleState& t = ui.orvain->title;
    const float s = t.extras_alpha;
    auto extras = std::span(t.items).subspan(OrvainTitleState::kMainItems);
    if (!(s > 0)) {
        for (OrvainTitleItem& item : extras) item.alpha = 0;
        return;
    }
    const int32_t cursor = std::clamp(t.extras_cursor, 0, 4);
    if (cursor != 3)
        OrvainTitle::draw_sheet_frame(ui, items, sparkle_sheet, kExtrasSparkleLeft, kExtrasSparkleRight,
                                      kExtrasSparkleY[size_t(cursor)], std::min(s * s, 1.0f));
    // The extras rows fade against the main menu's row count.
    const float n = float(std::max(t.main_row_count, 1));
    const int32_t last = t.extras_row_count <= 4 ? 3 : 4;
    for (size_t j = 0; j < OrvainTitleState::kExtrasItems; ++j) {
        OrvainTitleItem& item = extras[j];
        const int32_t k = t.extras_rows[j];
        if (k < 0) {
            item.position = kHiddenRow;
            item.alpha = 0;
            continue;
        }
        item.position = row_position(k, last);
        item.alpha = 1;
        if (t.state == 34 || t.state == 36) {
            float level = 1.0f - 1.2f * (1.0f - s);
            if (t.state == 36) {
                level = 1.0f - 2.0f * (1.0f - s);
                item.position[1] += 30.0f * (1.0f - s);
            }
            item.alpha = std::clamp(2.0f * level - float(k) / n, 0.0f, 1.0f);
        }
    }
    for (uint32_t j = 0; j < OrvainTitleState::kExtrasItems; ++j)
        OrvainTitle::draw_menu_item(ui, items, uint32_t(OrvainTitleState::kMainItems) + j, kExtrasSheet,
                                    kExtrasSpriteRows[j]);
    // Only the drawing shows the extras rows; their places stay for the pointer.
    for (OrvainTitleItem& item : extras) item.alpha = 0;
}

// The title picture, its logo, the menus with their sparkles and the footer.
void draw_title(Ui& ui, const game::Game& game, std::vector<render::DrawItem>& items) {
    OrvainTitleState& t = ui.orvain->title;
    const auto& textures = t.textures;
    t.menu_visible = std::max(t.menu_visible, std::min(1.0f - t.fade_level, 1.0f));
    const float m = t.menu_visible;
    const uint32_t picture = t.all_unlocked ? 1 : 0;
    push_full_canvas(textures, picture, items, 1);
    // The logo settles from 50 pixels lower as the menu comes in.
    if (const auto size = texture_size(textures, picture + kLogoOffset)) {
        const float rise = 1.0f - m;
        OrvainTitle::push_texture_quad(textures, picture + kLogoOffset, items,
                                       {484, 152 + 50 * rise * rise, (*size)[0], (*size)[1]}, std::nullopt, 1);
    }
    if (m > 0) {
        if (m >= 1) {
            t.sparkle_level = std::min(t.sparkle_level + 1.0f / 60.0f, 1.0f);
            t.sparkle_frame += 0.5f;
            if (t.sparkle_frame >= 40) t.sparkle_frame -= 40;
            const bool with_continue = t.main_enabled[0] != 0;
            if (const auto column = sparkle_column(t.main_cursor, with_continue)) {
                const size_t language = size_t(std::min<uint64_t>(game::asset_store(game).language, 3));
                const SparkleSpot& spot = kMainSparkles[language][*column];
                OrvainTitle::draw_sheet_frame(ui, items, picture + kSparkleOffset, spot.left, spot.right,
                                              with_continue ? spot.y_with_continue : spot.y_without_continue,
                                              t.sparkle_level * (m - t.extras_alpha));
            }
        }
        draw_main_rows(ui, items);
    }
    draw_extras_rows(ui, items, picture + kSparkleOffset);
    if (textures.size() > kFooter) {
        if (const auto size = texture_size(textures, kFooter))
            OrvainTitle::push_texture_quad(textures, kFooter, items,
                                           {960 - (*size)[0] / 2, 1026 - (*size)[1], (*size)[0], (*size)[1]},
                                           std::nullopt, 1);
    }
}

}  // namespace

void OrvainTitle::draw_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                              std::vector<render::DrawItem>& items) {
    OrvainTitleState& t = ui.orvain->title;
    const auto& white = renderer.white();
    const float v = t.fade_level;
    full_canvas(items, white, 0, 1);
    bool faded = true;
    if (t.state >= 55 && t.state <= 60) {
        // The opening cards.
        if (v < 1) {
            full_canvas(items, white, 0, 1);
            push_full_canvas(t.textures, kFirstCard, items, t.picture_alpha[0]);
            push_full_canvas(t.textures, kSecondCard, items, t.picture_alpha[1]);
        }
    } else if (t.state >= 61 && t.state <= 68) {
        // The logo movie stands on white, the card after it on black.
        if (v < 1) {
            full_canvas(items, white, t.state <= 64 ? 1.0f : 0.0f, 1);
            const movie::MoviePlayer* logo = game::movie_player(game);
            if (t.logo_playing && logo && logo->frame_shown)
                append_texture_quad(items, logo->texture, 0, 0, kCanvasW, kCanvasH, {1, 1, 1, 1});
            if (t.picture_alpha[0] > 0) push_full_canvas(t.textures, kStudioCard, items, t.picture_alpha[0]);
            if (t.state == 64 && t.picture_alpha[1] > 0) push_full_canvas(t.textures, kLogoCard, items, 1);
        }
    } else if (t.state != 0 && t.overlay_flag && t.start_delay <= 0 && game::var(game, "G010") != 0) {
        draw_title(ui, game, items);
    } else {
        faded = false;  // nothing of the title yet: the base and the pages only
    }
    if (faded && v > 0) full_canvas(items, white, 0, std::min(v, 1.0f));

    if (t.state == 25) OrvainSave::draw(ui, game, renderer, items);
    OrvainConf::draw(ui, game, renderer, items);
    OrvainDialog::draw(ui, game, renderer, items);
    OrvainPopup::draw(ui, game, renderer, items);
}

void OrvainTitle::draw_menu_item(const Ui& ui, std::vector<render::DrawItem>& items, uint32_t item, uint32_t texture,
                                 float sprite_y) {
    OSTREL_CHECK(item < OrvainTitleState::kItems, "title menu item {}", item);
    const OrvainTitleItem& record = ui.orvain->title.items[item];
    if (!(record.alpha > 0)) return;
    const std::array<float, 4> dest = {record.position[0] * kItemScaleX, record.position[1] * kItemScaleY, kItemW,
                                       kItemH};
    // Plain and focused sprites side by side; the flash one below the plain.
    auto source = [sprite_y](uint8_t sprite) -> std::array<float, 4> {
        if (sprite == 1 || sprite == 3) return {616, sprite_y, kItemW, kItemH};
        if (sprite == 4) return {8, sprite_y + 552, kItemW, kItemH};
        return {8, sprite_y, kItemW, kItemH};
    };
    const auto& textures = ui.orvain->title.textures;
    push_texture_quad(textures, texture, items, dest, source(record.current), record.alpha);
    if (record.progress > 0 && record.previous != record.current)
        push_texture_quad(textures, texture, items, dest, source(record.previous), record.alpha * record.progress);
}

void OrvainTitle::draw_sheet_frame(const Ui& ui, std::vector<render::DrawItem>& items, uint32_t texture, float left,
                                   float right, float y, float alpha) {
    if (!(alpha > 0)) return;
    const uint32_t f = trunc_sat<uint32_t>(ui.orvain->title.sparkle_frame);
    const std::array<float, 4> cell = {kCellW * float(f % 20), 80.0f * float(f / 20), kCellW, kCellH};
    const float top = y * kSheetScaleY;
    const auto& textures = ui.orvain->title.textures;
    push_texture_quad(textures, texture, items, {kSheetScaleX * left, top, kCellW, kCellH}, cell, alpha);
    push_texture_quad(textures, texture, items, {kSheetScaleX * right, top, -kCellW, kCellH}, cell, alpha);
}

void OrvainTitle::push_texture_quad(const std::vector<render::SharedTexture>& textures, uint32_t texture,
                                    std::vector<render::DrawItem>& items, const std::array<float, 4>& dest,
                                    std::optional<std::array<float, 4>> source, float alpha) {
    if (texture >= textures.size() || !textures[texture]) return;
    const render::SharedTexture& t = textures[texture];
    const float tw = t->width != 0 ? float(t->width) : 1.0f, th = t->height != 0 ? float(t->height) : 1.0f;
    const auto [sx, sy, sw, sh] = source.value_or(std::array<float, 4>{0, 0, tw, th});
    const auto [x, y, w, h] = dest;
    render::DrawItem& item = items.emplace_back();
    item.texture = t;
    item.corners = {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
    const float u0 = sx / tw, v0 = sy / th, u1 = (sx + sw) / tw, v1 = (sy + sh) / th;
    item.uvs = {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}};
    item.color = {1, 1, 1, alpha};
    item.kind = render::ShaderKind::Sprite;
    item.blend = render::BlendMode::Alpha;
}

}  // namespace ostrel::ui
