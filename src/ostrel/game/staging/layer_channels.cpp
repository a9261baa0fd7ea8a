// Layers and motions: the values a layer shows as the defaults of a motion evaluation,
// an evaluated sample written back into the layer, and the numbered image variants a
// motion's channels 22 and 23 select.

#include "game/model/layer_channels.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "game/game.hpp"
#include "game/model/text_helpers.hpp"
#include "stage/image_adapter.hpp"

namespace ostrel::game {
namespace {

using stage::Tween;

constexpr size_t kNumberSuffix = 6;  // "_aa_bb"
// Channel numbers of the values a layer gives its motion.
enum Channel : size_t {
    kX = 3, kY = 4, kAlpha = 5, kAnchorX = 6, kAnchorY = 7, kRotation = 8, kScaleX = 9, kScaleY = 10,
    kClipX = 11, kClipShape = 15, kClipSoftWidth = 16, kBlend = 17, kColourMode = 18,
    kFirstNumber = 22, kSecondNumber = 23, kNoise = 26,
};
// Blend numbers a motion gives: 0 is the default blend; 8 needs a translucent layer.
constexpr int32_t kNoBlend = -1, kTranslucentOnlyBlend = 8;

// Both characters must be digits, as nothing is checked here: "07" gives 0 * 10 + 7 = 7.
int32_t two_digits(std::string_view s, size_t at) { return (s[at] - 48) * 10 + (s[at + 1] - 48); }

// Keeps the last two decimal digits, so 123 writes "23". n must not be negative, which
// motion_image_name checks before each call.
void put_two_digits(std::string& s, size_t at, int32_t n) {
    const int32_t v = n % 100;
    s[at] = char('0' + v / 10);
    s[at + 1] = char('0' + v % 10);
}

// Red sits in bits 16 to 23 and anything above is ignored: 0xFF8000 gives 1.0, about 0.502 and 0.
stage::LayerColour unpack_colour(uint32_t rgb) {
    return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f};
}

std::array<float, 2> plus(std::array<float, 2> a, std::array<float, 2> b) { return {a[0] + b[0], a[1] + b[1]}; }
std::array<float, 2> minus(std::array<float, 2> a, std::array<float, 2> b) { return {a[0] - b[0], a[1] - b[1]}; }

}  // namespace

// The pair {0, 0} also stands for a name that is no variant. For "_03_12" at the end, the digits
// start 5 and 2 characters from the end and give {3, 12}.
std::pair<int32_t, int32_t> variant_numbers(const assets::AssetStore& store, std::string_view name) {
    if (name.size() < kNumberSuffix) return {0, 0};
    const format::ImageInfo* info = store.image_info(name);
    if (!info || !info->thumb_suffix) return {0, 0};
    return {two_digits(name, name.size() - 5), two_digits(name, name.size() - 2)};
}

// The result is a view into the argument, whose characters must outlive it. The last six
// characters are cut without a look at what they are.
std::string_view variant_base_name(std::string_view name) {
    return name.size() < kNumberSuffix ? std::string_view() : name.substr(0, name.size() - kNumberSuffix);
}

std::array<float, 2> layer_anchor(const stage::StageImage& image, bool second_title) {
    if (second_title) return image.anchor;
    // The first title works with whole anchors, cut towards zero: 12.7 becomes 12 and -3.7 becomes
    // -3.
    return {std::trunc(image.anchor[0]), std::trunc(image.anchor[1])};
}

LayerChannelValues Game::layer_channel_values(int64_t slot) const {
    LayerChannelValues v{};
    if (slot < 0 || size_t(slot) >= stage::kLayerSlots || !layers.records[size_t(slot)]) return v;
    const stage::LayerRecord& r = *layers.records[size_t(slot)];
    v[kX] = r.x.sample();
    v[kY] = r.y.sample_eased();
    v[kAlpha] = r.alpha.sample_eased() * 255.0f;
    std::array<float, 2> anchor{};
    // A size override wins over the image's own anchor; a layer with neither reports 0.
    if (r.size_override) anchor = *r.size_override;
    else if (const stage::StageImage* image = r.image()) anchor = layer_anchor(*image, second_title());
    // Scales from a 640x480 space to the motion's 1280x720: an anchor of (100, 100) is reported as
    // (200, 150).
    v[kAnchorX] = anchor[0] * 1280.0f / 640.0f;
    v[kAnchorY] = anchor[1] * 720.0f / 480.0f;
    v[kRotation] = float(trunc_sat<int32_t>(r.rotation.sample_hundredths() * 100.0f));
    // Scales are given in whole thousandths that fit int16_t, so 1.5 becomes 1500.
    v[kScaleX] = float(trunc_sat<int16_t>(r.scale_x.sample_eased() * 1000.0f));
    v[kScaleY] = float(trunc_sat<int16_t>(r.scale_y.sample_eased() * 1000.0f));
    // The rectangle fills channels 11 to 14, which end just before kClipShape.
    if (r.clip)
        for (size_t i = 0; i < 4; ++i) v[kClipX + i] = r.clip->rect[i];
    v[kClipShape] = float(r.clip_shape);
    v[kClipSoftWidth] = float(r.clip_soft_width);
    v[kBlend] = float(r.blend_number);
    v[kColourMode] = float(r.colour_mode);
    const auto [first, second] = variant_numbers(*assets, r.name);
    v[kFirstNumber] = float(first);
    v[kSecondNumber] = float(second);
    v[kNoise] = r.layer_kind == 1 ? float(r.noise_variant) : 0.0f;
    return v;
}

// Returns nothing when the layer should keep its image: no number channel is set, the numbers stay
// the same, or the resulting name is not in the store.
std::optional<std::string> Game::motion_image_name(std::string_view name, const motion::MotionSample& s) const {
    const auto g_channel = s.ch22(), h_channel = s.ch23();
    if (!g_channel && !h_channel) return std::nullopt;
    const auto [e, f] = variant_numbers(*assets, name);
    // A channel the motion leaves out keeps the number the name has now.
    const int32_t g = g_channel.value_or(e), h = h_channel.value_or(f);
    if (g == e && h == f) return std::nullopt;
    std::string candidate;
    if (g == 0 && h == 0) {
        candidate = std::string(variant_base_name(name));
    } else {
        candidate = std::string(name);
        // A plain name has no digits to overwrite, so it gets a suffix first: "ABC" with 3 in
        // channel 22 alone becomes "ABC_00_00", then "ABC_03_00".
        if (e == 0 && f == 0) candidate += "_00_00";
        // A negative number leaves the digits in the name as they are.
        if (g >= 0) put_two_digits(candidate, candidate.size() - 5, g);
        if (h >= 0) put_two_digits(candidate, candidate.size() - 2, h);
    }
    if (!utf8::is_valid(candidate) || !assets->image_index_of(candidate)) return std::nullopt;
    return candidate;
}

// How far a variant's centre lies from its base image's centre: centres (120, 80) and (100, 80)
// give (20, 0). Names that are no variant, or whose base is unknown, give zero.
std::array<float, 2> Game::variant_offset(std::string_view name) const {
    if (name.size() < kNumberSuffix) return {0, 0};
    const format::ImageInfo* info = assets->image_info(name);
    if (!info || !info->thumb_suffix || variant_numbers(*assets, name) == std::pair<int32_t, int32_t>{0, 0})
        return {0, 0};
    const format::ImageInfo* base = assets->image_info(variant_base_name(name));
    if (!base) return {0, 0};
    return minus(info->center, base->center);
}

void Game::apply_motion_sample(render::Renderer& renderer, int64_t slot, const motion::MotionSample& s) {
    const bool in_range = slot >= 0 && size_t(slot) < stage::kLayerSlots;
    std::optional<std::string> new_name;
    float image_scale = 1;
    std::array<float, 2> offset{};
    if (in_range && layers.records[size_t(slot)]) {
        const stage::LayerRecord& r = *layers.records[size_t(slot)];
        if (const stage::StageImage* image = r.image()) {
            // The new name is worked out here, but the image is swapped only at the end, after the
            // other channels are written.
            new_name = motion_image_name(r.name, s);
            image_scale = image->scale;
            offset = variant_offset(r.name);
        }
    }
    // Runs before the slot check, so the noise textures are loaded even when the slot holds no
    // layer.
    if (const auto n = s.ch26(); n && *n > 0) load_noise_textures(renderer);
    if (!in_range || !layers.records[size_t(slot)]) return;
    stage::LayerRecord& r = *layers.records[size_t(slot)];
    const stage::StageImage* image = r.image();

    // Channels absent from the sample leave their fields alone; a present one replaces the whole
    // tween with a fixed value.
    if (const auto v = s.x()) r.x = Tween::at(*v);
    if (const auto v = s.y()) r.y = Tween::at(*v);
    if (const auto v = s.alpha()) r.alpha = Tween::at(*v);

    const auto ax = s.ch6(), ay = s.ch7();
    if (ax || ay) {
        const std::array<float, 2> a = image ? layer_anchor(*image, second_title()) : std::array<float, 2>{};
        const std::array<float, 2> neg_a{-a[0], -a[1]};
        // All four pairs are written back below even if one axis is given, so the other axis
        // starts from the present value or, without one, from the image's anchor.
        auto size = r.size_override.value_or(a), origin = r.origin.value_or(neg_a);
        auto pending_size = r.pending_size_override.value_or(a), pending_origin = r.pending_origin.value_or(neg_a);
        // From the motion's 1280x720 anchor to image units at the image's scale.
        if (ax) {
            // The factors come to about 1.33332: 300 at scale 1 gives 399.996, and the pending
            // origin is cut to -399. The variant offset goes into the current size only, not into
            // the origin or the pending values.
            const float u = *ax * 1.875f / 0.46875f * image_scale * 0.33333f;
            size[0] = offset[0] + u;
            origin[0] = -u;
            pending_size[0] = u;
            pending_origin[0] = std::trunc(-u);
        }
        if (ay) {
            // The vertical factors reduce to 362 / 272, about 1.331, so 272 at scale 1 gives about
            // 362.
            const float v = image_scale * (*ay * 1.875f * 576.0f / 272.0f) * 362.0f / 1080.0f;
            size[1] = offset[1] + v;
            origin[1] = -v;
            pending_size[1] = v;
            pending_origin[1] = std::trunc(-v);
        }
        r.size_override = size;
        r.origin = origin;
        r.pending_size_override = pending_size;
        r.pending_origin = pending_origin;
    }

    if (const auto v = s.rotation()) {
        r.rotation = Tween::at(*v);
        // A pending rotation left here would replace the motion's value at the next layer reload.
        r.pending_rotation.reset();
    }
    if (const auto v = s.rotation_int()) {
        // Only the low 16 bits are kept, read as signed: 40000 becomes -25536.
        r.clip_angle = static_cast<int16_t>(static_cast<uint16_t>(*v));
        r.pending_clip_angle.reset();
    }
    if (const auto v = s.scale_x()) r.scale_x = Tween::at(*v);
    if (const auto v = s.scale_y()) r.scale_y = Tween::at(*v);

    const std::array<std::optional<float>, 4> rect{s.ch11(), s.ch12(), s.ch13().transform([](int32_t v) { return float(v); }),
                                                   s.ch14().transform([](int32_t v) { return float(v); })};
    if (rect[0] || rect[1] || rect[2] || rect[3]) {
        // Sides the sample does not give keep the values of the present clip, or of a default one
        // if the layer has none.
        stage::LayerClip clip = r.clip.value_or(stage::LayerClip{});
        for (size_t i = 0; i < 4; ++i)
            if (rect[i]) clip.rect[i] = *rect[i];
        r.clip = clip;
    }
    if (const auto v = s.ch15()) r.clip_shape = static_cast<uint8_t>(*v & 0xFF);
    if (const auto v = s.ch16()) r.clip_soft_width = static_cast<uint16_t>(*v);

    if (auto b = s.ch17()) {
        // The alpha was written above, so this test sees the sample's own alpha. 0 becomes
        // kNoBlend, and so does 8 while the alpha is below 1.
        if (*b == 0 || (*b == kTranslucentOnlyBlend && r.alpha.base < 1.0f)) *b = kNoBlend;
        // An unchanged number skips the block, which also leaves a pending blend in place.
        if (*b != r.blend_number) {
            r.blend_number = *b;
            r.blend = script_blend_mode(*b, second_title());
            r.pending_blend = {};
        }
    }

    if (s.ch18() == 1 && r.colour_mode != 1) r.colour_mul = unpack_colour(s.colour());
    if (s.colour_present()) r.colour_mul = unpack_colour(s.colour());
    if (const auto v = s.ch24()) r.grade_factors[0] = *v;
    if (const auto v = s.ch25()) r.grade_factors[1] = *v;
    if (const auto n = s.ch26()) {
        // A layer of kind 0 counts as variant 0, whatever number it still holds.
        const int32_t current = r.layer_kind != 0 ? r.noise_variant : 0;
        if (*n != current) {
            r.layer_kind = *n > 0 ? 1 : 0;
            r.noise_variant = *n;
        }
    }
    if (const auto p = s.ch27(); p && *p != 0) {
        // A hidden layer (priority 0) stays hidden.
        if (r.pending_priority.value_or(r.priority) != 0) {
            r.priority = *p;
            r.pending_priority.reset();
        }
    }

    if (!new_name || !image) return;
    // The same grade request keeps the layer's grading on the new image. If the texture cannot be
    // had, the old image stays but the channel values written above remain.
    const auto texture = assets->texture(renderer, *new_name, r.grade_request);
    if (!texture) return;
    // Must come before r.name is replaced, as it compares the old name's offset with the new one:
    // from (20, 0) to (5, 0) moves the size by (-15, 0).
    const std::array<float, 2> moved = minus(variant_offset(*new_name), variant_offset(r.name));
    const std::array<float, 2> anchor = texture->center;
    r.size_override = r.size_override ? plus(*r.size_override, moved) : anchor;
    r.origin = std::array<float, 2>{-anchor[0], -anchor[1]};
    const std::array<float, 2> old_size = r.pending_size_override.value_or(layer_anchor(*image, second_title()));
    // Carries the old distance between pending size and anchor over to the new image: new anchor
    // 110, old size 130 and old anchor 100 give 140.
    const std::array<float, 2> pending = minus(plus(anchor, old_size), image->anchor);
    r.pending_size_override = pending;
    r.pending_origin = std::array<float, 2>{std::trunc(-pending[0]), std::trunc(-pending[1])};
    // Replaced only now because image was taken from the old content and is read just above.
    r.content = stage::shared_stage_image(texture);
    r.name = std::move(*new_name);
}

}  // namespace ostrel::game
