// One engine frame of an idle sample game and one audio pull of 256 frames, with the
// heap allocations each makes once warm; the title screen's ticks with its movie beside
// the same title without it; start to first frame and the game-folder
// inspection on a sample game scaled to a real title's counts; the full engine-state
// document beside a plain dump of the same JSON value.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "support/allocation_counter.hpp"
#include "support/process_cpu.hpp"

#include "audio/host_pull.hpp"
#include "base/channel.hpp"
#include "base/thread.hpp"
#include "qvostrel/qvostrel.h"
#include "qvostrel/session.hpp"
#include "assets/files.hpp"
#include "format/scene_table.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"
#include "plugin/worker_fixture.hpp"
#include "qvostrel/diagnostics/state_document.hpp"
#include "game/game.hpp"
#include "globals/engine_globals.hpp"
#include "testing/savedata_fixtures.hpp"

namespace {

class Sine : public ostrel::audio::HostPullRenderer {
public:
    void start_processing() override {}
    void process(float* out, size_t frames, size_t channels) override {
        for (size_t f = 0; f < frames; ++f) {
            const float v = 0.25f * std::sin(phase_);
            phase_ += 0.0576f;
            if (phase_ > 6.2831853f) phase_ -= 6.2831853f;
            for (size_t c = 0; c < channels; ++c) out[f * channels + c] = v;
        }
    }

private:
    float phase_ = 0;
};

// A started session on the first title's sample game, through the descriptor.
struct Running {
    ostrel::testing::TempDir tmp{"bench-session"};
    std::string game = (tmp.path() / "game").string();
    std::string save = (tmp.path() / "save").string();
    const PluginDescriptor* d = qv_android_engine_plugin_v1();
    PluginHandle* h = nullptr;
    Running() {
        ostrel::testing::write_sample_game(game, 0);
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        p.sample_rate = 48000;
        h = d->create(&p, nullptr);
        if (h == nullptr || d->start(h) != 0) std::abort();
    }
    ~Running() { d->destroy(h); }
};

// The same below the descriptor, where the frame timings can be read.
struct RunningSession {
    ostrel::testing::TempDir tmp{"bench-session"};
    std::string game = (tmp.path() / "game").string();
    std::string save = (tmp.path() / "save").string();
    qvostrel::Session* s = nullptr;
    explicit RunningSession(double render_scale) {
        ostrel::testing::write_sample_game(game, 0);
        qvostrel::SessionCreateConfig c;
        c.game_root = game.c_str();
        c.save_root = save.c_str();
        c.sample_rate = 48000;
        c.render_scale = render_scale;
        s = qvostrel::qvostrel_create(&c, nullptr, nullptr);
        if (s == nullptr || qvostrel::Session::start(s) != 0) std::abort();
    }
    ~RunningSession() { qvostrel::Session::shutdown(s); }
};

constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// CPU time the threads of this process with this name have run, from the kernel's
// scheduler record (an ended session's worker may linger under the same name).
std::chrono::nanoseconds thread_cpu_time(const std::string& name) {
    namespace fs = std::filesystem;
    std::chrono::nanoseconds total{0};
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (!std::getline(comm, line) || line != name) continue;
        std::ifstream stat(task.path() / "schedstat");
        int64_t on_cpu_ns = 0;
        stat >> on_cpu_ns;
        total += std::chrono::nanoseconds(on_cpu_ns);
    }
    return total;
}

// The engine's own split of a frame (update, composition, read-back), summed over ticks.
struct FrameTimingSum {
    qvostrel::FrameTimings sum;
    void add(qvostrel::Session* s) {
        const qvostrel::FrameTimings t = qvostrel::Session::timings_of(s);
        sum.update_ms += t.update_ms;
        sum.compose_ms += t.compose_ms;
        sum.readback_ms += t.readback_ms;
    }
    void report(benchmark::State& state) const {
        const double n = double(state.iterations());
        state.counters["update_ms"] = sum.update_ms / n;
        state.counters["compose_ms"] = sum.compose_ms / n;
        state.counters["readback_ms"] = sum.readback_ms / n;
    }
};

using ostrel::bench::process_cpu_ms;

std::chrono::nanoseconds this_thread_cpu_time() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// One engine frame of an idle game (the sample scene waits for a click) as a tick
// round trip, split into the engine's update, composition and read-back, beside the
// 16.7 ms budget of a 60 Hz display; llvmpipe renders.
void BM_IdleEngineFrame(benchmark::State& state) {
    RunningSession r(double(state.range(0)) / 100.0);
    // Warm-up: the window fades in and the text reveals before the picture holds still.
    for (int i = 0; i < 300; ++i) qvostrel::Session::tick(r.s, 1.0 / 60.0);
    FrameTimingSum timings;
    const auto worker_before = thread_cpu_time("qvostrel-worker");
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        if (qvostrel::Session::tick(r.s, 1.0 / 60.0) != 1) std::abort();
        timings.add(r.s);
    }
    const double n = double(state.iterations());
    state.counters["allocs_per_frame"] = double(ostrel::bench::allocation_count() - before) / n;
    const std::chrono::duration<double, std::milli> worker = thread_cpu_time("qvostrel-worker") - worker_before;
    state.counters["worker_cpu_ms"] = worker.count() / n;
    timings.report(state);
    state.counters["budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_IdleEngineFrame)->Arg(100)->Arg(150)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first title's title screen on its sample (the story's files, a save with the
// prologue played, started past the intro), with its looping background movie or, as
// the reference, without it (the movie files left out, so that the title draws its
// background picture in the movie's place).
struct TitleSession {
    ostrel::testing::TempDir tmp{"bench-title"};
    std::string game = (tmp.path() / "game").string();
    std::string save = (tmp.path() / "save").string();
    qvostrel::Session* s = nullptr;
    explicit TitleSession(bool movie) {
        ostrel::testing::SampleGameOptions options;
        options.story = true;
        ostrel::testing::write_sample_game(game, 0, options);
        if (!movie)
            for (int n = 1; n <= 4; ++n) std::filesystem::remove(tmp.path() / "game" / "movie" / ("titlebg" + std::to_string(n) + ".mp4"));
        ostrel::set_title_variant(0);
        std::filesystem::create_directories(save);
        const auto image = ostrel::testing::prologue_played_image();
        ostrel::testing::write_file(tmp.path() / "save" / "savedata000",
                                    std::vector<uint8_t>(image.bytes().begin(), image.bytes().end()));
        qvostrel::SessionCreateConfig c;
        c.game_root = game.c_str();
        c.save_root = save.c_str();
        c.sample_rate = 48000;
        c.skip_intro = 1;
        s = qvostrel::qvostrel_create(&c, nullptr, nullptr);
        if (s == nullptr || qvostrel::Session::start(s) != 0) std::abort();
    }
    ~TitleSession() { qvostrel::Session::shutdown(s); }
};

constexpr int kTitleTicks = 1200;
constexpr double kTitleMovieGoal = 1.6;

// Processor time of the whole process (every thread: the worker, the movie's decoding
// and the software rasteriser's) per tick over 1,200 ticks of the title, after 300 ticks
// in which it fades in; with the engine's split of a tick beside it.
struct TitleTicks {
    double cpu_ms = 0;
    FrameTimingSum timings;
};
TitleTicks title_ticks(bool movie) {
    TitleSession t(movie);
    for (int i = 0; i < 300; ++i) qvostrel::Session::tick(t.s, 1.0 / 60.0);
    TitleTicks out;
    const double cpu0 = process_cpu_ms();
    for (int i = 0; i < kTitleTicks; ++i) {
        if (qvostrel::Session::tick(t.s, 1.0 / 60.0) != 1) std::abort();
        out.timings.add(t.s);
    }
    out.cpu_ms = (process_cpu_ms() - cpu0) / kTitleTicks;
    return out;
}

// The title frame with its movie playing beside the same title without the movie, one
// after the other in each iteration (a process holds one session at a time). The
// iteration time is both sides' wall time; the counters are CPU per tick and their
// ratio beside its goal (a 30 fps movie on a 60 Hz tick is composed once per picture).
void BM_TitleFrameWithMovie(benchmark::State& state) {
    double movie_ms = 0, plain_ms = 0, compose_ms = 0, plain_compose_ms = 0;
    for (auto _ : state) {
        const TitleTicks plain = title_ticks(false);
        const TitleTicks movie = title_ticks(true);
        plain_ms += plain.cpu_ms;
        movie_ms += movie.cpu_ms;
        plain_compose_ms += plain.timings.sum.compose_ms / kTitleTicks;
        compose_ms += movie.timings.sum.compose_ms / kTitleTicks;
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms_per_tick"] = movie_ms / n;
    state.counters["no_movie_cpu_ms_per_tick"] = plain_ms / n;
    state.counters["compose_ms"] = compose_ms / n;
    state.counters["no_movie_compose_ms"] = plain_compose_ms / n;
    state.counters["ratio"] = movie_ms / plain_ms;
    state.counters["goal_ratio"] = kTitleMovieGoal;
}
BENCHMARK(BM_TitleFrameWithMovie)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Calls made as a 60 Hz host makes them: one at the start of each 16.7 ms frame of the
// benchmark's iterations, so each hand-off finds the other side asleep. The iteration
// time is the call alone; the host thread's processor time inside the calls (without
// the pacing sleep, which a host pays whatever the engine does) is summed apart.
// Beside it, a reference call may be made in the same frame (first on every other
// frame), timed the same way on its own: the two then meet the same machine.
struct CallTimes {
    std::chrono::nanoseconds host_cpu{0};
    std::vector<double> calls_us;
    // Runs the call; its time in seconds.
    template <typename Call>
    double time(Call& call) {
        const auto start = std::chrono::steady_clock::now();
        const auto cpu_start = this_thread_cpu_time();
        call();
        host_cpu += this_thread_cpu_time() - cpu_start;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        calls_us.push_back(took.count() * 1e6);
        return took.count();
    }
    double host_cpu_us(double n) const { return std::chrono::duration<double, std::micro>(host_cpu).count() / n; }
    double p90_us() {
        std::ranges::sort(calls_us);
        return calls_us[calls_us.size() * 9 / 10];
    }
    // The host's processor time per call, and the calls' median and 90th percentile,
    // under the counters' names with `prefix` before them.
    void report(benchmark::State& state, const std::string& prefix = "") {
        state.counters[prefix + "host_tick_cpu_us"] = host_cpu_us(double(state.iterations()));
        std::ranges::sort(calls_us);
        state.counters[prefix + "tick_p50_us"] = calls_us[calls_us.size() / 2];
        state.counters[prefix + "tick_p90_us"] = calls_us[calls_us.size() * 9 / 10];
    }
};

struct PacedCalls {
    CallTimes main, reference;

    // `after` runs after each frame's calls, outside the timing.
    template <typename Call, typename Reference, typename After>
    void run_beside(benchmark::State& state, Call call, Reference reference_call, After after) {
        const auto frame = std::chrono::nanoseconds(static_cast<int64_t>(1e9 / 60.0));
        main.calls_us.reserve(size_t(state.max_iterations));
        reference.calls_us.reserve(size_t(state.max_iterations));
        auto next = std::chrono::steady_clock::now() + frame;
        bool reference_first = false;
        for (auto _ : state) {
            std::this_thread::sleep_until(next);
            next += frame;
            if (reference_first) reference.time(reference_call);
            state.SetIterationTime(main.time(call));
            if (!reference_first) reference.time(reference_call);
            reference_first = !reference_first;
            after();
        }
    }
    template <typename Call, typename After>
    void run(benchmark::State& state, Call call, After after) {
        bool none = false;
        run_beside(state, call, [&none] { none = true; }, after);
        reference = {};
    }
    void report(benchmark::State& state) { main.report(state); }
};

// The floor of any idle tick made as a round trip between two threads: a thread serves
// requests from the session's kind of channel and answers each through a reply slot,
// with the session's polls; the host's thread sends one request and waits for its
// answer.
class BareHandOff {
public:
    BareHandOff() {
        auto [tx, rx] = ostrel::make_channel<Request>(qvostrel::kRequestQueueCapacity, qvostrel::kRequestSpin);
        tx_ = std::move(tx);
        auto server = ostrel::spawn_named("bench-server", 0, [rx = std::make_shared<ostrel::Receiver<Request>>(
                                                                  std::move(rx))] {
            while (std::optional<Request> r = rx->recv()) (void)r->reply.send(1);
        });
        if (!server) std::abort();
        server_ = std::move(*server);
    }
    ~BareHandOff() {
        tx_ = {};  // the server's loop ends without senders
        (void)server_.join();
    }
    void call() {
        auto [reply_tx, reply_rx] = slot_.arm();
        if (tx_.try_send(Request{std::move(reply_tx)}) != ostrel::SendStatus::Ok) std::abort();
        if (!reply_rx.wait_for(std::chrono::seconds(10))) std::abort();
    }
    std::chrono::nanoseconds server_cpu() const { return server_.cpu_time().value_or(std::chrono::nanoseconds{0}); }

private:
    struct Request {
        ostrel::ReplySender<int> reply;
    };
    ostrel::Sender<Request> tx_;
    ostrel::ReplySlot<int> slot_{qvostrel::kAnswerSpin};
    ostrel::NamedThread server_;
};

constexpr double kPacedGoal = 1.3;

// The idle tick as a 60 Hz host sees it: 600 ticks, each at the start of its own frame,
// with the bare hand-off (BareHandOff) made in the same frames beside it. The time is
// the tick call alone (median and 90th percentile beside the mean); the CPU counters
// are what the host's thread and the worker spend per frame, the wait between frames
// included (the bare hand-off's calls left out), and the host's share inside the tick
// call alone. The hand-off's counters carry the same names after "hand_off_", and the
// ratios of the two (the host's call plus the serving thread, per frame; the calls' 90th
// percentile) stand beside their goal.
void BM_IdleEngineFramePaced(benchmark::State& state) {
    RunningSession r(double(state.range(0)) / 100.0);
    for (int i = 0; i < 300; ++i) qvostrel::Session::tick(r.s, 1.0 / 60.0);
    BareHandOff hand_off;
    FrameTimingSum timings;
    PacedCalls paced;
    const auto host_before = this_thread_cpu_time();
    const auto worker_before = thread_cpu_time("qvostrel-worker");
    const auto server_before = hand_off.server_cpu();
    paced.run_beside(
        state, [&] { if (qvostrel::Session::tick(r.s, 1.0 / 60.0) != 1) std::abort(); }, [&] { hand_off.call(); },
        [&] { timings.add(r.s); });
    const double n = double(state.iterations());
    const std::chrono::duration<double, std::micro> host = this_thread_cpu_time() - host_before - paced.reference.host_cpu;
    const std::chrono::duration<double, std::micro> worker = thread_cpu_time("qvostrel-worker") - worker_before;
    const std::chrono::duration<double, std::micro> served = hand_off.server_cpu() - server_before;
    state.counters["host_cpu_us_per_frame"] = host.count() / n;
    state.counters["worker_cpu_us_per_frame"] = worker.count() / n;
    state.counters["hand_off_worker_cpu_us_per_frame"] = served.count() / n;
    const double engine_cpu = paced.main.host_cpu_us(n) + worker.count() / n;
    const double hand_off_cpu = paced.reference.host_cpu_us(n) + served.count() / n;
    state.counters["cpu_ratio"] = engine_cpu / hand_off_cpu;
    state.counters["p90_ratio"] = paced.main.p90_us() / paced.reference.p90_us();
    state.counters["goal_ratio"] = kPacedGoal;
    paced.main.report(state);
    paced.reference.report(state, "hand_off_");
    timings.report(state);
}
BENCHMARK(BM_IdleEngineFramePaced)->Arg(100)->Arg(150)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The reference of the row above on its own (the row above also makes it beside each
// tick): the same paced hand-off with no engine behind it, its counters named as the
// engine row's.
void BM_PacedHandOffAlone(benchmark::State& state) {
    BareHandOff hand_off;
    PacedCalls paced;
    const auto host_before = this_thread_cpu_time();
    const auto server_before = hand_off.server_cpu();
    paced.run(state, [&] { hand_off.call(); }, [] {});
    const double n = double(state.iterations());
    const std::chrono::duration<double, std::micro> host = this_thread_cpu_time() - host_before;
    const std::chrono::duration<double, std::micro> served = hand_off.server_cpu() - server_before;
    state.counters["host_cpu_us_per_frame"] = host.count() / n;
    state.counters["worker_cpu_us_per_frame"] = served.count() / n;
    paced.report(state);
}
BENCHMARK(BM_PacedHandOffAlone)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AudioPull256(benchmark::State& state) {
    Running r;
    ostrel::audio::host_pull_register(std::make_unique<Sine>());
    std::vector<int16_t> buffer(512);
    for (int i = 0; i < 100; ++i) r.d->audio_pull(r.h, buffer.data(), nullptr, 256);
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        r.d->audio_pull(r.h, buffer.data(), nullptr, 256);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["allocs_per_pull"] =
        benchmark::Counter(double(ostrel::bench::allocation_count() - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_AudioPull256);

// The game-folder inspection of a sample game scaled to about 550 scenes, beside its
// reference: reading and decoding the scene archive alone (the bulk of the work).
struct ScaledGame {
    ostrel::testing::TempDir dir{"bench-inspect"};
    ScaledGame() {
        ostrel::testing::SampleGameOptions options;
        options.extra_scenes = 540;
        options.extra_image_names = 10000;
        ostrel::testing::write_sample_game(dir.path(), 0, options);
    }
};

const ScaledGame& scaled_game() {
    static const ScaledGame game;
    return game;
}

void BM_InspectGame550Scenes(benchmark::State& state) {
    const std::string folder = scaled_game().dir.path().string();
    std::vector<char> out(4096);
    for (auto _ : state) {
        if (qvostrel_inspect_game(folder.c_str(), out.data(), out.size()) != 1) std::abort();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_InspectGame550Scenes)->Unit(benchmark::kMillisecond);

constexpr double kStartGoalMs = 250.0;

// Start to the first frame (the start request: opening the game, building the engine
// and rendering once) on the scaled game, beside a goal of 250 ms; the session is made
// and ended outside the timing.
void BM_StartToFirstFrame(benchmark::State& state) {
    const std::string folder = scaled_game().dir.path().string();
    ostrel::testing::TempDir save("bench-start");
    const std::string save_root = save.path().string();
    qvostrel::SessionCreateConfig c;
    c.game_root = folder.c_str();
    c.save_root = save_root.c_str();
    c.sample_rate = 48000;
    for (auto _ : state) {
        state.PauseTiming();
        qvostrel::Session* s = qvostrel::qvostrel_create(&c, nullptr, nullptr);
        if (s == nullptr) std::abort();
        state.ResumeTiming();
        if (qvostrel::Session::start(s) != 0) std::abort();
        state.PauseTiming();
        qvostrel::Session::shutdown(s);
        state.ResumeTiming();
    }
    state.counters["goal_ms"] = kStartGoalMs;
}
BENCHMARK(BM_StartToFirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first start in a process, which the row above only meets in its first repetition:
// each iteration runs this program again as a child that creates and starts one session
// on the scaled game and reports its times. The iteration time is the child's start
// request; the counters add the create call and the processor time of the whole child
// (every thread) over both.
constexpr const char* kFirstStartFlag = "--first-start-child";

double ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

int first_start_child(const char* folder, const char* save_root) {
    qvostrel::SessionCreateConfig c;
    c.game_root = folder;
    c.save_root = save_root;
    c.sample_rate = 48000;
    const double cpu0 = process_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    qvostrel::Session* s = qvostrel::qvostrel_create(&c, nullptr, nullptr);
    if (s == nullptr) return 2;
    const auto t1 = std::chrono::steady_clock::now();
    if (qvostrel::Session::start(s) != 0) return 3;
    const auto t2 = std::chrono::steady_clock::now();
    const double cpu = process_cpu_ms() - cpu0;
    qvostrel::Session::shutdown(s);
    std::printf("%f %f %f\n", ms_between(t1, t2), ms_between(t0, t2), cpu);
    return 0;
}

// What a run of this program as a child process wrote to its standard output, and whether
// it exited with 0. The rows that must measure a fresh process run themselves this way.
struct ChildRun {
    bool succeeded = false;
    std::string output;
};

ChildRun run_self_as_child(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{const_cast<char*>(self.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ChildRun run;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void BM_FirstStartInFreshProcess(benchmark::State& state) {
    const std::string folder = scaled_game().dir.path().string();
    ostrel::testing::TempDir save("bench-first-start");
    const std::string save_root = save.path().string();
    double create_and_start = 0, cpu = 0;
    for (auto _ : state) {
        const ChildRun child = run_self_as_child({kFirstStartFlag, folder, save_root});
        double start_ms = 0, whole_ms = 0, cpu_ms = 0;
        if (!child.succeeded || std::sscanf(child.output.c_str(), "%lf %lf %lf", &start_ms, &whole_ms, &cpu_ms) != 3) {
            state.SkipWithError("the child process did not start a session");
            return;
        }
        state.SetIterationTime(start_ms / 1e3);
        create_and_start += whole_ms;
        cpu += cpu_ms;
    }
    const double n = double(state.iterations());
    state.counters["create_and_start_ms"] = create_and_start / n;
    state.counters["process_cpu_ms"] = cpu / n;
    state.counters["goal_ms"] = kStartGoalMs;
}
BENCHMARK(BM_FirstStartInFreshProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Peak RSS of the story play: a fresh process (this program again, as a child) plays the
// first title's sample from a fresh save through its story by keys alone, as the demo's
// story run does (Enter every 40 frames, the question's second answer, Enter to the
// ending; 3,800 ticks with the audio pulled every tick and a frame read every 100), with
// the demo's CJK fonts when the machine has them, on the game the benchmark wrote for it.
// The row reports the child's peak RSS beside its goal and fails when over it, or when
// the play did not reach the story's ending. The bare session's first frame is the same
// child stopped after its first tick (its frame read), against its own goal.
constexpr const char* kStoryPlayFlag = "--story-play-child";
constexpr double kStoryPlayGoalMiB = 256.0;
constexpr uint32_t kStoryPlayTicks = 3800;
constexpr double kFirstFrameGoalMiB = 160.0;
constexpr const char* kStoryPlayFonts = "/usr/share/fonts/opentype/noto";

// The USB usage of the key pressed before tick `tick` of the story play, or 0.
int32_t story_play_key(uint32_t tick) {
    constexpr int32_t kEnter = 40, kDown = 81;
    if (tick >= 60 && tick <= 2980 && tick % 40 == 20) return kEnter;
    if (tick == 3000) return kDown;
    if (tick == 3040) return kEnter;
    if (tick >= 3120 && tick <= 3760 && tick % 40 == 0) return kEnter;
    return 0;
}

// The sample as `ostrel-mkgame` writes it for the demo (its story and rule images),
// written by the benchmark's process: the writer's own memory is no part of the play's.
void write_story_sample(const std::filesystem::path& game) {
    ostrel::testing::SampleGameOptions options;
    options.rule_images = true;
    options.story = true;
    ostrel::testing::write_sample_game(game, 0, options);
}

int story_play_child(const char* game_root, const char* save_root, uint32_t ticks) {
    const std::string game = game_root;
    const PluginDescriptor* d = qv_android_engine_plugin_v1();
    HostParams p{};
    p.game_root = game.c_str();
    p.save_root = save_root;
    p.sample_rate = 48000;
    p.text_scale = 1.0f;
    if (std::filesystem::is_directory(kStoryPlayFonts)) p.font_root = kStoryPlayFonts;
    PluginHandle* h = d->create(&p, nullptr);
    if (h == nullptr || d->start(h) != 0) return 2;
    std::vector<int16_t> audio(800 * 2);
    std::vector<uint8_t> frame;
    int32_t held = 0;
    for (uint32_t tick = 1; tick <= ticks; ++tick) {
        HostInputEvent e{};
        e.kind = QVOSTREL_INPUT_KEY;
        if (held != 0) {
            e.code = held;
            e.action = 0;
            d->input_event(h, &e);
            held = 0;
        }
        if (const int32_t key = story_play_key(tick); key != 0) {
            e.code = held = key;
            e.action = 1;
            d->input_event(h, &e);
        }
        const int32_t r = d->tick(h, 1.0 / 60.0);
        if (r < 0) return 3;
        if (tick % 100 == 0 || tick == ticks) {
            FrameView view{};
            if (d->acquire_frame(h, &view) == 1 && view.pixels != nullptr)
                frame.assign(view.pixels, view.pixels + size_t(view.stride) * size_t(view.height));
        }
        d->audio_pull(h, audio.data(), nullptr, 800);
        if (r == 0) break;
    }
    // The whole play reaches the story's ending, which the state records.
    if (ticks == kStoryPlayTicks) {
        std::vector<char> summary(1 << 20);
        const int32_t n = d->state_summary(h, summary.data(), summary.size());
        const std::string text(summary.data(), n > 0 ? size_t(n) : 0);
        constexpr std::string_view kKey = "\"endingsSetBits\":";
        const size_t at = text.find(kKey);
        const char first = at == std::string::npos || at + kKey.size() >= text.size() ? '0' : text[at + kKey.size()];
        if (first < '1' || first > '9') {
            d->destroy(h);
            return 4;
        }
    }
    d->destroy(h);
    // The peak of this process's own memory (VmHWM, KiB): the resource usage's maximum
    // would carry the spawning process's size across the exec.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) {
            std::printf("%f\n", std::strtod(line.c_str() + 6, nullptr) / 1024.0);
            return 0;
        }
    return 5;
}

// One row: the child's peak RSS over `ticks` ticks beside `goal_mib`.
void play_peak_rss(benchmark::State& state, uint32_t ticks, double goal_mib, const char* over) {
    ostrel::testing::TempDir save("bench-story-save");
    const std::string save_root = save.path().string();
    ostrel::testing::TempDir tmp{"bench-story-play"};
    const std::string game = (tmp.path() / "game").string();
    write_story_sample(game);
    double peak_mib = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const ChildRun child = run_self_as_child({kStoryPlayFlag, game, save_root, std::to_string(ticks)});
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!child.succeeded || std::sscanf(child.output.c_str(), "%lf", &peak_mib) != 1) {
            state.SkipWithError("the child process did not play the story to its ending");
            return;
        }
    }
    state.counters["peak_rss_mib"] = peak_mib;
    state.counters["goal_mib"] = goal_mib;
    // A failed row shows no counters: its message carries the figure.
    char why[160];
    std::snprintf(why, sizeof why, "%s: %.1f MiB, goal %.0f MiB", over, peak_mib, goal_mib);
    if (peak_mib > goal_mib) state.SkipWithError(why);
}

void BM_StoryPlayPeakRss(benchmark::State& state) {
    play_peak_rss(state, kStoryPlayTicks, kStoryPlayGoalMiB, "peak RSS of the story play over its goal");
}
BENCHMARK(BM_StoryPlayPeakRss)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_FirstFramePeakRss(benchmark::State& state) {
    play_peak_rss(state, 1, kFirstFrameGoalMiB, "peak RSS of the first frame over its goal");
}
BENCHMARK(BM_FirstFramePeakRss)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_InspectGameReferenceReadAllscr(benchmark::State& state) {
    const auto path = scaled_game().dir.path() / "allscr.mrg";
    for (auto _ : state) {
        auto bytes = ostrel::assets::read_whole_file(path);
        if (!bytes) std::abort();
        auto table = ostrel::format::read_allscr(*bytes);
        if (!table) std::abort();
        benchmark::DoNotOptimize(table->scenes.data());
    }
}
BENCHMARK(BM_InspectGameReferenceReadAllscr)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A started engine on the headless GPU backend with every layer slot filled (40 layer
// items), a full command history (64 commands) and 64 non-zero variables, so the game
// section carries its largest lists.
struct FullStateEngine {
    qvostrel::test::ScopedHeadlessGpu headless;
    ostrel::testing::TempDir tmp{"bench-state"};
    qvostrel::WorkerContext ctx;
    FullStateEngine()
        : ctx(qvostrel::test::test_worker_context((tmp.path() / "game").string(), (tmp.path() / "save").string())) {
        ostrel::testing::write_sample_game(tmp.path() / "game", 0);
        std::vector<uint8_t> frame;
        if (!qvostrel::start_engine(ctx, frame)) std::abort();
        ostrel::game::Game& game = *ctx.engine->game;
        for (size_t i = 0; i < ostrel::stage::kLayerSlots; ++i) {
            ostrel::stage::LayerRecord record;
            record.name = "BG" + std::to_string(10 + i);
            record.priority = static_cast<int32_t>(i);
            game.layers.records[i] = std::move(record);
        }
        for (size_t i = 0; i < ostrel::game::CommandLogRing::kCapacity; ++i) {
            ostrel::game::CommandLogEntry& e = game.command_log.push();
            e.scene = 3;
            e.pc = i;
            e.text = "STCH 3, BG" + std::to_string(i) + ", 0, 0, 500";
        }
        for (int i = 0; i < 64; ++i) game.vars.assign("F" + std::to_string(100 + i), i + 1);
    }
};

std::string full_state_document(qvostrel::WorkerContext& ctx) {
    return qvostrel::build_engine_state_document(ctx, true, std::nullopt, "tick_boundary", std::nullopt);
}

// Built from the running engine (sections, size limit, sorted compact text).
void BM_FullStateDocument(benchmark::State& state) {
    FullStateEngine engine;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = full_state_document(engine.ctx);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FullStateDocument)->Unit(benchmark::kMicrosecond);

// The reference: the same document, already a JSON value, written by a plain dump.
void BM_FullStateDocumentPlainDump(benchmark::State& state) {
    FullStateEngine engine;
    const nlohmann::json value = nlohmann::json::parse(full_state_document(engine.ctx));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = value.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FullStateDocumentPlainDump)->Unit(benchmark::kMicrosecond);

}  // namespace

// The first-start child runs one start and leaves the benchmark library out.
int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == kFirstStartFlag) return first_start_child(argv[2], argv[3]);
    if (argc == 5 && std::string_view(argv[1]) == kStoryPlayFlag)
        return story_play_child(argv[2], argv[3], uint32_t(std::strtoul(argv[4], nullptr, 10)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
