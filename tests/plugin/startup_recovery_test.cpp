// Start-up and device-loss recovery on the worker itself: a worker context of the
// test's own serves Start and Tick requests on the test thread, on the headless GPU
// backend, so a test can reach into the running engine between requests.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assets/asset_store.hpp"
#include "audio/host_pull.hpp"
#include "qvostrel/diagnostics/state_document.hpp"
#include "qvostrel/logging.hpp"
#include "qvostrel/qvostrel.h"
#include "qvostrel/recovery.hpp"
#include "qvostrel/startup.hpp"
#include "qvostrel/worker.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/sound_archive_writer.hpp"
#include "tests/plugin/worker_fixture.hpp"

namespace startup_recovery_test {
namespace {

namespace fs = std::filesystem;
using namespace qvostrel;

// A worker context on a sample game; each request runs to its answer on this thread.
class WorkerHarness : public ::testing::Test {
protected:
    // The log sink is installed last, because it needs the ring that the new worker context
    // brings. Tests then count warnings and search log text in that ring.
    void SetUp() override {
        game = tmp.path() / "game";
        facts = ostrel::testing::place_sample_game(game, 0);
        ctx = test::test_worker_context(game.string(), (tmp.path() / "save").string());
        install_host_log_sink(ctx.log_ring);
    }
    // The engine is destroyed first, while the log sink is still installed, so anything logged on
    // its way out still lands in the ring. The pull side and the sink are process-wide state and
    // are cleared so that the next test starts without them.
    void TearDown() override {
        ctx.engine.reset();
        ostrel::audio::host_pull_clear();
        install_host_log_sink(nullptr);
    }

    // Serves one frame request (Start or Tick) and returns its answer.
    template <typename Make>
    FrameReply serve(Make&& make) {
        // The request is queued before anything reads the channel, since sender and worker loop
        // share this thread; the channel therefore has to hold it without a reader.
        auto [tx, rx] = ostrel::make_channel<WorkerRequest>(2);
        auto [reply_tx, reply_rx] = ostrel::make_reply<FrameReply>();
        // The frame buffer moves into the request and comes back inside a successful answer. After
        // a failed one the member stays empty, and the next request simply sends an empty buffer.
        EXPECT_EQ(tx.send(make(std::move(frame), std::move(reply_tx))), ostrel::SendStatus::Ok);
        {
            auto sender = std::move(tx);  // dropped: the loop ends after the request
        }
        // Runs the worker loop right here until the channel closes. A sender still open at this
        // point would leave the loop waiting for a request that nobody else can send.
        worker_run_session(ctx, rx);
        // Two layers of failure: an empty optional means that no answer came at all, while a reply
        // holding an error is the worker's own refusal. The first is turned into the second, so
        // tests check a single result.
        std::optional<FrameReply> reply = reply_rx.wait();
        if (!reply) return ostrel::fail("no answer");
        if (*reply) frame = (*reply)->frame;
        return std::move(*reply);
    }
    FrameReply start() {
        return serve([](std::vector<uint8_t> f, ostrel::ReplySender<FrameReply> r) {
            return WorkerRequest(req::Start{std::move(f), std::move(r)});
        });
    }
    FrameReply tick() {
        return serve([](std::vector<uint8_t> f, ostrel::ReplySender<FrameReply> r) {
            return WorkerRequest(req::Tick{std::move(f), 0.016, false, std::move(r)});
        });
    }
    // Loud frames of 1024 pulled stereo frames.
    static uint64_t pull_loud_frames() {
        // Two samples per stereo frame: 1024 frames need 2048 values.
        std::vector<int16_t> out(2048);
        return ostrel::audio::host_pull_render(out.data(), out.size(), false).loud_frames;
    }

    // Members are destroyed in reverse order, so the worker context goes before the temporary
    // folder and the headless GPU scope it was used with. Keep these two declared ahead of it.
    test::ScopedHeadlessGpu headless;
    ostrel::testing::TempDir tmp{"worker-harness"};
    fs::path game;
    ostrel::testing::SampleGameFacts facts;
    WorkerContext ctx;
    std::vector<uint8_t> frame;
};

// Text up to the first colon is the scene, the rest is the label. Decimal digits with an optional
// plus sign give an index if they fit 64 bits; everything else stays a name, unchanged. So
// "+7:top" is index 7 with label "top", "S001:a:b" keeps "a:b" whole, and "12:" has an empty
// label, which differs from having none.
TEST(StartScene, Grammar) {
    struct Case {
        const char* text;
        std::optional<uint64_t> index;
        const char* name;  // when not an index
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {"0", 0, "", std::nullopt},
        {"+7:top", 7, "", "top"},
        {"12:", 12, "", ""},
        {"18446744073709551615", UINT64_MAX, "", std::nullopt},
        {"18446744073709551616", std::nullopt, "18446744073709551616", std::nullopt},  // past 64 bits
        {"-3", std::nullopt, "-3", std::nullopt},
        {"+-3", std::nullopt, "+-3", std::nullopt},
        {"+", std::nullopt, "+", std::nullopt},
        {"7a", std::nullopt, "7a", std::nullopt},
        {"S001:a:b", std::nullopt, "S001", "a:b"},
        {":top", std::nullopt, "", "top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StartScene s = parse_start_scene(c.text);
        // The held alternative is asserted before it is read, because std::get throws on the wrong
        // one and would hide which case failed.
        if (c.index) {
            ASSERT_TRUE(std::holds_alternative<uint64_t>(s.scene));
            EXPECT_EQ(std::get<uint64_t>(s.scene), *c.index);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(s.scene));
            EXPECT_EQ(std::get<std::string>(s.scene), c.name);
        }
        EXPECT_EQ(s.label, c.label);
    }
}

// The third case starts by name: "s005:top" resolves to index 5 and sets F822 just as the numeric
// start at 12 does, so the flag follows the resolved index and not the way the scene was written.
TEST_F(WorkerHarness, AStartAtAnIndexOtherThanZeroSetsF822) {
    struct Case {
        const char* scene;
        uint64_t index;
        int32_t f822;
    };
    for (const Case c : {Case{"12", 12, 1}, Case{"0", 0, 0}, Case{"s005:top", 5, 1}}) {
        SCOPED_TRACE(c.scene);
        ctx.config.start_scene = c.scene;
        ASSERT_TRUE(start()) << c.scene;
        ASSERT_TRUE(ctx.engine);
        EXPECT_EQ(ctx.engine->game->scene_index, c.index);
        EXPECT_EQ(ctx.engine->game->var("F822"), c.f822);
        // Dropped so that the next round's Start builds its engine from the new start scene with
        // no earlier one present.
        ctx.engine.reset();
    }
}

TEST_F(WorkerHarness, AGameWithoutBorderPartsWarnsOnce) {
    ASSERT_TRUE(start());
    // The count from a complete game serves as the baseline, so the test doesn't depend on how
    // many unrelated warnings a start gives.
    const uint64_t warnings_with = ctx.log_ring->warnings.load();
    EXPECT_EQ(log_ring_recent_text(*ctx.log_ring, 4000).find("clip inset mask"), std::string::npos);
    ctx.engine.reset();

    ostrel::testing::SampleGameOptions options;
    options.border_parts = false;
    ostrel::testing::place_sample_game(tmp.path() / "plain", 0, options);
    ctx.config.game_root = (tmp.path() / "plain").string();
    ASSERT_TRUE(start());
    // The counter runs on across both starts. The second repeats the baseline and adds one: with 3
    // warnings in the first start, the total must be 7.
    EXPECT_EQ(ctx.log_ring->warnings.load(), 2 * warnings_with + 1);
    const std::string ring = log_ring_recent_text(*ctx.log_ring, 4000);
    EXPECT_NE(ring.find("[WARN qvostrel] clip inset mask optional LUT unavailable: "), std::string::npos) << ring;
}

TEST_F(WorkerHarness, TheClipInsetWarningReachesTheHostAtLevelZero) {
    // Collects the lines for the callback below, which captures nothing and reaches this object
    // only through its user pointer.
    struct Seen {
        std::vector<std::pair<int32_t, std::string>> lines;
    } seen;
    HostCallbacks callbacks{&seen,
                            [](void* user, int32_t level, const char*, const char* line) {
                                static_cast<Seen*>(user)->lines.emplace_back(level, line);
                            },
                            nullptr,
                            {}};
    ostrel::testing::SampleGameOptions options;
    options.border_parts = false;
    ostrel::testing::place_sample_game(tmp.path() / "plain", 0, options);
    const std::string plain = (tmp.path() / "plain").string(), save = (tmp.path() / "save").string();
    HostParams p{};
    p.game_root = plain.c_str();
    p.save_root = save.c_str();
    p.sample_rate = 48000;
    const PluginDescriptor* d = qv_android_engine_plugin_v1();
    // The fixture's own ring is taken out first, so that it is not the installed sink when the
    // plugin instance starts up.
    install_host_log_sink(nullptr);
    PluginHandle* h = d->create(&p, &callbacks);
    // With no handle to ask after a failed create, the error text is fetched with a null one.
    ASSERT_NE(h, nullptr) << d->last_error(nullptr);
    EXPECT_EQ(d->start(h), 0) << d->last_error(h);
    // The collected lines have no lock, so they are read only once the instance is gone.
    d->destroy(h);
    bool found = false;
    for (const auto& [level, line] : seen.lines)
        if (line.find("clip inset mask optional LUT unavailable") != std::string::npos) {
            found = true;
            EXPECT_EQ(level, 0) << line;
        }
    EXPECT_TRUE(found);
}

TEST_F(WorkerHarness, RecoveryKeepsTheSoundTheCountersAndThePointer) {
    // A scene other than the default, so that a rebuilt game merely starting from the beginning
    // would be noticed.
    ctx.config.start_scene = "7";
    ASSERT_TRUE(start());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tick());
    EngineInstance& before = *ctx.engine;
    // Kept as a bare address for an identity check: recovery has to carry this very sound system
    // over to the rebuilt game, not create an equal one.
    ostrel::sound::SoundSystem* sound = before.game->sound.get();
    const auto se = before.game->assets->system_sound(facts.system_sound_ids.at(0));
    ASSERT_TRUE(se);
    sound->play_se(0, "SE_DECIDE", se, true, 1.0f, 0.0, 0.0f);
    sound->submit_frame();
    EXPECT_GT(pull_loud_frames(), 0u);
    before.pointer_x = 321;
    before.pointer_y = 123;
    // Copied by value, since recovery replaces the engine and the reference above must not be used
    // after that tick.
    const uint64_t serial = before.frame_serial, read_back = before.frames_read_back, ticked = before.frames_ticked;

    // The loss is only marked here. The next tick meets it, rebuilds the engine and still has to
    // answer with success.
    before.renderer->device().lose("test loss");
    ASSERT_TRUE(tick());
    ASSERT_TRUE(ctx.engine);
    const EngineInstance& after = *ctx.engine;
    EXPECT_TRUE(after.running);
    EXPECT_FALSE(after.renderer->is_device_lost());
    EXPECT_EQ(after.game->sound.get(), sound);
    EXPECT_GT(pull_loud_frames(), 0u);
    // The tick that recovers delivers one new picture, so the serial and the read-back count each
    // rise by one. It does not advance the game, so the ticked count stays where it was.
    EXPECT_EQ(after.frame_serial, serial + 1);
    EXPECT_EQ(after.frames_read_back, read_back + 1);  // the rebuilt engine's picture
    EXPECT_EQ(after.frames_ticked, ticked);
    EXPECT_EQ(after.pointer_x, 321);
    EXPECT_EQ(after.pointer_y, 123);
    // The position that could be saved before the loss is where the rebuilt game stands.
    EXPECT_EQ(after.game->scene_index, 7u);
    EXPECT_TRUE(after.ui->is_on_game_screen());
    const std::string ring = log_ring_recent_text(*ctx.log_ring, 4000);
    EXPECT_NE(ring.find("[WARN qvostrel] Ostrel Empty device lost; recreating offscreen renderer and restoring state"),
              std::string::npos)
        << ring;
    EXPECT_TRUE(tick());
}

TEST_F(WorkerHarness, RecoveryAfterTheGameFolderWentFaults) {
    // The title resources stay where recovery finds them; the game folder goes.
    const fs::path resources = tmp.path() / "resources";
    fs::create_directories(resources);
    for (const char* name : {"exe_tables_japanese.oxt", "title_tables_japanese.json"})
        fs::copy_file(game / name, resources / name);
    ASSERT_EQ(setenv("OSTREL_RESOURCE_DIR", resources.c_str(), 1), 0);
    ASSERT_TRUE(start());
    const auto se = ctx.engine->game->assets->system_sound(facts.system_sound_ids.at(0));
    ctx.engine->game->sound->play_se(0, "SE_DECIDE", se, true, 1.0f, 0.0, 0.0f);
    ctx.engine->game->sound->submit_frame();
    EXPECT_GT(pull_loud_frames(), 0u);

    // With the folder gone, the device loss forces a recovery that has to reopen archives which no
    // longer exist. Sound is playing at this point, so the silence checked below is a real change.
    fs::remove_all(game);
    ctx.engine->renderer->device().lose("test loss");
    const FrameReply reply = tick();
    // Unset before the fatal assertion that follows, which would otherwise return early and leave
    // the variable set for later tests in this process.
    unsetenv("OSTREL_RESOURCE_DIR");
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().chain().starts_with("reopening Ostrel romfs archives after device loss: "))
        << reply.error().chain();
    // A failed recovery leaves no half-built engine: it is dropped, its sound stops, and the
    // reason stays in the shared status. Later ticks report a session that was not started instead
    // of trying the recovery again.
    EXPECT_FALSE(ctx.engine);
    EXPECT_EQ(pull_loud_frames(), 0u);
    EXPECT_TRUE(ctx.shared_status->data.fault_message->starts_with("reopening Ostrel romfs archives"));
    const FrameReply later = tick();
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().chain(), "QvOstrel session has not been started");
}

// Calls recovery directly, without a request. Having nothing to rebuild counts as success and logs
// no warning.
TEST_F(WorkerHarness, RecoveryWithoutAnEngineDoesNothing) {
    EXPECT_TRUE(recover_from_device_loss(ctx, frame));
    EXPECT_FALSE(ctx.engine);
    EXPECT_EQ(ctx.log_ring->warnings.load(), 0u);
}

TEST_F(WorkerHarness, AFailedHealthPollAfterAResumeRecovers) {
    ASSERT_TRUE(start());
    const uint64_t serial = ctx.engine->frame_serial;
    ctx.engine->renderer->device().lose("lost while paused");
    // Sets the flag that is raised when the host resumes; the next request must consume it, as the
    // check after the tick confirms.
    ctx.resume_check->store(true);
    ASSERT_TRUE(tick());
    EXPECT_FALSE(ctx.resume_check->load());
    ASSERT_TRUE(ctx.engine);
    EXPECT_FALSE(ctx.engine->renderer->is_device_lost());
    // A lower bound only: the recovery gives one new frame, and the test leaves open whether the
    // same request goes on to produce another.
    EXPECT_GE(ctx.engine->frame_serial, serial + 1);
    EXPECT_NE(log_ring_recent_text(*ctx.log_ring, 4000).find("device lost; recreating"), std::string::npos);
}

}  // namespace

namespace {

using json = nlohmann::json;

// The document read back; its text is exactly the compact dump of what it says.
json full_document(WorkerContext& ctx) {
    // The JSON library keeps object keys sorted, so an equal dump shows that the builder wrote its
    // keys in byte order, without spaces and without duplicates.
    const std::string text = build_engine_state_document(ctx, true, std::nullopt, "tick_boundary", std::nullopt);
    json parsed = json::parse(text);
    EXPECT_EQ(parsed.dump(), text);
    return parsed;
}

TEST_F(WorkerHarness, TheFullDocumentIsCutInStepsWhenItIsTooLong) {
    ASSERT_TRUE(start());
    ostrel::game::Game& game = *ctx.engine->game;
    // Layers and variables are emptied so that the document's size depends on the command log, and
    // the number sample on the variables set below.
    for (size_t i = 0; i < ostrel::stage::kLayerSlots; ++i) game.layers.records[i] = ostrel::stage::LayerRecord{};
    game.vars.clear_locals();
    game.vars.clear_globals();
    // F300 to F369 hold 1 to 70, more than the sample takes. The first 64 are kept, F300 to F363;
    // cutting that to its last 16 leaves F348 to F363, which is why F363 must be present and F347
    // absent.
    for (int i = 0; i < 70; ++i) game.vars.set(fmt::format("F{}", 300 + i), i + 1);
    // Refills the whole ring, so nothing remains of the previous case. Each text is three digits
    // plus the padding: 64 entries hold 832 characters at length 10 and 1,280,192 at length 20000,
    // which drives the document through its cutting steps.
    const auto log_commands = [&](size_t length) {
        for (size_t i = 0; i < ostrel::game::CommandLogRing::kCapacity; ++i) {
            ostrel::game::CommandLogEntry& e = game.command_log.push();
            e.pc = i;
            e.text = fmt::format("{:03}", i) + std::string(length, 'x');
        }
    };
    struct Case {
        size_t op_length;
        bool truncated, sections;
        size_t layers, ops, numbers;
    };
    // Fits; the history and the layers go; then only the last 16 ops and numbers stay;
    // then the sections and the ops go too.
    for (const Case c : {Case{10, false, true, 40, 64, 64}, Case{500, true, true, 16, 64, 64},
                         Case{3000, true, true, 16, 16, 16}, Case{20000, true, false, 0, 0, 16}}) {
        SCOPED_TRACE(c.op_length);
        log_commands(c.op_length);
        const json d = full_document(ctx);
        EXPECT_EQ(d["capture"]["truncated"], c.truncated);
        ASSERT_EQ(d["execution"]["recentOps"].size(), c.ops);
        // Guarded because back() on an empty array is undefined.
        if (c.ops) {
            EXPECT_EQ(d["execution"]["recentOps"].back()["pc"], 63);
        }
        EXPECT_EQ(d["data"]["sampleNumbers"].size(), c.numbers);
        EXPECT_EQ(d["engineSpecific"].contains("game"), c.sections);
        EXPECT_EQ(d["engineSpecific"].contains("ui"), c.sections);
        if (c.numbers == 16) {
            EXPECT_TRUE(d["data"]["sampleNumbers"].contains("F363"));
            EXPECT_FALSE(d["data"]["sampleNumbers"].contains("F347"));
        }
        // The last step also empties the recent logs. The round ends here, since indexing the
        // missing game section of a const document would be undefined.
        if (!c.sections) {
            EXPECT_TRUE(d["faultContext"]["recentLogs"].empty());
            continue;
        }
        const json& g = d["engineSpecific"]["game"];
        EXPECT_EQ(g["media"]["layers"].size(), c.layers);
        EXPECT_EQ(g["execution"]["cmdHistory"].size(), c.truncated ? 0u : 64u);
        EXPECT_EQ(g["data"]["sampleNumbers"].size(), 64u);  // only the top-level sample is cut
    }
}

// Missing resources share one list of 32 entries, images first and sounds in what room is left.
// With 40 images no sound fits; with 10 images, 22 of the 30 sounds do.
TEST_F(WorkerHarness, TheFullDocumentCopiesTheGameAndScreenSections) {
    ASSERT_TRUE(start());
    EngineInstance& e = *ctx.engine;
    // 40 stacked screens: 32 names and 32 call-stack entries.
    e.ui->screen_stack.assign(40, ostrel::ui::Screen::Gallery{});
    struct Case {
        int images, sounds;
        size_t image_entries, sound_entries;
    };
    for (const Case c : {Case{40, 5, 32, 0}, Case{10, 30, 10, 22}}) {
        SCOPED_TRACE(c.images);
        auto& assets = *e.game->assets;
        assets.texture_cache.clear();
        assets.sound_cache.clear();
        // A cache entry with a null value stands for a resource that failed to load, and these are
        // what the document lists as missing.
        for (int i = 0; i < c.images; ++i) assets.texture_cache[fmt::format("IMG{:02}", i)].image = nullptr;
        for (int i = 0; i < c.sounds; ++i) assets.sound_cache[fmt::format("SND{:02}", i)] = nullptr;
        const json d = full_document(ctx);
        const json& missing = d["io"]["missingResources"];
        ASSERT_EQ(missing.size(), c.image_entries + c.sound_entries);
        EXPECT_EQ(missing[0], "image:IMG00");
        if (c.sound_entries) {
            EXPECT_EQ(missing[c.image_entries], "sound:SND00");
        }
        EXPECT_EQ(d["engineSpecific"]["ui"]["stack"].size(), 32u);
        EXPECT_EQ(d["execution"]["callStack"].size(), 32u);
        EXPECT_EQ(d["execution"]["callStack"][0]["label"], "gallery");
        EXPECT_EQ(d["execution"]["activeScript"], d["engineSpecific"]["game"]["execution"]["sceneName"]);
    }
}

TEST_F(WorkerHarness, TheGameSectionsFaultFollowsARestart) {
    ASSERT_TRUE(start());
    ctx.engine->game->fatal_error = "movie restart /srv/games/movie/op.mp4: gone";
    json fault = full_document(ctx)["engineSpecific"]["game"]["fault"];
    ASSERT_TRUE(fault["fatalError"].is_string());
    EXPECT_EQ(fault["fatalError"].get<std::string>().find("/srv/games"), std::string::npos);  // redacted
    ctx.engine.reset();
    {
        std::lock_guard lock(ctx.shared_status->lock);
        // The game's own error went with its engine, but this text lives in the shared status and
        // outlasts it. Left there, it must not make the restarted engine look faulted.
        ctx.shared_status->data.fault_message = "the earlier engine's fault";
    }
    ASSERT_TRUE(start());
    const json d = full_document(ctx);
    EXPECT_TRUE(d["engineSpecific"]["game"]["fault"]["fatalError"].is_null());
    EXPECT_NE(d["execution"]["phase"], "faulted");
}

TEST_F(WorkerHarness, TheGamesFatalErrorIsTheFaultBeforeTheNextFrameReportsIt) {
    ASSERT_TRUE(start());
    ASSERT_EQ(full_document(ctx)["capture"]["status"], "ok");
    // 638 characters, so the message is still over the 512 limit even after the path is redacted.
    // Both the cut and the redaction are therefore seen on the same text.
    const std::string long_text = "script died at /srv/games/allscr.mrg: " + std::string(600, 'x');
    ctx.engine->game->fatal_error = long_text;
    // An older cached fault must not hide the game's current error: the second round caches one
    // and expects the same message as before.
    for (const char* cached : {"", "an older fault"}) {
        SCOPED_TRACE(cached);
        if (*cached) {
            std::lock_guard lock(ctx.shared_status->lock);
            ctx.shared_status->data.fault_message = cached;
        }
        const json d = full_document(ctx);
        EXPECT_EQ(d["execution"]["phase"], "faulted");
        EXPECT_EQ(d["capture"]["status"], "fault_cached");
        const std::string message = d["faultContext"]["lastErrorMessage"];
        EXPECT_EQ(message.size(), 512u);
        EXPECT_TRUE(message.starts_with("script died at ")) << message;
        EXPECT_EQ(message.find("/srv/games"), std::string::npos) << message;
    }
    // A fault handed to the builder comes before the game's.
    const json handed = json::parse(
        build_engine_state_document(ctx, true, "fault_cached", "fault_handler", std::string_view("the handed fault")));
    EXPECT_EQ(handed["faultContext"]["lastErrorMessage"], "the handed fault");
}

// The blocks of the published text layout.
size_t published_blocks(ostrel::text::TextLayoutStore& store) {
    // Stays zero if the reader never calls back, so a layout that was not published counts as
    // having no blocks.
    size_t count = 0;
    (void)ostrel::text::text_layout_read(store, [&](uint64_t, bool, ostrel::text::TextLayoutState& state) {
        count = state.blocks.size();
        return 0;
    });
    return count;
}

TEST_F(WorkerHarness, TheTextLayoutCarriesTheDialogueOnlyOnTheGameScreen) {
    ctx.config.start_scene = ostrel::testing::kMessageSceneName;
    ASSERT_TRUE(start());
    // Ticks only until the first block appears, at most 120 times, which is 1.92 seconds of game
    // time at 0.016 each.
    for (int i = 0; i < 120 && published_blocks(*ctx.text_layout) == 0; ++i) ASSERT_TRUE(tick());
    ASSERT_GT(published_blocks(*ctx.text_layout), 0u) << "the scene's message never showed";
    ctx.engine->ui->screen = ostrel::ui::Screen::Menu{};
    ASSERT_TRUE(tick());
    EXPECT_EQ(published_blocks(*ctx.text_layout), 0u);
    // The refresh the host asks for when it turns tracking on follows the same rule.
    ostrel::text::text_layout_clear(*ctx.text_layout);
    publish_text_layout(*ctx.engine);
    EXPECT_EQ(published_blocks(*ctx.text_layout), 0u);
    // The message is still held by the game while another screen is up, so returning to the game
    // screen and publishing brings it back without a tick.
    ctx.engine->ui->screen = ostrel::ui::Screen::Game{};
    publish_text_layout(*ctx.engine);
    EXPECT_GT(published_blocks(*ctx.text_layout), 0u);
}

}  // namespace
}  // namespace startup_recovery_test
