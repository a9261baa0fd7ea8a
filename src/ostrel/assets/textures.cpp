// The texture side of the asset store: background loads, polling, the blocking path
// and the cache with its use stamps, byte total and trimming.

#include <algorithm>
#include <chrono>
#include <exception>
#include <tuple>

#include "assets/asset_store.hpp"
#include "assets/images.hpp"
#include "assets/loader_job.hpp"
#include "assets/loader_pool.hpp"
#include "assets/sounds.hpp"
#include "base/heap_release.hpp"
#include "base/log.hpp"
#include "render/renderer.hpp"

namespace ostrel::assets {

namespace {

constexpr std::string_view kTexturesTarget = "ostrel::assets";

// The loader thread's body: decode and send the one result. Failures that escape the
// decoder still reach the worker as an error.
ImageDecodeResult decode_guarded(const ImageArchiveList& list, std::string_view name,
                                 const grade::GradeRequest& grade, std::optional<LanguageStamp> stamp) {
    try {
        return decode_image_entry(list, name, grade, stamp);
    } catch (const std::exception& e) {
        return fail("image decode failed: {}", e.what());
    }
}

// The job takes its own archive list and name, so it does not depend on the caller's strings while
// it waits in the queue. The pending entry shares ownership of the job, which is why the captures
// are emptied inside run and not left to the job's end.
std::shared_ptr<LoaderJob> image_job(ImageArchiveList list, std::string name, grade::GradeRequest grade,
                                     std::optional<LanguageStamp> stamp, Sender<ImageDecodeResult> sender) {
    auto job = std::make_shared<LoaderJob>();
    job->run = [list = std::move(list), name = std::move(name), grade, stamp, sender = std::move(sender)]() mutable {
        sender.try_send(decode_guarded(list, name, grade, stamp));
        // Release the archives and the sending end as soon as the result is out.
        list = {};
        sender = {};
    };
    return job;
}

// A null image, the record of a failed load, counts as unused too: nobody can be holding a texture
// for it.
bool holds_only_cache(const SharedImage& image) { return !image || image.use_count() == 1; }

}  // namespace

void AssetStore::request_image(std::string_view name, const grade::GradeRequest& grade) {
    const TextureRequest request = texture_request_key(name, grade);
    // A cached image is only moved to the fresh end of recent_textures; its use stamp stays as it
    // was, since asking ahead is not a use. A null entry is a failed load and is not tried again
    // here.
    if (const auto it = texture_cache.find(request.key); it != texture_cache.end()) {
        if (it->second.image) touch_recent_name(request.key);
        return;
    }
    if (pending_images.contains(request.key)) return;
    // The stamp goes into the decode and into the pending entry, so that whoever collects the
    // result can tell through load_is_stale whether it still applies.
    auto stamp = language_stamp(request.name);
    auto [sender, receiver] = make_channel<ImageDecodeResult>(0);
    auto job = image_job(image_archive_lists(), request.name, request.grade, stamp, std::move(sender));
    if (auto submitted = image_loaders().submit(job); !submitted) {
        // Each refused key is logged once, however often it is asked for again; the list starts
        // afresh after the next accepted job. A refused load is not pending, so texture() will
        // decode it on the calling thread.
        if (std::find(refused_image_loads.begin(), refused_image_loads.end(), request.key) ==
            refused_image_loads.end()) {
            refused_image_loads.push_back(request.key);
            LOG_WARN(kTexturesTarget, "image decode thread: {:#}", submitted.error());
        }
        return;
    }
    refused_image_loads.clear();
    auto pending = std::make_unique<PendingImageLoad>();
    pending->stamp = stamp;
    pending->receiver = std::move(receiver);
    pending->name = request.name;
    pending->job = std::move(job);
    pending_images.emplace(request.key, std::move(pending));
}

// A name that no archive lists is ignored quietly, which avoids a warning and a cached failure for
// it. The load uses the default grade request.
void AssetStore::prefetch_image(std::string_view name) {
    for (const auto& archive : image_archive_lists().archives) {
        if (archive->find_entry(name)) {
            request_image(name, grade::GradeRequest{});
            return;
        }
    }
}

SharedImage AssetStore::texture(render::Renderer& renderer, std::string_view name, const grade::GradeRequest& grade) {
    const TextureRequest request = texture_request_key(name, grade);
    if (auto hit = texture_cache_get(request.key)) {
        // recent_textures names images asked for or loaded ahead of use. Once an image is fetched
        // here its name leaves the list, and the stamp just renewed by texture_cache_get protects
        // it from the next trim instead.
        if (const auto it = std::find(recent_textures.begin(), recent_textures.end(), request.key);
            it != recent_textures.end())
            recent_textures.erase(it);
        return *hit;
    }
    if (const auto it = pending_images.find(request.key); it != pending_images.end()) {
        std::unique_ptr<PendingImageLoad> pending = std::move(it->second);
        pending_images.erase(it);
        // A stale load is not waited for: its job is taken back from the queue if possible, any
        // result is discarded with the receiver, and the image is decoded below with the current
        // language stamp.
        if (!load_is_stale(pending->name, pending->stamp)) {
            // Still queued: no thread is working on it, so decoding here is quicker
            // than waiting behind the other loads. A thread that does not answer in
            // time is left behind the same way; its late result goes nowhere.
            const bool queued = image_loaders_ && image_loaders_->take_back(pending->job);
            if (!queued) {
                if (auto result = pending->receiver.recv_timeout(std::chrono::milliseconds(kLoadWaitMs)))
                    return finish_image_load(renderer, request.key, request.name, std::move(*result), false);
            }
        } else if (image_loaders_) {
            image_loaders_->take_back(pending->job);
        }
    }
    auto result = decode_guarded(image_archive_lists(), request.name, request.grade, language_stamp(request.name));
    return finish_image_load(renderer, request.key, request.name, std::move(result), false);
}

// Uploads the decoded image on the calling thread, which has the renderer, and caches the outcome,
// null on failure. poll_loads passes mark_recent as true because nobody has fetched the image yet;
// texture() passes false because its caller is fetching it now.
SharedImage AssetStore::finish_image_load(render::Renderer& renderer, const std::string& key, const std::string& name,
                                          Result<DecodedImage>&& result, bool mark_recent) {
    SharedImage outcome;
    if (!result) {
        LOG_WARN(kTexturesTarget, "image {}: {:#}", name, result.error());
    } else {
        outcome = std::make_shared<const ImageTexture>(upload_decoded_image(*this, renderer, std::move(*result), name));
        // The decoded pixels, in the heap of the thread that decoded them, go with `result`.
        note_freed_bytes(image_byte_size(*outcome));
    }
    if (mark_recent) touch_recent_name(key);
    texture_cache_insert(key, outcome);
    return outcome;
}

// Collects finished background loads without waiting. Results are first moved out of the pending
// maps and finished after each walk, so no decoding outcome is handled while an iterator into the
// map is in use.
void AssetStore::poll_loads(render::Renderer& renderer) {
    struct ArrivedSound {
        std::string key;
        std::string name;
        Result<SharedSound> result;
    };
    std::vector<ArrivedSound> sounds;
    for (auto it = pending_sounds.begin(); it != pending_sounds.end();) {
        RecvStatus status = RecvStatus::Empty;
        auto result = it->second->receiver.try_recv(&status);
        if (result) {
            sounds.push_back({it->first, it->second->name, std::move(*result)});
            it = pending_sounds.erase(it);
        } else if (status == RecvStatus::Disconnected) {
            // The sender went away without a result. Nothing is cached for the key, so the next
            // request starts a new load.
            it = pending_sounds.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& sound : sounds) finish_sound_load(sound.name, sound.key, std::move(sound.result));

    struct Arrived {
        std::string key;
        std::string name;
        std::optional<LanguageStamp> stamp;
        ImageDecodeResult result;
    };
    std::vector<Arrived> arrived;
    // At most kImagesPerPoll images are taken in one call, which bounds the uploads done at once;
    // the other results stay in their channels for a later poll. Sounds above have no such limit.
    for (auto it = pending_images.begin(); it != pending_images.end() && arrived.size() < kImagesPerPoll;) {
        RecvStatus status = RecvStatus::Empty;
        auto result = it->second->receiver.try_recv(&status);
        if (result) {
            arrived.push_back({it->first, it->second->name, it->second->stamp, std::move(*result)});
            it = pending_images.erase(it);
        } else if (status == RecvStatus::Disconnected) {
            it = pending_images.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& load : arrived) {
        // An image that went stale while loading is dropped without a cache entry, so the next
        // request loads it again under the current stamp.
        if (load_is_stale(load.name, load.stamp)) continue;
        finish_image_load(renderer, load.key, load.name, std::move(load.result), true);
    }
}

SharedImage AssetStore::hd_texture(render::Renderer& renderer, std::string_view name) {
    const TextureRequest request = texture_request_key(name, grade::GradeRequest{});
    // The prefix gives this image an entry of its own beside the one texture() keeps for the same
    // name. There is no background path for these keys: a miss decodes on the calling thread.
    const std::string key = fmt::format("HD {}", request.key);
    if (auto hit = texture_cache_get(key)) return *hit;
    SharedImage outcome;
    auto result = decode_guarded(archives_with_images(), request.name, request.grade, language_stamp(request.name));
    if (!result) {
        LOG_WARN(kTexturesTarget, "image {}: {:#}", request.name, result.error());
    } else {
        std::visit([](auto& image) { image.from_hd = true; }, result->value);
        ImageTexture image = upload_decoded_image(*this, renderer, std::move(*result), request.name);
        // The size becomes that of the uploaded texture, so a 1920 by 1080 texture reports 1920 by
        // 1080 whatever size the upload step had set. An image without a texture keeps its size.
        if (image.texture) image.size = {float(image.texture->width), float(image.texture->height)};
        outcome = std::make_shared<const ImageTexture>(std::move(image));
        note_freed_bytes(image_byte_size(*outcome));
    }
    texture_cache_insert(key, outcome);
    return outcome;
}

// An empty optional means the key is not cached; a null image inside it means the load failed
// before, and callers return that without a retry. Each hit takes a new stamp, so a larger stamp
// means a later use.
std::optional<SharedImage> AssetStore::texture_cache_get(const std::string& key) {
    const auto it = texture_cache.find(key);
    if (it == texture_cache.end()) return std::nullopt;
    use_stamp += 1;
    it->second.stamp = use_stamp;
    return it->second.image;
}

// Keeps texture_bytes equal to the sum over the entries, also when a key is replaced: with a total
// of 100, putting 60 bytes in place of 40 goes to 160 and then to 120.
void AssetStore::texture_cache_insert(const std::string& key, SharedImage value) {
    use_stamp += 1;
    const uint64_t bytes = value ? image_byte_size(*value) : 0;
    texture_bytes += bytes;
    auto [it, inserted] = texture_cache.try_emplace(key);
    if (!inserted) texture_bytes -= it->second.bytes;
    it->second = TextureCacheEntry{std::move(value), use_stamp, bytes};
}

// Entries must leave through here, since erasing from the map directly would leave their bytes in
// texture_bytes and make later trims drop too much.
void AssetStore::texture_cache_remove(const std::string& key) {
    const auto it = texture_cache.find(key);
    if (it == texture_cache.end()) return;
    texture_bytes -= it->second.bytes;
    texture_cache.erase(it);
}

// Keeps the list in order of last touch, oldest first: touching a in a, b, c gives b, c, a. When
// the list is too long its first name is dropped, but that texture stays in the cache and merely
// loses its place among the recent ones.
void AssetStore::touch_recent_name(const std::string& key) {
    if (const auto it = std::find(recent_textures.begin(), recent_textures.end(), key); it != recent_textures.end())
        recent_textures.erase(it);
    recent_textures.push_back(key);
    if (recent_textures.size() > kRecentTextures) recent_textures.erase(recent_textures.begin());
}

uint64_t AssetStore::trim_texture_cache(size_t limit) {
    if (texture_cache.size() > limit || texture_bytes > kTextureByteBound) {
        const uint64_t bytes_before = texture_bytes;
        // Older entries first; the recent ones go only when the others leave the cache
        // over its byte bound.
        std::vector<std::tuple<bool, uint64_t, std::string>> candidates;
        for (const auto& [key, entry] : texture_cache) {
            // Whatever was used since the last trim stays, even over the bounds: with
            // last_trim_stamp 40, an entry stamped 41 is kept and one stamped 40 may go. An image
            // held elsewhere is passed over because removing it here would free nothing.
            if (entry.stamp > last_trim_stamp || !holds_only_cache(entry.image)) continue;
            const bool recent = std::find(recent_textures.begin(), recent_textures.end(), key) != recent_textures.end();
            candidates.emplace_back(recent, entry.stamp, key);
        }
        // Tuples compare from the left and false sorts before true, so a non-recent entry stamped
        // 9 comes before a recent one stamped 3.
        std::sort(candidates.begin(), candidates.end());
        for (const auto& [recent, stamp, key] : candidates) {
            // The count limit removes non-recent entries alone. With a limit of 100, 103 entries
            // and the bytes within bound, the three oldest candidates go if they are not recent,
            // and the next one ends the loop.
            if (!recent && texture_cache.size() > limit) {
                texture_cache_remove(key);
                continue;
            }
            if (texture_bytes <= kTextureByteBound) break;
            // From here on the aim is bytes, so null entries, which free none, are left in place.
            if (texture_cache.at(key).image) {
                texture_cache_remove(key);
                if (recent) std::erase(recent_textures, key);
            }
        }
        note_freed_bytes(bytes_before - texture_bytes);
    }
    // Once per step: what the trim and the step's uploads freed goes back to the system
    // when it comes to a few megabytes.
    give_back_when_due();
    // Uses after this point get larger stamps, which is how the next trim knows what the step in
    // between needed.
    last_trim_stamp = use_stamp;
    return last_trim_stamp;
}

// Drops images and sounds that the cache alone holds, recent ones included, whatever the bounds
// say. Null entries go as well, so failed loads are tried again when next asked for.
void AssetStore::drop_unused_textures() {
    recent_textures.clear();
    // The keys are copied first because texture_cache_remove erases from the map this loop walks.
    std::vector<std::string> unused;
    for (const auto& [key, entry] : texture_cache)
        if (holds_only_cache(entry.image)) unused.push_back(key);
    for (const auto& key : unused) texture_cache_remove(key);
    for (auto it = sound_cache.begin(); it != sound_cache.end();) {
        if (!it->second || it->second.use_count() == 1)
            it = sound_cache.erase(it);
        else
            ++it;
    }
    give_back_freed_memory();  // the host asked for the memory back
}

}  // namespace ostrel::assets
