#include "grade/grade.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/numeric.hpp"
#include "globals/engine_globals.hpp"
#include "par/stripes.hpp"

namespace ostrel::grade {
namespace {

GradePresetTable all_unset() {
    GradePresetTable t;
    for (auto& row : t) row.fill(kUnset);
    for (auto& row : t) row[9] = 0;  // mode 0
    return t;
}

struct PresetStore {
    std::mutex mutex;
    std::shared_ptr<const GradePresetTable> tables[2];
};
PresetStore& store() {
    static PresetStore s;
    return s;
}
std::shared_ptr<const GradePresetTable> current_table(bool second) {
    static const auto empty = std::make_shared<const GradePresetTable>(all_unset());
    auto& s = store();
    std::lock_guard lock(s.mutex);
    return s.tables[second ? 1 : 0] ? s.tables[second ? 1 : 0] : empty;
}

bool is_set(float v) { return v != kUnset; }

// NaN is taken as 0 before clamping, so that extreme contrasts stay finite.
float clamp_nan0(float v, float lo, float hi) {
    if (std::isnan(v)) return 0.0f;
    return std::min(std::max(v, lo), hi);
}

float contrast_factor(float k) {
    if (k <= 1.0f) return (200.0f * k + 55.0f) / 255.0f;
    const float o = 100.0f * k - 100.0f;
    return (o / (127.5f - o) * 127.5f + 127.5f) * (2.0f / 255.0f);
}

float levels_channel(float v, float brightness, float e) {
    v = clamp_nan0(v, 0.0f, 255.0f);
    const float t = clamp_nan0(v + 255.0f * brightness - 255.0f, 0.0f, 255.0f);
    return clamp_nan0(e * (t - 127.5f) + 127.5f, 0.0f, 255.0f) / 255.0f;
}

float apply_levels(float v, float gamma, float lo, float hi, float strength) {
    float l;
    if (gamma <= 0.0f) l = 0.0f;
    else if (gamma == 1.0f) l = v;
    else l = 255.0f * std::pow(v / 255.0f, 1.0f / gamma);
    return v + strength * ((hi - lo) * l + 255.0f * lo - v);
}

float blend_layer(float v, float c, float a, int32_t kind) {
    const float C = 255.0f * c;
    switch (kind) {
    case 2: return v + (C - v) * a;
    case 3: return std::min(v + C * a, 255.0f);
    case 5: return v + (C * v / 255.0f - v) * a;
    case 8: return v <= 3.0f ? 0.0f : std::min(v / (255.0f - C * a) * 255.0f, 255.0f);
    case 14: return v + (std::min(C + v, 255.0f) - v) * a;
    case 17: return v + (255.0f - (255.0f - v) * (255.0f - C) / 255.0f - v) * a;
    case 18: {
        const float o = v < 128.0f ? 2.0f * v * c : 255.0f - (2.0f - 2.0f * c) * (255.0f - v);
        return v + (o - v) * a;
    }
    default: return v;
    }
}

uint8_t encode_srgb(float y) {
    y = clamp_nan0(y, 0.0f, 1.0f);
    const float s = y <= 0.0031308f ? 12.92f * y : 1.055f * std::pow(y, 1.0f / 2.4f) - 0.055f;
    return static_cast<uint8_t>(std::clamp<int32_t>(round_sat<int32_t>(s * 255.0f), 0, 255));
}

// encode_srgb for the ramp path, without a power function per channel: the encoding
// is monotonic in y, so the smallest input of each output byte is found once by
// bisection over the float bit patterns of [0, 1], and a table on the top 16 bits
// of y gives a starting byte that at most a step or two refines.
class SrgbByteEncoder {
public:
    SrgbByteEncoder() {
        lo_[0] = 0;
        for (uint32_t b = 1; b < 256; ++b) {
            uint32_t lo = lo_[b - 1], hi = kOneBits;
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo) / 2;
                if (encode_srgb(std::bit_cast<float>(mid)) >= b) hi = mid;
                else lo = mid + 1;
            }
            lo_[b] = lo;
        }
        for (uint32_t i = 0; i < bucket_.size(); ++i) {
            const uint32_t bits = i << 16;
            uint32_t b = 0;
            while (b < 255 && bits >= lo_[b + 1]) ++b;
            bucket_[i] = static_cast<uint8_t>(b);
        }
        one_ = encode_srgb(1.0f);
    }
    uint8_t operator()(float y) const {
        if (!(y > 0.0f)) return 0;  // NaN and non-positive values clamp to 0
        if (y >= 1.0f) return one_;
        const uint32_t bits = std::bit_cast<uint32_t>(y);
        uint32_t b = bucket_[bits >> 16];
        while (b < 255 && bits >= lo_[b + 1]) ++b;
        return static_cast<uint8_t>(b);
    }

    // The same byte, tried first as `guess`: along a smooth curve the byte of the entry
    // before is nearly always right, and one range check costs less than the search.
    uint8_t near(float y, uint8_t guess) const {
        const uint32_t bits = std::bit_cast<uint32_t>(y);
        if (y > 0.0f && y < 1.0f && bits >= lo_[guess] && (guess == 255 || bits < lo_[guess + 1])) return guess;
        return (*this)(y);
    }

private:
    static constexpr uint32_t kOneBits = 0x3F800000;
    std::array<uint32_t, 256> lo_{};
    std::array<uint8_t, (kOneBits >> 16) + 1> bucket_{};
    uint8_t one_ = 255;
};

const SrgbByteEncoder& srgb_encoder() {
    static const SrgbByteEncoder encoder;
    return encoder;
}

// The grading of one channel: a colour's channels are graded independently, so the
// image paths run this per channel over all grey levels or ramp entries with the
// settings resolved once.
struct ChannelGrade {
    const std::vector<GradeLayer>* layers = nullptr;  // none without params
    size_t ch = 0;                                    // 0 red, 1 green, 2 blue
    float gamma = 1, lo = 0, hi = 1;
    float strength = 0;  // clamped to 0..1
    bool keep_zero = false;
    float brightness = 1, e = 1;
};

ChannelGrade channel_grade(const std::optional<GradeParams>& params, const GradeRequest& request, size_t ch) {
    ChannelGrade g;
    g.ch = ch;
    g.brightness = request.brightness;
    g.e = contrast_factor(request.contrast);
    if (!params) return g;
    g.layers = &params->layers;
    g.gamma = ch == 0 ? params->gamma_r : ch == 1 ? params->gamma_g : params->gamma_b;
    g.lo = ch == 0 ? params->low_r : ch == 1 ? params->low_g : params->low_b;
    g.hi = ch == 0 ? params->high_r : ch == 1 ? params->high_g : params->high_b;
    g.strength = clamp_nan0(params->strength, 0.0f, 1.0f);
    g.keep_zero = params->skip_zero_gb && ch != 0;
    return g;
}

float layer_colour(const GradeLayer& layer, size_t ch) { return ch == 0 ? layer.r : ch == 1 ? layer.g : layer.b; }

// Whether two channels give the same value for every input (then one can be copied).
bool same_channel_curve(const ChannelGrade& a, const ChannelGrade& b) {
    if (a.gamma != b.gamma || a.lo != b.lo || a.hi != b.hi || a.strength != b.strength ||
        a.keep_zero != b.keep_zero || a.brightness != b.brightness || a.e != b.e || a.layers != b.layers)
        return false;
    if (!a.layers) return true;
    return std::ranges::all_of(*a.layers, [&](const GradeLayer& l) {
        return layer_colour(l, a.ch) == layer_colour(l, b.ch);
    });
}

// A channel value on the 0..255 scale to the graded value on the 0..1 scale.
float grade_channel(const ChannelGrade& g, float v) {
    // NaN counts as not 0, so only a true zero is kept.
    if (g.strength > 0.0f && !(g.keep_zero && v == 0.0f)) v = apply_levels(v, g.gamma, g.lo, g.hi, g.strength);
    if (g.layers) {
        for (const GradeLayer& layer : *g.layers) v = blend_layer(v, layer_colour(layer, g.ch), layer.a, layer.kind);
    }
    return levels_channel(v, g.brightness, g.e);
}

using ChannelLuts = std::array<std::array<uint8_t, 256>, 3>;

void apply_luts(const ChannelLuts& shared, std::span<uint8_t> stripe) {
    // A local copy: the byte stores below cannot alias it, so the compiler need not reload
    // the table's address after every store.
    const ChannelLuts lut = shared;
    const size_t n = stripe.size() / 4;
    uint8_t* px = stripe.data();
    for (size_t i = 0; i < n; ++i, px += 4) {
        px[0] = lut[0][px[0]];
        px[1] = lut[1][px[1]];
        px[2] = lut[2][px[2]];
    }
}

// The gradient map: the graded colour of every 1/256 step of grey luminance, and for
// each step between two entries the three output bytes when no position inside the
// step can change them. The interpolation and the byte encoding are both monotonic,
// so a step whose two ends encode to the same byte gives that byte everywhere; only
// the few steps where a byte changes are interpolated per pixel.
class LumaRamp {
public:
    LumaRamp(const std::array<float, 256>& table, const std::optional<GradeParams>& params,
             const GradeRequest& request) {
        for (size_t i = 0; i < 256; ++i) {
            // Luma in 256ths: the BT.709 weights 0.2126, 0.7152, 0.0722 times 256, rounded to sum to 256.
            weighted_[0][i] = 54.0f * table[i];
            weighted_[1][i] = 183.0f * table[i];
            weighted_[2][i] = 19.0f * table[i];
        }
        // Float addition is monotonic, so every luma lies in [0, top]: below 65281, its step
        // is inside the table, whose last word repeats for a luma of exactly 65280.
        float top = 0.0f;
        for (const auto& weights : weighted_) {
            OSTREL_CHECK(std::ranges::all_of(weights, [](float v) { return v >= 0.0f; }), "negative luma weight");
            top += std::ranges::max(weights);
        }
        OSTREL_CHECK(top < 65281.0f, "luma up to {} exceeds the ramp", top);
        const SrgbByteEncoder& encode = srgb_encoder();
        // Per channel the byte at each step's start and whether it changes inside the step;
        // a channel with the curve of the one before shares its bytes too.
        std::array<std::vector<uint8_t>, 3> starts, changes;
        std::array<size_t, 3> source{0, 1, 2};
        ChannelGrade previous;
        for (size_t ch = 0; ch < 3; ++ch) {
            const ChannelGrade grade = channel_grade(params, request, ch);
            if (ch > 0 && same_channel_curve(grade, previous)) {
                curves_[ch] = curves_[ch - 1];
                source[ch] = source[ch - 1];
            } else {
                std::vector<float>& curve = storage_[ch];
                curve.resize(kEntries);
                for (size_t j = 0; j < kEntries; ++j) curve[j] = grade_channel(grade, static_cast<float>(j) / 256.0f);
                std::vector<uint8_t>& bytes = starts[ch];
                bytes.resize(kEntries);
                uint8_t guess = 0;
                for (size_t j = 0; j < kEntries; ++j) bytes[j] = guess = encode.near(curve[j], guess);
                changes[ch].resize(kSteps);
                for (size_t m = 0; m < kSteps; ++m) {
                    const float end = lerp(curve[m], curve[m + 1], 1.0f);
                    const uint8_t last = end == curve[m + 1] ? bytes[m + 1] : encode(end);
                    changes[ch][m] = last != bytes[m];
                }
                curves_[ch] = curve.data();
            }
            previous = grade;
        }
        const uint8_t* r = starts[source[0]].data();
        const uint8_t* g = starts[source[1]].data();
        const uint8_t* b = starts[source[2]].data();
        const uint8_t* r_changes = changes[source[0]].data();
        const uint8_t* g_changes = changes[source[1]].data();
        const uint8_t* b_changes = changes[source[2]].data();
        steps_.resize(kSteps + 1);
        for (size_t m = 0; m < kSteps; ++m) {
            const std::array<uint8_t, 4> step{r[m], g[m], b[m],
                                              static_cast<uint8_t>(r_changes[m] | g_changes[m] | b_changes[m])};
            std::memcpy(&steps_[m], step.data(), 4);
        }
        steps_[kSteps] = steps_[kSteps - 1];
    }

    // Four pixels at a time: their steps are read together and one test finds the rare
    // group in which a step changes a byte.
    void apply(std::span<uint8_t> stripe) const {
        const auto w = weighted_;
        const uint32_t* steps = steps_.data();
        const size_t n = stripe.size() / 4;
        uint8_t* px = stripe.data();
        size_t i = 0;
        for (; i + 4 <= n; i += 4, px += 16) {
            std::array<uint32_t, 4> step;
            for (size_t k = 0; k < 4; ++k) step[k] = steps[static_cast<int64_t>(luma(w, px + 4 * k))];
            if (((step[0] | step[1] | step[2] | step[3]) & kFourthByte) == 0) {
                for (size_t k = 0; k < 4; ++k) put(px + 4 * k, step[k]);
            } else {
                for (size_t k = 0; k < 4; ++k) grade_one(w, px + 4 * k);
            }
        }
        for (; i < n; ++i, px += 4) grade_one(w, px);
    }

private:
    // The step's bytes over the pixel's red, green and blue, its alpha kept.
    static void put(uint8_t* px, uint32_t step) {
        uint32_t word;
        std::memcpy(&word, px, 4);
        word = (word & kFourthByte) | step;
        std::memcpy(px, &word, 4);
    }

    using Weights = std::array<std::array<float, 256>, 3>;

    static float luma(const Weights& w, const uint8_t* px) { return w[0][px[0]] + w[1][px[1]] + w[2][px[2]]; }

    // One pixel: the bytes of its step, or where one of them changes inside the step,
    // interpolated and encoded.
    void grade_one(const Weights& w, uint8_t* px) const {
        const float p = luma(w, px);
        const uint32_t step = steps_[static_cast<int64_t>(p)];
        if ((step & kFourthByte) == 0) {
            put(px, step);
            return;
        }
        const SrgbByteEncoder& encode = srgb_encoder();
        // Truncation toward zero into 0..65279: a luma of 65280 interpolates in the last step.
        const int64_t m = std::min<int64_t>(static_cast<int64_t>(p), kSteps - 1);
        const float f = p - static_cast<float>(m);
        for (size_t ch = 0; ch < 3; ++ch) {
            const float* curve = curves_[ch];
            px[ch] = encode(lerp(curve[m], curve[m + 1], f));
        }
    }

    static constexpr size_t kEntries = 65281;  // grey 0..255 in 256ths
    static constexpr size_t kSteps = kEntries - 1;
    // The fourth byte of four read as one word: a pixel's alpha, a step's "changes" flag.
    static constexpr uint32_t kFourthByte = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;

    static float lerp(float lo, float hi, float f) { return lo + f * (hi - lo); }

    Weights weighted_;
    std::array<std::vector<float>, 3> storage_;
    std::array<const float*, 3> curves_{};  // a channel with the curve of the one before shares it
    // Red, green, blue bytes, then 1 when one of them changes, as one word; one more
    // word, a copy of the last, for a luma of exactly 65280.
    std::vector<uint32_t> steps_;
};

// What a ramp is built from: the looked-up preset (not its number, so a reinstalled
// table builds anew), the levels, and the source encoding the level table follows.
struct RampKey {
    GradeParams params;
    GradeRequest request;
    bool srgb = false;
    bool operator==(const RampKey&) const = default;
};

// The last ramp built, kept for the next picture of the same grade: pictures of one
// preset come in runs, and building a ramp costs about a fifth of grading a picture.
class LastRamp {
public:
    std::shared_ptr<const LumaRamp> get(const RampKey& key, const std::array<float, 256>& table) {
        {
            std::lock_guard lock(mutex_);
            if (ramp_ && key_ == key) return ramp_;
        }
        // Built outside the lock, so a picture of another grade does not wait for it.
        auto ramp = std::make_shared<const LumaRamp>(table, key.params, key.request);
        std::lock_guard lock(mutex_);
        key_ = key;
        ramp_ = ramp;
        return ramp;
    }

private:
    std::mutex mutex_;
    RampKey key_;
    std::shared_ptr<const LumaRamp> ramp_;
};

LastRamp& last_ramp() {
    static LastRamp last;
    return last;
}

}  // namespace

uint8_t encode_srgb_byte(float y) { return encode_srgb(y); }
uint8_t encode_srgb_byte_fast(float y) { return srgb_encoder()(y); }

std::optional<GradeParams> grade_preset_from_row(const GradePresetTable& table, uint32_t n) {
    if (n >= kPresetRows) return std::nullopt;
    const GradePreset& row = table[n];
    GradeParams p;
    bool any = false;
    auto gamma = [&](float v) { any |= is_set(v); return is_set(v) ? v : 1.0f; };
    auto low = [&](float v) { any |= is_set(v); return is_set(v) ? v / 255.0f : 0.0f; };
    auto high = [&](float v) { any |= is_set(v); return is_set(v) ? v / 255.0f : 1.0f; };
    p.gamma_r = gamma(row[0]);
    p.low_r = low(row[1]);
    p.high_r = high(row[2]);
    p.gamma_g = gamma(row[3]);
    p.low_g = low(row[4]);
    p.high_g = high(row[5]);
    p.gamma_b = gamma(row[6]);
    p.low_b = low(row[7]);
    p.high_b = high(row[8]);
    const int32_t mode = trunc_sat<int32_t>(row[9]);
    p.gradient = mode == 1 || mode == 2;
    p.skip_zero_gb = mode == 3;
    p.strength = (any || p.gradient) ? 1.0f : 0.0f;
    for (size_t base : {size_t{10}, size_t{15}}) {
        const int32_t type = trunc_sat<int32_t>(row[base + 4]);
        if (type > 0) {
            auto comp = [](float v) { return std::max(v, 0.0f) / 255.0f; };
            p.layers.push_back(GradeLayer{comp(row[base]), comp(row[base + 1]), comp(row[base + 2]),
                                          comp(row[base + 3]), type});
        }
    }
    return p;
}

std::optional<GradeParams> grade_preset_lookup(uint32_t n) {
    if (n >= kPresetRows) return std::nullopt;
    return grade_preset_from_row(*current_table(is_second_title()), n);
}

Rgb grade_pixel(const std::optional<GradeParams>& params, const GradeRequest& request, Rgb x) {
    Rgb out;
    for (size_t ch = 0; ch < 3; ++ch) out[ch] = grade_channel(channel_grade(params, request, ch), x[ch]);
    return out;
}

Rgb grade_levels_pair(const GradeRequest& request, Rgb colour) {
    const float e = contrast_factor(request.contrast);
    Rgb out;
    for (size_t i = 0; i < 3; ++i) {
        const float v = clamp_nan0(255.0f * colour[i], 0.0f, 255.0f);
        out[i] = levels_channel(v, request.brightness, e);
    }
    return out;
}

Result<void> grade_image_parallel(const GradeRequest& request, std::span<uint8_t> pixels, bool srgb) {
    std::array<float, 256> table;
    for (int i = 0; i < 256; ++i) {
        const float u = static_cast<float>(i) / 255.0f;
        if (request.raw) {
            table[i] = static_cast<float>(i);
        } else if (srgb) {
            // The sRGB transfer curve, decoded to linear light.
            const float lin = u > 0.04045f ? std::pow((u + 0.055f) / 1.055f, 2.4f) : u / 12.92f;
            table[i] = 255.0f * std::pow(lin, 1.0f / 2.2f);
        } else {
            table[i] = 255.0f * std::pow(u, 1.0f / 2.2f);
        }
    }
    const std::optional<GradeParams> params =
        request.preset == 0 ? std::nullopt : grade_preset_lookup(static_cast<uint32_t>(request.preset));

    try {
        if (params && params->gradient) {
            const auto ramp = last_ramp().get(RampKey{*params, request, srgb}, table);
            par::for_each_stripe(pixels, 4, [&](size_t, std::span<uint8_t> stripe) { ramp->apply(stripe); });
        } else {
            ChannelLuts luts;
            for (size_t ch = 0; ch < 3; ++ch) {
                const ChannelGrade g = channel_grade(params, request, ch);
                for (size_t i = 0; i < 256; ++i) luts[ch][i] = encode_srgb(grade_channel(g, table[i]));
            }
            par::for_each_stripe(pixels, 4, [&](size_t, std::span<uint8_t> stripe) { apply_luts(luts, stripe); });
        }
    } catch (const InternalError& e) {
        return fail("{}", e.what());
    }
    return {};
}

std::string grade_cache_key(const GradeRequest& request) {
    std::string key;
    if (request.brightness == 1.0f && request.contrast == 1.0f) {
        if (request.preset != 0) key = fmt::format("#{}", request.preset);
    } else {
        key = fmt::format("#{}#{}#{}", request.preset, format_float_plain(request.brightness),
                          format_float_plain(request.contrast));
    }
    if (request.raw) key += "#raw";
    return key;
}

void install_grade_presets(bool second_title, std::optional<GradePresetTable> table) {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.tables[second_title ? 1 : 0] =
        table ? std::make_shared<const GradePresetTable>(*table) : std::shared_ptr<const GradePresetTable>();
}

bool has_grade_presets(bool second_title) {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    return s.tables[second_title ? 1 : 0] != nullptr;
}

Result<std::optional<GradePresetTable>> grade_presets_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("grade_presets");
    if (it == doc.end()) return std::optional<GradePresetTable>{};
    if (!it->is_array() || it->size() != kPresetRows) return fail("grade_presets is not a list of 83 rows");
    GradePresetTable table;
    for (size_t r = 0; r < kPresetRows; ++r) {
        const auto& row = (*it)[r];
        if (!row.is_array() || row.size() != kPresetColumns)
            return fail("grade_presets row {} is not a list of 20 numbers", r);
        for (size_t c = 0; c < kPresetColumns; ++c) {
            const auto& v = row[c];
            if (v.is_null()) table[r][c] = kUnset;
            else if (v.is_number()) table[r][c] = v.get<float>();
            else return fail("grade_presets row {} is not a list of 20 numbers", r);
        }
    }
    return std::optional<GradePresetTable>(table);
}

}  // namespace ostrel::grade
