// The GPU layer's front: validation, zero-filling, mapping, polling and fault injection,
// through the headless backend.

#include <functional>

#include <gtest/gtest.h>

#include <chrono>

#include "gpu/callbacks.hpp"
#include "gpu/gpu.hpp"

namespace {

using namespace ostrel;
using namespace ostrel::gpu;

// A headless device with its uncaptured errors and losses collected for the tests. The two
// callbacks capture `this`, so a Fixture must stay where it was built: a moved or copied one would
// leave them writing into the old object.
struct Fixture {
    // The injector is shared with the backend, so a test can set a fault after the device exists
    // and the next call sees it.
    std::shared_ptr<FaultInjector> faults = std::make_shared<FaultInjector>();
    std::vector<GpuError> errors;
    std::vector<std::pair<LostReason, std::string>> losses;
    // Declared last so that it is destroyed first. Destroying a device reports a loss, and the
    // callback writes into `losses`, which must still exist at that moment.
    std::optional<Device> device;

    explicit Fixture(bool bc = true) {
        // This has to come before the adapter is requested, since the device asks for whatever
        // features the adapter then reports.
        if (!bc) faults->features = Features{false};
        // The 50 is the limit for a waiting poll in milliseconds, short enough that the stall
        // tests do not slow the run. It shows up in their expected text, \"wait timed out after 50
        // ms\".
        InstanceDesc d{Backend::Headless, faults, 50};
        Result<Adapter> a = Instance(d).request_adapter({});
        EXPECT_TRUE(a.has_value());
        DeviceDesc dd;
        dd.required_limits = a->limits();
        dd.required_features = a->features();
        Result<Device> dev = a->request_device(dd);
        EXPECT_TRUE(dev.has_value());
        device.emplace(std::move(*dev));
        device->set_uncaptured_error_handler([this](const GpuError& e) { errors.push_back(e); });
        device->set_device_lost_callback(
            [this](LostReason r, const std::string& m) { losses.emplace_back(r, m); });
    }
    Device& dev() { return *device; }
    // Looks at the latest error alone and demands the Validation kind, so an out-of-memory report
    // with the same words does not pass. With no error recorded the answer is false.
    bool last_error_has(std::string_view needle) const {
        return !errors.empty() && errors.back().kind == ErrorKind::Validation &&
               errors.back().message.find(needle) != std::string::npos;
    }
    // The default usage allows copying both ways, sampling and rendering. Tests of a missing usage
    // pass a narrower set instead.
    Texture rgba(uint32_t w, uint32_t h, uint32_t usage = TextureUsageCopyDst | TextureUsageCopySrc |
                                                        TextureUsageBinding | TextureUsageRenderAttachment) {
        return dev().create_texture({"t", w, h, TextureFormat::Rgba8Unorm, usage});
    }
};

// Compressed sizes count whole blocks of 4 by 4 texels. For 100 by 50 in BC1 that is 25 blocks
// across and 12.5 rounded up to 13 down, at 8 bytes each: 2600. A BC3 texture 5 wide needs a
// second block for its one extra column.
TEST(GpuFormats, BlockRoundedSizes) {
    struct Case {
        TextureFormat f;
        uint32_t w, h;
        uint64_t bytes;
    } cases[] = {
        {TextureFormat::Bc1RgbaUnorm, 100, 50, 25 * 13 * 8},
        {TextureFormat::Bc3RgbaUnormSrgb, 5, 4, 2 * 1 * 16},
        {TextureFormat::Bc7RgbaUnorm, 4, 4, 16},
        {TextureFormat::R8Unorm, 257, 18, 4626},
        {TextureFormat::Rgba8UnormSrgb, 3, 2, 24},
    };
    for (const Case& c : cases) EXPECT_EQ(texture_data_size(c.f, c.w, c.h), c.bytes) << format_info(c.f).name;
    EXPECT_EQ(remove_srgb_suffix(TextureFormat::Bgra8UnormSrgb), TextureFormat::Bgra8Unorm);
    EXPECT_TRUE(is_srgb(TextureFormat::Bc7RgbaUnormSrgb));
    EXPECT_FALSE(is_srgb(TextureFormat::R8Unorm));
}

// 3 by 2 texels at 4 bytes are 24 bytes. Reading them back before any write shows the zeros that a
// caller may rely on.
TEST(GpuFront, NewTexturesAndBuffersHoldZeros) {
    Fixture fx;
    Texture t = fx.rgba(3, 2);
    EXPECT_EQ(*fx.dev().debug_texture_bytes(t), std::vector<uint8_t>(24, 0));
    Buffer b = fx.dev().create_buffer({"b", 40, BufferUsageCopyDst});
    EXPECT_EQ(*fx.dev().debug_buffer_bytes(b), std::vector<uint8_t>(40, 0));
    // Too little data: reported, and the texture stays zero instead of reading past the input.
    std::vector<uint8_t> short_data(23, 7);
    // The data is one byte short. The texture is still created, but none of the 23 sevens reach
    // it: a partial fill would show up in the comparison with zeros below.
    Texture s = fx.dev().create_texture_with_data({"short", 3, 2, TextureFormat::Rgba8Unorm, TextureUsageBinding},
                                                  short_data);
    EXPECT_TRUE(fx.last_error_has("23 bytes of data for 24 needed"));
    EXPECT_EQ(*fx.dev().debug_texture_bytes(s), std::vector<uint8_t>(24, 0));
    EXPECT_TRUE(fx.losses.empty());
}

TEST(GpuFront, BadTexturesAreReportedAndPoisoned) {
    // Created without BC support so that the last case fails on the feature. The same texture
    // description would be valid on a device that has it.
    Fixture fx(false);
    struct Case {
        TextureDesc desc;
        const char* message;
    } cases[] = {
        {{"empty", 0, 4, TextureFormat::Rgba8Unorm, TextureUsageBinding}, "empty size 0x4"},
        {{"huge", 16385, 4, TextureFormat::Rgba8Unorm, TextureUsageBinding}, "exceeds the limit 16384"},
        {{"unused", 4, 4, TextureFormat::Rgba8Unorm, 0}, "has no usage"},
        {{"bc", 4, 4, TextureFormat::Bc1RgbaUnorm, TextureUsageBinding}, "needs the BC compression feature"},
    };
    for (const Case& c : cases) {
        Texture t = fx.dev().create_texture(c.desc);
        // Creation gives back an object marked invalid instead of a null handle, so callers can
        // keep passing it on and each use is reported.
        EXPECT_FALSE(t->valid) << c.desc.label;
        EXPECT_TRUE(fx.last_error_has(c.message)) << c.desc.label << ": "
                                                  << (fx.errors.empty() ? "" : fx.errors.back().message);
    }
    // Using a poisoned texture is reported, never carried out.
    Texture bad = fx.dev().create_texture(cases[0].desc);
    // 64 bytes are exactly what a 4 by 4 write needs, so the bad texture is the one thing left to
    // report.
    std::vector<uint8_t> px(64);
    fx.dev().queue().write_texture(bad, 0, 0, 4, 4, 16, px);
    EXPECT_TRUE(fx.last_error_has("write to an invalid texture"));
}

TEST(GpuFront, TextureWritesAreChecked) {
    Fixture fx;
    Texture t = fx.rgba(4, 4);
    std::vector<uint8_t> px(64, 9);
    // With y at 0xFFFFFFFF and a height of 2 the sum wraps to 1 in 32 bits, which would pass as
    // inside a texture 4 high. The bounds check has to hold without that wrap. The last two cases
    // separate a row pitch that is too small, 4 bytes for two texels, from data that is too short,
    // 15 bytes for two rows of 8.
    struct Case {
        uint32_t x, y, w, h, bpr;
        size_t len;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {0, 0, 4, 4, 16, 64, nullptr},
        {2, 2, 2, 2, 8, 16, nullptr},
        {3, 0, 2, 1, 8, 8, "outside texture"},
        {0, 0xFFFFFFFFu, 1, 2, 4, 8, "outside texture"},
        {0, 0, 2, 2, 4, 16, "4 bytes per row for 8 needed"},
        {0, 0, 2, 2, 8, 15, "15 bytes of data for 16 needed"},
    };
    for (const Case& c : cases) {
        fx.errors.clear();
        // The span is cut to the case's length, so the callee is told of exactly that many bytes
        // even though the buffer behind it holds 64.
        fx.dev().queue().write_texture(t, c.x, c.y, c.w, c.h, c.bpr, std::span(px).first(c.len));
        if (c.message) {
            EXPECT_TRUE(fx.last_error_has(c.message)) << c.message;
        } else {
            EXPECT_TRUE(fx.errors.empty());
        }
    }
    // The first case already covers the whole texture, so all of its 64 bytes must read 9 at the
    // end.
    std::vector<uint8_t> bytes = *fx.dev().debug_texture_bytes(t);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 9), 64);

    // Compressed textures take whole blocks, except at the texture's edge.
    Texture bc = fx.dev().create_texture({"bc", 8, 6, TextureFormat::Bc1RgbaUnorm, TextureUsageCopyDst | TextureUsageBinding});
    EXPECT_EQ(bc->desc.width, 8u);
    std::vector<uint8_t> blocks(32, 1);
    fx.errors.clear();
    // The texture is 6 high, so its second row of blocks holds only 2 rows of texels. A write 2
    // high is accepted here because it ends at the edge.
    fx.dev().queue().write_texture(bc, 4, 4, 4, 2, 8, blocks);
    EXPECT_TRUE(fx.errors.empty());
    // Starting at x = 2 would split a block, so this write is refused although its size is a whole
    // 4 by 4 block.
    fx.dev().queue().write_texture(bc, 2, 0, 4, 4, 8, blocks);
    EXPECT_TRUE(fx.last_error_has("not block-aligned"));
}

TEST(GpuFront, CopiesAndDrawsAreChecked) {
    Fixture fx;
    Texture a = fx.rgba(8, 8), b = fx.rgba(4, 4);
    // Rows in a buffer copy must start at multiples of 256 bytes, so eight rows take 2048 bytes
    // even though each holds only 32 bytes of texels.
    Buffer buf = fx.dev().create_buffer({"rb", 256 * 8, BufferUsageMapRead | BufferUsageCopyDst});
    // The last row counts only its own texels, not the full pitch. At offset 256 the copy needs
    // 256 + 7 * 256 + 32 = 2080 bytes, which is 32 more than the buffer has. A pitch of 32 would
    // hold the texels but breaks the alignment rule, and 4 rows per image are too few for a copy 8
    // high.
    struct Case {
        std::function<void(CommandEncoder&)> record;
        const char* message;
    } cases[] = {
        {[&](CommandEncoder& e) { e.copy_texture_to_texture(a, b, 8, 8); }, "out of bounds"},
        {[&](CommandEncoder& e) { e.copy_texture_to_texture(a, a, 1, 1); }, "onto itself"},
        {[&](CommandEncoder& e) { e.copy_texture_to_buffer(a, buf, 0, 32, 8, 8, 8); }, "not a multiple of 256"},
        {[&](CommandEncoder& e) { e.copy_texture_to_buffer(a, buf, 256, 256, 8, 8, 8); }, "needs 2080 bytes of 2048"},
        {[&](CommandEncoder& e) { e.copy_texture_to_buffer(a, buf, 0, 256, 4, 8, 8); }, "4 rows per image"},
    };
    for (const Case& c : cases) {
        fx.errors.clear();
        CommandEncoder e = fx.dev().create_command_encoder();
        c.record(e);
        // A refused copy is reported and left out of the finished buffer, so submitting the result
        // would do nothing.
        EXPECT_TRUE(e.finish().commands.empty()) << c.message;
        EXPECT_TRUE(fx.last_error_has(c.message)) << c.message;
    }
    CommandEncoder ok = fx.dev().create_command_encoder();
    // The same copy at offset 0 needs 1824 bytes and fits, which shows that the refusals above
    // come from the altered arguments.
    ok.copy_texture_to_buffer(a, buf, 0, 256, 8, 8, 8);
    EXPECT_EQ(ok.finish().commands.size(), 1u);
}

TEST(GpuFront, MapAndPollWithFaults) {
    struct Case {
        const char* name;
        std::function<void(FaultInjector&)> set;
        const char* poll_error;  // nullptr: the poll succeeds
        int outcome;             // 1 mapped, 0 failed, -1 dropped unanswered
        const char* range_error;
    } cases[] = {
        {"healthy", [](FaultInjector&) {}, nullptr, 1, nullptr},
        {"poll", [](FaultInjector& f) { f.fail_poll = true; }, "device poll failed (injected)", -1, nullptr},
        {"stall", [](FaultInjector& f) { f.stall = true; }, "wait timed out after 50 ms", -1, nullptr},
        {"map", [](FaultInjector& f) { f.fail_map = true; }, nullptr, 0, nullptr},
        {"drop", [](FaultInjector& f) { f.drop_map_callback = true; }, nullptr, -1, nullptr},
        {"range", [](FaultInjector& f) { f.fail_mapped_range = true; }, nullptr, 1, "mapped range unavailable (injected)"},
    };
    for (const Case& c : cases) {
        Fixture fx;
        c.set(*fx.faults);
        Buffer buf = fx.dev().create_buffer({"rb", 256, BufferUsageMapRead | BufferUsageCopyDst});
        // -1 stands until the callback runs, so a map that is never answered can be told from one
        // answered with a failure.
        int outcome = -1;
        fx.dev().map_read(buf, [&](Result<void> r) { outcome = r.has_value() ? 1 : 0; });
        // Asking for a map only queues it; the answer is delivered during a poll. A poll that
        // fails or times out leaves the callback unanswered, which is why those cases expect both
        // an error and -1.
        Result<void> p = fx.dev().poll({.wait = true});
        if (c.poll_error) {
            ASSERT_FALSE(p.has_value()) << c.name;
            EXPECT_EQ(p.error().chain(), c.poll_error);
        } else {
            EXPECT_TRUE(p.has_value()) << c.name;
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        // A range is asked for only after a successful map. The \"range\" case shows that even
        // then the call can fail, so callers must check both results.
        if (outcome == 1) {
            Result<std::span<const uint8_t>> r = fx.dev().mapped_range(buf);
            if (c.range_error) {
                ASSERT_FALSE(r.has_value());
                EXPECT_EQ(r.error().chain(), c.range_error);
            } else {
                ASSERT_TRUE(r.has_value());
                EXPECT_EQ(r->size(), 256u);
            }
        }
        // Unmapping has to work from each outcome, including a failed or unanswered map, and bring
        // the buffer back to a state in which it can be used again.
        fx.dev().unmap(buf);
        EXPECT_EQ(buf->map_state, BufferObj::MapState::Unmapped) << c.name;
    }
}

TEST(GpuFront, MappedBuffersCannotBeWrittenBySubmits) {
    Fixture fx;
    Texture a = fx.rgba(2, 2);
    Buffer buf = fx.dev().create_buffer({"rb", 512, BufferUsageMapRead | BufferUsageCopyDst});
    // No poll follows, so the map is still waiting for its answer. From the request on, the buffer
    // already counts as mapped: a submission that writes into it is refused, and so is a second
    // map.
    fx.dev().map_read(buf, [](Result<void>) {});
    CommandEncoder e = fx.dev().create_command_encoder();
    // Two rows need 256 + 8 = 264 of the 512 bytes, so the copy itself is valid and the mapping is
    // the only reason to refuse it.
    e.copy_texture_to_buffer(a, buf, 0, 256, 2, 2, 2);
    fx.dev().queue().submit(e.finish());
    EXPECT_TRUE(fx.last_error_has("while it is mapped"));
    fx.dev().map_read(buf, [](Result<void>) {});
    EXPECT_TRUE(fx.last_error_has("already mapped"));
}

TEST(GpuFront, LossAndDestructionSignals) {
    {
        Fixture fx;
        fx.dev().lose("driver reset");
        // The first loss is the one that counts: a second call neither runs the callback again nor
        // replaces the message.
        fx.dev().lose("again");
        ASSERT_EQ(fx.losses.size(), 1u);
        EXPECT_EQ(fx.losses[0].first, LostReason::Unknown);
        EXPECT_EQ(fx.losses[0].second, "driver reset");
        Result<void> p = fx.dev().poll({.wait = false});
        ASSERT_FALSE(p.has_value());
        EXPECT_EQ(p.error().chain(), "parent device is lost");
        // After a loss calls are dropped silently.
        EXPECT_FALSE(fx.rgba(2, 2)->valid);
        // Creating a texture on a lost device gives an invalid one but no error, so one loss does
        // not turn into a flood of reports from later calls.
        EXPECT_TRUE(fx.errors.empty());
    }
    std::vector<LostReason> reasons;
    {
        Fixture fx;
        // The device reports its own destruction at the end of this block, when the fixture's list
        // goes away too. The callback is replaced by one that writes into a list outside the
        // block, so the reason can be checked afterwards.
        fx.dev().set_device_lost_callback([&](LostReason r, const std::string&) { reasons.push_back(r); });
    }
    EXPECT_EQ(reasons, std::vector<LostReason>{LostReason::Destroyed});
}

// A device that was found idle and has been given nothing since answers polls without
// asking its backend; what arrives after that answer must still be seen.
TEST(GpuFront, PollsOfAnIdleDeviceStillAnswerNewMapsStallsAndLosses) {
    Fixture fx;
    Buffer buf = fx.dev().create_buffer({"rb", 256, BufferUsageMapRead | BufferUsageCopyDst});
    // The first poll waits and finds the device idle; the second is the one that can be answered
    // from that knowledge. The steps below start from this state.
    ASSERT_TRUE(fx.dev().poll({.wait = true}).has_value());
    ASSERT_TRUE(fx.dev().poll({.wait = false}).has_value());
    // A map asked for after the idle answer is answered by the next poll, waiting or not.
    for (bool wait : {false, true}) {
        int outcome = -1;
        fx.dev().map_read(buf, [&](Result<void> r) { outcome = r.has_value() ? 1 : 0; });
        ASSERT_TRUE(fx.dev().poll({.wait = wait}).has_value());
        EXPECT_EQ(outcome, 1) << wait;
        EXPECT_TRUE(fx.dev().mapped_range(buf).has_value()) << wait;
        // Unmapping and polling once more make the device idle again, so the second round of the
        // loop starts from the same state as the first.
        fx.dev().unmap(buf);
        ASSERT_TRUE(fx.dev().poll({.wait = false}).has_value());
    }
    // Work that stalls is waited for again, not taken as finished.
    fx.faults->stall = true;
    // No new work was given before this poll, so an answer taken from the idle state would be a
    // wrong success. Once the stall is lifted the same poll succeeds, so a timeout does not lose
    // the device.
    Result<void> stalled = fx.dev().poll({.wait = true});
    ASSERT_FALSE(stalled.has_value());
    EXPECT_EQ(stalled.error().chain(), "wait timed out after 50 ms");
    fx.faults->stall = false;
    ASSERT_TRUE(fx.dev().poll({.wait = true}).has_value());
    // A loss after the idle answer fails the next poll.
    fx.dev().lose("driver reset");
    Result<void> lost = fx.dev().poll({.wait = false});
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().chain(), "parent device is lost");
    EXPECT_TRUE(fx.errors.empty());
}

TEST(GpuFront, AdapterAndDeviceRefusals) {
    auto faults = std::make_shared<FaultInjector>();
    faults->refuse_adapter = true;
    Result<Adapter> a = Instance({Backend::Headless, faults}).request_adapter({});
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().chain(), "no adapter offered by the driver (injected)");
    // The injector is shared by each new Instance, so switching its flags moves the refusal from
    // the adapter to the device. An adapter that is offered can still fail to give a device.
    faults->refuse_adapter = false;
    faults->refuse_device = true;
    a = Instance({Backend::Headless, faults}).request_adapter({});
    ASSERT_TRUE(a.has_value());
    Result<Device> d = a->request_device({});
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().chain(), "device request refused (injected)");
    faults->refuse_device = false;
    // 1 << 20 is 1048576, far above the 16384 that this backend's adapter offers. Such a request
    // is refused as a whole and not lowered to what is available.
    DeviceDesc too_much;
    too_much.required_limits.max_texture_dimension_2d = 1u << 20;
    d = a->request_device(too_much);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().chain(), "limits exceed what the adapter offers");
}

// The exact text is checked: empty strings keep their quotes, unset ids print as 0, and the Gles
// backend prints as Gl. Changing a field's order or spelling changes this form.
TEST(GpuFront, AdapterInfoDebugForm) {
    AdapterInfo i;
    i.name = "llvmpipe";
    i.device_type = DeviceType::Cpu;
    i.backend = Backend::Gles;
    EXPECT_EQ(format_adapter_info(i),
              "AdapterInfo { name: \"llvmpipe\", vendor: 0, device: 0, device_type: Cpu, device_pci_bus_id: \"\", "
              "driver: \"\", driver_info: \"\", backend: Gl }");
    EXPECT_EQ(format_gpu_error({ErrorKind::OutOfMemory, "x"}), "Out of Memory: x");
}

}  // namespace

namespace {

using namespace ostrel;
using namespace ostrel::gpu;

// Bind groups, pipelines and draws that do not fit their layouts are reported and dropped.
// Submitted buffers leave their passes and lists behind for reuse: a later pass starts
// empty, with its own label, target and clear, and holds nothing of the earlier ones.
TEST(GpuFront, ReusedPassesStartEmptyAndReleaseTheirTargets) {
    Fixture fx;
    Device& dev = fx.dev();
    // A layout without entries keeps the bind group free of textures, so the reference counts at
    // the end concern the targets and the vertex buffer alone.
    BindGroupLayout layout = dev.create_bind_group_layout({"empty", {}});
    BindGroup group = dev.create_bind_group({"g", layout, {}});
    ShaderModuleDesc md{"m", "", "", {}};
    md.entries.emplace("vs", ShaderEntry{ShaderStage::Vertex, "void main() {}"});
    md.entries.emplace("fs", ShaderEntry{ShaderStage::Fragment, "void main() {}"});
    RenderPipeline pipe = dev.create_render_pipeline({"p", dev.create_pipeline_layout("p", {layout}),
                                                      dev.create_shader_module(md), "vs", "fs", {16, {{0, 4, 0}}},
                                                      TextureFormat::Rgba8Unorm, {}, {}});
    ASSERT_TRUE(pipe->valid);
    Buffer vb = dev.create_buffer({"vb", 16 * 6, BufferUsageVertex});
    Texture first = fx.rgba(4, 4), copy = fx.rgba(4, 4), second = fx.rgba(2, 2);
    // The trace keeps what was submitted, which makes the contents of reused passes visible after
    // the queue is done with them.
    dev.set_trace(true);
    {
        CommandEncoder e = dev.create_command_encoder();
        // The label, the clear and the two draws are all things the later passes do not have, so
        // anything left over from this one shows up in the checks below.
        RenderPassEncoder pass = e.begin_render_pass("a label longer than a short string", first, ColorF{0, 0, 0, 1});
        pass.set_pipeline(pipe);
        pass.set_bind_group(0, group);
        pass.set_vertex_buffer(vb);
        pass.draw(6, 1, 0);
        pass.draw(3, 1, 3);
        pass.end();
        e.copy_texture_to_texture(first, copy, 4, 4);
        dev.queue().submit(e.finish());
    }
    // Submitted twice, because reuse must also leave nothing behind when a pass that was already
    // reused comes round again.
    for (int i = 0; i < 2; ++i) {
        CommandEncoder e = dev.create_command_encoder();
        e.begin_render_pass("b", second, std::nullopt).end();
        dev.queue().submit(e.finish());
    }
    std::vector<CommandBuffer> trace = dev.take_trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].commands.size(), 2u);
    EXPECT_EQ(std::get<RenderPassCommand>(trace[0].commands[0]).draws.size(), 2u);
    for (size_t i = 1; i < 3; ++i) {
        ASSERT_EQ(trace[i].commands.size(), 1u) << i;
        const auto& p = std::get<RenderPassCommand>(trace[i].commands[0]);
        EXPECT_EQ(p.label, "b");
        EXPECT_EQ(p.target, second);
        EXPECT_FALSE(p.clear);
        EXPECT_TRUE(p.draws.empty());
    }
    // The trace holds references of its own and has to go first. A count of 1 then means that the
    // local variable is the last owner; a pass kept for reuse that still held its old target or
    // buffer would keep them alive.
    trace.clear();
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(copy.use_count(), 1);
    EXPECT_EQ(vb.use_count(), 1);
    EXPECT_TRUE(fx.errors.empty());
}

TEST(GpuFront, BindingsPipelinesAndDrawsAreChecked) {
    Fixture fx;
    Device& dev = fx.dev();
    BindGroupLayout layout = dev.create_bind_group_layout(
        {"sprite", {{0, BindingKind::FilterableTexture}, {1, BindingKind::FilteringSampler}}});
    Texture tex = fx.rgba(2, 2);
    // Valid but made for copying only, so the case using it fails on the usage and not on the
    // texture itself.
    Texture unbindable = fx.rgba(2, 2, TextureUsageCopyDst);
    Sampler samp = dev.create_sampler({"linear"});
    Buffer ub = dev.create_buffer({"u", 32, BufferUsageCopyDst});
    // The second case has the right number of entries but puts the sampler at 2, so the binding
    // numbers are checked as well as the count. The others put a resource of the wrong type, or
    // one without the needed usage, at a binding that exists.
    struct Case {
        std::vector<BindingResource> entries;
        const char* message;
    } cases[] = {
        {{{0, tex}}, "entry count differs from the layout"},
        {{{0, tex}, {2, samp}}, "binding 1 missing"},
        {{{0, samp}, {1, samp}}, "binding 0 needs a valid texture"},
        {{{0, unbindable}, {1, samp}}, "lacks the binding usage"},
        {{{0, tex}, {1, ub}}, "binding 1 needs a valid sampler"},
    };
    for (const Case& c : cases) {
        BindGroup g = dev.create_bind_group({"g", layout, c.entries});
        EXPECT_FALSE(g->valid) << c.message;
        EXPECT_TRUE(fx.last_error_has(c.message)) << c.message;
    }
    BindGroup good = dev.create_bind_group({"g", layout, {{0, tex}, {1, samp}}});
    EXPECT_TRUE(good->valid);

    ShaderModuleDesc md{"m", "", "", {}};
    md.entries.emplace("vs", ShaderEntry{ShaderStage::Vertex, "void main() {}"});
    md.entries.emplace("fs", ShaderEntry{ShaderStage::Fragment, "void main() {}"});
    ShaderModule module = dev.create_shader_module(md);
    PipelineLayout pl = dev.create_pipeline_layout("p", {layout});
    VertexLayout vl{16, {{0, 4, 0}}};
    // \"fs\" exists in the module but is a fragment entry point. Finding the name is not enough;
    // the stage has to match too.
    RenderPipeline bad = dev.create_render_pipeline({"p", pl, module, "fs", "fs", vl, TextureFormat::Rgba8Unorm, {}, {}});
    EXPECT_FALSE(bad->valid);
    EXPECT_TRUE(fx.last_error_has("no vertex entry point fs"));
    // Four components of 4 bytes starting at offset 4 end at byte 20, beyond the stride of 16. At
    // offset 0, as in `vl`, they fill it exactly.
    bad = dev.create_render_pipeline({"p", pl, module, "vs", "fs", {16, {{0, 4, 4}}}, TextureFormat::Rgba8Unorm, {}, {}});
    EXPECT_TRUE(fx.last_error_has("does not fit the stride"));
    RenderPipeline pipe = dev.create_render_pipeline({"p", pl, module, "vs", "fs", vl, TextureFormat::Rgba8Unorm, {}, {}});
    ASSERT_TRUE(pipe->valid);

    Buffer vb = dev.create_buffer({"vb", 16 * 6, BufferUsageVertex});
    Texture target = fx.rgba(4, 4);
    // Returns how many draws survived the checks. An empty command buffer also counts as 0, so the
    // callers need not know whether the draw alone or the whole pass was dropped.
    auto draw = [&](const Texture& t, const BindGroup& g, uint32_t first, uint32_t count) {
        CommandEncoder e = dev.create_command_encoder();
        RenderPassEncoder pass = e.begin_render_pass("draw", t, std::nullopt);
        pass.set_pipeline(pipe);
        pass.set_bind_group(0, g);
        pass.set_vertex_buffer(vb);
        pass.draw(count, 1, first);
        pass.end();
        CommandBuffer cb = e.finish();
        return cb.commands.empty() ? size_t(0) : std::get<RenderPassCommand>(cb.commands[0]).draws.size();
    };
    fx.errors.clear();
    EXPECT_EQ(draw(target, good, 0, 6), 1u);
    EXPECT_TRUE(fx.errors.empty());
    // 2 + 5 = 7 vertices end beyond the six in the buffer. The draw is left out instead of being
    // shortened to fit.
    EXPECT_EQ(draw(target, good, 2, 5), 0u);
    EXPECT_TRUE(fx.last_error_has("draw of vertices 2..7 beyond buffer \"vb\""));
    // `good` samples `tex`, so drawing into it would read and write the same texture in one pass.
    EXPECT_EQ(draw(tex, good, 0, 6), 0u);
    EXPECT_TRUE(fx.last_error_has("is bound while it is the target of pass \"draw\""));
    // The pipeline was made for the plain format. The sRGB variant has the same byte layout but
    // still counts as a different target format.
    Texture srgb = dev.create_texture({"s", 4, 4, TextureFormat::Rgba8UnormSrgb, TextureUsageRenderAttachment});
    EXPECT_EQ(draw(srgb, good, 0, 6), 0u);
    EXPECT_TRUE(fx.last_error_has("targets Rgba8Unorm but pass \"draw\" draws into Rgba8UnormSrgb"));
    Texture no_attach = fx.rgba(4, 4, TextureUsageBinding);
    draw(no_attach, good, 0, 6);
    EXPECT_TRUE(fx.last_error_has("lacks the render-attachment usage"));
}

// A pipeline and a bind group on one sampled texture, for passes that draw.
struct OneTextureDraw {
    BindGroupLayout layout;
    RenderPipeline pipe;
    Buffer vertices;
    explicit OneTextureDraw(Device& dev) {
        layout = dev.create_bind_group_layout({"one texture", {{0, BindingKind::FilterableTexture}}});
        ShaderModuleDesc md{"m", "", "", {}};
        md.entries.emplace("vs", ShaderEntry{ShaderStage::Vertex, "void main() {}"});
        md.entries.emplace("fs", ShaderEntry{ShaderStage::Fragment, "void main() {}"});
        pipe = dev.create_render_pipeline({"p", dev.create_pipeline_layout("p", {layout}),
                                           dev.create_shader_module(md), "vs", "fs", {16, {{0, 4, 0}}},
                                           TextureFormat::Rgba8Unorm, {}, {}});
        vertices = dev.create_buffer({"vb", 16 * 6, BufferUsageVertex});
    }
    // A pass on `target` (cleared when `clear` is given) that draws `sampled`.
    void record(Device& dev, CommandEncoder& e, const Texture& target, std::optional<ColorF> clear,
                const Texture& sampled) {
        // The pass has no explicit end here. It ends when this function returns and the encoder
        // object is destroyed, so the caller can go on recording into `e`.
        RenderPassEncoder pass = e.begin_render_pass("draw", target, clear);
        pass.set_pipeline(pipe);
        // The group is made anew for each call, because the sampled texture differs between calls.
        // It must not be the target, or the draw is refused.
        pass.set_bind_group(0, dev.create_bind_group({"g", layout, {{0, sampled}}}));
        pass.set_vertex_buffer(vertices);
        pass.draw(6, 1, 0);
    }
};

// The one colour of a texture follows the last recorded command that writes it: a clear
// without draws, through whole copies of the same format.
TEST(GpuFront, UniformColourFollowsTheLastWriteOfATexture) {
    Fixture fx;
    Device& dev = fx.dev();
    OneTextureDraw drawing(dev);
    const ColorF red{1, 0, 0, 1}, blue{0, 0, 1, 0.5};
    enum Kind { Clear, Load, Draw, Copy, PartCopy };
    // One recorded command. `source` matters to the two copies only, and `colour` to Clear and
    // Draw.
    struct Step {
        Kind kind;
        int target;  // 0: the texture asked about, 1: another of its format, 2: one of the sRGB format
        int source = 1;
        ColorF colour{};
    };
    // The copy takes the colour known at that moment: when texture 1 is cleared blue, copied into
    // 0 and then cleared red, texture 0 stays blue. Anything that leaves the contents uncertain,
    // such as a draw, a load or a partial copy, gives no colour, and a later clear makes it known
    // again.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<ColorF> want;
    } cases[] = {
        {"not written", {{Clear, 1, 0, red}}, std::nullopt},
        {"cleared without draws", {{Clear, 0, 0, red}}, red},
        {"a pass that keeps it", {{Load, 0}}, std::nullopt},
        {"cleared and drawn", {{Draw, 0, 1, red}}, std::nullopt},
        {"cleared twice", {{Clear, 0, 0, red}, {Clear, 0, 0, blue}}, blue},
        {"cleared, then a pass that keeps it", {{Clear, 0, 0, red}, {Load, 0}}, std::nullopt},
        {"cleared, then drawn into without a clear", {{Clear, 0, 0, red}, {Draw, 0, 1}}, std::nullopt},
        {"cleared, then others written", {{Clear, 0, 0, red}, {Clear, 1, 0, blue}, {Copy, 1, 0}}, red},
        {"a whole copy of a cleared texture", {{Clear, 1, 0, blue}, {Copy, 0, 1}}, blue},
        {"a whole copy of a cleared texture cleared again later", {{Clear, 1, 0, blue}, {Copy, 0, 1}, {Clear, 1, 0, red}},
         blue},
        {"a copy in part of a cleared texture", {{Clear, 1, 0, blue}, {PartCopy, 0, 1}}, std::nullopt},
        {"a whole copy of a texture not written here", {{Copy, 0, 1}}, std::nullopt},
        {"a whole copy of a drawn texture", {{Draw, 1, 0, red}, {Copy, 0, 1}}, std::nullopt},
        {"a cleared texture copied over, then cleared", {{Clear, 1, 0, blue}, {Copy, 0, 1}, {Clear, 0, 0, red}}, red},
    };
    for (const Case& c : cases) {
        // New textures for each case, so no colour carries over. Nothing is submitted in the loop:
        // the encoder answers from what has been recorded so far.
        std::array<Texture, 3> textures = {
            fx.rgba(2, 2), fx.rgba(2, 2),
            dev.create_texture({"s", 2, 2, TextureFormat::Rgba8UnormSrgb, TextureUsageCopyDst | TextureUsageCopySrc |
                                                                               TextureUsageRenderAttachment})};
        Texture sampled = fx.rgba(2, 2);
        CommandEncoder e = dev.create_command_encoder();
        for (const Step& s : c.steps) {
            const Texture& target = textures[size_t(s.target)];
            switch (s.kind) {
                case Clear: e.begin_render_pass("clear", target, s.colour).end(); break;
                case Load: e.begin_render_pass("load", target, std::nullopt).end(); break;
                case Draw:
                    // A default colour stands for \"no clear\", so such a Draw loads its target
                    // and adds to what was there.
                    drawing.record(dev, e, target, s.colour == ColorF{} ? std::nullopt : std::optional(s.colour),
                                   sampled);
                    break;
                case Copy: e.copy_texture_to_texture(textures[size_t(s.source)], target, 2, 2); break;
                // Covers the upper of the two rows, which leaves the lower one as it was.
                case PartCopy: e.copy_texture_to_texture(textures[size_t(s.source)], target, 0, 0, 2, 1); break;
            }
        }
        EXPECT_EQ(e.uniform_colour(textures[0]), c.want) << c.name;
    }
    // A copy takes bytes: the sRGB texture cleared to a colour holds another in the plain format.
    CommandEncoder e = dev.create_command_encoder();
    Texture plain = fx.rgba(2, 2);
    Texture srgb = dev.create_texture(
        {"s", 2, 2, TextureFormat::Rgba8UnormSrgb, TextureUsageCopySrc | TextureUsageRenderAttachment});
    // A linear 0.5 is stored in the sRGB format as about 0.735. The copy moves that stored byte
    // unchanged, so in the plain format it means 0.735 and passing on 0.5 would be wrong.
    e.begin_render_pass("clear", srgb, ColorF{0.5, 0.5, 0.5, 1}).end();
    e.copy_texture_to_texture(srgb, plain, 2, 2);
    EXPECT_EQ(e.uniform_colour(srgb), (ColorF{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(e.uniform_colour(plain), std::nullopt);
    // The message after << is evaluated only when the expectation fails, and then there is at
    // least one error, so errors[0] exists.
    EXPECT_TRUE(fx.errors.empty()) << fx.errors[0].message;
}

// A clear of a texture still holding that clear's colour leaves it as it is; one after a
// write or a copy into it clears it again.
TEST(GpuFront, AClearAfterAWriteOrACopyIntoTheTextureClearsItAgain) {
    Fixture fx;
    Device& dev = fx.dev();
    const ColorF red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const std::vector<uint8_t> blue_texel = {0, 0, 255, 255};
    enum Between { Nothing, Write, Copy };
    // \"Nothing\" covers the repeated clear that changes nothing; the other two put blue texels
    // into the texture in between. All three must end up fully red.
    for (const Between between : {Nothing, Write, Copy}) {
        Texture t = fx.rgba(2, 2), other = fx.rgba(2, 2);
        const auto clear = [&](const Texture& target, const ColorF& colour) {
            CommandEncoder e = dev.create_command_encoder();
            e.begin_render_pass("clear", target, colour).end();
            dev.queue().submit(e.finish());
        };
        clear(t, red);
        clear(other, blue);
        // Changes a single texel, the one at 1, 1. Even so small a write must make the device
        // forget that the texture holds one colour.
        if (between == Write) dev.queue().write_texture(t, 1, 1, 1, 1, 4, blue_texel);
        if (between == Copy) {
            CommandEncoder e = dev.create_command_encoder();
            // Brings in one row of blue. The destination of a copy has to be noted as changed just
            // like that of a direct write.
            e.copy_texture_to_texture(other, t, 0, 0, 2, 1);
            dev.queue().submit(e.finish());
        }
        clear(t, red);
        const std::vector<uint8_t> bytes = *dev.debug_texture_bytes(t);
        ASSERT_EQ(bytes.size(), 16u);
        // Each texel is checked separately because a skipped clear would leave only the changed
        // ones blue: texel 3 after the write, texels 0 and 1 after the copy.
        for (size_t i = 0; i < bytes.size(); i += 4)
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + ptrdiff_t(i), bytes.begin() + ptrdiff_t(i + 4)),
                      (std::vector<uint8_t>{255, 0, 0, 255}))
                << "texel " << i / 4 << " after " << int(between);
    }
    EXPECT_TRUE(fx.errors.empty()) << fx.errors[0].message;
}

// A texture whose contents are deferred gets them from the device's writer before the
// first submission that uses it in any role, and only then; the writer's own submissions
// run first and do not call it again, and a writer that answers that none remain is
// forgotten.
TEST(GpuFront, DeferredContentsAreWrittenBeforeTheFirstSubmissionThatUsesThem) {
    enum Role { Bound, DrawnInto, LoadedTarget, CopiedFrom, CopiedInto, ReadBack };
    for (Role role : {Bound, DrawnInto, LoadedTarget, CopiedFrom, CopiedInto, ReadBack}) {
        Fixture fx;
        Device& dev = fx.dev();
        OneTextureDraw drawing(dev);
        // Three fill values tell the sources apart: 7 is what the writer puts in, 3 is ordinary
        // data, and 0 is a texture nobody has written.
        const std::vector<uint8_t> written(16, 7), other(16, 3);
        Texture deferred = fx.rgba(2, 2), target = fx.rgba(2, 2), source = fx.rgba(2, 2);
        Buffer readback = dev.create_buffer({"rb", 256 * 2, BufferUsageMapRead | BufferUsageCopyDst});
        deferred->contents_deferred = true;
        int calls = 0;
        dev.set_deferred_contents_writer([&] {
            ++calls;
            // A submission of the writer's own that uses the texture, before its write.
            CommandEncoder e = dev.create_command_encoder();
            // The flag is still set at this point, so without a guard this submission would call
            // the writer again and never come to an end. Copying into `source` also records what
            // the texture held before the write.
            e.copy_texture_to_texture(deferred, source, 2, 2);
            dev.queue().submit(e.finish());
            dev.queue().write_texture(deferred, 0, 0, 2, 2, 8, written);
            // The writer clears the flag itself. While it stays set, a submission that uses the
            // texture would ask for the contents again.
            deferred->contents_deferred = false;
            return false;
        });
        dev.queue().write_texture(source, 0, 0, 2, 2, 8, other);
        // Submissions that leave the texture alone do not write it.
        {
            CommandEncoder e = dev.create_command_encoder();
            // The deferred texture exists but appears in neither command, so there is no reason to
            // write it yet.
            drawing.record(dev, e, target, ColorF{0, 0, 0, 1}, source);
            e.copy_texture_to_texture(source, target, 2, 2);
            dev.queue().submit(e.finish());
        }
        EXPECT_EQ(calls, 0) << role;
        EXPECT_TRUE(deferred->contents_deferred) << role;
        // The second round repeats the same use. The contents are there by then, so the call count
        // must stay at 1.
        for (int round = 0; round < 2; ++round) {
            CommandEncoder e = dev.create_command_encoder();
            switch (role) {
                case Bound: drawing.record(dev, e, target, ColorF{0, 0, 0, 1}, deferred); break;
                case DrawnInto: drawing.record(dev, e, deferred, ColorF{0, 0, 0, 1}, target); break;
                case LoadedTarget: e.begin_render_pass("load", deferred, std::nullopt).end(); break;
                case CopiedFrom: e.copy_texture_to_texture(deferred, target, 2, 2); break;
                // Only one texel is copied in, so the other three still need the deferred
                // contents. Being a copy's destination therefore counts as a use.
                case CopiedInto: e.copy_texture_to_texture(target, deferred, 0, 0, 1, 1); break;
                case ReadBack: e.copy_texture_to_buffer(deferred, readback, 0, 256, 2, 2, 2); break;
            }
            dev.queue().submit(e.finish());
            EXPECT_EQ(calls, 1) << role << " round " << round;
        }
        EXPECT_FALSE(deferred->contents_deferred);
        // The writer's submission saw the texture before its write (zeros); the write
        // came before the submission that asked for it.
        EXPECT_EQ(*dev.debug_texture_bytes(source), std::vector<uint8_t>(16, 0)) << role;
        // The copied bytes must be the sevens. Zeros would mean that the writer ran after the
        // submission that needed its result.
        if (role == CopiedFrom) {
            EXPECT_EQ(*dev.debug_texture_bytes(target), written);
        }
        // A pass that loads and draws nothing must leave the written bytes as they are.
        if (role == LoadedTarget) {
            EXPECT_EQ(*dev.debug_texture_bytes(deferred), written);
        }
        if (role == ReadBack) {
            const std::vector<uint8_t> bytes = *dev.debug_buffer_bytes(readback);
            // A row of two texels takes 8 bytes; the rest up to byte 256 is padding, so only the
            // first 8 are compared.
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), std::vector<uint8_t>(8, 7));
        }
        // Answering that none remain, the writer was forgotten: a texture deferred later
        // waits for a writer set anew.
        Texture later = fx.rgba(2, 2);
        later->contents_deferred = true;
        auto read_later = [&] {
            CommandEncoder e = dev.create_command_encoder();
            e.copy_texture_to_texture(later, target, 2, 2);
            dev.queue().submit(e.finish());
        };
        // The submission still goes through with no writer set, and the texture keeps its flag.
        // That is why the writer set next is called for it.
        read_later();
        EXPECT_EQ(calls, 1) << role;
        int later_calls = 0;
        dev.set_deferred_contents_writer([&] {
            ++later_calls;
            later->contents_deferred = false;
            return true;  // kept: asked again for later ones
        });
        // Reading twice gives a single call, because the writer cleared the flag during the first.
        // Setting the flag again below brings a second call, which shows that answering true kept
        // the writer.
        read_later();
        read_later();
        EXPECT_EQ(later_calls, 1) << role;
        later->contents_deferred = true;
        read_later();
        EXPECT_EQ(later_calls, 2) << role;
        EXPECT_TRUE(fx.errors.empty()) << role << ": " << fx.errors[0].message;
    }
}

// A frame-like submission: a pass that clears "canvas" and draws a sampled texture from
// a vertex buffer, a copy of "canvas" into "out", and "out" into a readback buffer.
struct SteadyFrame {
    // Has to stay the first member: the initialisers below create their objects through its
    // device.
    Fixture fx;
    BindGroupLayout layout = fx.dev().create_bind_group_layout({"one texture", {{0, BindingKind::FilterableTexture}}});
    Texture sampled = fx.rgba(2, 2), canvas = fx.rgba(2, 2), out = fx.rgba(2, 2);
    Buffer vertices = fx.dev().create_buffer({"vb", 16 * 6, BufferUsageVertex | BufferUsageCopyDst});
    Buffer readback = fx.dev().create_buffer({"rb", 256 * 2, BufferUsageMapRead | BufferUsageCopyDst});
    BindGroup group = fx.dev().create_bind_group({"g", layout, {{0, sampled}}});
    RenderPipeline pipe;
    ColorF clear{0, 0, 1, 1};
    uint32_t vertex_count = 6;
    bool keep_canvas = false;      // the pass loads "canvas" instead of clearing it
    bool partial_copy = false;     // only a part of "canvas" goes into "out"

    SteadyFrame() {
        ShaderModuleDesc md{"m", "", "", {}};
        md.entries.emplace("vs", ShaderEntry{ShaderStage::Vertex, "void main() {}"});
        md.entries.emplace("fs", ShaderEntry{ShaderStage::Fragment, "void main() {}"});
        pipe = fx.dev().create_render_pipeline({"p", fx.dev().create_pipeline_layout("p", {layout}),
                                                fx.dev().create_shader_module(md), "vs", "fs", {16, {{0, 4, 0}}},
                                                TextureFormat::Rgba8Unorm, {}, {}});
    }
    // Submits the frame; true when it ran, false when it was dropped as a repeat.
    bool submit() {
        // Each call records the same commands on the same objects, so two frames are equal until a
        // test changes a member or writes into one of the resources.
        CommandEncoder e = fx.dev().create_command_encoder();
        {
            // The inner block ends the pass by destroying its encoder before the copies are
            // recorded.
            RenderPassEncoder pass =
                e.begin_render_pass("draw", canvas, keep_canvas ? std::nullopt : std::optional<ColorF>(clear));
            pass.set_pipeline(pipe);
            pass.set_bind_group(0, group);
            pass.set_vertex_buffer(vertices);
            pass.draw(vertex_count, 1, 0);
        }
        // Copies only the left column, so the right column of \"out\" keeps what the earlier frame
        // left there.
        if (partial_copy)
            e.copy_texture_to_texture(canvas, out, 0, 0, 1, 2);
        else
            e.copy_texture_to_texture(canvas, out, 2, 2);
        e.copy_texture_to_buffer(out, readback, 0, 256, 2, 2, 2);
        fx.dev().queue().submit(e.finish());
        // Must be read directly after the submit, since the device reports on its latest
        // submission only.
        return !fx.dev().last_submission_repeated();
    }
    // The readback buffer starts with the top left texel, so its first four bytes are that texel's
    // red, green, blue and alpha.
    std::vector<uint8_t> first_pixel() {
        std::vector<uint8_t> b = *fx.dev().debug_buffer_bytes(readback);
        return {b.begin(), b.begin() + 4};
    }
};

TEST(SubmissionMemo, ASteadyFrameRunsOnceAndEveryChangeRunsTheNextOne) {
    SteadyFrame f;
    // The first frame has nothing to be compared with and must run. The three after it are
    // identical and are dropped.
    ASSERT_TRUE(f.submit());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(f.submit()) << "steady frame " << i;
    const std::vector<uint8_t> one{1, 2, 3, 4};
    // The changes are applied one after another to the same frame and stay in effect. What counts
    // is whether something could have changed, not whether the picture does: an upload that the
    // frame overwrites and an equal but new bind group both make it run.
    struct Change {
        const char* name;
        std::function<void(SteadyFrame&)> apply;
    } changes[] = {
        {"upload into a sampled texture",
         [&](SteadyFrame& s) { s.fx.dev().queue().write_texture(s.sampled, 0, 0, 1, 1, 4, one); }},
        {"vertex bytes", [&](SteadyFrame& s) { s.fx.dev().queue().write_buffer(s.vertices, 0, one); }},
        {"upload into a target the frame overwrites",
         [&](SteadyFrame& s) { s.fx.dev().queue().write_texture(s.out, 0, 0, 1, 1, 4, one); }},
        {"bytes written into the readback buffer",
         [&](SteadyFrame& s) { s.fx.dev().queue().write_buffer(s.readback, 0, one); }},
        {"clear colour", [](SteadyFrame& s) { s.clear = {1, 0, 0, 1}; }},
        {"draw count", [](SteadyFrame& s) { s.vertex_count = 3; }},
        {"an equal bind group made anew",
         [](SteadyFrame& s) { s.group = s.fx.dev().create_bind_group({"g", s.layout, {{0, s.sampled}}}); }},
        {"another submission in between",
         [](SteadyFrame& s) {
             CommandEncoder e = s.fx.dev().create_command_encoder();
             e.copy_texture_to_texture(s.sampled, s.out, 2, 2);
             s.fx.dev().queue().submit(e.finish());
         }},
    };
    for (const Change& c : changes) {
        c.apply(f);
        EXPECT_TRUE(f.submit()) << c.name;
        // Once the changed frame has run it becomes the one to compare with, so repeating it is
        // dropped again.
        EXPECT_FALSE(f.submit()) << c.name << ": steady again";
        EXPECT_FALSE(f.submit()) << c.name << ": steady again";
    }
    // The picture follows: a new clear colour reaches the readback buffer at once.
    EXPECT_EQ(f.first_pixel(), (std::vector<uint8_t>{255, 0, 0, 255}));
    f.clear = {0, 1, 0, 1};
    // Dropping this frame by mistake would leave the red of the earlier clear colour in the
    // readback buffer.
    ASSERT_TRUE(f.submit());
    EXPECT_EQ(f.first_pixel(), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_TRUE(f.fx.errors.empty());
}

// A frame whose only change is a picture uploaded into the exempt texture runs and counts
// as a repeat but for the upload; any other change, the same upload with no exemption
// (or with the texture gone) or new commands, does not.
TEST(SubmissionMemo, OnlyUploadsIntoTheExemptTextureAreForgiven) {
    const std::vector<uint8_t> one{1, 2, 3, 4};
    // `forgiven` is what last_submission_repeated_but_for_uploads() should say after the change.
    // It does not decide whether the frame runs: each changed frame does.
    struct Case {
        const char* name;
        bool exempt;
        std::function<void(SteadyFrame&)> change;
        bool forgiven;
    } cases[] = {
        {"an upload into the exempt texture", true,
         [&](SteadyFrame& s) { s.fx.dev().queue().write_texture(s.sampled, 0, 0, 1, 1, 4, one); }, true},
        {"the same upload, nothing exempt", false,
         [&](SteadyFrame& s) { s.fx.dev().queue().write_texture(s.sampled, 0, 0, 1, 1, 4, one); }, false},
        {"the exempt upload and vertex bytes", true,
         [&](SteadyFrame& s) {
             s.fx.dev().queue().write_texture(s.sampled, 0, 0, 1, 1, 4, one);
             s.fx.dev().queue().write_buffer(s.vertices, 0, one);
         },
         false},
        {"the exempt upload and a new clear colour", true,
         [&](SteadyFrame& s) {
             s.fx.dev().queue().write_texture(s.sampled, 0, 0, 1, 1, 4, one);
             s.clear = {1, 0, 0, 1};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SteadyFrame f;
        // An empty handle means that no texture is exempt. The exemption is set before the first
        // frame, so it already holds for the frame that later ones are compared with.
        f.fx.dev().set_upload_exempt(c.exempt ? f.sampled : Texture{});
        ASSERT_TRUE(f.submit());
        ASSERT_FALSE(f.submit());
        // An exact repeat also satisfies the weaker question, so a caller that only asks this one
        // need not check for a plain repeat first.
        EXPECT_TRUE(f.fx.dev().last_submission_repeated_but_for_uploads());  // an outright repeat
        c.change(f);
        // Being forgiven is not the same as being dropped: the upload changed what is sampled, so
        // the picture has to be drawn again.
        EXPECT_TRUE(f.submit());  // the frame runs all the same
        EXPECT_EQ(f.fx.dev().last_submission_repeated_but_for_uploads(), c.forgiven);
    }
}

TEST(SubmissionMemo, FramesBuildingOnTheirOwnOutputAlwaysRun) {
    // A pass that keeps its target adds to what the last frame left there; a part copy
    // keeps the rest of its destination. Neither can be dropped, however steady.
    for (int kind = 0; kind < 2; ++kind) {
        // Either flag makes the result depend on the earlier frame, so the same commands can give
        // a different picture each time. Dropping a repeat would lose a step.
        SteadyFrame f;
        (kind == 0 ? f.keep_canvas : f.partial_copy) = true;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.submit()) << kind << " " << i;
    }
    // A device that was lost forgets the remembered frame.
    SteadyFrame f;
    ASSERT_TRUE(f.submit());
    ASSERT_FALSE(f.submit());
    f.fx.dev().lose("reset");
    // The commands equal those of the remembered frame, yet after the loss this must not be called
    // a repeat: a caller would take that to mean that the earlier output still stands.
    f.submit();
    EXPECT_FALSE(f.fx.dev().last_submission_repeated());
}

}  // namespace
