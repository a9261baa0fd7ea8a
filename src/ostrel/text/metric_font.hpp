#pragma once
// The metric font: units per em, ascent, descent, glyph indices and unscaled advances
// of a font file, read straight from its tables. It measures fonts that the outline
// engine refuses and fonts with CFF outlines, and decides whether a file may enter a
// font set at all.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"

namespace ostrel::text {

class MetricFont {
public:
    // The bytes are kept (shared with whoever else reads the same font). A file without
    // head, hhea, hmtx or cmap, or whose tables lie outside the data, is an "invalid
    // font" error.
    static Result<std::shared_ptr<const MetricFont>> from_bytes(std::shared_ptr<const std::vector<uint8_t>> bytes);

    // Absent when the head table gives 0.
    std::optional<uint16_t> units_per_em() const;
    int16_t ascent() const { return ascent_; }
    int16_t descent() const { return descent_; }
    // 0 when the font lacks the character. Answers are cached: the character map is
    // searched linearly.
    uint16_t glyph_index(char32_t cp) const;
    uint16_t advance(uint16_t glyph) const;

private:
    MetricFont() = default;

    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    uint16_t units_per_em_ = 0;
    int16_t ascent_ = 0;
    int16_t descent_ = 0;
    uint32_t hmtx_ = 0;
    uint16_t long_metrics_ = 0;
    uint32_t cmap_ = 0;
    std::optional<uint64_t> subtable_;
    mutable std::mutex lock_;
    mutable std::unordered_map<char32_t, uint16_t> indices_;
};

using MetricFontHandle = std::shared_ptr<const MetricFont>;

}  // namespace ostrel::text
