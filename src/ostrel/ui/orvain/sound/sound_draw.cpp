// The music room's drawing: the chrome, the now-playing panel, the controls, tabs and
// track cells sliding in and across pages, the light beams cut by the shapes of the
// panel, and the pulsing halo on the focus.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "game/model/screen_overlays.hpp"
#include "game/screen_face.hpp"
#include "render/renderer.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/control_help.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/sound/sound.hpp"
#include "ui/orvain/surfaces.hpp"

namespace ostrel::ui {
namespace {

constexpr float kSoundDrawCanvasW = 1920, kSoundDrawCanvasH = 1080;
constexpr render::Color kSoundDrawTransparent{0, 0, 0, 0};
// In the order of light_surfaces: index 0 is the mask, index 1 the beams that the mask cuts.
constexpr std::array<std::string_view, 2> kLightLabels{"sound light mask", "sound light"};

// kTitleSheet is the first of three consecutive parts: a track's atlas_page (0 to 2) is added to
// it, giving 3641 to 3643.
constexpr uint32_t kSoundDrawBackPart = 3624, kTopPart = 3625, kSoundDrawHeadingPart = 3626, kSoundDrawTabPart = 3627, kStripPart = 3628,
                   kSoundDrawBarPart = 3634, kNoteIcon = 3635, kLockedPart = 3636, kSoundDrawFramePart = 3637, kSoundDrawControlPart = 3639,
                   kSoundDrawLabelPart = 3640, kTitleSheet = 3641, kBeamPart = 242;
constexpr uint32_t kSoundDrawAnchorCentre = 4;
constexpr uint32_t kSoundDrawHelpLayout = 8;

// Positions in the page's object list. The controls and tabs run from 265 to 272, and the 21 track
// slots follow from 273 to 293.
constexpr int32_t kSoundDrawFirstObject = 265, kPlayObject = 266, kStopObject = 267, kPlayModeObject = 269, kSoundDrawFirstTab = 270,
                  kSoundDrawFirstSlot = 273, kLastControl = 272;
// Bounds in focused_control, which counts differently from the object list: 0 to 4 are controls, 5
// to 7 are tabs, and 8 upwards are track slots.
constexpr int32_t kSoundDrawTabIndex = 5, kSoundDrawSlotIndex = 8;
constexpr int32_t kLastTrack = OrvainSound::kTracks - 1;

constexpr OrvainSource kPlayCell{242, 136, 454, 188};
constexpr OrvainSource kTabCell{0, 0, 78, 72};
constexpr OrvainSource kLockedCell{8, 8, 526, 74};
constexpr OrvainSource kBarRows{0, 2, 1920, 17};
constexpr OrvainSource kBeamRow{0, 127, 255, 128};
constexpr std::array<float, 2> kBeamScale{0.5f, 1080};
// Beams stand 320 apart from the moving start up to kBeamEnd: with light_phase 0 they are at -64,
// 256 and 576, and the next, 896, is past the end.
constexpr float kBeamStart = -64, kBeamStep = 320, kBeamEnd = 840, kBeamY = 362.55f;
constexpr render::Color kHalo{0.25f, 0.75f, 1.0f, 0.3f};

// Appends a part of the registry; answers whether it was drawn.
bool sound_draw_part(const OrvainPartRegistry& registry, const OrvainDrawContext& ctx, std::vector<render::DrawItem>& items,
                     uint32_t part, float x, float y, std::optional<OrvainSource> source = std::nullopt,
                     uint32_t anchor = 0) {
    const auto* texture = registry.texture_by_id(part);
    if (!texture) return false;
    // A found texture does not prove that an item was appended, so the list's growth decides the
    // answer. draw_halo relies on this before it changes items.back().
    const size_t before = items.size();
    orvain_draw_part(ctx, items, *texture, kSpritePartScale | anchor, source, x, y);
    return items.size() > before;
}

// Tracks whose title sits in the title sheet's second column.
bool second_column(int32_t track) {
    // These are exactly the tracks whose atlas_cell is 15 or more. Track 19 is left out of the run
    // because its title is cell 2 of page 2. A change to the track table's cells must be matched
    // here, or title_source computes a wrong row.
    return (track >= 15 && track <= 18) || track == 20 || (track >= 36 && track <= 41);
}

// Rows are 70 apart and 62 high, and the second column is wider than the first. Track 20 has cell
// 20, so it takes row 5 of the second column: {616, 358, 1768, 420}.
OrvainSource title_source(int32_t track) {
    const OrvainTrack& t = orvain_tracks()[size_t(track)];
    const bool second = second_column(track);
    const float row = float(second ? t.atlas_cell - 15 : t.atlas_cell);
    return second ? OrvainSource{616, 8 + 70 * row, 1768, 70 + 70 * row} : OrvainSource{8, 8 + 70 * row, 608, 70 + 70 * row};
}

// Colours count from 1 and the strips are stacked 56 apart, so colour 4 gives n = 3 and the rows
// 176 to 224.
OrvainSource label_source(int32_t track) {
    const float n = float(orvain_tracks()[size_t(track)].colour - 1);
    return {8, 8 + 56 * n, 608, 56 + 56 * n};
}

// The label strip, the note icon and the title of track t; the icon's y differs a hair
// between the screen and the light mask.
void draw_now_playing(const OrvainPartRegistry& registry, const OrvainDrawContext& ctx,
                      std::vector<render::DrawItem>& items, int32_t t, float icon_y) {
    // The strip goes in first so that the icon and the title are appended after it and lie on top.
    sound_draw_part(registry, ctx, items, kSoundDrawLabelPart, 40, 362.55f, label_source(t));
    sound_draw_part(registry, ctx, items, kNoteIcon, 36.66667f, icon_y);
    sound_draw_part(registry, ctx, items, kTitleSheet + orvain_tracks()[size_t(t)].atlas_page, 80, 379.14f, title_source(t));
}

// Rebuilds the fade and the selected marks of objects 265 to 272 from the room's state on each
// call, so no mark survives from an earlier frame. The squared fade makes them appear slowly at
// first: q2 = 0.5 gives alpha 0.25.
void place_controls(OrvainObjList& list, const OrvainSound& s, float q2) {
    for (int32_t i = kSoundDrawFirstObject; i <= kLastControl; ++i) {
        OrvainUiObject& o = list.objects[size_t(i)];
        if (!o.sprites) continue;
        o.alpha = q2 * q2;
        o.flags &= ~kObjSelected;
    }
    const auto select = [&](int32_t i) {
        OrvainUiObject& o = list.objects[size_t(i)];
        if (o.sprites) o.flags |= kObjSelected;
    };
    // Exactly one of play and stop is marked. The play mode object is marked while play_all is
    // off, and a page outside the valid range marks no tab.
    select(s.playing ? kPlayObject : kStopObject);
    if (!s.play_all) select(kPlayModeObject);
    if (s.music_page >= 0 && s.music_page < OrvainSound::kPages) select(kSoundDrawFirstTab + s.music_page);
}

// The slots slide in diagonally with the page fade and across on a page change.
void place_slots(OrvainObjList& list, const OrvainSound& s, float m) {
    const bool up = s.page_up;
    const float u0 = s.page_change_fade;
    for (int32_t j = 0; j < OrvainSound::kTracksPerPage; ++j) {
        OrvainUiObject& o = list.objects[size_t(kSoundDrawFirstSlot + j)];
        if (!o.sprites) continue;
        // v is the slot's own progress, staggered by its number: slot 0 arrives when m reaches
        // 0.5, slot 20 only when m reaches 1.
        const float v = std::clamp((2 - float(j) / 20) * m, 0.0f, 1.0f);
        // The offset shrinks from 4 units to 0 as v goes from 0 to 1. It is used for both x and y,
        // which gives the diagonal.
        const float b4 = 4 * (1 - v) * (1 - v);
        float u = 0, dx = b4;
        if (s.page_change_phase != 0) {
            // The weight w runs from 1 to 3 over the slots, or from 3 to 1, so one end of the page
            // moves first. With w = 3 a slot is fully gone at u0 = 1/3, with w = 1 only at u0 = 1.
            const bool rising = (s.page_change_phase == 1 && up) || (s.page_change_phase == 2 && !up);
            const float w = rising ? float(j) / 10 + 1 : 3 - float(j) / 10;
            u = std::clamp(w * u0, 0.0f, 1.0f);
            // At u = 1 a slot is 40 units aside. With page_up the first phase shifts it right and
            // the second phase places it on the left; without page_up both sides are swapped.
            const float a = s.page_change_phase == 1 ? -40.0f : 40.0f;
            dx = up ? b4 - a * u * u : b4 + a * u * u;
        }
        const std::array<float, 2> cell = orvain_music_cell_position(j);
        o.pos = {cell[0] + dx, cell[1] + b4};
        // Page 2 starts at track 42, so its cells 0 to 13 hold tracks 42 to 55 and cells 14 to 20
        // are made invisible.
        const bool track = OrvainSound::kTracksPerPage * s.music_page + j <= kLastTrack;
        o.alpha = track ? (1 - (1 - v) * (1 - v)) * (1 - u) * (1 - u) : 0;
        o.flags &= ~kObjSelected;
    }
    // The current track is marked only when it belongs to the shown page: track 45 on page 2 gives
    // slot 3, while on page 0 it gives 45 and no slot is marked.
    const int32_t slot = s.current_track - OrvainSound::kTracksPerPage * s.music_page;
    if (slot >= 0 && slot < OrvainSound::kTracksPerPage) {
        OrvainUiObject& o = list.objects[size_t(kSoundDrawFirstSlot + slot)];
        if (o.sprites) o.flags |= kObjSelected;
    }
}

// The beams cut by the light mask, queued after the mask's batch and added to the page.
void draw_light(OrvainSound& s, const OrvainPartRegistry& registry, game::Game& game, render::Renderer& renderer,
                std::vector<render::DrawItem>& items) {
    // This batch samples light_surfaces[0], so it has to be queued after the batch that fills that
    // surface.
    std::vector<render::DrawItem>& beams = game::queue_surface_draw(game, s.light_surfaces[1], kSoundDrawTransparent).items;
    OrvainDrawContext ctx;
    ctx.part_scale = kBeamScale;
    for (float x = s.light_phase + kBeamStart; x < kBeamEnd; x += kBeamStep)
        sound_draw_part(registry, ctx, beams, kBeamPart, x, kBeamY, kBeamRow, kSoundDrawAnchorCentre);
    // Runs before the mask quad is appended, because that quad must keep its MaskAlpha blend to
    // cut the beams.
    for (render::DrawItem& item : beams) item.blend = render::BlendMode::Over;
    append_texture_quad(beams, s.light_surfaces[0].texture, 0, 0, kSoundDrawCanvasW, kSoundDrawCanvasH, {1, 1, 1, 1},
                        render::BlendMode::MaskAlpha);
    const size_t at = items.size();
    append_texture_quad(items, s.light_surfaces[1].texture, 0, 0, kSoundDrawCanvasW, kSoundDrawCanvasH, {1, 1, 1, 0.5f * s.light_alpha},
                        render::BlendMode::Add);
    // The size check keeps an earlier item from being changed if the quad was not appended.
    if (items.size() > at) items.back().kind = render::ShaderKind::Fill;
}

void draw_halo(const OrvainPartRegistry& registry, const OrvainSound& s, float m, std::vector<render::DrawItem>& items) {
    const int32_t f = s.focused_control;
    OrvainDrawContext ctx;
    ctx.tint = kHalo;
    // The sine term swings between 0 and 2, so with the page fully faded in the halo's alpha moves
    // between 0 and 0.6.
    ctx.tint[3] = kHalo[3] * m * (1 + std::sin(s.pulse_phase));
    bool drawn = false;
    // Five controls stand 83.333 apart, so focus 1 lies at x = 125.333. A negative focus matches
    // none of the branches and draws no halo.
    if (f >= 0 && f < kSoundDrawTabIndex)
        drawn = sound_draw_part(registry, ctx, items, kSoundDrawControlPart, 42 + 83.333f * float(f), 404.03f, kPlayCell);
    else if (f >= kSoundDrawTabIndex && f < kSoundDrawSlotIndex)
        drawn = sound_draw_part(registry, ctx, items, kSoundDrawTabPart, 496 + 33.333f * float(f - kSoundDrawTabIndex), 19.081f, kTabCell);
    else if (f >= kSoundDrawSlotIndex && s.page_change_phase == 0) {
        // Uses the cell's resting place, which is why the branch is skipped during a page change,
        // when place_slots moves the cells away from it.
        const std::array<float, 2> cell = orvain_music_cell_position(f - kSoundDrawSlotIndex);
        drawn = sound_draw_part(registry, ctx, items, kLockedPart, cell[0], cell[1], kLockedCell);
    }
    if (!drawn) return;
    items.back().kind = render::ShaderKind::Fill;
    items.back().blend = render::BlendMode::Add;
}

}  // namespace

// Appends the page from back to front, as far as three fades allow: m gates the whole page, p the
// now-playing panel and the light, q2 the controls and slots. The black quad comes first in every
// case, so the page fades in from black and an m of 0 leaves the canvas black.
void OrvainSound::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainUi& o = *ui.orvain;
    OrvainSound& s = o.sound;
    const OrvainPartRegistry& registry = o.registry;
    const float m = s.page_fade, p = s.light_alpha, q2 = s.controls_fade;
    append_texture_quad(items, renderer.white(), 0, 0, kSoundDrawCanvasW, kSoundDrawCanvasH, {0, 0, 0, 1});

    if (m > 0) {
        // The light mask L is drawn straight into its batch, queued first.
        const bool light = m >= 1 && p > 0;
        std::vector<render::DrawItem>* mask = nullptr;
        if (light) {
            // Light waits until the page is fully faded in, since the mask's shapes are drawn with
            // the untinted context and do not follow m.
            prepare_surfaces(renderer, s.light_surfaces, kLightLabels);
            mask = &game::queue_surface_draw(game, s.light_surfaces[0], kSoundDrawTransparent).items;
        }
        OrvainDrawContext ctx;
        ctx.tint = {1, 1, 1, m};
        OrvainDrawContext solid;

        sound_draw_part(registry, ctx, items, kSoundDrawBackPart, 0, 0);
        sound_draw_part(registry, ctx, items, kTopPart, 450.6667f, -47.28889f);
        sound_draw_part(registry, ctx, items, kSoundDrawHeadingPart, 546.6667f, 69.68889f);
        sound_draw_part(registry, ctx, items, kSoundDrawFramePart, 0, 0);
        orvain_draw_control_help(ui, items, ctx, kSoundDrawHelpLayout);
        sound_draw_part(registry, ctx, items, kSoundDrawBarPart, 0, 398.22f, kBarRows);
        if (mask) sound_draw_part(registry, solid, *mask, kSoundDrawBarPart, 0, 398.22f, kBarRows);

        if (p > 0) {
            // The clamp keeps every table lookup within 0 to 55; a negative current track is shown
            // as track 0.
            const int32_t t = std::clamp(s.current_track, 0, kLastTrack);
            if (s.current_track <= kLastTrack) {
                OrvainDrawContext shown;
                shown.tint = {1, 1, 1, p};
                draw_now_playing(registry, shown, items, t, 376.237f);
            }
            if (mask) {
                draw_now_playing(registry, solid, *mask, t, 376.24f);
                // The same place and cell that draw_halo uses for focus 1, so the light also shows
                // through the play button's shape.
                sound_draw_part(registry, solid, *mask, kSoundDrawControlPart, 125.33f, 404.03f, kPlayCell);
                // The cell joins the mask only while it is on the shown page and at rest. Track 45
                // is cell 3 of page 2.
                if (t / kTracksPerPage == s.music_page && s.page_change_phase == 0) {
                    const std::array<float, 2> cell = orvain_music_cell_position(t % kTracksPerPage);
                    sound_draw_part(registry, solid, *mask, kLockedPart, cell[0], cell[1], kLockedCell);
                }
            }
        }

        if (q2 > 0) {
            const bool tab = s.focused_control >= kSoundDrawTabIndex && s.focused_control < kSoundDrawSlotIndex;
            // With a tab focused, the strips are drawn at half brightness from the lower row of
            // the sheet, 88 to 160 instead of 8 to 80.
            const float g = tab ? 0.5f : 1.0f, y0 = tab ? 88.0f : 8.0f;
            OrvainDrawContext strips;
            strips.tint = {g, g, g, q2};
            sound_draw_part(registry, strips, items, kStripPart, 464, 19.081f, OrvainSource{8, y0, 80, y0 + 72});
            sound_draw_part(registry, strips, items, kStripPart, 596, 19.081f, OrvainSource{88, y0, 160, y0 + 72});
            // Both placements write into the shared object list, so they have to run before the
            // two drawing passes that read it.
            place_controls(o.objects, s, q2);
            place_slots(o.objects, s, m);
            OrvainDrawContext objects;
            objects.part_scale = {1, 1};
            orvain_objects_draw_matching(o.objects, objects, 21, items, registry);
            orvain_objects_draw_matching(o.objects, objects, 22, items, registry);
        }

        if (mask) {
            // Done once the mask holds all its shapes and before draw_light queues the second
            // batch; the mask is not touched after that.
            for (render::DrawItem& item : *mask) item.blend = render::BlendMode::Over;
            draw_light(s, registry, game, renderer, items);
        }
        draw_halo(registry, s, m, items);
    }

    // Only state 12 darkens the page, by the part of m already lost: m = 0.25 gives a cover of
    // 0.75. It stands outside the m > 0 block so that it also applies at 0.
    const float leaving = s.music_state == 12 ? 1 - m : 0;
    if (leaving > 0) append_texture_quad(items, renderer.white(), 0, 0, kSoundDrawCanvasW, kSoundDrawCanvasH, {0, 0, 0, std::min(leaving, 1.0f)});
}

}  // namespace ostrel::ui
