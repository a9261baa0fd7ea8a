#pragma once
// Script variables as numbered slots in fixed-size chunks: names in one chunk list
// (append-only), values and presence bits in another. Chunks are shared between the
// running game and every position taken from it, and a chunk is copied only when it is
// written while shared, so positions that differ in a few variables share the rest.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::game {

class VarSlots {
public:
    static constexpr uint32_t kChunk = 64;

    uint32_t slot_count() const { return count_; }
    uint32_t present_count() const { return present_; }
    bool present(uint32_t slot) const { return (values_[slot / kChunk]->present >> (slot % kChunk)) & 1; }
    int32_t value(uint32_t slot) const { return values_[slot / kChunk]->values[slot % kChunk]; }
    const std::string& name(uint32_t slot) const { return names_[slot / kChunk]->names[slot % kChunk]; }

    // Adds a present slot at the end and answers its number.
    uint32_t append(std::string name, int32_t value);
    // Sets the slot's value and marks it present.
    void write(uint32_t slot, int32_t value);
    // Marks the slot absent (its name stays).
    void forget(uint32_t slot);

    // The same sequence of present names and values.
    bool same_values(const VarSlots& other) const;

private:
    struct NameChunk {
        std::vector<std::string> names;
    };
    struct ValueChunk {
        std::array<int32_t, kChunk> values{};
        uint64_t present = 0;
    };
    // The chunk, copied first when another owner holds it too.
    template <typename T>
    static T& own(std::shared_ptr<T>& chunk) {
        if (chunk.use_count() > 1) chunk = std::make_shared<T>(*chunk);
        return *chunk;
    }

    std::vector<std::shared_ptr<NameChunk>> names_;
    std::vector<std::shared_ptr<ValueChunk>> values_;
    uint32_t count_ = 0;
    uint32_t present_ = 0;
};

// The variables of a position: a read-only view of slots shared with the game that took
// it and with other positions. Writing to one copy leaves the others as they were.
class SnapshotVars {
public:
    SnapshotVars() = default;
    SnapshotVars(std::initializer_list<std::pair<std::string_view, int32_t>> pairs) {
        for (const auto& [name, value] : pairs) emplace_back(std::string(name), value);
    }
    explicit SnapshotVars(std::shared_ptr<const VarSlots> slots) : slots_(std::move(slots)) {}

    // Adds a variable at the end; a name already listed is listed twice.
    void emplace_back(std::string name, int32_t value) { own().append(std::move(name), value); }
    // Sets the first listed variable named `name`, or adds it at the end.
    void set(std::string_view name, int32_t value);
    // The value of the first listed variable named `name`.
    std::optional<int32_t> get(std::string_view name) const;
    size_t size() const { return slots_ ? slots_->present_count() : 0; }
    bool empty() const { return size() == 0; }
    const VarSlots* slots() const { return slots_.get(); }
    const std::shared_ptr<const VarSlots>& shared_slots() const { return slots_; }

    // Iterates the present variables in listed order as (name, value).
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::pair<std::string_view, int32_t>;
        using reference = value_type;
        using pointer = void;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const VarSlots* slots, uint32_t slot) : slots_(slots), slot_(slot) { skip_absent(); }
        value_type operator*() const { return {slots_->name(slot_), slots_->value(slot_)}; }
        iterator& operator++() {
            ++slot_;
            skip_absent();
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return slot_ == other.slot_; }

    private:
        void skip_absent() {
            while (slots_ && slot_ < slots_->slot_count() && !slots_->present(slot_)) ++slot_;
        }
        const VarSlots* slots_ = nullptr;
        uint32_t slot_ = 0;
    };
    iterator begin() const { return {slots_.get(), 0}; }
    iterator end() const { return {slots_.get(), slots_ ? slots_->slot_count() : 0}; }

    bool operator==(const SnapshotVars& other) const;

private:
    VarSlots& own();

    std::shared_ptr<const VarSlots> slots_;
};

}  // namespace ostrel::game
