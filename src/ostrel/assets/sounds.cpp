/*
 * Decodes sounds into shared read-only buffers and keeps them in the store's sound_cache, where a
 * null entry records a failed load. A stream sound can be asked for ahead of time:
 * request_stream_sound queues a loader job and notes it in pending_sounds, and its result comes
 * back through a channel. stream_sound answers from the cache, takes over a pending load, or
 * decodes on the calling thread. Both ways end in finish_sound_load, which logs a failure and
 * stores the outcome.
 */
#include "assets/sounds.hpp"

#include <chrono>
#include <exception>

#include "assets/files.hpp"
#include "assets/loader_job.hpp"
#include "base/ascii.hpp"
#include "base/log.hpp"
#include "audio/bfsar.hpp"
#include "audio/codec.hpp"

namespace ostrel::assets {

namespace {

constexpr std::string_view kSoundsTarget = "ostrel::assets";

// This runs on loader threads too, so an exception from a decoder becomes an ordinary error that
// can travel through the channel to the store.
Result<SharedSound> load_guarded(const audio::SoundArchive* archive, const std::string& path,
                                 std::string_view name) {
    try {
        return load_stream_sound(archive, path, name);
    } catch (const std::exception& e) {
        return fail("sound decode failed: {}", e.what());
    }
}

}  // namespace

Result<std::shared_ptr<const audio::SoundArchive>> open_sound_archive_file(const std::string& path,
                                                                           std::string_view file_name) {
    auto contents = std::make_shared<const std::vector<uint8_t>>(
        TRY(read_whole_file(path).context("mapping {}", file_name)));
    const Bytes bytes(*contents);
    auto archive = TRY(audio::open_sound_archive(contents, bytes));
    return std::make_shared<const audio::SoundArchive>(std::move(archive));
}

Result<SharedSound> load_stream_sound(const audio::SoundArchive* archive, const std::string& path,
                                      std::string_view name) {
    // For the name "bgm01" the archive is asked for "wsd_bgm01", then "bgm01". A failure of either
    // lookup is dropped without a message, and the file at `path` decides the result; a null
    // archive goes straight to the file.
    if (archive) {
        if (auto sound = archive->load_sound_by_name(fmt::format("wsd_{}", name)))
            return std::make_shared<const audio::DecodedSound>(std::move(*sound));
        if (auto sound = archive->load_sound_by_name(name))
            return std::make_shared<const audio::DecodedSound>(std::move(*sound));
    }
    const auto bytes = TRY(read_whole_file(path).context("reading {}", path));
    auto sound = TRY(audio::opus_container_decode(bytes));
    return std::make_shared<const audio::DecodedSound>(std::move(sound));
}

Result<SharedSound> read_sound_file(const AssetStore& store, std::string_view name) {
    const auto path = TRY(store.resolve_data_path(name));
    const auto bytes = TRY(read_whole_file(path).context("reading {}", name));
    auto sound = TRY(audio::opus_container_decode(bytes));
    return std::make_shared<const audio::DecodedSound>(std::move(sound));
}

// Callers run this before they insert, so the sound just decoded is not among those dropped. A use
// count of 1 means that the cache is the sole holder. Null entries have no bytes and survive the
// byte purge.
void AssetStore::clear_sound_cache_at_bound() {
    uint64_t bytes = 0;
    for (const auto& [key, sound] : sound_cache)
        if (sound) bytes += sound->frames.size() * sizeof(audio::StereoFrame);
    // Over the byte bound, the sounds nothing plays any more go first.
    if (bytes > kSoundByteBound)
        std::erase_if(sound_cache, [](const auto& entry) { return entry.second && entry.second.use_count() == 1; });
    // Emptying the map drops the cache's references alone; a sound held elsewhere keeps its frames
    // and is decoded again at its next request.
    if (sound_cache.size() > kSoundCacheBound) sound_cache.clear();
}

SharedSound AssetStore::system_sound(uint32_t item_id) {
    // Item 0x1f gets the key "#1f"; the mark sets ids apart from the stream names in the same map.
    const std::string key = fmt::format("#{:x}", item_id);
    if (const auto it = sound_cache.find(key); it != sound_cache.end()) return it->second;
    SharedSound outcome;
    if (!sound_archive) {
        LOG_WARN(kSoundsTarget, "sound {:#x}: no sound archive", item_id);
    } else if (auto sound = sound_archive->decode_wave_sound(item_id)) {
        outcome = std::make_shared<const audio::DecodedSound>(std::move(*sound));
    } else {
        LOG_WARN(kSoundsTarget, "sound {:#x}: {:#}", item_id, sound.error());
    }
    clear_sound_cache_at_bound();
    sound_cache.insert_or_assign(key, outcome);
    return outcome;
}

// A failure is stored as null, so later requests for the key return at once instead of reading and
// decoding again, until the entry leaves the cache.
SharedSound AssetStore::finish_sound_load(std::string_view name, const std::string& key, Result<SharedSound> result) {
    SharedSound outcome;
    if (!result)
        LOG_WARN(kSoundsTarget, "sound {}: {:#}", name, result.error());
    else
        outcome = std::move(*result);
    clear_sound_cache_at_bound();
    sound_cache.insert_or_assign(key, outcome);
    return outcome;
}

SharedSound AssetStore::stream_sound(std::string_view name) {
    const std::string key = ascii::lower(name);
    if (const auto it = sound_cache.find(key); it != sound_cache.end()) return it->second;
    if (const auto it = pending_sounds.find(key); it != pending_sounds.end()) {
        // The entry leaves pending_sounds before any wait, so poll_loads cannot deliver the same
        // load a second time.
        std::unique_ptr<PendingSoundLoad> pending = std::move(it->second);
        pending_sounds.erase(it);
        // A load still queued is run here rather than waited for behind the queue; so is
        // one whose thread is too slow to answer.
        const bool queued = sound_loaders_ && sound_loaders_->take_back(pending->job);
        if (!queued) {
            if (auto result = pending->receiver.recv_timeout(std::chrono::milliseconds(kLoadWaitMs)))
                return finish_sound_load(name, key, std::move(*result));
        }
    }
    auto path = resolve_data_path(fmt::format("stream/{}.opus", name));
    if (!path) return finish_sound_load(name, key, std::unexpected(std::move(path.error())));
    return finish_sound_load(name, key, load_guarded(sound_archive.get(), *path, key));
}

void AssetStore::request_stream_sound(std::string_view name) {
    const std::string key = ascii::lower(name);
    if (sound_cache.contains(key) || pending_sounds.contains(key)) return;
    auto path = resolve_data_path(fmt::format("stream/{}.opus", name));
    if (!path) {
        finish_sound_load(name, key, std::unexpected(std::move(path.error())));
        return;
    }
    auto [sender, receiver] = make_channel<Result<SharedSound>>(0);
    auto job = std::make_shared<LoaderJob>();
    // The job owns its archive reference, path and key, because `name` is a view that may be gone
    // when a loader thread gets to it. The pending entry also holds the job, so the archive and
    // the sender are released by hand once the result is sent.
    job->run = [archive = sound_archive, path = *path, key, sender = std::move(sender)]() mutable {
        sender.try_send(load_guarded(archive.get(), path, key));
        archive.reset();
        sender = {};
    };
    // A refused job leaves neither a cache entry nor a pending one, so a later request tries again
    // and stream_sound decodes the sound itself.
    if (auto submitted = sound_loaders().submit(job); !submitted) {
        LOG_WARN(kSoundsTarget, "sound decode thread: {:#}", submitted.error());
        return;
    }
    auto pending = std::make_unique<PendingSoundLoad>();
    pending->receiver = std::move(receiver);
    pending->name = std::string(name);
    pending->job = std::move(job);
    pending_sounds.emplace(key, std::move(pending));
}

}  // namespace ostrel::assets
