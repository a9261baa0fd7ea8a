#pragma once
// The glyph cache of a font set: outline glyphs rendered at the current render scale
// into one single-channel texture of W x 2W texels, packed in shelves of power-of-two
// height classes stacked from the last row upward. Glyphs not looked up in the current
// or the previous frame give way to new ones when the texture is full.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "render/types.hpp"

namespace ostrel::text {

struct GlyphKey {
    uint32_t code = 0;    // the resolved code point
    uint16_t border = 0;  // border width in base units
    uint64_t font = 0;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        return std::hash<uint64_t>{}((uint64_t(k.code) << 16 | k.border) ^ (k.font * 0x9E3779B97F4A7C15ull));
    }
};

// A hash table held in one array (open addressing, linear probing, erasure by moving
// the following entries back), with the part of the std::unordered_map interface the
// cache and its tests use. Inserts allocate only when the table doubles, and `clear`
// keeps the room: a glyph miss takes no allocation of its own.
template <class Key, class Value, class Hash>
class FlatMap {
    struct Slot {
        std::pair<Key, Value> entry{};
        bool used = false;
    };

public:
    using value_type = std::pair<Key, Value>;

    template <bool Const>
    class Iterator {
        using Slots = std::conditional_t<Const, const std::vector<Slot>, std::vector<Slot>>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FlatMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iterator() = default;
        Iterator(Slots* slots, size_t at) : slots_(slots), at_(at) { skip(); }
        operator Iterator<true>() const { return Iterator<true>(slots_, at_); }
        reference operator*() const { return (*slots_)[at_].entry; }
        pointer operator->() const { return &(*slots_)[at_].entry; }
        Iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        void skip() {
            while (slots_ && at_ < slots_->size() && !(*slots_)[at_].used) ++at_;
        }
        Slots* slots_ = nullptr;
        size_t at_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    FlatMap() = default;
    FlatMap(const FlatMap&) = default;
    FlatMap& operator=(const FlatMap&) = default;
    // A table moved from is empty.
    FlatMap(FlatMap&& other) noexcept
        : slots_(std::exchange(other.slots_, {})), count_(std::exchange(other.count_, 0)) {}
    FlatMap& operator=(FlatMap&& other) noexcept {
        slots_ = std::exchange(other.slots_, {});
        count_ = std::exchange(other.count_, 0);
        return *this;
    }

    iterator begin() { return {&slots_, 0}; }
    iterator end() { return {&slots_, slots_.size()}; }
    const_iterator begin() const { return {&slots_, 0}; }
    const_iterator end() const { return {&slots_, slots_.size()}; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    iterator find(const Key& key) { return {&slots_, locate(key)}; }
    const_iterator find(const Key& key) const { return {&slots_, locate(key)}; }
    bool contains(const Key& key) const { return locate(key) != slots_.size(); }
    Value& at(const Key& key) { return slots_[checked(locate(key))].entry.second; }
    const Value& at(const Key& key) const { return slots_[checked(locate(key))].entry.second; }

    // The key's value, a value-initialised one inserted when the key is new.
    Value& operator[](const Key& key) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        size_t i = home(key);
        for (; slots_[i].used; i = (i + 1) & mask())
            if (slots_[i].entry.first == key) return slots_[i].entry.second;
        slots_[i].entry = {key, Value{}};
        slots_[i].used = true;
        ++count_;
        return slots_[i].entry.second;
    }

    size_t erase(const Key& key) {
        size_t hole = locate(key);
        if (hole == slots_.size()) return 0;
        slots_[hole].used = false;
        --count_;
        // Entries after the hole whose probe started at or before it move into it.
        for (size_t j = (hole + 1) & mask(); slots_[j].used; j = (j + 1) & mask()) {
            const size_t h = home(slots_[j].entry.first);
            const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
            if (stays) continue;
            slots_[hole] = std::move(slots_[j]);
            slots_[j].used = false;
            hole = j;
        }
        return 1;
    }

    void clear() {
        for (Slot& s : slots_) s.used = false;
        count_ = 0;
    }

    // Equal when both hold the same keys with equal values, whatever their slots.
    friend bool operator==(const FlatMap& a, const FlatMap& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a) {
            const size_t i = b.locate(key);
            if (i == b.slots_.size() || !(b.slots_[i].entry.second == value)) return false;
        }
        return true;
    }

private:
    static constexpr size_t kFirstCapacity = 64;
    size_t mask() const { return slots_.size() - 1; }
    size_t home(const Key& key) const {
        // Fibonacci hashing spreads hashes whose low bits repeat (std::hash of integers).
        const uint64_t mixed = uint64_t(Hash{}(key)) * 0x9E3779B97F4A7C15ull;
        return size_t(mixed >> 32) & mask();
    }
    // The key's slot, or slots_.size() when absent.
    size_t locate(const Key& key) const {
        if (count_ == 0) return slots_.size();
        for (size_t i = home(key); slots_[i].used; i = (i + 1) & mask())
            if (slots_[i].entry.first == key) return i;
        return slots_.size();
    }
    size_t checked(size_t i) const {
        if (i == slots_.size()) throw std::out_of_range("FlatMap::at: no such key");
        return i;
    }
    void grow() {
        const size_t capacity = slots_.empty() ? kFirstCapacity : 2 * slots_.size();
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
        count_ = 0;
        for (Slot& s : old)
            if (s.used) (*this)[s.entry.first] = std::move(s.entry.second);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// Where a cached glyph lies in the texture and how to place it. An empty entry
// (present, zero rectangle) draws nothing.
struct GlyphCacheEntry {
    uint32_t present = 0;
    uint32_t x = 0;  // first column of the glyph
    uint32_t y = 0;  // texture row where the cell starts (memory order)
    uint32_t w = 0;
    uint32_t h = 0;         // from the line top to 2 rows below the glyph's bottom
    float offset_x = 0.0f;  // left bearing in render pixels
    float offset_y = 0.0f;  // -(line top + 1)
    float scale = 1.0f;     // render pixel size / 40
    bool operator==(const GlyphCacheEntry&) const = default;

    static GlyphCacheEntry empty() { return GlyphCacheEntry{1, 0, 0, 0, 0, 0.0f, 0.0f, 1.0f}; }
};

struct AtlasSlot {
    GlyphKey key;
    uint32_t x = 0;
    uint32_t width = 0;
    uint8_t removed = 0;
};

struct AtlasShelf {
    std::vector<AtlasSlot> slots;
    uint32_t y = 0;  // measured upward from the texture's last row
    uint32_t height_class = 0;
    uint32_t next_x = 0;
};

struct Atlas {
    std::vector<AtlasShelf> shelves;
    render::SharedTexture texture;
};

// Marks a glyph that is never evicted.
inline constexpr uint64_t kPinnedFrame = UINT64_MAX;

struct GlyphCache {
    std::optional<Atlas> atlas;
    FlatMap<GlyphKey, GlyphCacheEntry, GlyphKeyHash> glyph_map;
    FlatMap<GlyphKey, uint64_t, GlyphKeyHash> last_used;
    uint64_t frame_stamp = 0;
    uint32_t texture_width = 2048;
    float render_scale = 1.0f;
    // The line top of the cells at the current render scale, found at the first miss.
    std::optional<int32_t> line_top;
    // Set when a fill failed part-way: later lookups answer empty entries.
    bool failed = false;
    // The texels of the cell being uploaded, kept from miss to miss.
    std::vector<uint8_t> upload;
    // How many rows, counted up from the texture's last row, cells have written: a new
    // render scale that keeps the texture size clears these rows instead of taking a
    // new texture.
    uint32_t rows_written = 0;
};

}  // namespace ostrel::text
