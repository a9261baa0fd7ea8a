#pragma once
// Colour grading of decoded layer images on the CPU: the per-title preset tables, the
// grading function of one colour, the grading of a whole RGBA8 image in stripes, the
// texture-cache key suffix of a grade and the brightness/contrast step alone.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel::grade {

// The grade a layer, a texture request and a cache key carry. Preset 0 is none.
struct GradeRequest {
    int32_t preset = 0;
    float brightness = 1.0f;
    float contrast = 1.0f;
    bool raw = false;

    // Preset 0 with both levels exactly 1.0 (raw does not count).
    bool is_identity() const { return preset == 0 && brightness == 1.0f && contrast == 1.0f; }
    bool operator==(const GradeRequest&) const = default;
};

inline constexpr size_t kPresetRows = 83;
inline constexpr size_t kPresetColumns = 20;
inline constexpr float kUnset = -9.0f;
// One row: gamma, low, high per channel (r, g, b), mode, then two colour layers of
// (r, g, b, a, blend type). -9 marks a field as unset.
using GradePreset = std::array<float, kPresetColumns>;
using GradePresetTable = std::array<GradePreset, kPresetRows>;

struct GradeLayer {
    float r = 0, g = 0, b = 0, a = 0;  // 0..1
    int32_t kind = 0;                  // blend type
    bool operator==(const GradeLayer&) const = default;
};

// A looked-up preset.
struct GradeParams {
    std::vector<GradeLayer> layers;  // at most two, layer 1 first
    float gamma_r = 1, gamma_g = 1, gamma_b = 1;
    float low_r = 0, low_g = 0, low_b = 0;
    float high_r = 1, high_g = 1, high_b = 1;
    float strength = 0;  // 1 when the levels apply
    bool gradient = false;
    bool skip_zero_gb = false;
    bool operator==(const GradeParams&) const = default;
};

using Rgb = std::array<float, 3>;

// Row n of the current title's table (the second-title flag selects it); none above 82.
std::optional<GradeParams> grade_preset_lookup(uint32_t n);
// The same lookup over a given table.
std::optional<GradeParams> grade_preset_from_row(const GradePresetTable& table, uint32_t n);

// One colour on the 0..255 scale to the graded colour on the 0..1 scale.
Rgb grade_pixel(const std::optional<GradeParams>& params, const GradeRequest& request, Rgb colour);

// Grades the red, green and blue bytes of every whole RGBA8 pixel in place (alpha and
// a trailing partial pixel untouched), in stripes on all processors. `srgb`: the
// source bytes are sRGB-encoded. A stripe thread that cannot be started or fails ends
// the call with an error and no promise about the pixels.
Result<void> grade_image_parallel(const GradeRequest& request, std::span<uint8_t> pixels, bool srgb);

// The texture-cache suffix of a grade: "", "#5", "#0#1.5#1", with "#raw" appended.
std::string grade_cache_key(const GradeRequest& request);

// The brightness and contrast step alone on a colour of the 0..1 scale.
Rgb grade_levels_pair(const GradeRequest& request, Rgb colour);

// The output encoding of a graded channel (0..1) as an sRGB byte: the direct form,
// and the table form the ramp path uses, which gives the same byte.
uint8_t encode_srgb_byte(float y);
uint8_t encode_srgb_byte_fast(float y);

// ---- the preset tables, title data

// Installs (or, with none, removes) the preset table of the first or the second title.
// Without a table every row is unset: presets then only carry their levels.
void install_grade_presets(bool second_title, std::optional<GradePresetTable> table);
bool has_grade_presets(bool second_title);

// The "grade_presets" key of a title-tables document: 83 rows of 20 numbers (null
// reads as unset). None when the document lacks the key. Errors: "grade_presets is not
// a list of 83 rows", "grade_presets row {} is not a list of 20 numbers".
Result<std::optional<GradePresetTable>> grade_presets_from_json(const nlohmann::json& doc);

}  // namespace ostrel::grade
