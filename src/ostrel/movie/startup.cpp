/*
 * Brings a movie's decoding up on two background threads and reports the outcome through a
 * one-message channel. spawn_pipeline starts the first thread, which measures the frame rate
 * unless this is a restart, plans the start sample, launches the codec thread and waits for it to
 * report. Failures and standard exceptions on the start-up thread become a failed StartupResult.
 * The epoch taken at the call travels with the job, so a stop issued meanwhile is noticed before
 * the codec thread starts.
 */
#include "movie/startup.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "base/log.hpp"
#include "base/thread.hpp"
#include "movie/codec_thread.hpp"

namespace ostrel::movie {

namespace {

// Longest wait for the codec thread to report that its codec runs.
constexpr auto kCodecStartDeadline = std::chrono::seconds(20);
// The AVC configuration stores the length size less one in two bits, so 3 stands for four-byte
// lengths.
constexpr uint8_t kMaxLengthSizeField = 3;

// Filled by position in spawn_pipeline, so the order of the fields matters.
struct StartupJob {
    Sender<StartupResult> result;
    std::string path;
    bool restart = false;
    float frame_rate = 30.0f;
    std::shared_ptr<MovieFramePool> pool;
    float start_seconds = 0.0f;
    CodecCreate create = nullptr;
    uint64_t epoch = 0;  // movie_decoding_epoch() when the movie was started
};

// Opens the file itself, even when run_startup has just opened it for the frame rate. It returns
// only once the codec runs or has failed.
Result<MoviePipeline> start_decoding(const StartupJob& job, float frame_rate) {
    OpenedMp4 opened = TRY(movie_open_mp4(job.path));
    const Mp4Track& track = *opened.reader->movie().track_by_id(opened.video.track_id);
    // This fails when the track has no AVC entry, which is what allows track.avc to be
    // dereferenced below.
    AvcConfig config = TRY(avc_config_from_entry(track.avc).context("reading the AVC configuration"));
    const StartPlan plan = plan_start(track, job.start_seconds, frame_rate);

    auto [started_tx, started_rx] = make_channel<CodecStartReport>(1);
    auto [frames_tx, frames_rx] = make_channel<MovieFrame>(kFrameChannelCapacity);
    CodecJob codec;
    codec.started = std::move(started_tx);
    codec.frames = std::move(frames_tx);
    codec.create = job.create;
    codec.params = {track.avc->width, track.avc->height, track.timescale};
    codec.config = std::move(config);
    codec.cursor = opened.video;
    // The plan counts samples from 0 and the cursor from 1, so key sample 0 becomes 1.
    codec.cursor.next = plan.key_sample + 1;
    codec.pool = job.pool;
    codec.skip = plan.skip;
    codec.key_sample = plan.key_sample;
    codec.epoch = job.epoch;
    // Checked after the file work and just before the spawn, so a movie stopped during the reading
    // starts no codec.
    if (movie_decoding_stopped(job.epoch)) return fail("movie decoding was stopped");
    auto spawned = spawn_background(fmt::format("movie decoder ({})", kCodecBackendName),
                                    [codec = std::move(codec)]() mutable {
                                        // An exception leaving a thread's function would end the
                                        // process, so it is logged here instead.
                                        try {
                                            platform_decoder_thread_main(std::move(codec));
                                        } catch (const std::exception& e) {
                                            LOG_WARN("ostrel::movie::decoder", "{}: {}", kCodecBackendName, e.what());
                                        }
                                    });
    if (!spawned) return fail(std::move(spawned.error()).add_context("starting the movie decoder thread"));
    RecvStatus status = RecvStatus::Ok;
    // The status is not looked at: running out of time and a thread that ended without reporting
    // give the same error.
    auto report = started_rx.recv_timeout(kCodecStartDeadline, &status);
    if (!report) return fail("{} failed to start", kCodecBackendName);
    if (!report->started) return fail(std::move(report->error));
    return MoviePipeline{std::move(frames_rx), frame_rate};
}

StartupResult run_startup(const StartupJob& job) {
    float frame_rate = job.frame_rate;
    // A restart trusts the rate it was handed; a first start ignores job.frame_rate and measures.
    if (!job.restart) {
        auto opened = movie_open_mp4(job.path);
        if (!opened) return fail(std::move(opened.error()).add_context(fmt::format("opening movie {}", job.path)));
        frame_rate = video_frame_rate(*opened->reader->movie().track_by_id(opened->video.track_id));
    }
    auto pipeline = start_decoding(job, frame_rate);
    if (!pipeline) return fail(std::move(pipeline.error()).add_context("platform movie decoder failed"));
    return pipeline;
}

}  // namespace

// Samples are stored in decode order but shown by time, so the start picture is counted in display
// order and traced back to a sync sample. With display positions 0,3,1,2,4,7,5,6 and sync samples
// 0 and 4, a start of 0.2 s at 30 a second wants picture 6: decoding begins at sample 4 and skips
// 6 - 4 = 2 pictures. A track without samples gives an all-zero plan.
StartPlan plan_start(const Mp4Track& track, float start_seconds, float frame_rate) {
    StartPlan plan;
    const std::vector<int64_t> times = movie_sample_times(track);
    const uint32_t n = uint32_t(times.size());
    if (n == 0) return plan;
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so samples with equal times keep their decode order.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return times[a] < times[b]; });
    std::vector<uint32_t> position(n);
    // Inverts order: from decode index to display position.
    for (uint32_t k = 0; k < n; ++k) position[order[k]] = k;

    const double s = std::round(double(start_seconds) * double(frame_rate));
    // NaN and negative starts become 0; a start past the end is cut to the last picture below.
    const uint32_t wanted = !(s > 0) ? 0 : s >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(s);
    plan.start_frame = std::min(n - 1, wanted);
    bool found = false;
    for (uint32_t k = 0; k < n; ++k) {
        // A sync sample shown after the start picture would be too late to reach it.
        if (!track.sync[k] || position[k] > plan.start_frame) continue;
        plan.key_sample = k;  // the largest qualifying index wins
        found = true;
    }
    if (!found) plan.key_sample = 0;
    const int64_t skip = int64_t(plan.start_frame) - int64_t(position[plan.key_sample]);
    // Negative when no sync sample qualified and sample 0 is shown after the start picture;
    // nothing is skipped then.
    plan.skip = int32_t(std::clamp<int64_t>(skip, 0, INT32_MAX));
    return plan;
}

Result<AvcConfig> avc_config_from_entry(const std::optional<AvcEntry>& entry) {
    if (!entry || !entry->has_config) return fail("The track does not contain AVC1 configuration");
    if (entry->length_size_minus_one > kMaxLengthSizeField) return fail("Invalid AVC NAL length size");
    AvcConfig c;
    c.sps = entry->sps;
    c.pps = entry->pps;
    c.nal_length_size = uint8_t(entry->length_size_minus_one + 1);
    return c;
}

Result<Receiver<StartupResult>> spawn_pipeline(const std::string& path, bool restart,
                                               std::shared_ptr<MovieFramePool> pool, float start_seconds,
                                               float frame_rate, CodecCreate create) {
    auto [tx, rx] = make_channel<StartupResult>(1);
    // The epoch is read on the caller's thread, so a stop between this call and the thread's first
    // step still counts.
    StartupJob job{std::move(tx), path, restart, frame_rate, std::move(pool), start_seconds, std::move(create),
                   movie_decoding_epoch()};
    TRY(spawn_background("ostrel-movie-start", [job = std::move(job)]() mutable {
        StartupResult result = fail("movie startup failed");
        // Catching here makes sure the result is sent, so the player gets the real message and not
        // just a closed channel.
        try {
            result = run_startup(job);
        } catch (const std::exception& e) {
            result = fail("{}", e.what());
        }
        job.result.send(std::move(result));
    }));
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(rx);
}

}  // namespace ostrel::movie
