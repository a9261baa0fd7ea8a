/*
 * Detects a submission that would only redo the last one, by comparing command lists and then
 * version counters of the textures and buffers involved. A run is bracketed by two calls given the
 * same buffer: before_run walks the commands in order and notes the versions they read, and
 * after_run bumps and notes the versions they wrote, then keeps the buffer. The notes are raw
 * pointers, good only while that kept buffer holds the objects.
 */
#include "gpu/submission_memo.hpp"

#include <algorithm>

namespace ostrel::gpu {
namespace {

bool same_draw(const DrawCommand& a, const DrawCommand& b) {
    return a.pipeline == b.pipeline && a.groups == b.groups && a.vertex_buffer == b.vertex_buffer &&
           a.first_vertex == b.first_vertex && a.vertex_count == b.vertex_count && a.instance_count == b.instance_count;
}

// Labels do not change what a command does, so they are not compared.
bool same_command(const Command& a, const Command& b) {
    // With equal indices, std::get on b below cannot throw.
    if (a.index() != b.index()) return false;
    if (const auto* p = std::get_if<RenderPassCommand>(&a)) {
        const auto& q = std::get<RenderPassCommand>(b);
        return p->target == q.target && p->clear == q.clear &&
               std::ranges::equal(p->draws, q.draws, same_draw);
    }
    if (const auto* p = std::get_if<CopyTextureToTexture>(&a)) {
        const auto& q = std::get<CopyTextureToTexture>(b);
        return p->src == q.src && p->dst == q.dst && p->x == q.x && p->y == q.y && p->width == q.width &&
               p->height == q.height;
    }
    const auto& p = std::get<CopyTextureToBuffer>(a);
    const auto& q = std::get<CopyTextureToBuffer>(b);
    return p.src == q.src && p.dst == q.dst && p.offset == q.offset && p.bytes_per_row == q.bytes_per_row &&
           p.rows_per_image == q.rows_per_image && p.width == q.width && p.height == q.height;
}

// Calls `f` with the version of every object a command writes.
template <typename F>
void for_each_written(const Command& c, F&& f) {
    if (const auto* p = std::get_if<RenderPassCommand>(&c))
        f(p->target->version);
    else if (const auto* cp = std::get_if<CopyTextureToTexture>(&c))
        f(cp->dst->version);
    else
        f(std::get<CopyTextureToBuffer>(c).dst->version);
}

}  // namespace

bool SubmissionMemo::repeats(const CommandBuffer& next) const {
    // Without valid_, a new or forgotten memo would claim that an empty list repeats: it equals
    // the empty remembered_, and all_of holds on an empty expect_.
    if (!valid_ || !std::ranges::equal(next.commands, remembered_.commands, same_command)) return false;
    return std::ranges::all_of(expect_, [](const Expect& e) { return *e.version == e.value; });
}

bool SubmissionMemo::repeats_but_for(const CommandBuffer& next, const TextureObj* texture) const {
    if (!valid_ || !std::ranges::equal(next.commands, remembered_.commands, same_command)) return false;
    // Entries match by address, so read and write entries of `texture` both pass at any version;
    // null exempts nothing.
    return std::ranges::all_of(expect_, [texture](const Expect& e) {
        return *e.version == e.value || (texture != nullptr && e.version == &texture->version);
    });
}

void SubmissionMemo::read(const TextureObj* t) {
    // Contents overwritten earlier in the same submission do not depend on the past.
    if (t && std::ranges::find(overwritten_, t) == overwritten_.end()) expect_.push_back({&t->version, t->version});
}

void SubmissionMemo::before_run(const CommandBuffer& buffer) {
    // Stays false until after_run, since expect_ is rebuilt for this buffer while remembered_
    // still holds the previous one.
    valid_ = false;
    expect_.clear();
    overwritten_.clear();
    for (const Command& c : buffer.commands) {
        if (const auto* p = std::get_if<RenderPassCommand>(&c)) {
            for (const DrawCommand& d : p->draws) {
                for (const BindGroup& g : d.groups) {
                    if (!g) continue;
                    for (const BindingResource& r : g->entries) {
                        if (const Texture* t = std::get_if<Texture>(&r.resource)) read(t->get());
                        // Buffers bypass overwritten_, which tracks textures only: one filled by
                        // an earlier copy in this submission still counts as read.
                        if (const Buffer* b = std::get_if<Buffer>(&r.resource); b && *b)
                            expect_.push_back({&(*b)->version, (*b)->version});
                    }
                }
                if (d.vertex_buffer) expect_.push_back({&d.vertex_buffer->version, d.vertex_buffer->version});
            }
            // A cleared target starts anew; a kept one is read.
            if (p->clear)
                overwritten_.push_back(p->target.get());
            else
                read(p->target.get());
        } else if (const auto* cp = std::get_if<CopyTextureToTexture>(&c)) {
            read(cp->src.get());
            const bool whole = cp->x == 0 && cp->y == 0 && cp->width == cp->dst->desc.width &&
                               cp->height == cp->dst->desc.height;
            // A 100x50 copy at 0,0 into a 100x50 texture is whole. At width 99 old texels survive,
            // so dst counts as read unless overwritten earlier, and its bump in after_run then
            // keeps repeats false.
            if (whole)
                overwritten_.push_back(cp->dst.get());
            else
                read(cp->dst.get());
        } else {
            read(std::get<CopyTextureToBuffer>(c).src.get());
        }
    }
}

CommandBuffer SubmissionMemo::after_run(CommandBuffer buffer) {
    // Every bump precedes every note: a target written by two passes goes from 5 to 7 and both
    // entries expect 7. In a single loop the first would expect 6 and never hold.
    for (const Command& c : buffer.commands) for_each_written(c, [](uint64_t& v) { ++v; });
    // A resource both read first and written expects two versions at once, so a
    // submission that builds on its own output never repeats.
    for (const Command& c : buffer.commands) for_each_written(c, [&](uint64_t& v) { expect_.push_back({&v, v}); });
    CommandBuffer old = std::exchange(remembered_, std::move(buffer));
    valid_ = true;
    return old;
}

CommandBuffer SubmissionMemo::forget() {
    valid_ = false;
    // Dropped here because the caller may release the returned buffer, and with it the objects
    // these pointers lead into.
    expect_.clear();
    return std::exchange(remembered_, {});
}

}  // namespace ostrel::gpu
