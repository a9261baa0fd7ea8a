#include "grade/grade.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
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
    if (params) {
        const float strength = clamp_nan0(params->strength, 0.0f, 1.0f);
        if (strength > 0.0f) {
            x[0] = apply_levels(x[0], params->gamma_r, params->low_r, params->high_r, strength);
            // NaN counts as not 0, so only a true zero is left alone.
            if (!params->skip_zero_gb || x[1] != 0.0f)
                x[1] = apply_levels(x[1], params->gamma_g, params->low_g, params->high_g, strength);
            if (!params->skip_zero_gb || x[2] != 0.0f)
                x[2] = apply_levels(x[2], params->gamma_b, params->low_b, params->high_b, strength);
        }
        for (const GradeLayer& layer : params->layers) {
            x[0] = blend_layer(x[0], layer.r, layer.a, layer.kind);
            x[1] = blend_layer(x[1], layer.g, layer.a, layer.kind);
            x[2] = blend_layer(x[2], layer.b, layer.a, layer.kind);
        }
    }
    const float e = contrast_factor(request.contrast);
    return {levels_channel(x[0], request.brightness, e), levels_channel(x[1], request.brightness, e),
            levels_channel(x[2], request.brightness, e)};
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
            constexpr size_t kRamp = 65281;
            std::vector<Rgb> ramp(kRamp);
            for (size_t j = 0; j < kRamp; ++j) {
                const float g = static_cast<float>(j) / 256.0f;
                ramp[j] = grade_pixel(params, request, {g, g, g});
            }
            const SrgbByteEncoder& encode = srgb_encoder();
            par::for_each_stripe(pixels, 4, [&](size_t, std::span<uint8_t> stripe) {
                const size_t n = stripe.size() / 4;
                uint8_t* px = stripe.data();
                for (size_t i = 0; i < n; ++i, px += 4) {
                    // Luma in 256ths: the BT.709 weights 0.2126, 0.7152, 0.0722 times 256, rounded to sum to 256.
                    const float p = 54.0f * table[px[0]] + 183.0f * table[px[1]] + 19.0f * table[px[2]];
                    // Truncation toward zero into 0..65279; NaN cannot occur (the table is finite)
                    // but would land on 0.
                    const int32_t m = p > 0.0f ? (p < 65279.0f ? static_cast<int32_t>(p) : 65279) : 0;
                    const float f = p - static_cast<float>(m);
                    const Rgb& lo = ramp[static_cast<size_t>(m)];
                    const Rgb& hi = ramp[static_cast<size_t>(m) + 1];
                    px[0] = encode(lo[0] + f * (hi[0] - lo[0]));
                    px[1] = encode(lo[1] + f * (hi[1] - lo[1]));
                    px[2] = encode(lo[2] + f * (hi[2] - lo[2]));
                }
            });
        } else {
            std::array<std::array<uint8_t, 3>, 256> lut;
            for (size_t i = 0; i < 256; ++i) {
                const Rgb c = grade_pixel(params, request, {table[i], table[i], table[i]});
                lut[i] = {encode_srgb(c[0]), encode_srgb(c[1]), encode_srgb(c[2])};
            }
            par::for_each_stripe(pixels, 4, [&](size_t, std::span<uint8_t> stripe) {
                const size_t n = stripe.size() / 4;
                uint8_t* px = stripe.data();
                for (size_t i = 0; i < n; ++i, px += 4) {
                    px[0] = lut[px[0]][0];
                    px[1] = lut[px[1]][1];
                    px[2] = lut[px[2]][2];
                }
            });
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
