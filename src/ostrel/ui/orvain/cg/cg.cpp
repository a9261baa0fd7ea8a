// The CG gallery's opening, visibility rules, steps and picture view. Counts are the page
// loop's steps.
#include "ui/orvain/cg/cg.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "assets/asset_store.hpp"
#include "game/model/text_helpers.hpp"
#include "game/screen_face.hpp"
#include "game/staging/image_seen.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/model/orvain_unlock.hpp"
#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {
namespace {

// The cells are objects 245..264 of group 20; group 19 belongs to the page as well.
constexpr int32_t kFirstCell = 245;
constexpr uint8_t kCellGroup = 20, kPageGroup = 19;
// The drawing works the same grid out from its own origin and step, 18.667 + 122.67 * column and
// 47.289 + 87.111 * row, so a change of layout has to be made in both places or taps miss the
// drawn cells.
constexpr std::array<float, OrvainCg::kColumns> kCgCellX{18.666668f, 141.33334f, 264.0f, 386.66666f, 509.33334f};
constexpr std::array<float, OrvainCg::kRows> kCellY{47.288887f, 134.4f, 221.51111f, 308.6222f};
constexpr std::array<int16_t, 4> kCellHit{0, 0, 120, 90};
constexpr float kCellFadeSpeed = 0.2f;
// The cells have no sprites of their own (the drawing draws them): hit areas only.
const OrvainStateSprites kNoSprites{};

// Added or taken once per update: a page fade takes 60 updates, a picture fade 48, and a
// cross-fade or grid fade 29.
constexpr float kCgPageFadeStep = 0.0168f, kImageFadeStep = 0.021f, kCrossFadeStep = 0.035f, kGridFadeStep = 0.035f;
// Stick and buttons match at a stick value of 80: (80 - 40) * 0.00035 = 0.014 of zoom, and 40 *
// 0.2 = 8 of pan.
constexpr float kMaxZoom = 2, kZoomStep = 0.014f, kStickZoom = 0.00035f, kStickPan = 0.2f, kKeyPan = 8;
constexpr int32_t kDeadZone = 40;
// The view's canvas per layout unit, and the part scale's height.
constexpr float kCgCanvasW = 1920, kCgCanvasH = 1080, kCgLayoutH = 0.41481f;
// While the pointer moves, these margins of the layout space pan the picture.
constexpr float kEdgeMargin = 16, kEdgeRight = 624, kEdgeBottom = 432;
constexpr float kSameZoom = 1.1921e-7f;

// System sounds.
constexpr uint64_t kCgSoundAccept = 0, kCgSoundCancel = 1, kCgSoundMove = 2;
// Pad bits besides the directions, confirm and cancel.
constexpr uint32_t kPadSelect = 0x1, kPadR3 = 0x4, kCgPadR2 = 0x200, kPadL1 = 0x400, kPadR1 = 0x800, kPadZoomIn = 0x1000,
                   kPadZoomOut = 0x8000;
// Touch bits: a short tap; small swipes left, right, up, down.
constexpr uint32_t kTap = 0x2, kSwipeLeft = 0x1, kSwipeRight = 0x2, kSwipeUp = 0x4, kSwipeDown = 0x8;

// The turn directions; one more once the new page is in.
constexpr uint32_t kTurnOpen = 0, kTurnLeaving = 1, kTurnRight = 2, kTurnLeft = 4, kTurnUp = 6, kTurnDown = 8;
// The title music: with every unlock flag set, else the usual one.
constexpr int32_t kAllUnlockedMusic = 42, kCgTitleMusic = 65;
// Parts the page registers besides its sets: part 76 tells the shared set is there.
constexpr uint32_t kSharedSetMarker = 76;

enum CgState : uint32_t {
    kClosed = 0,
    kCgOpening = 1,
    kBrowsing = 2,
    kCgLeaving = 3,
    kImageIn = 4,
    kViewing = 5,
    kVariantFade = 6,
    kImageOut = 7,
    kPageIn = 8,
    kPageOut = 9,
};

const OrvainCgCells* cells_table(const game::Game& game) {
    const auto& t = game::asset_store(game).title_tables.orvain_cg_cells;
    return t ? &*t : nullptr;
}

int32_t cell_count(int32_t page) { return kCgPageCellCounts[size_t(std::clamp(page, 0, OrvainCg::kPages - 1))]; }

// The visible list of a cell; empty for a cell the gallery does not have.
const std::vector<uint32_t>* visible_list(const OrvainCg& g, int32_t page, int32_t cell) {
    // The lists lie flat, 20 to a page: page 2, cell 3 is list 43. The size test also covers the
    // time before open has sized cg_visible.
    const int32_t n = page * OrvainCg::kCellsPerPage + cell;
    if (page < 0 || cell < 0 || cell >= OrvainCg::kCellsPerPage || n >= int32_t(g.cg_visible.size())) return nullptr;
    return &g.cg_visible[size_t(n)];
}

// The variant record of visible entry `n` of the shown cell.
const OrvainCgVariant* shown_variant(const OrvainCg& g, const game::Game& game, int32_t n) {
    // Here n counts within the visible list, and that list holds indexes into the variant table:
    // with a list of {0, 2}, n = 1 gives record 2. Null covers a missing table, a missing cell and
    // n past either end, so callers need one test.
    const OrvainCgCells* cells = cells_table(game);
    const std::vector<uint32_t>* list = visible_list(g, g.cg_page, g.cg_cell);
    if (!cells || !list || n < 0 || size_t(n) >= list->size() || size_t(g.cg_page) >= cells->size()) return nullptr;
    const auto& page = (*cells)[size_t(g.cg_page)];
    if (size_t(g.cg_cell) >= page.size() || (*list)[size_t(n)] >= page[size_t(g.cg_cell)].size()) return nullptr;
    return &page[size_t(g.cg_cell)][(*list)[size_t(n)]];
}

void set_groups_active(Ui& ui, bool active, bool page_group) {
    for (OrvainUiObject& o : ui.orvain->objects.objects) {
        // Objects without sprites are passed over, which is why the cells carry kNoSprites instead
        // of null. Without page_group just the cells change.
        if (!o.sprites || !(o.group == kCellGroup || (page_group && o.group == kPageGroup))) continue;
        o.flags = active ? o.flags | kObjActive : o.flags & ~kObjActive;
    }
}

void set_up_cells(Ui& ui) {
    // Cells start without kObjActive; update switches them on when the opening fade ends. Cell 7
    // lands in column 2, row 1, at (264, 134.4).
    for (int32_t n = 0; n < OrvainCg::kCellsPerPage; ++n) {
        OrvainUiObject o{};
        o.sprites = &kNoSprites;
        o.hit_rect = kCellHit;
        o.pos = {kCgCellX[size_t(n % OrvainCg::kColumns)], kCellY[size_t(n / OrvainCg::kColumns)]};
        o.flags = kObjCrossfade;
        o.alpha = 1;
        o.fade_speed = kCellFadeSpeed;
        o.group = kCellGroup;
        ui.orvain->objects.objects[size_t(kFirstCell + n)] = o;
    }
}

void set_cell(OrvainCg& g, int32_t cell) {
    g.cg_cell = cell;
    g.column = cell % OrvainCg::kColumns;
    g.row = cell / OrvainCg::kColumns;
}

// The zoom source refers to the outgoing picture too, so clearing the two slots alone would keep
// that texture alive.
void release_pictures(OrvainCg& g) {
    g.cg_images = {};
    g.cg_zoom_source.reset();
}

// Pan runs from the limit, negative for a large picture, up to 0: with a limit of -640, -700
// becomes -640 and 10 becomes 0. A positive limit, from a picture under half the canvas size,
// gives 0 for any input.
float clamp_pan(float v, float limit) { return std::min(std::max(v, limit), 0.0f); }

void clamp_view(OrvainCgView& v) { v.pan = {clamp_pan(v.pan[0], v.pan_limit[0]), clamp_pan(v.pan[1], v.pan_limit[1])}; }

void start_title_music(game::Game& game) {
    const int32_t id = orvain_all_unlock_flags_set(game) ? kAllUnlockedMusic : kCgTitleMusic;
    const sound::SoundSystem& s = game::sound_system(game);
    const bool plays = s.bgm.state != sound::BgmState::None && s.bgm.bgm_id == id;
    const bool loads = s.pending_bgm.state != sound::BgmRequestState::None && s.pending_bgm.bgm_id == id;
    if (!plays && !loads) game::play_bgm(game, id, 0, 1.0f, 0.0);
}

void cg_close_page(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainCg& g = ui.orvain->cg;
    g.image_alpha = g.page_fade = g.grid_alpha = g.leaving_fade = 0;
    g.cg_state = kClosed;
    release_pictures(g);
    start_title_music(game);
    for (OrvainUiObject& o : ui.orvain->objects.objects)
        if (o.group == kCellGroup || o.group == kPageGroup) o = OrvainUiObject{};
    ui.orvain->page = kOrvainNoPage;
    OrvainUi::return_to_title(ui, game, renderer);
}

// Back to the grid from the picture.
void close_picture(Ui& ui, game::Game& game) {
    set_groups_active(ui, true, true);
    game::play_system_sound(game, kCgSoundAccept);
    ui.orvain->cg.cg_state = kImageOut;
    ui.orvain->ui_fade_up = true;
}

void start_turn(Ui& ui, game::Game& game, int32_t page, int32_t column, int32_t row, uint32_t code) {
    OrvainCg& g = ui.orvain->cg;
    // Callers pass page numbers one past either end: -1 wraps to the last page and kPages to 0.
    g.turn_target = {(page + OrvainCg::kPages) % OrvainCg::kPages, column, row};
    // The page number is drawn from spare_page, so it shows the target at once while the old grid
    // still fades out; cg_page follows when that fade ends.
    g.spare_page = g.turn_target.page;
    g.turn_code = code;
    game::play_system_sound(game, kCgSoundAccept);
    g.cg_state = kPageOut;
}

void cg_move_to(Ui& ui, game::Game& game, int32_t cell) {
    set_cell(ui.orvain->cg, cell);
    game::play_system_sound(game, kCgSoundMove);
    ui.orvain->objects.focus = kFirstCell + cell;
}

void open_picture(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainCg& g = ui.orvain->cg;
    const std::vector<uint32_t>* list = visible_list(g, g.cg_page, g.cg_cell);
    // A cell with nothing visible leaves the state at kBrowsing, which the caller tests to go on
    // reading moves.
    if (!list || list->empty()) return;
    g.cg_variant = 0;
    g.previous_variant = -1;
    OrvainCg::cell_position(ui, game, true);
    g.cg_images[g.current_slot] = OrvainCg::open_cell_image(ui, game, renderer, 0);
    g.viewing = true;
    g.image_alpha = g.image_fade = g.crossfade = 0;
    set_groups_active(ui, false, true);
    g.cg_state = kImageIn;
    game::play_system_sound(game, kCgSoundAccept);
    ui.orvain->ui_fade_up = false;
}

// Moves and page turns of the browsing state.
void browse_moves(Ui& ui, game::Game& game) {
    OrvainCg& g = ui.orvain->cg;
    TouchState& touch = ui.touch;
    // A held direction repeats within the page, but a page turn needs a fresh press, so holding a
    // key stops at the edge of the page.
    const uint32_t fresh = touch.buttons_pressed, any = touch.buttons_pressed_or_repeated;
    const int32_t count = cell_count(g.cg_page), cell = g.cg_cell;
    const int32_t previous = g.spare_page - 1, next = g.spare_page + 1;
    if (any & kOrvainDirections) {
        touch.activity_timer = 0;
        if (any & kOrvainUp) {
            // Up from the top row goes to the bottom row of the previous page in the same column.
            // If that page has fewer cells, kPageOut picks its last one.
            if (g.row >= 1)
                cg_move_to(ui, game, cell - OrvainCg::kColumns);
            else if (fresh & kOrvainUp)
                start_turn(ui, game, previous, g.column, OrvainCg::kRows - 1, kTurnUp);
        } else if (any & kOrvainDown) {
            // With 20 cells, down from 14 reaches 19 and down from 15 turns the page. On a page of
            // one cell a fresh press of any direction turns.
            if (cell + OrvainCg::kColumns < count)
                cg_move_to(ui, game, cell + OrvainCg::kColumns);
            else if (fresh & kOrvainDown)
                start_turn(ui, game, next, g.column, 0, kTurnDown);
        } else if (any & kOrvainLeft) {
            if (cell > 0)
                cg_move_to(ui, game, cell - 1);
            else if (fresh & kOrvainLeft)
                start_turn(ui, game, previous, OrvainCg::kColumns - 1, OrvainCg::kRows - 1, kTurnLeft);
        } else if (any & kOrvainRight) {
            if (cell + 1 < count)
                cg_move_to(ui, game, cell + 1);
            else if (fresh & kOrvainRight)
                start_turn(ui, game, next, 0, 0, kTurnRight);
        }
        return;
    }
    if ((touch.swipe & (kSwipeLeft | kSwipeUp)) || (fresh & kPadR1))
        start_turn(ui, game, next, g.column, g.row, (touch.swipe & kSwipeUp) ? kTurnDown : kTurnRight);
    else if ((touch.swipe & (kSwipeRight | kSwipeDown)) || (fresh & (kPadL1 | kCgPadR2)))
        start_turn(ui, game, previous, g.column, g.row, (touch.swipe & kSwipeDown) ? kTurnUp : kTurnLeft);
}

void step_browsing(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    OrvainCg& g = o.cg;
    const TouchState& touch = ui.touch;
    const int32_t c = o.objects.pointed - kFirstCell;
    const bool on_cell = c >= 0 && c < OrvainCg::kCellsPerPage;
    const bool tap = touch.gestures & kTap;
    if (!on_cell) o.objects.focus = kFirstCell + g.cg_cell;
    // A first tap on another cell selects it, and a second one opens it. Since cg_move_to makes c
    // the selected cell, this flag keeps the same tap from also opening it.
    bool moved = false;
    if (tap && on_cell && c < cell_count(g.cg_page) && c != g.cg_cell) {
        cg_move_to(ui, game, c);
        moved = true;
    }
    if ((touch.buttons_pressed & kOrvainCancel) || o.back_tapped) {
        game::play_system_sound(game, kCgSoundCancel);
        set_groups_active(ui, false, true);
        o.ui_fade_up = false;
        g.cg_state = kCgLeaving;
        return;
    }
    if ((touch.buttons_pressed & kOrvainConfirm) || (tap && !moved && on_cell && c == g.cg_cell)) {
        open_picture(ui, game, renderer);
        if (g.cg_state != kBrowsing) return;
    }
    browse_moves(ui, game);
}

// Back one variant, or out of the picture from the first.
void step_back(Ui& ui, game::Game& game, render::Renderer& renderer) {
    if (ui.orvain->cg.cg_variant > 0)
        OrvainCg::turn_page(ui, game, renderer, -1);
    else
        close_picture(ui, game);
}

void step_zoom(Ui& ui, OrvainCgView& v) {
    const uint32_t held = ui.touch.buttons_held;
    const int32_t axis = ui.input.right_stick_y;
    // The zoom buttons work while the stick axis is exactly 0; at 10, inside the dead zone,
    // neither buttons nor stick change the zoom. With both buttons held, zooming in wins.
    if ((held & kPadZoomIn) && axis == 0)
        v.zoom += kZoomStep;
    else if ((held & kPadZoomOut) && !(held & kPadZoomIn) && axis == 0)
        v.zoom -= kZoomStep;
    else if (axis > kDeadZone)
        v.zoom += float(axis - kDeadZone) * kStickZoom;
    else if (axis < -kDeadZone)
        v.zoom += float(axis + kDeadZone) * kStickZoom;
    v.zoom = std::max(std::min(v.zoom, kMaxZoom), v.fit_zoom);
}

// A stick axis past its dead zone, less the dead zone; 0 inside it.
float past_dead_zone(int32_t axis) {
    if (axis > kDeadZone) return float(axis - kDeadZone);
    if (axis < -kDeadZone) return float(axis + kDeadZone);
    return 0;
}

void step_pan(Ui& ui, OrvainCgView& v) {
    OrvainCg& g = ui.orvain->cg;
    const TouchState& touch = ui.touch;
    if (touch.phase == TouchState::kMoved) {
        // The pan at the start of the drag is kept and the whole travel since then is added to it,
        // so the steps do not pile up. At zoom 2, 100 units of travel pan by 50.
        if (!g.dragging) v.drag_start_pan = v.pan;
        g.dragging = true;
        for (size_t i = 0; i < 2; ++i)
            v.pan[i] = clamp_pan(v.drag_start_pan[i] + (touch.position[i] - touch.start[i]) / v.zoom, v.pan_limit[i]);
    } else {
        g.dragging = false;
    }

    const uint32_t held = touch.buttons_held;
    const float sx = past_dead_zone(ui.input.left_stick[0]), sy = past_dead_zone(ui.input.left_stick[1]);
    const bool counting = touch.activity_timer > 0;
    const float px = touch.position[0], py = touch.position[1];
    const bool at_edge = counting && (px < kEdgeMargin || px > kEdgeRight || py < kEdgeMargin || py > kEdgeBottom);
    if (!(held & kOrvainDirections) && sx == 0 && sy == 0 && !at_edge) return;
    // Up raises the pan, which moves the picture down and brings its upper part into view; the
    // other directions follow the same rule. Keys, stick and edges add up in one step and are
    // clamped once at the end.
    if (held & kOrvainUp) v.pan[1] += kKeyPan;
    if (held & kOrvainDown) v.pan[1] -= kKeyPan;
    if (held & kOrvainLeft) v.pan[0] += kKeyPan;
    if (held & kOrvainRight) v.pan[0] -= kKeyPan;
    v.pan[0] -= kStickPan * sx;
    v.pan[1] += kStickPan * sy;
    if (counting) {
        if (px < kEdgeMargin) v.pan[0] += kKeyPan;
        if (px > kEdgeRight) v.pan[0] -= kKeyPan;
        if (py < kEdgeMargin) v.pan[1] += kKeyPan;
        if (py > kEdgeBottom) v.pan[1] -= kKeyPan;
    }
    clamp_view(v);
}

// Select: the axis fill the picture's shape asks for first, the other one when the view
// shows that one already.
void toggle_fill(Ui& ui, game::Game& game) {
    OrvainCg& g = ui.orvain->cg;
    const OrvainCgVariant* v = shown_variant(g, game, g.cg_variant);
    if (!v) return;
    // For 1920 x 1440 the width fill is 1 and the height fill 0.75; the picture is wide, so 0.75
    // comes first and 1 second. For 1080 x 1920 the width fill of about 1.78 comes first and
    // 0.5625 second.
    const float width_fill = kCgCanvasW / float(v->width), height_fill = kCgCanvasH / float(v->height);
    const float first = std::min(v->width < v->height ? width_fill : height_fill, kMaxZoom);
    const float second = std::min(v->width < v->height ? height_fill : width_fill, kMaxZoom);
    OrvainCgView& view = g.cg_viewport;
    view.zoom = std::abs(view.zoom - first) <= kSameZoom ? second : first;
    game::play_system_sound(game, kCgSoundMove);
}

void step_viewing(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainCg& g = ui.orvain->cg;
    const TouchState& touch = ui.touch;
    const uint32_t fresh = touch.buttons_pressed;
    if (fresh & kOrvainCancel) {
        set_groups_active(ui, true, true);
        game::play_system_sound(game, kCgSoundCancel);
        g.cg_state = kImageOut;
        ui.orvain->ui_fade_up = true;
        return;
    }
    if ((touch.gestures & kTap) || (fresh & (kOrvainConfirm | kPadR1))) {
        if ((touch.swipe & kSwipeRight) || (fresh & kPadL1))
            step_back(ui, game, renderer);
        else
            OrvainCg::turn_page(ui, game, renderer, 1);
    } else if (fresh & kPadL1) {
        // L1 alone on the first variant does nothing, while a right swipe there closes the
        // picture.
        if ((touch.swipe & (kSwipeLeft | kSwipeRight)) || g.cg_variant > 0) step_back(ui, game, renderer);
    } else if (touch.swipe & kSwipeLeft) {
        OrvainCg::turn_page(ui, game, renderer, 1);
    } else if (touch.swipe & kSwipeRight) {
        step_back(ui, game, renderer);
    }
    // After a turn or a close, zoom and pan input is not applied in this step, so the fade starts
    // from the view just set.
    if (g.cg_state != kViewing) return;

    step_zoom(ui, g.cg_viewport);
    if (fresh & kPadSelect) {
        toggle_fill(ui, game);
    } else if (fresh & kPadR3) {
        OrvainCg::cell_position(ui, game, true);
        game::play_system_sound(game, kCgSoundMove);
    }
    step_pan(ui, g.cg_viewport);
}

}  // namespace

std::optional<uint32_t> cg_unlock_number(std::string_view name) {
    constexpr size_t kPrefix = 3, kDigits = 4;
    // The length is tested first, so the part after the prefix has four characters and front() has
    // one to read. "IMG0123" gives 123 and "img+012" gives 12; a second plus fails the digit test.
    if (name.size() != kPrefix + kDigits) return std::nullopt;
    // tolower is undefined for negative values other than EOF, hence the cast.
    for (size_t i = 0; i < kPrefix; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != "img"[i]) return std::nullopt;
    std::string_view digits = name.substr(kPrefix);
    if (digits.front() == '+') digits.remove_prefix(1);
    uint32_t n = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + uint32_t(ch - '0');
    }
    return n;
}

void orvain_cg_cell_visible(std::span<const OrvainCgVariant> variants, const game::Game& game,
                            std::vector<uint32_t>& out) {
    out.clear();
    const bool all = orvain_all_unlock_flags_set(game);
    const auto& unlock = game::asset_store(game).title_tables.orvain_cg_unlock;
    for (size_t i = 0; i < variants.size(); ++i) {
        const std::string& name = variants[i].name;
        // Even with every flag set, a variant whose image the store lacks is left out.
        if (!game::asset_store(game).has_image(name)) continue;
        bool visible = all;
        if (!visible) {
            const std::optional<uint32_t> number = cg_unlock_number(name);
            // An unlock row, where there is one, decides alone: every flag in it must be set, and
            // a row without flags passes. A name with no number or no row falls back on whether
            // the image has been seen.
            const OrvainCgUnlockRow* row = number && unlock ? unlock->find(*number) : nullptr;
            if (row) {
                visible = std::all_of(row->flags.begin(), row->flags.end(),
                                      [&](uint8_t f) { return orvain_unlock_flag(game, f); });
            } else {
                const auto id = game::PersistentRecords::image_seen_id(game, name);
                visible = id && game::bitset_test(game::seen_bits(game), *id);
            }
        }
        // The list holds table indexes and can have gaps: three variants with the second one
        // hidden give {0, 2}.
        if (visible) out.push_back(uint32_t(i));
    }
}

void OrvainCg::open(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    OrvainCg& g = o.cg;
    release_pictures(g);
    g.viewing = false;
    g.dragging = false;
    g.current_slot = 0;
    set_cell(g, 0);
    // The page is not reset, so the gallery reopens on the page it was left on, at its first cell.
    g.cg_page = std::clamp(g.cg_page, 0, kPages - 1);
    g.spare_page = g.cg_page;
    g.page_fade = g.grid_alpha = g.image_alpha = g.image_fade = g.crossfade = g.leaving_fade = 0;
    g.turn_code = kTurnOpen;
    set_up_cells(ui);

    // Visibility is worked out once per opening; moves, pictures and drawing read these lists
    // afterwards. Cells the table lacks are cleared, since the vector may still hold entries from
    // an earlier opening.
    g.cg_visible.resize(size_t(kCells));
    const OrvainCgCells* cells = cells_table(game);
    for (int32_t n = 0; n < kCells; ++n) {
        const size_t page = size_t(n / kCellsPerPage), cell = size_t(n % kCellsPerPage);
        if (cells && page < cells->size() && cell < (*cells)[page].size())
            orvain_cg_cell_visible((*cells)[page][cell], game, g.cg_visible[size_t(n)]);
        else
            g.cg_visible[size_t(n)].clear();
    }
    g.cg_state = kCgOpening;

    o.registry.register_parts(game, renderer, extra_part_refs());
    o.registry.register_parts(game, renderer, cg_part_refs());
    // The shared set is registered when its marker part is still missing, so a set already present
    // is not registered again.
    if (!o.registry.texture_by_id(kSharedSetMarker)) o.registry.register_parts(game, renderer, disp_part_refs());
    o.ui_fade_up = true;
    o.page = kOrvainCgPage;
    ui.screen = Screen::OrvainUi{};
}

// Input is read in kBrowsing and kViewing; the other states run a fade and ignore presses until it
// ends. Each fade is clamped to its end value in the step that names the next state.
void OrvainCg::update(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainCg& g = ui.orvain->cg;
    switch (g.cg_state) {
    case kCgOpening:
        g.turn_code = kTurnOpen;
        g.page_fade += kCgPageFadeStep;
        if (g.page_fade >= 1) {
            g.page_fade = 1;
            set_groups_active(ui, true, true);
            g.cg_state = kBrowsing;
        }
        g.grid_alpha = g.page_fade;
        break;
    case kBrowsing:
        step_browsing(ui, game, renderer);
        break;
    case kCgLeaving:
        g.turn_code = kTurnLeaving;
        g.page_fade -= kCgPageFadeStep;
        if (g.page_fade <= 0) {
            cg_close_page(ui, game, renderer);
            // The close has zeroed the fades; going on would set leaving_fade back to 1.
            return;
        }
        g.grid_alpha = g.page_fade;
        g.leaving_fade = 1 - g.page_fade;
        break;
    case kImageIn:
        g.image_fade += kImageFadeStep;
        if (g.image_fade > 1) {
            g.image_fade = 1;
            g.crossfade = 0;
            g.cg_images[g.current_slot ^ 1] = nullptr;
            g.cg_state = kViewing;
        }
        g.image_alpha = g.image_fade;
        break;
    case kViewing:
        step_viewing(ui, game, renderer);
        break;
    case kVariantFade:
        g.crossfade -= kCrossFadeStep;
        if (g.crossfade < 0) {
            g.crossfade = 0;
            // Both the slot and the zoom source refer to the outgoing picture, so both must be
            // cleared to let it go.
            g.cg_images[g.current_slot ^ 1] = nullptr;
            g.cg_zoom_source.reset();
            g.cg_state = kViewing;
        }
        break;
    case kImageOut:
        g.image_fade -= kImageFadeStep;
        if (g.image_fade < 0) {
            g.image_fade = g.crossfade = 0;
            release_pictures(g);
            g.viewing = false;
            g.cg_state = kBrowsing;
        }
        g.image_alpha = g.image_fade;
        break;
    case kPageIn:
        g.grid_alpha += kGridFadeStep;
        if (g.grid_alpha >= 1) {
            g.grid_alpha = 1;
            set_groups_active(ui, true, false);
            g.cg_state = kBrowsing;
        }
        break;
    case kPageOut:
        g.grid_alpha -= kGridFadeStep;
        if (g.grid_alpha <= 0) {
            g.grid_alpha = 0;
            // The page is swapped while the grid is at 0, so the change is not seen.
            g.cg_page = g.turn_target.page;
            g.spare_page = g.cg_page;
            set_cell(g, g.turn_target.column + kColumns * g.turn_target.row);
            const int32_t count = cell_count(g.cg_page);
            // A target of column 3, row 3 is cell 18, which lies past the last page's one cell, so
            // cell 0 and object 245 are taken there.
            if (g.cg_cell >= count) {
                set_cell(g, count - 1);
                ui.orvain->objects.focus = kFirstCell - 1 + count;
                game::play_system_sound(game, kCgSoundMove);
            }
            // The codes for a page going out are even, and the next odd number is the same
            // direction coming in, as 2 becomes 3. The drawing picks the cells' delay and slide
            // from it.
            ++g.turn_code;
            g.cg_state = kPageIn;
        }
        break;
    default:
        break;
    }
}

void OrvainCg::cell_position(Ui& ui, game::Game& game, bool reset) {
    OrvainCg& g = ui.orvain->cg;
    const OrvainCgVariant* shown = shown_variant(g, game, g.cg_variant);
    if (!shown) return;
    const float w = float(shown->width), h = float(shown->height);
    OrvainCgView& v = g.cg_viewport;
    // Pan is measured at zoom 2: there a 1920 x 1080 picture is 3840 x 2160, which gives limits of
    // -640 and about -448 layout units.
    v.pan_limit = {(kCgCanvasW - 2 * w) / 3, (kCgCanvasH - 2 * h) * kCgLayoutH};
    // The zoom at which the whole picture fits, without enlarging a small one: 1920 x 1440 gives
    // min(1, 0.75, 1) = 0.75.
    const float r = std::min(std::min(kCgCanvasW / w, kCgCanvasH / h), 1.0f);
    bool placed = true;
    if (reset) {
        v.pan = {v.pan_limit[0] / 2, v.pan_limit[1] / 2};
        v.fit_zoom = r;
        v.zoom = r;
    } else {
        // The caller must have set previous_variant by now. A variant of the same size keeps zoom,
        // pan and centre, so a zoomed detail stays in place.
        const OrvainCgVariant* before = shown_variant(g, game, g.previous_variant);
        if (!before || before->width != shown->width || before->height != shown->height) {
            clamp_view(v);
            v.fit_zoom = r;
            // A new size keeps a zoom of 1 or more, held within its range; below 1 the picture
            // goes to its own fit.
            v.zoom = v.zoom < 1 ? r : std::max(std::min(v.zoom, kMaxZoom), r);
        } else {
            v.fit_zoom = r;
            placed = false;
        }
    }
    if (placed)
        v.centre = {std::max((r * w - kCgCanvasW) * -0.5f / 3, 0.0f),
                    std::max((r * h - kCgCanvasH) * -0.5f * kCgLayoutH, 0.0f)};
}

render::SharedTexture OrvainCg::open_cell_image(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t n) {
    // Null when there is no such entry or the store gives no image; the view then shows its
    // backdrop without a picture.
    const OrvainCgVariant* v = shown_variant(ui.orvain->cg, game, n);
    if (!v) return nullptr;
    const assets::SharedImage image = game::asset_store(game).hd_texture(renderer, v->name);
    return image ? image->texture : nullptr;
}

void OrvainCg::turn_page(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t delta) {
    OrvainCg& g = ui.orvain->cg;
    const std::vector<uint32_t>* list = visible_list(g, g.cg_page, g.cg_cell);
    const int32_t n = g.cg_variant + delta;
    // Going past either end of the visible list closes the picture, so a confirm on the last
    // variant leads back to the grid.
    if (!list || n < 0 || size_t(n) >= list->size()) {
        close_picture(ui, game);
        return;
    }
    // Every turn leaves from the shown variant, whichever input asked for it.
    g.previous_variant = g.cg_variant;
    g.cg_variant = n;
    g.crossfade = 1;
    // Taken before cell_position changes the view and before the slot flips, so it keeps the old
    // picture with the zoom and pan it was shown at. The new picture then goes into the other
    // slot.
    g.cg_zoom_source = OrvainCgZoomSource{g.cg_images[g.current_slot], g.cg_viewport, std::max(g.previous_variant, 0)};
    cell_position(ui, game, false);
    g.current_slot ^= 1;
    g.cg_images[g.current_slot] = open_cell_image(ui, game, renderer, n);
    game::play_system_sound(game, kCgSoundAccept);
    g.cg_state = kVariantFade;
}

}  // namespace ostrel::ui
