#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "assets/images.hpp"
#include "assets/loader_job.hpp"
#include "assets/loader_pool.hpp"
#include "assets/sounds.hpp"
#include "audio/decoded_sound.hpp"
#include "base/channel.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "threads/engine_threads.hpp"
#include "par/stripes.hpp"
#include "render/renderer.hpp"
#include "sample_game_helpers.hpp"
#include "testing/gpu_model.hpp"

namespace ostrel::assets::test {
namespace {

using grade::GradeRequest;

// Polls until nothing is pending; returns how many images each poll finished.
std::vector<size_t> poll_all(AssetStore& store, render::Renderer& renderer) {
    std::vector<size_t> finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!store.pending_images.empty() && std::chrono::steady_clock::now() < deadline) {
        const size_t before = store.texture_cache.size();
        store.poll_loads(renderer);
        if (store.texture_cache.size() != before) finished.push_back(store.texture_cache.size() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!store.pending_images.empty()) ADD_FAILURE() << store.pending_images.size() << " loads never arrived";
    return finished;
}

// Waits up to 10 s for `done`; false (and the test fails) when it never comes.
bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(LoaderPool, BoundedThreadsAndTakeBack) {
    LoaderPool pool("test loader", 2);
    // Shared with the jobs, which may outlive a failed test.
    struct Counters {
        std::atomic<int> running{0}, peak{0}, done{0};
        std::atomic<bool> release{false};
    };
    auto c = std::make_shared<Counters>();
    std::vector<std::shared_ptr<LoaderJob>> jobs;
    for (int i = 0; i < 12; ++i) {
        auto job = std::make_shared<LoaderJob>();
        job->run = [c] {
            const int now = ++c->running;
            int seen = c->peak.load();
            while (now > seen && !c->peak.compare_exchange_weak(seen, now)) {}
            wait_until([&] { return c->release.load(); });
            --c->running;
            ++c->done;
        };
        ASSERT_TRUE(pool.submit(job));
        jobs.push_back(job);
    }
    EXPECT_LE(pool.running_threads(), 2u);
    // The last job is still queued: it can be taken back, and then never runs.
    EXPECT_TRUE(pool.take_back(jobs.back()));
    EXPECT_FALSE(pool.take_back(jobs.back()));
    c->release = true;
    ASSERT_TRUE(wait_until([&] { return c->done == 11; }));
    ASSERT_TRUE(wait_until([&] { return pool.running_threads() == 0; }));
    EXPECT_EQ(c->done, 11);
    EXPECT_LE(c->peak, 2);
    EXPECT_EQ(pool.queued(), 0u);

    // A job that throws ends the job, not the process; the next job still runs.
    auto bad = std::make_shared<LoaderJob>();
    bad->run = [] { throw std::runtime_error("boom"); };
    auto good = std::make_shared<LoaderJob>();
    good->run = [c] { ++c->done; };
    log::ScopedCapture capture;
    ASSERT_TRUE(pool.submit(bad));
    ASSERT_TRUE(pool.submit(good));
    ASSERT_TRUE(wait_until([&] { return c->done == 12; }));
}

TEST(LoaderPool, AJobThatThrowsDisconnectsItsReceiver) {
    LoaderPool pool("test loader", 1);
    log::ScopedCapture capture;
    // The requester keeps the job, as a pending load does; the throw comes before the
    // send in one job and during it (from the value's copy) in the other.
    struct Throwing {
        Throwing() = default;
        Throwing(const Throwing&) { throw std::runtime_error("copy failed"); }
        Throwing(Throwing&&) = default;
    };
    auto [tx1, rx1] = make_channel<int>(0);
    auto [tx2, rx2] = make_channel<Throwing>(0);
    auto before = std::make_shared<LoaderJob>();
    before->run = [sender = std::move(tx1)] { throw std::runtime_error("decoder threw"); };
    auto during = std::make_shared<LoaderJob>();
    during->run = [sender = std::move(tx2)]() mutable {
        const Throwing value;
        sender.send(value);
    };
    ASSERT_TRUE(pool.submit(before));
    ASSERT_TRUE(pool.submit(during));
    RecvStatus status = RecvStatus::Ok;
    EXPECT_FALSE(rx1.recv_timeout(std::chrono::seconds(10), &status));
    EXPECT_EQ(status, RecvStatus::Disconnected);
    EXPECT_FALSE(rx2.recv_timeout(std::chrono::seconds(10), &status));
    EXPECT_EQ(status, RecvStatus::Disconnected);
}

TEST(EngineThreads, StopDropsQueuedLoadsAndJoinsEveryThread) {
    LoaderPool pool("test loader", 1);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto busy = std::make_shared<LoaderJob>();
    busy->run = [release, started] {
        started->store(true);
        wait_until([&] { return release->load(); });
    };
    auto [tx, rx] = make_channel<int>(0);
    auto queued = std::make_shared<LoaderJob>();
    queued->run = [sender = std::move(tx)]() mutable { sender.send(1); };
    ASSERT_TRUE(pool.submit(busy));
    ASSERT_TRUE(pool.submit(queued));
    // The stripe pool runs too.
    std::vector<uint8_t> big(1 << 20);
    par::for_each_stripe(big, 4096, [](size_t, std::span<uint8_t> s) { std::fill(s.begin(), s.end(), 1); });
    ASSERT_GT(background_threads_running(), available_processors() > 1 ? 1u : 0u);
    // The loader thread holds the busy job before the stop: a job still queued would
    // be dropped with the other and the stop would find nothing running.
    ASSERT_TRUE(wait_until([&] { return started->load(); }));

    // A thread still busy past the deadline is reported, not waited for.
    auto early = stop_engine_threads(std::chrono::milliseconds(50));
    ASSERT_FALSE(early.has_value());
    EXPECT_TRUE(early.error().chain().ends_with(" background threads still running after 50 ms"))
        << early.error().chain();
    release->store(true);
    auto stopped = stop_engine_threads(std::chrono::seconds(10));
    ASSERT_TRUE(stopped.has_value()) << stopped.error().chain();
    EXPECT_EQ(background_threads_running(), 0u);
    RecvStatus status = RecvStatus::Ok;
    EXPECT_FALSE(rx.recv_timeout(std::chrono::seconds(1), &status));  // dropped, never run
    EXPECT_EQ(status, RecvStatus::Disconnected);
    EXPECT_EQ(pool.queued(), 0u);

    // Work after the stop starts new threads.
    par::for_each_stripe(big, 4096, [](size_t, std::span<uint8_t> s) { std::fill(s.begin(), s.end(), 2); });
    EXPECT_EQ(big[12345], 2);
    EXPECT_TRUE(stop_engine_threads(std::chrono::seconds(10)).has_value());
}

TEST_F(AssetStoreTest, RequestsArriveOnceTwoPerPoll) {
    SampleGame game(1);
    auto store = game.open_ok(0);
    auto renderer = testing::headless_renderer(64, 64);
    for (const auto& name : game.facts.images) {
        store->request_image(name, {});
        store->request_image(name, {});  // a second request starts nothing
    }
    EXPECT_EQ(store->pending_images.size(), game.facts.images.size());
    // Every load has run (and sent its result) before the first poll, so the polls
    // are bounded by their quota and not by what happened to arrive.
    ASSERT_TRUE(wait_until([&] { return store->image_loaders().queued() == 0 && store->image_loaders().running_threads() == 0; }));
    const auto finished = poll_all(*store, *renderer);
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished.front(), AssetStore::kImagesPerPoll);
    for (size_t n : finished) EXPECT_LE(n, AssetStore::kImagesPerPoll);
    EXPECT_EQ(store->texture_cache.size(), game.facts.images.size());
    EXPECT_EQ(store->recent_textures.size(), game.facts.images.size());
    for (const auto& name : game.facts.images) EXPECT_TRUE(store->texture_cache.at(name).image) << name;

    // Cached: the request starts nothing and the texture is the cached one, now in use.
    store->request_image("IMG0001", {});
    EXPECT_TRUE(store->pending_images.empty());
    const auto cached = store->texture_cache.at("IMG0001").image;
    EXPECT_EQ(store->texture(*renderer, "img0001", {}), cached);
    EXPECT_EQ(std::count(store->recent_textures.begin(), store->recent_textures.end(), "IMG0001"), 0);
    EXPECT_EQ(store->texture_bytes, [&] {
        uint64_t sum = 0;
        for (const auto& [key, entry] : store->texture_cache) sum += entry.image ? image_byte_size(*entry.image) : 0;
        return sum;
    }());
}

TEST_F(AssetStoreTest, TextureWaitsForOrTakesBackAPendingLoad) {
    SampleGame game(0);
    auto store = game.open_ok();
    auto renderer = testing::headless_renderer(64, 64);
    store->request_image("IMG0002", {});
    ASSERT_EQ(store->pending_images.size(), 1u);
    const auto image = store->texture(*renderer, "IMG0002", {});
    ASSERT_TRUE(image);
    EXPECT_TRUE(store->pending_images.empty());
    EXPECT_EQ(image->texture->width, 48u);

    // A missing image is cached as absent with one warning.
    log::ScopedCapture capture;
    EXPECT_FALSE(store->texture(*renderer, "NOPE", {}));
    EXPECT_FALSE(store->texture(*renderer, "NOPE", {}));
    const auto records = capture.capture().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "image NOPE: not found");
    EXPECT_EQ(store->missing_texture_names(32), std::vector<std::string>{"NOPE"});
}

// A loader thread that never answers (stuck on slow storage, say) costs the worker a
// bounded wait: it decodes the image or the sound itself, and the thread's result,
// should it come, goes nowhere.
TEST_F(AssetStoreTest, AStuckLoaderThreadCostsABoundedWait) {
    SampleGame game(0);
    auto store = game.open_ok();
    auto renderer = testing::headless_renderer(64, 64);
    // Pending loads as a loader thread holds them: not queued, so not taken back. The
    // sending ends stay with a watchdog that lets go after 10 s, so that a wait with
    // no bound ends the test instead of hanging it.
    auto [image_tx, image_rx] = make_channel<ImageDecodeResult>(0);
    auto image = std::make_unique<PendingImageLoad>();
    image->receiver = std::move(image_rx);
    image->name = "IMG0002";
    image->stamp = store->language_stamp("IMG0002");
    image->job = std::make_shared<LoaderJob>();
    store->pending_images.emplace("IMG0002", std::move(image));
    auto [sound_tx, sound_rx] = make_channel<Result<SharedSound>>(0);
    auto sound = std::make_unique<PendingSoundLoad>();
    sound->receiver = std::move(sound_rx);
    sound->name = "voice01";
    sound->job = std::make_shared<LoaderJob>();
    store->pending_sounds.emplace("voice01", std::move(sound));
    auto [done_tx, done_rx] = make_channel<int>(0);
    std::thread watchdog([done = std::move(done_rx), image_tx = std::move(image_tx), sound_tx = std::move(sound_tx)]() mutable {
        (void)done.recv_timeout(std::chrono::seconds(10));
        image_tx = {};
        sound_tx = {};
    });

    const auto start = std::chrono::steady_clock::now();
    const auto texture = store->texture(*renderer, "IMG0002", {});
    const auto voice = store->stream_sound("voice01");
    const auto waited = std::chrono::steady_clock::now() - start;
    done_tx = {};
    watchdog.join();

    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->texture->width, 48u);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->rate, 48000u);
    EXPECT_TRUE(store->pending_images.empty());
    EXPECT_TRUE(store->pending_sounds.empty());
    EXPECT_LT(waited, std::chrono::seconds(5)) << "two waits of " << AssetStore::kLoadWaitMs << " ms each";
}

TEST_F(AssetStoreTest, LanguageChangeMakesTexturesStale) {
    SampleGame game(1);
    auto store = game.open_ok(0);
    auto renderer = testing::headless_renderer(64, 64);
    const auto ja = store->texture(*renderer, "IMG0004", {});
    ASSERT_TRUE(ja);
    ASSERT_TRUE(store->texture(*renderer, "IMG0003", {}));
    ASSERT_EQ(*store->set_language(1), true);
    // The language-dependent image left the cache; the other one stayed.
    EXPECT_FALSE(store->texture_cache.contains("IMG0004"));
    EXPECT_TRUE(store->texture_cache.contains("IMG0003"));

    // A load requested under the old language is dropped when it arrives.
    store->request_image("IMG0004", {});
    EXPECT_EQ(store->pending_images.at("IMG0004")->stamp, (LanguageStamp{1, 4}));
    store->pending_images.at("IMG0004")->stamp = LanguageStamp{0, 4};
    poll_all(*store, *renderer);
    EXPECT_FALSE(store->texture_cache.contains("IMG0004"));
    const auto en = store->texture(*renderer, "IMG0004", {});
    ASSERT_TRUE(en);
    EXPECT_NE(en, ja);
}

TEST_F(AssetStoreTest, TrimKeepsRecentAndUsedTextures) {
    SampleGame game(0);
    auto store = game.open_ok();
    auto shared = std::make_shared<const ImageTexture>();
    for (int i = 0; i < 401; ++i) store->texture_cache_insert(fmt::format("K{:03}", i), shared);
    store->trim_texture_cache(400);
    store->trim_texture_cache(400);  // old enough now, but all shared by `shared`: nothing goes
    EXPECT_EQ(store->texture_cache.size(), 401u);

    // Inserted (used) since the last trim: kept even above the limit.
    for (int i = 0; i < 401; ++i)
        store->texture_cache_insert(fmt::format("K{:03}", i), std::make_shared<const ImageTexture>());
    store->trim_texture_cache(400);
    EXPECT_EQ(store->texture_cache.size(), 401u);
    // Not used since: the oldest candidate goes; a prefetched key is protected.
    store->touch_recent_name("K000");
    store->trim_texture_cache(400);
    EXPECT_EQ(store->texture_cache.size(), 400u);
    EXPECT_TRUE(store->texture_cache.contains("K000"));
    EXPECT_FALSE(store->texture_cache.contains("K001"));
    EXPECT_TRUE(store->texture_cache.contains("K002"));

    // The recent queue holds 64 keys; older ones are pushed out.
    for (int i = 0; i < 70; ++i) store->touch_recent_name(fmt::format("R{}", i));
    EXPECT_EQ(store->recent_textures.size(), AssetStore::kRecentTextures);
    EXPECT_EQ(store->recent_textures.front(), "R6");

    const auto held = store->texture_cache.at("K005").image;
    store->drop_unused_textures();
    EXPECT_EQ(store->texture_cache.size(), 1u);  // the one still held elsewhere
    EXPECT_TRUE(store->texture_cache.contains("K005"));
    EXPECT_TRUE(store->recent_textures.empty());
}

TEST_F(AssetStoreTest, TrimByBytes) {
    SampleGame game(0);
    auto store = game.open_ok();
    auto renderer = testing::headless_renderer(64, 64);
    // Three real textures and absent entries; pretend each texture weighs 3/8 of the bound,
    // so that two fit in it and three do not.
    constexpr uint64_t kWeight = AssetStore::kTextureByteBound / 8 * 3;
    for (const char* name : {"IMG0001", "IMG0002", "IMG0003"}) ASSERT_TRUE(store->texture(*renderer, name, {}));
    store->texture_cache_insert("ABSENT", nullptr);
    for (auto& [key, entry] : store->texture_cache) {
        if (!entry.image) continue;
        store->texture_bytes += kWeight - entry.bytes;
        entry.bytes = kWeight;
    }
    store->trim_texture_cache(400);  // everything is newer than the first trim
    EXPECT_EQ(store->texture_cache.size(), 4u);
    store->trim_texture_cache(400);
    // Three weights: the oldest texture goes, the absent entry weighs nothing and stays.
    EXPECT_EQ(store->texture_cache.size(), 3u);
    EXPECT_FALSE(store->texture_cache.contains("IMG0001"));
    EXPECT_TRUE(store->texture_cache.contains("ABSENT"));
    EXPECT_EQ(store->texture_bytes, 2 * kWeight);

    // Over the bound with only recent candidates left, the oldest recent one goes too.
    store->touch_recent_name("IMG0002");
    store->touch_recent_name("IMG0003");
    ASSERT_TRUE(store->texture(*renderer, "IMG0004", {}));
    auto& fourth = store->texture_cache.at("IMG0004");
    store->texture_bytes += kWeight - fourth.bytes;
    fourth.bytes = kWeight;
    store->trim_texture_cache(400);
    EXPECT_FALSE(store->texture_cache.contains("IMG0002"));
    EXPECT_TRUE(store->texture_cache.contains("IMG0003"));
    EXPECT_TRUE(store->texture_cache.contains("IMG0004"));
    EXPECT_EQ(std::count(store->recent_textures.begin(), store->recent_textures.end(), "IMG0002"), 0);
    EXPECT_EQ(store->texture_bytes, 2 * kWeight);
}

TEST_F(AssetStoreTest, HighDefinitionTexturesHaveTheirOwnKey) {
    SampleGame game(2);
    auto store = game.open_ok();
    auto renderer = testing::headless_renderer(64, 64);
    const auto hd = store->hd_texture(*renderer, "IMG0001");
    ASSERT_TRUE(hd);
    EXPECT_EQ(hd->size, (std::array<float, 2>{48, 48}));
    const auto plain = store->texture(*renderer, "IMG0001", {});
    ASSERT_TRUE(plain);
    EXPECT_NE(plain, hd);
    EXPECT_TRUE(store->texture_cache.contains("HD IMG0001"));
    EXPECT_EQ(store->hd_texture(*renderer, "IMG0001"), hd);
}

}  // namespace
}  // namespace ostrel::assets::test
