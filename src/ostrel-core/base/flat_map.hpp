#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel {

// A hash table held in one array (open addressing, linear probing, erasure by moving
// the following entries back), with the part of the std::unordered_map interface its
// users need. Inserts allocate only when the table doubles and `clear` keeps the room,
// so a table on a hot path takes no allocation per entry.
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

    // Room for `entries` in all without another allocation (a table only grows).
    void reserve(size_t entries) {
        size_t capacity = kFirstCapacity;
        while (capacity < 2 * entries) capacity *= 2;
        if (capacity > slots_.size()) rehash(capacity);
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
    void grow() { rehash(slots_.empty() ? kFirstCapacity : 2 * slots_.size()); }
    void rehash(size_t capacity) {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
        count_ = 0;
        for (Slot& s : old)
            if (s.used) (*this)[s.entry.first] = std::move(s.entry.second);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace ostrel
