// Music: requests, the decoding thread (first window, then the whole track), the
// cache of whole tracks (four at most, emptied whole) and the delayed start.

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

#include "assets/files.hpp"
#include "base/heap_release.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "audio/codec.hpp"
#include "sound/music_decode_hook.hpp"
#include "sound/music_loader.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::sound {

namespace {

constexpr uint64_t kFirstWindowFrames = 48000;
// A track arriving when the cache already holds more than this many empties it first.
constexpr size_t kMusicCacheFullAbove = 3;

uint64_t track_bytes(const SharedSound& track) { return track ? track->frames.size() * sizeof(audio::StereoFrame) : 0; }

// Raised by stop_music_decoding; a thread started before a raise stops.
std::atomic<uint64_t> music_stop_epoch{0};

std::mutex whole_decode_hook_mutex;
std::function<Result<void>(int32_t)> whole_decode_hook;  // guarded by the mutex

std::function<Result<void>(int32_t)> current_whole_decode_hook() {
    std::lock_guard lock(whole_decode_hook_mutex);
    return whole_decode_hook;
}

}  // namespace

void stop_music_decoding() { music_stop_epoch.fetch_add(1, std::memory_order_acq_rel); }

void set_music_whole_decode_hook(std::function<Result<void>(int32_t bgm_id)> hook) {
    std::lock_guard lock(whole_decode_hook_mutex);
    whole_decode_hook = std::move(hook);
}

void bgm_decode_worker_main(std::optional<std::pair<uint32_t, uint32_t>> loop, Sender<BgmLoadMessage> sender,
                            std::string path, uint64_t start_frame, uint64_t request_id, int32_t bgm_id) {
    const uint64_t epoch = music_stop_epoch.load(std::memory_order_acquire);
    const std::function<bool()> stopped = [&] { return music_stop_epoch.load(std::memory_order_acquire) != epoch; };
    // The engine is closing: nothing more is sent.
    auto send_error = [&](Error e) {
        if (!stopped()) sender.send({request_id, bgm_id, std::move(e)});
    };
    auto bytes = assets::read_whole_file(path).context("reading {}", path);
    if (!bytes) return send_error(std::move(bytes).error());

    const uint64_t end = start_frame > std::numeric_limits<uint64_t>::max() - kFirstWindowFrames
                             ? std::numeric_limits<uint64_t>::max()
                             : start_frame + kFirstWindowFrames;
    auto window = audio::opus_container_decode_window(*bytes, start_frame, end, stopped);
    if (!window) return send_error(std::move(window).error());
    // A receiver that is gone only drops the message; the whole track still decodes.
    sender.send({request_id, bgm_id,
                 BgmLoadMessage::FirstWindow{std::make_shared<const audio::DecodedSound>(std::move(window->second)),
                                             window->first}});

    if (const auto hook = current_whole_decode_hook())
        if (auto injected = hook(bgm_id); !injected) return send_error(std::move(injected).error());
    auto whole = audio::opus_container_decode(*bytes, stopped);
    if (!whole) return send_error(std::move(whole).error());
    const uint64_t count = whole->frames.size();
    if (loop)
        whole->loop = std::pair<uint64_t, uint64_t>{std::min<uint64_t>(loop->first, count),
                                                    std::min<uint64_t>(loop->second, count)};
    else
        whole->loop = std::pair<uint64_t, uint64_t>{0, count};
    sender.send({request_id, bgm_id, BgmLoadMessage::WholeFile{std::make_shared<const audio::DecodedSound>(std::move(*whole))}});
}

void SoundSystem::change_bgm_volume(float volume, double duration) {
    if (pending_bgm.state != BgmRequestState::None) pending_bgm.own_volume = volume;
    if (bgm.state == BgmState::Whole || bgm.state == BgmState::FirstWindow) {
        bgm.own_volume = volume;
        if (bgm.handle) bgm.handle->set_volume(volume * music_gain(), duration);
    }
}

void SoundSystem::play_bgm(int32_t bgm_id, uint64_t start_frame, const std::string& path,
                           const audio::StreamSoundInfo& stream, float volume, double fade_in) {
    if (bgm.state != BgmState::None && bgm.bgm_id == bgm_id && bgm.handle && !bgm.handle->is_finished())
        return change_bgm_volume(volume, fade_in);
    if (pending_bgm.state != BgmRequestState::None && pending_bgm.bgm_id == bgm_id) return change_bgm_volume(volume, fade_in);

    stop_bgm(0.0);
    const uint64_t request_id = ++music_request_counter;
    PendingBgm request;
    if (auto cached = music_cache.find(bgm_id); cached != music_cache.end()) {
        request.data = cached->second;
        request.state = BgmRequestState::WholeReady;
    } else {
        request.state = BgmRequestState::Loading;
        // Each request decodes on a thread of its own; an older one still decoding runs
        // to its end and its track still enters the cache.
        auto started = spawn_background("ostrel-music", [loop = stream.loop, sender = loader_->sender, path,
                                                         start_frame, request_id, bgm_id]() mutable {
            bgm_decode_worker_main(loop, std::move(sender), std::move(path), start_frame, request_id, bgm_id);
        });
        // The request fails with its text (an error line the session's state names): the
        // old music has stopped, nothing waits for a track and the next request tries again.
        if (!started) {
            LOG_ERROR("ostrel::sound", "bgm {}: starting the music decoding thread: {:#}", bgm_id, started.error());
            return;
        }
    }
    request.request_id = request_id;
    request.fade_in = fade_in;
    request.start_frame = start_frame;
    request.request_time = clock_;
    request.request_frame = frame_counter_;
    request.bgm_id = bgm_id;
    request.own_volume = volume;
    pending_bgm = std::move(request);
}

void SoundSystem::stop_bgm(double fade) {
    pending_bgm = PendingBgm{};
    if (bgm.handle) {
        bgm.handle->stop(fade);
        // The fade outlasts a first window that runs out: the window keeps its hand-over.
        if (bgm.state == BgmState::FirstWindow && fade > 0.0 && !bgm.handle->is_finished())
            fading_windows.push_back({bgm.request_id, *bgm.handle});
    }
    bgm.state = BgmState::None;
    bgm.handle.reset();
}

void SoundSystem::end_fading_windows() {
    // A fade that ended before its whole track came needs the track no more.
    std::erase_if(fading_windows, [](const FadingWindow& w) { return w.handle.is_finished(); });
}

void SoundSystem::set_bgm_volume(float volume, double duration) { change_bgm_volume(volume, duration); }

void SoundSystem::poll_bgm_loader() {
    end_fading_windows();
    while (auto message = loader_->receiver.try_recv()) {
        BgmLoadMessage& m = *message;
        const bool current_request = pending_bgm.state != BgmRequestState::None && pending_bgm.request_id == m.request_id;
        const auto fading = std::ranges::find(fading_windows, m.request_id, &FadingWindow::request_id);
        if (auto* error = std::get_if<Error>(&m.payload)) {
            LOG_WARN("ostrel::sound", "bgm {}: {:#}", m.bgm_id, *error);
            if (current_request) pending_bgm = PendingBgm{};
            // The fade goes on over the window's rest and silence after it.
            if (fading != fading_windows.end()) fading_windows.erase(fading);
        } else if (auto* whole = std::get_if<BgmLoadMessage::WholeFile>(&m.payload)) {
            cache_music_track(m.bgm_id, whole->data);
            if (current_request) {
                pending_bgm.data = whole->data;
                pending_bgm.state = BgmRequestState::WholeReady;
            } else if (bgm.state == BgmState::FirstWindow && bgm.request_id == m.request_id) {
                if (bgm.handle) bgm.handle->replace_data(whole->data);
                bgm.state = BgmState::Whole;
            }
            if (fading != fading_windows.end()) {
                fading->handle.replace_data(whole->data);
                fading_windows.erase(fading);
            }
        } else if (auto* window = std::get_if<BgmLoadMessage::FirstWindow>(&m.payload)) {
            if (current_request && pending_bgm.state == BgmRequestState::Loading) {
                pending_bgm.data = window->data;
                pending_bgm.state = BgmRequestState::FirstWindowReady;
                pending_bgm.window_start = window->window_start;
            }
        }
    }
}

void SoundSystem::cache_music_track(int32_t bgm_id, const SharedSound& track) {
    // Four tracks at most, emptied whole rather than by age; the bytes bound long tracks
    // the same way, and a track longer than the bound alone plays without staying.
    // Voices that play a dropped track keep its data.
    const auto older = music_cache.find(bgm_id);
    uint64_t bytes = track_bytes(track);
    for (auto it = music_cache.begin(); it != music_cache.end(); ++it)
        if (it != older) bytes += track_bytes(it->second);
    if (music_cache.size() > kMusicCacheFullAbove || bytes > kMusicCacheBytes) {
        note_freed_bytes(bytes - track_bytes(track));
        music_cache.clear();
    }
    if (track_bytes(track) <= kMusicCacheBytes) music_cache[bgm_id] = track;
    // The decoding thread grew the track's buffer by doubling: about as many bytes again
    // were freed in its heap.
    note_freed_bytes(track_bytes(track));
}

void SoundSystem::start_ready_bgm() {
    PendingBgm& p = pending_bgm;
    const bool ready = p.state == BgmRequestState::WholeReady || p.state == BgmRequestState::FirstWindowReady;
    if (!ready || clock_ - p.request_time < kStartDelayMs || p.request_frame >= frame_counter_) return;
    PendingBgm request = std::exchange(pending_bgm, PendingBgm{});
    const float volume = music_gain() * request.own_volume;
    BgmBlock block;
    if (request.state == BgmRequestState::FirstWindowReady) {
        block.handle = engine_.play_window(std::move(request.data), request.window_start, true, request.start_frame,
                                           volume, request.fade_in, 2);
        block.state = BgmState::FirstWindow;
    } else {
        block.handle = engine_.play_from_frame(std::move(request.data), true, request.start_frame, 2, volume,
                                               request.fade_in);
        block.state = BgmState::Whole;
    }
    block.request_id = request.request_id;
    block.bgm_id = request.bgm_id;
    block.own_volume = request.own_volume;
    bgm = std::move(block);
}

void SoundSystem::restore_bgm(BgmBlock saved, PendingBgm saved_request) {
    if (saved.state != BgmState::None) bgm = std::move(saved);
    if (saved_request.state != BgmRequestState::None) pending_bgm = std::move(saved_request);
}

}  // namespace ostrel::sound
