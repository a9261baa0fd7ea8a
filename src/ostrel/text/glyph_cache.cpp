// The glyph cache of a font set (FontSet::cached_glyph): shelves of power-of-two
// height classes stacked from the texture's last row upward, cells stored upside
// down, eviction of glyphs unused in the current and the previous frame: first runs
// of glyphs in shelves of the new glyph's class, then whole shelves of any class.

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "base/numeric.hpp"
#include "globals/engine_globals.hpp"
#include "render/renderer.hpp"
#include "text/font_set.hpp"

namespace ostrel::text {

namespace {

constexpr uint32_t kBaseTextureWidth = 2048;
constexpr uint32_t kMaxTextureWidth = 8192;
constexpr size_t kMaxShelves = 256;
constexpr size_t kShelfSlotsReserved = 128;
// Glyphs rendered when the texture is created, pinned for good.
constexpr char32_t kWarmChars[] = {U'?', U' '};
constexpr uint16_t kWarmBorders[] = {0, 2, 3, 4};
constexpr uint32_t kSmallestClass = 16;
// The glyphs the cache's maps hold before they first grow: a few pages of text.
constexpr size_t kGlyphsReserved = 512;
// The rows of the texture's width a clear writes at once.
constexpr size_t kZeroRows = 64;
constexpr uint32_t kLargestPowerClass = 1024;

// The pixel size of the cells at render scale s.
uint16_t cell_pixel_size(float s) { return uint16_t(std::clamp<int32_t>(round_sat<int32_t>(s * 40.0f), 1, 65535)); }

uint32_t height_class(int32_t h) {
    if (h < 0) return 1;
    const uint32_t u = uint32_t(h);
    if (u <= 1) return kSmallestClass;
    if (u <= kLargestPowerClass) return std::max(kSmallestClass, std::bit_ceil(u));
    return std::bit_ceil(u);  // taller cells take the next power of two too
}

// Writes zeros over a rectangle of the texture from the upload buffer, free between
// cells: at most kZeroRows rows of the texture's width at once, so that a clear of many
// rows is written in pieces and fills no more than that with zeros.
void write_zeros(render::Renderer& renderer, GlyphCache& cache, const render::GpuTexture& texture, render::TexelRect r) {
    if (r.w == 0 || r.h == 0) return;
    const size_t most = size_t(std::max(cache.texture_width, r.w)) * kZeroRows;
    const size_t rows_at_once = std::max<size_t>(std::min(most, size_t(r.w) * r.h) / r.w, 1);
    std::vector<uint8_t>& zeros = cache.upload;
    zeros.assign(rows_at_once * r.w, 0);
    for (uint32_t done = 0; done < r.h;) {
        const uint32_t n = uint32_t(std::min<size_t>(rows_at_once, r.h - done));
        renderer.write_dynamic_texture(texture, {r.x, r.y + done, r.w, n}, 1,
                                       std::span<const uint8_t>(zeros.data(), size_t(n) * r.w));
        done += n;
    }
}

// The line metrics of the cells at pixel size P, picked from the set's fonts taken by
// kind (a stable order); none when no font has metrics. Read once per texture.
std::optional<itype::LineMetrics> cell_line_metrics(const FontSet& set, uint16_t P) {
    std::vector<size_t> order(std::min(set.font_count(), set.slots.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Insertion sort by kind: stable, and without the buffer a library stable sort may take.
    for (size_t i = 1; i < order.size(); ++i)
        for (size_t at = i; at > 0 && set.kinds[order[at - 1]] > set.kinds[order[at]]; --at)
            std::swap(order[at - 1], order[at]);
    std::vector<itype::FontVerticalMetrics> metrics;
    for (const size_t i : order)
        if (set.slots[i])
            if (auto m = itype::read_font_vertical_metrics(*set.slots[i]->font_bytes)) metrics.push_back(*m);
    if (metrics.empty()) return std::nullopt;
    return itype::pick_line_metrics(metrics, float(P));
}

// Replaces the least recently used run of adjacent shelves, whatever their classes,
// whose rows (with the gaps around them) hold a shelf of class `cls`, by a new shelf
// holding the key's slot. A shelf can go when none of its glyphs is pinned or was
// looked up in this frame or the previous one. Answers the new shelf's y.
std::optional<uint32_t> reclaim_shelves(GlyphCache& cache, const GlyphKey& key, uint32_t cls, uint32_t width,
                                        uint64_t frame) {
    Atlas& atlas = *cache.atlas;
    auto& shelves = atlas.shelves;
    const uint64_t top = 2 * uint64_t(cache.texture_width);
    const bool any_used = !cache.last_used.empty();
    // A shelf's last use, or nothing when it must stay.
    auto last_use = [&](const AtlasShelf& shelf) -> std::optional<uint64_t> {
        uint64_t latest = 0;
        for (const AtlasSlot& slot : shelf.slots) {
            if (slot.removed || !any_used) continue;
            const auto it = cache.last_used.find(slot.key);
            if (it == cache.last_used.end()) continue;
            if (it->second == kPinnedFrame || it->second + 1 >= frame) return std::nullopt;
            latest = std::max(latest, it->second);
        }
        return latest;
    };
    std::vector<std::optional<uint64_t>> uses(shelves.size());
    std::transform(shelves.begin(), shelves.end(), uses.begin(), last_use);

    // Runs are shelves first .. end - 1; the room runs from the kept shelf below to the one above.
    struct Run {
        size_t first = 0, end = 0;
        uint64_t use = 0;
    };
    std::optional<Run> best;
    for (size_t first = 0; first <= shelves.size(); ++first) {
        const uint64_t floor = first == 0 ? 0 : uint64_t(shelves[first - 1].y) + shelves[first - 1].height_class + 2;
        uint64_t use = 0;
        for (size_t end = first;; ++end) {
            const bool fits = end < shelves.size() ? floor + cls + 2 <= shelves[end].y : floor + cls < top;
            const size_t count = shelves.size() - (end - first) + 1;
            if (fits && count <= kMaxShelves) {
                if (!best || use < best->use) best = Run{first, end, use};
                break;
            }
            if (end == shelves.size() || !uses[end]) break;
            use = std::max(use, *uses[end]);
        }
    }
    if (!best) return std::nullopt;

    const uint32_t y = best->first == 0 ? 0 : shelves[best->first - 1].y + shelves[best->first - 1].height_class + 2;
    for (size_t i = best->first; i < best->end; ++i)
        for (const AtlasSlot& slot : shelves[i].slots) {
            if (slot.removed) continue;
            cache.glyph_map.erase(slot.key);
            cache.last_used.erase(slot.key);
        }
    shelves.erase(shelves.begin() + ptrdiff_t(best->first), shelves.begin() + ptrdiff_t(best->end));
    shelves.insert(shelves.begin() + ptrdiff_t(best->first), AtlasShelf{{AtlasSlot{key, 0, width, 0}}, y, cls, width + 2});
    return y;
}

}  // namespace

GlyphCacheEntry FontSet::cached_glyph(render::Renderer& renderer, char32_t c, uint16_t border, uint8_t kind) {
    GlyphCache& cache_ = cache;
    if (cache_.failed) return GlyphCacheEntry::empty();
    const float s = renderer.render_scale();
    // The texture of the previous scale, taken again when the new one has its size.
    render::SharedTexture retired;
    if (s != cache_.render_scale || std::isnan(s) || std::isnan(cache_.render_scale)) {
        cache_.render_scale = s;
        const uint32_t factor = trunc_sat<uint32_t>(std::ceil(s));
        const uint64_t w = uint64_t(factor) * kBaseTextureWidth;
        cache_.texture_width = uint32_t(std::min<uint64_t>(w, kMaxTextureWidth));
        if (cache_.atlas) retired = std::move(cache_.atlas->texture);
        cache_.atlas.reset();
        cache_.glyph_map.clear();
        cache_.last_used.clear();
        cache_.line_top.reset();
    }
    const uint64_t frame = renderer.frame_counter();
    if (frame != cache_.frame_stamp) {
        cache_.frame_stamp = frame;
        if (cache_.atlas)
            for (auto& shelf : cache_.atlas->shelves) std::erase_if(shelf.slots, [](const AtlasSlot& x) { return x.removed; });
    }
    if (!cache_.atlas) {
        // A texture of 2W rows must stay within the device's limit (a refused texture shows no text).
        const uint32_t device_cap = renderer.device().limits().max_texture_dimension_2d / 2;
        cache_.texture_width = std::min(cache_.texture_width, device_cap);
    }
    const uint32_t W = cache_.texture_width;
    if (W < kSmallestClass) return GlyphCacheEntry::empty();
    if (!cache_.atlas) {
        if (retired && retired->width == W && retired->height == 2 * W) {
            // Cleared where cells were written: the rest of the texture never held ink.
            const uint32_t rows = std::min(cache_.rows_written, 2 * W);
            if (rows > 0) {
                write_zeros(renderer, cache_, *retired, {0, 2 * W - rows, W, rows});
            }
            cache_.atlas = Atlas{{}, std::move(retired)};
        } else {
            cache_.atlas = Atlas{{}, renderer.create_dynamic_texture(W, 2 * W, true, "glyph cache")};
        }
        cache_.rows_written = 0;
        cache_.atlas->shelves.reserve(kMaxShelves);
        cache_.glyph_map.reserve(kGlyphsReserved);
        cache_.last_used.reserve(kGlyphsReserved);
        // Room for the texels of a cell of twice the pixel size's rows, as most glyphs' are.
        const size_t P = cell_pixel_size(s);
        cache_.upload.reserve((P + 2) * 2 * P);
        for (const uint16_t b : kWarmBorders)
            for (const char32_t w : kWarmChars) {
                cached_glyph(renderer, w, b, 0);
                const char32_t resolved = resolve_fallback_char(w);
                cache_.last_used[GlyphKey{uint32_t(resolved), b, font_for_char(resolved, 0)}] = kPinnedFrame;
            }
    }

    const char32_t resolved = resolve_fallback_char(c);
    const size_t font = font_for_char(resolved, kind);
    const GlyphKey key{uint32_t(resolved), border, font};
    if (auto it = cache_.glyph_map.find(key); it != cache_.glyph_map.end()) {
        auto& used = cache_.last_used[key];
        if (used != kPinnedFrame) used = frame;
        return it->second;
    }

    try {
        // The line top: the bounding-box top of the set's fonts at the render size.
        const uint16_t P = cell_pixel_size(s);
        if (!cache_.line_top) {
            const auto picked = cell_line_metrics(*this, P);
            cache_.line_top = picked ? picked->ascent_alt : int32_t(font_metric_globals().primary_font_top);
        }
        const int32_t T = *cache_.line_top;

        std::optional<itype::GlyphBitmap> bitmap;
        if (font < slots.size() && slots[font]) {
            FontSlot& slot = *slots[font];
            if (const auto face = slot.face()) {
                const uint16_t radius = uint16_t(std::clamp<int32_t>(round_sat<int32_t>(float(border) * float(P) / 40.0f), 0, 65535));
                const uint16_t glyph = glyph_index_in_font(font, resolved);
                auto rendered = slot.size_instances.with([&](FontSlot::SizeList& list) {
                    return FontSlot::size_instance(list, *face, P).render_glyph(*face, glyph, radius);
                });
                if (rendered) bitmap = std::move(*rendered);
            }
        }
        if (!bitmap) {
            cache_.glyph_map[key] = GlyphCacheEntry::empty();
            return GlyphCacheEntry::empty();
        }

        const bool blank = bitmap->width <= 0 || bitmap->height <= 0;
        const int32_t top = blank ? 0 : bitmap->top;
        const int32_t H = int16_t(T - top + bitmap->height);
        const uint32_t cls = height_class(H);
        const uint32_t width = uint32_t(std::max<int16_t>(bitmap->width, 0));
        Atlas& atlas = *cache_.atlas;
        if (uint64_t(cls) >= 2 * uint64_t(W) || uint64_t(width) + 2 >= W) {
            // A cell larger than the texture can never be placed.
            cache_.glyph_map[key] = GlyphCacheEntry::empty();
            return GlyphCacheEntry::empty();
        }

        std::optional<std::pair<uint32_t, uint32_t>> place;  // x, shelf y
        for (auto& shelf : atlas.shelves) {
            if (shelf.height_class != cls || uint64_t(shelf.next_x) + width + 2 >= W) continue;
            place = {shelf.next_x, shelf.y};
            shelf.slots.push_back({key, shelf.next_x, width, 0});
            shelf.next_x += width + 2;
            break;
        }
        if (!place && atlas.shelves.size() < kMaxShelves) {
            const uint64_t y = atlas.shelves.empty() ? 0
                                                     : uint64_t(atlas.shelves.back().y) + atlas.shelves.back().height_class + 2;
            if (y + cls < 2 * uint64_t(W)) {
                AtlasShelf& shelf = atlas.shelves.emplace_back(AtlasShelf{{}, uint32_t(y), cls, width + 2});
                // Room for a row of glyphs as wide as this one (at most kShelfSlotsReserved),
                // so that the row fills without growing its list step by step.
                shelf.slots.reserve(std::min<size_t>(W / (width + 2) + 1, kShelfSlotsReserved));
                shelf.slots.push_back(AtlasSlot{key, 0, width, 0});
                place = {0, uint32_t(y)};
            }
        }
        if (!place) place = evict(key, cls, width, frame);
        if (!place) {
            // No run of this class is free: the rows of shelves of any class go to a new shelf.
            if (const auto y = reclaim_shelves(cache_, key, cls, width, frame)) {
                // The old cells' ink must not show in the new cells' padding.
                const uint32_t length = uint32_t(std::min<uint64_t>(uint64_t(cls) + 2, 2 * uint64_t(W) - *y));
                write_zeros(renderer, cache_, *atlas.texture, {0, 2 * W - *y - length, W, length});
                cache_.rows_written = std::max(cache_.rows_written, *y + length);
                place = {0, *y};
            }
        }
        if (!place) return GlyphCacheEntry::empty();  // full: tried again at the next lookup

        const auto [x, y] = *place;
        cache_.last_used[key] = frame;
        const int64_t pad = std::min<int64_t>(std::max<int64_t>(int64_t(cls) - bitmap->height, 0), 2);
        const int64_t rows = std::min<int64_t>(H + pad, int64_t(2 * W) - y);
        const render::GpuTexture& texture = *atlas.texture;
        if (blank || H <= 0) {
            if (rows > 0) {
                write_zeros(renderer, cache_, texture, {x, uint32_t(2 * W - y - rows), width + 2, uint32_t(rows)});
                cache_.rows_written = std::max(cache_.rows_written, y + uint32_t(rows));
            }
            cache_.glyph_map[key] = GlyphCacheEntry::empty();
            return GlyphCacheEntry::empty();
        }
        std::vector<uint8_t>& buffer = cache_.upload;
        buffer.assign(size_t(width + 2) * size_t(std::max<int64_t>(rows, 0)), 0);
        for (int64_t t = 0; t < std::min<int64_t>(rows, H); ++t) {
            const int64_t src = t + top - T;
            if (src < 0 || src >= bitmap->height) continue;
            const uint8_t* from = bitmap->coverage.data() + size_t(src) * width;
            std::copy_n(from, width, buffer.data() + size_t(rows - 1 - t) * (width + 2) + 1);
        }
        if (rows > 0) {
            renderer.write_dynamic_texture(texture, {x, uint32_t(2 * W - y - rows), width + 2, uint32_t(rows)}, 1, buffer);
            cache_.rows_written = std::max(cache_.rows_written, y + uint32_t(rows));
        }
        const GlyphCacheEntry entry{1,       x + 1, uint32_t(int64_t(2 * W) - y - H - 2), width, uint32_t(H + 2),
                                    float(bitmap->left), float(-T - 1), float(P) / 40.0f,
                                    uint32_t(std::max<int32_t>(T - top, 0))};
        cache_.glyph_map[key] = entry;
        return entry;
    } catch (...) {
        cache_.failed = true;
        throw;
    }
}

std::optional<std::pair<uint32_t, uint32_t>> FontSet::evict(const GlyphKey& key, uint32_t cls, uint32_t width,
                                                            uint64_t frame) {
    Atlas& atlas = *cache.atlas;
    const bool any_used = !cache.last_used.empty();
    auto evictable = [&](const AtlasSlot& slot) {
        if (slot.removed) return false;
        if (!any_used) return true;
        auto it = cache.last_used.find(slot.key);
        if (it == cache.last_used.end()) return true;
        return it->second != kPinnedFrame && it->second + 1 < frame;
    };
    for (auto& shelf : atlas.shelves) {
        if (shelf.height_class != cls) continue;
        auto& slots_ = shelf.slots;
        for (size_t s = 0; s < slots_.size(); ++s) {
            if (!evictable(slots_[s])) continue;
            // The room left of the run: from 2 texels after the nearest kept slot.
            int64_t gap = 0;
            for (size_t p = s; p > 0; --p)
                if (!slots_[p - 1].removed) {
                    gap = std::max<int64_t>(int64_t(slots_[s].x) - (int64_t(slots_[p - 1].x) + slots_[p - 1].width + 2), 0);
                    break;
                }
            size_t e = s;
            while (true) {
                const int64_t span = int64_t(slots_[e].x) + slots_[e].width - slots_[s].x;
                if (span + gap >= int64_t(width)) {
                    for (size_t q = s; q <= e; ++q) {
                        slots_[q].removed = 1;
                        cache.glyph_map.erase(slots_[q].key);
                        cache.last_used.erase(slots_[q].key);
                    }
                    slots_[s].x = uint32_t(int64_t(slots_[s].x) - gap);
                    const uint32_t x = slots_[s].x;
                    slots_.insert(slots_.begin() + ptrdiff_t(s), AtlasSlot{key, x, width, 0});
                    return std::pair<uint32_t, uint32_t>{x, shelf.y};
                }
                if (e + 1 >= slots_.size() || !evictable(slots_[e + 1])) break;
                ++e;
            }
            s = e;
        }
    }
    return std::nullopt;
}

}  // namespace ostrel::text
