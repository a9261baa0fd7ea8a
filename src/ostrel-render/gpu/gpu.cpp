// The front of the GPU layer: validation, zero-filling, signals, mapping and polling.

#include "gpu/gpu.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/log.hpp"
#include "gpu/callbacks.hpp"
#include "gpu/backend.hpp"
#include "gpu/submission_memo.hpp"

namespace ostrel::gpu {

namespace {

// Rows are indexed by the enum value itself in format_info, so they must stay in the order of
// TextureFormat. A block is one texel for the plain formats and 4x4 texels for the BC ones, with
// the byte count given per block. The last column names the same format without its sRGB suffix.
constexpr FormatInfo kFormats[] = {
    {"R8Unorm", 1, 1, false, false, TextureFormat::R8Unorm},
    {"Rgba8Unorm", 1, 4, false, false, TextureFormat::Rgba8Unorm},
    {"Rgba8UnormSrgb", 1, 4, true, false, TextureFormat::Rgba8Unorm},
    {"Bgra8Unorm", 1, 4, false, false, TextureFormat::Bgra8Unorm},
    {"Bgra8UnormSrgb", 1, 4, true, false, TextureFormat::Bgra8Unorm},
    {"Bc1RgbaUnorm", 4, 8, false, true, TextureFormat::Bc1RgbaUnorm},
    {"Bc1RgbaUnormSrgb", 4, 8, true, true, TextureFormat::Bc1RgbaUnorm},
    {"Bc3RgbaUnorm", 4, 16, false, true, TextureFormat::Bc3RgbaUnorm},
    {"Bc3RgbaUnormSrgb", 4, 16, true, true, TextureFormat::Bc3RgbaUnorm},
    {"Bc7RgbaUnorm", 4, 16, false, true, TextureFormat::Bc7RgbaUnorm},
    {"Bc7RgbaUnormSrgb", 4, 16, true, true, TextureFormat::Bc7RgbaUnorm},
};

// Rounds up, so a partly covered block counts as a whole one: 10 texels in blocks of 4 give 2 + 1
// = 3. Dividing first avoids the overflow that n + b - 1 could hit near the top of 32 bits. Zero
// texels give zero blocks.
uint32_t blocks(uint32_t n, uint32_t b) { return n / b + (n % b != 0 ? 1 : 0); }

}  // namespace

const FormatInfo& format_info(TextureFormat format) {
    auto i = static_cast<size_t>(format);
    // An enum value past the end of the table must not be used as an index, so it is checked
    // before the read.
    OSTREL_CHECK(i < std::size(kFormats), "unknown texture format {}", i);
    return kFormats[i];
}

// Size of tightly packed data without row padding. A 10x6 Bc1RgbaUnorm texture has 3 x 2 blocks of
// 8 bytes, so 48 bytes; the same size in Rgba8Unorm takes 240. The first factor is widened so that
// the whole product is computed in 64 bits.
uint64_t texture_data_size(TextureFormat format, uint32_t width, uint32_t height) {
    const FormatInfo& f = format_info(format);
    return uint64_t(blocks(width, f.block)) * blocks(height, f.block) * f.block_bytes;
}

std::string_view backend_name(Backend b) { return b == Backend::Gles ? "Gl" : "Empty"; }

std::string_view device_type_name(DeviceType t) {
    switch (t) {
        case DeviceType::IntegratedGpu: return "IntegratedGpu";
        case DeviceType::DiscreteGpu: return "DiscreteGpu";
        case DeviceType::VirtualGpu: return "VirtualGpu";
        case DeviceType::Cpu: return "Cpu";
        case DeviceType::Other: break;
    }
    // Other leaves the switch by break and shares this return with values outside the enum, so the
    // function has a result on every path.
    return "Other";
}

std::string format_adapter_info(const AdapterInfo& i) {
    return fmt::format(
        "AdapterInfo {{ name: \"{}\", vendor: {}, device: {}, device_type: {}, device_pci_bus_id: \"{}\", "
        "driver: \"{}\", driver_info: \"{}\", backend: {} }}",
        i.name, i.vendor, i.device, device_type_name(i.device_type), i.device_pci_bus_id, i.driver, i.driver_info,
        backend_name(i.backend));
}

std::string format_gpu_error(const GpuError& e) {
    switch (e.kind) {
        case ErrorKind::Validation: return "Validation Error: " + e.message;
        case ErrorKind::OutOfMemory: return "Out of Memory: " + e.message;
        case ErrorKind::Internal: break;
    }
    return "Internal error: " + e.message;
}

std::string_view lost_reason_name(LostReason r) { return r == LostReason::Destroyed ? "Destroyed" : "Unknown"; }

// Null means either that no entry has this binding or that the entry holds another kind of
// resource. The search stops at the first entry with the number; the sampler and buffer lookups
// below work the same way.
const Texture* BindGroupObj::texture(uint32_t binding) const {
    for (const auto& e : entries)
        if (e.binding == binding) return std::get_if<Texture>(&e.resource);
    return nullptr;
}
const Sampler* BindGroupObj::sampler(uint32_t binding) const {
    for (const auto& e : entries)
        if (e.binding == binding) return std::get_if<Sampler>(&e.resource);
    return nullptr;
}
const Buffer* BindGroupObj::buffer(uint32_t binding) const {
    for (const auto& e : entries)
        if (e.binding == binding) return std::get_if<Buffer>(&e.resource);
    return nullptr;
}

// ---------------------------------------------------------------- device core

class DeviceCore final : public Signals {
public:
    DeviceCore(std::unique_ptr<BackendDevice> backend, AdapterInfo info, Limits limits, Features features,
               InstanceDesc inst)
        : info_(std::move(info)), limits_(limits), features_(features), inst_(std::move(inst)) {
        // May be null at first: request_device builds the core before the backend exists and fills
        // this in afterwards.
        backend_ = std::move(backend);
    }
    ~DeviceCore() override {
        LostCallback cb;
        {
            std::lock_guard lock(mutex_);
            // The callback is taken just when no loss was reported before, so an owner hears of a
            // loss through report_lost or of the destruction here, but not of both.
            if (!lost_) cb = std::move(lost_cb_);
            lost_ = true;
        }
        // Map requests still waiting are dropped here without their callbacks being called.
        pending_.clear();
        trace_.clear();
        memo_.forget();
        // Called after the lock is released, because the mutex is not recursive and a callback
        // that reached a locking method would deadlock.
        if (cb) cb(LostReason::Destroyed, "device destroyed");
        // The backend goes last, after the pending buffers, the trace and the memo have let go of
        // what they hold, and while this object can still receive its signals.
        backend_.reset();
    }

    // The handler is copied under the lock and run outside it, so it may install another handler
    // or raise a further error without deadlocking. With no handler set the error goes to the log.
    void report_error(GpuError error) override {
        ErrorHandler h;
        {
            std::lock_guard lock(mutex_);
            h = error_handler_;
        }
        if (h)
            h(error);
        else
            LOG_ERROR("ostrel_render", "GPU error without a handler: {}", format_gpu_error(error));
    }
    void report_lost(std::string message) override {
        LostCallback cb;
        {
            std::lock_guard lock(mutex_);
            // The first report wins: later ones return here, and since lost_ is never set back the
            // device stays lost.
            if (lost_) return;
            lost_ = true;
            cb = lost_cb_;
        }
        if (cb) cb(LostReason::Unknown, message);
    }

    bool lost() const {
        std::lock_guard lock(mutex_);
        return lost_;
    }

    // Reports a validation error and returns nothing, which lets callers write "return
    // invalid(...)" in void methods and "return invalid(...), false" where a bool is needed.
    template <typename... Args>
    void invalid(fmt::format_string<Args...> f, Args&&... args) {
        report_error({ErrorKind::Validation, fmt::format(f, std::forward<Args>(args)...)});
    }

    // Returns an object marked invalid (used after a validation failure or a loss).
    template <typename T>
    std::shared_ptr<T> poisoned(std::string label) {
        // Callers get a non-null object whose valid flag is false. Later calls that receive it
        // test that flag and report or ignore the use, so a failed creation need not be handled
        // where it happens.
        auto o = std::make_shared<T>();
        o->label = std::move(label);
        o->valid = false;
        return o;
    }

    // Reports the first rule broken and returns false. Both sides must lie within
    // 1..max_texture_dimension_2d, at least one usage bit must be set, and a compressed format
    // needs the BC feature and may not be a render attachment.
    bool check_texture_desc(const TextureDesc& d) {
        const FormatInfo& f = format_info(d.format);
        if (d.width == 0 || d.height == 0)
            return invalid("texture \"{}\" has an empty size {}x{}", d.label, d.width, d.height), false;
        uint32_t lim = limits_.max_texture_dimension_2d;
        if (d.width > lim || d.height > lim)
            return invalid("texture \"{}\" of {}x{} exceeds the limit {}", d.label, d.width, d.height, lim), false;
        if (d.usage == 0) return invalid("texture \"{}\" has no usage", d.label), false;
        if (f.compressed && !features_.texture_compression_bc)
            return invalid("texture \"{}\": format {} needs the BC compression feature", d.label, f.name), false;
        if (f.compressed && (d.usage & TextureUsageRenderAttachment))
            return invalid("texture \"{}\": format {} cannot be a render attachment", d.label, f.name), false;
        return true;
    }

    // Every call that hands the backend work goes through here: the backend may then be
    // busy or have an error to report, so the next poll asks it again.
    BackendDevice* backend() {
        // Cleared before the pointer is handed out, so even a call that turns out to do nothing
        // makes the next poll ask the backend. Poll itself uses backend_ directly, otherwise it
        // would undo its own result.
        settled_ = false;
        return backend_.get();
    }

    std::unique_ptr<BackendDevice> backend_;
    // The backend was found idle and healthy at `settled_at_` and has been given nothing
    // since: a poll then has nothing to ask it (see Device::poll).
    bool settled_ = false;
    // Meaningful just while settled_ is true; poll compares it with kHealthRecheck.
    std::chrono::steady_clock::time_point settled_at_;
    AdapterInfo info_;
    // The limits the device was requested with, not the larger ones the adapter may offer.
    // Validation in this file is done against these.
    Limits limits_;
    Features features_;
    InstanceDesc inst_;

    // Guards lost_, error_handler_ and lost_cb_. The pending maps, trace, memo and spare lists are
    // used without it, so calls that touch them must not overlap on different threads.
    mutable std::mutex mutex_;
    bool lost_ = false;
    ErrorHandler error_handler_;
    LostCallback lost_cb_;

    // Holding the buffer here keeps it alive until the request is answered or dropped, even if the
    // caller lets go of it.
    struct PendingMap {
        Buffer buffer;
        MapCallback callback;
    };
    std::vector<PendingMap> pending_;
    std::vector<PendingMap> spare_pending_;  // the list poll() answers from, kept for its capacity
    bool tracing_ = false;
    // Copies of the submitted command buffers, gathered while tracing_ is on and handed over by
    // take_trace.
    std::vector<CommandBuffer> trace_;

    // What submitted command buffers leave behind, kept for their capacity so that a
    // steady frame records without touching the heap: one command list and the passes
    // (label and draw list) of the last submissions.
    SubmissionMemo memo_;
    bool last_repeated_ = false;
    bool last_repeated_but_for_uploads_ = false;
    std::weak_ptr<TextureObj> upload_exempt_;  // not kept alive by the device
    DeferredContentsWriter deferred_writer_;
    // True while the deferred writer runs. Submissions made by the writer then skip the deferred
    // step instead of calling the writer again without end.
    bool writing_deferred_ = false;
    // The textures with deferred contents that the submission being prepared uses, each
    // once, for the writer to ask (Device::deferred_textures_used); kept for its capacity.
    std::vector<const TextureObj*> deferred_used_;
    // Bounds the passes kept by recycle; a pass beyond this number is destroyed with its command
    // list.
    static constexpr size_t kSparePasses = 64;
    std::vector<Command> spare_commands_;
    std::vector<RenderPassCommand> spare_passes_;

    // Empties the submitted buffer's passes and list into the spares.
    void recycle(CommandBuffer& buffer) {
        for (Command& c : buffer.commands)
            if (auto* p = std::get_if<RenderPassCommand>(&c); p && spare_passes_.size() < kSparePasses) {
                // The texture reference is released so that a spare pass does not keep a texture
                // alive. Clearing the draws likewise releases their pipelines, bind groups and
                // vertex buffers but leaves the vector's capacity.
                p->target.reset();
                p->draws.clear();
                spare_passes_.push_back(std::move(*p));
            }
        buffer.commands.clear();
        // Of the two lists the one with the larger capacity is kept. It has to be empty by now,
        // since create_command_encoder hands it out as the start of a new recording.
        if (buffer.commands.capacity() > spare_commands_.capacity()) spare_commands_ = std::move(buffer.commands);
    }
    // A reused pass still carries its old label and clear value. The caller must overwrite label,
    // target and clear, as begin_render_pass does; the draw list is already empty.
    RenderPassCommand take_pass() {
        if (spare_passes_.empty()) return {};
        RenderPassCommand p = std::move(spare_passes_.back());
        spare_passes_.pop_back();
        return p;
    }
};

// ---------------------------------------------------------------- instance and adapter

Result<Adapter> Instance::request_adapter(const AdapterRequest& req) const {
    if (desc_.faults && desc_.faults->refuse_adapter) return fail("no adapter offered by the driver (injected)");
    Result<std::shared_ptr<BackendAdapter>> impl =
        desc_.backend == Backend::Gles ? gles_adapter() : headless_adapter();
    if (!impl) return fail(std::move(impl).error());
    Adapter a;
    a.impl_ = std::move(*impl);
    a.limits_ = a.impl_->limits();
    a.features_ = a.impl_->features();
    // Replaced limits and features change what request_device compares against, which lets a small
    // adapter be imitated on a large one. The backend adapter itself is not altered.
    if (desc_.faults && desc_.faults->limits) a.limits_ = *desc_.faults->limits;
    if (desc_.faults && desc_.faults->features) a.features_ = *desc_.faults->features;
    // The instance description travels with the adapter and then into the device core, where poll
    // and mapped_range read the faults and the wait timeout from it.
    a.inst_ = desc_;
    return a;
}

const AdapterInfo& Adapter::info() const { return impl_->info(); }

Result<Device> Adapter::request_device(const DeviceDesc& desc) {
    if (inst_.faults && inst_.faults->refuse_device) return fail("device request refused (injected)");
    if (desc.required_features.texture_compression_bc && !features_.texture_compression_bc)
        return fail("unsupported feature: texture compression bc");
    const Limits& have = limits_;
    const Limits& want = desc.required_limits;
    auto over = [](uint64_t w, uint64_t h) { return w > h; };
    // For the sizes a larger wish is refused. The offset alignment runs the other way, because a
    // smaller alignment is the stricter demand: with 256 offered, a wish for 64 fails and one for
    // 512 passes.
    if (over(want.max_texture_dimension_1d, have.max_texture_dimension_1d) ||
        over(want.max_texture_dimension_2d, have.max_texture_dimension_2d) ||
        over(want.max_texture_dimension_3d, have.max_texture_dimension_3d) ||
        over(want.max_buffer_size, have.max_buffer_size) ||
        want.min_uniform_buffer_offset_alignment < have.min_uniform_buffer_offset_alignment)
        return fail("limits exceed what the adapter offers");
    // The core comes first because create_device wants the Signals object to report to. If the
    // creation fails, the core is destroyed again with a null backend and with no lost callback
    // set, so nobody is called.
    auto core_holder = std::make_shared<DeviceCore>(nullptr, impl_->info(), want, desc.required_features, inst_);
    Result<std::unique_ptr<BackendDevice>> bd = impl_->create_device(desc, core_holder.get());
    if (!bd) return fail(std::move(bd).error());
    core_holder->backend_ = std::move(*bd);
    return Device(std::move(core_holder));
}

// ---------------------------------------------------------------- device

// How old the backend's last idle-and-healthy answer may be before a poll asks again.
constexpr std::chrono::milliseconds kHealthRecheck{250};

// The queue shares ownership of the core, so a copy of it that outlives the Device keeps the core
// and its backend alive.
Device::Device(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) { queue_.core_ = core_; }
Device::~Device() = default;

const Limits& Device::limits() const { return core_->limits_; }
const Features& Device::features() const { return core_->features_; }
const AdapterInfo& Device::adapter_info() const { return core_->info_; }

Texture Device::create_texture(const TextureDesc& desc) {
    // A lost device returns a poisoned texture without reporting an error, while a bad description
    // has been reported by the check.
    if (core_->lost() || !core_->check_texture_desc(desc)) return core_->poisoned<TextureObj>(desc.label);
    Texture t = core_->backend()->create_texture(desc, {});
    // Label and description are stored on the object after the backend made it. The validation in
    // writes, copies, bind groups and passes reads usage, size and format from there.
    t->label = desc.label;
    t->desc = desc;
    return t;
}

Texture Device::create_texture_with_data(const TextureDesc& desc, std::span<const uint8_t> data) {
    if (core_->lost() || !core_->check_texture_desc(desc)) return core_->poisoned<TextureObj>(desc.label);
    uint64_t need = texture_data_size(desc.format, desc.width, desc.height);
    // Surplus data is cut off, so the backend gets at most the bytes the texture holds. The min
    // also keeps first() within the span when the data is short.
    std::span<const uint8_t> fill = data.first(std::min<uint64_t>(data.size(), need));
    // Short data is reported, yet the texture is still created and valid: a partial upload is
    // replaced by none at all.
    if (data.size() < need) {
        core_->invalid("texture \"{}\": {} bytes of data for {} needed", desc.label, data.size(), need);
        fill = {};  // the texture stays zero
    }
    Texture t = core_->backend()->create_texture(desc, fill);
    t->label = desc.label;
    t->desc = desc;
    return t;
}

// The empty span stands for no initial data, which create_buffer_init accepts without the size
// check.
Buffer Device::create_buffer(const BufferDesc& desc) { return create_buffer_init(desc, {}); }

Buffer Device::create_buffer_init(const BufferDesc& desc, std::span<const uint8_t> data) {
    if (core_->lost()) return core_->poisoned<BufferObj>(desc.label);
    if (desc.size == 0 || desc.size > core_->limits_.max_buffer_size) {
        core_->invalid("buffer \"{}\" of {} bytes is outside 1..{}", desc.label, desc.size,
                       core_->limits_.max_buffer_size);
        return core_->poisoned<BufferObj>(desc.label);
    }
    if (desc.usage == 0) {
        core_->invalid("buffer \"{}\" has no usage", desc.label);
        return core_->poisoned<BufferObj>(desc.label);
    }
    // Unlike texture data, buffer data must match the size exactly. On a mismatch the error is
    // reported and the buffer is created without the data, still valid.
    if (!data.empty() && data.size() != desc.size) {
        core_->invalid("buffer \"{}\": {} bytes of data for a buffer of {}", desc.label, data.size(), desc.size);
        data = {};
    }
    Buffer b = core_->backend()->create_buffer(desc, data);
    b->label = desc.label;
    b->desc = desc;
    return b;
}

Sampler Device::create_sampler(const SamplerDesc& desc) {
    if (core_->lost()) return core_->poisoned<SamplerObj>(desc.label);
    // The comparisons are written as negations so that a NaN, for which every ordered comparison
    // is false, is refused as well.
    if (!(desc.lod_min >= 0.0f) || !(desc.lod_max >= desc.lod_min)) {
        core_->invalid("sampler \"{}\" has a bad level-of-detail clamp", desc.label);
        return core_->poisoned<SamplerObj>(desc.label);
    }
    Sampler s = core_->backend()->create_sampler(desc);
    s->label = desc.label;
    s->desc = desc;
    return s;
}

// Built without the backend, so this also works on a lost device. Each pair with an equal binding
// is reported on its own: three entries with one number give three errors. The invalid layout is
// still returned and refused by its users.
BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDesc& desc) {
    auto l = std::make_shared<BindGroupLayoutObj>();
    l->label = desc.label;
    l->entries = desc.entries;
    for (size_t i = 0; i < desc.entries.size(); ++i)
        for (size_t j = i + 1; j < desc.entries.size(); ++j)
            if (desc.entries[i].binding == desc.entries[j].binding) {
                core_->invalid("bind group layout \"{}\" repeats binding {}", desc.label, desc.entries[i].binding);
                l->valid = false;
            }
    return l;
}

PipelineLayout Device::create_pipeline_layout(std::string label, std::vector<BindGroupLayout> groups) {
    auto l = std::make_shared<PipelineLayoutObj>();
    l->label = std::move(label);
    // A null or invalid group layout spoils the whole pipeline layout. Checking continues after
    // the first failure, so several errors may be reported for one call.
    for (const auto& g : groups)
        if (!g || !g->valid) {
            core_->invalid("pipeline layout \"{}\" uses an invalid bind group layout", l->label);
            l->valid = false;
        }
    if (groups.size() > core_->limits_.max_bind_groups) {
        core_->invalid("pipeline layout \"{}\" has {} groups", l->label, groups.size());
        l->valid = false;
    }
    l->groups = std::move(groups);
    return l;
}

// Checks the entries against the layout and stops at the first mismatch. The group is returned in
// either case, with valid set to false on failure; the backend is not involved.
BindGroup Device::create_bind_group(const BindGroupDesc& desc) {
    auto g = std::make_shared<BindGroupObj>();
    g->label = desc.label;
    g->layout = desc.layout;
    g->entries = desc.entries;
    auto bad = [&](std::string why) {
        core_->invalid("bind group \"{}\": {}", desc.label, why);
        g->valid = false;
        return g;
    };
    if (!desc.layout || !desc.layout->valid) return bad("invalid layout");
    // A valid layout has no repeated binding, so equal counts together with the search below,
    // which must find each layout binding, rule out both extra and repeated entries.
    if (desc.entries.size() != desc.layout->entries.size()) return bad("entry count differs from the layout");
    for (const LayoutEntry& le : desc.layout->entries) {
        const BindingResource* r = nullptr;
        for (const auto& e : desc.entries)
            if (e.binding == le.binding) r = &e;
        if (!r) return bad(fmt::format("binding {} missing", le.binding));
        switch (le.kind) {
            // Both texture kinds get the same checks here; the difference between filterable and
            // unfilterable is not looked at.
            case BindingKind::FilterableTexture:
            case BindingKind::UnfilterableTexture: {
                const Texture* t = std::get_if<Texture>(&r->resource);
                if (!t || !*t || !(*t)->valid) return bad(fmt::format("binding {} needs a valid texture", le.binding));
                if (!((*t)->desc.usage & TextureUsageBinding))
                    return bad(fmt::format("texture \"{}\" lacks the binding usage", (*t)->label));
                break;
            }
            case BindingKind::FilteringSampler: {
                const Sampler* s = std::get_if<Sampler>(&r->resource);
                if (!s || !*s || !(*s)->valid) return bad(fmt::format("binding {} needs a valid sampler", le.binding));
                break;
            }
            case BindingKind::UniformBuffer: {
                const Buffer* b = std::get_if<Buffer>(&r->resource);
                if (!b || !*b || !(*b)->valid) return bad(fmt::format("binding {} needs a valid buffer", le.binding));
                if (!((*b)->desc.usage & BufferUsageUniform))
                    return bad(fmt::format("buffer \"{}\" lacks the uniform usage", (*b)->label));
                break;
            }
        }
    }
    return g;
}

// Nothing is checked at this point. Whether an entry point exists and has the right stage is
// decided in create_render_pipeline.
ShaderModule Device::create_shader_module(const ShaderModuleDesc& desc) {
    auto m = std::make_shared<ShaderModuleObj>();
    m->label = desc.label;
    m->desc = desc;
    return m;
}

RenderPipeline Device::create_render_pipeline(const RenderPipelineDesc& desc) {
    // Every refusal below names the pipeline and yields a poisoned object, so the caller never
    // receives null from these paths.
    auto bad = [&](std::string why) {
        core_->invalid("render pipeline \"{}\": {}", desc.label, why);
        return core_->poisoned<RenderPipelineObj>(desc.label);
    };
    if (core_->lost()) return core_->poisoned<RenderPipelineObj>(desc.label);
    if (!desc.layout || !desc.layout->valid) return bad("invalid layout");
    if (!desc.module) return bad("no shader module");
    auto vs = desc.module->desc.entries.find(desc.vertex_entry);
    auto fs = desc.module->desc.entries.find(desc.fragment_entry);
    // The stage is compared as well as the name, so naming a fragment function as the vertex entry
    // is refused here instead of reaching the backend.
    if (vs == desc.module->desc.entries.end() || vs->second.stage != ShaderStage::Vertex)
        return bad(fmt::format("no vertex entry point {}", desc.vertex_entry));
    if (fs == desc.module->desc.entries.end() || fs->second.stage != ShaderStage::Fragment)
        return bad(fmt::format("no fragment entry point {}", desc.fragment_entry));
    const FormatInfo& f = format_info(desc.format);
    if (f.compressed) return bad(fmt::format("format {} is not renderable", f.name));
    if (desc.vertex.stride == 0 || desc.vertex.stride > core_->limits_.max_vertex_buffer_array_stride)
        return bad("bad vertex stride");
    // Each component takes 4 bytes. Three components at offset 12 end at 12 + 12 = 24, which fits
    // a stride of 24 but not one of 20.
    for (const auto& a : desc.vertex.attributes)
        if (a.components == 0 || a.components > 4 || a.offset + 4 * a.components > desc.vertex.stride)
            return bad(fmt::format("vertex attribute {} does not fit the stride", a.location));
    Result<RenderPipeline> p = core_->backend()->create_render_pipeline(desc);
    // A failure in the backend is reported as a validation error with the full error chain, and
    // the caller gets a poisoned pipeline as for the checks above.
    if (!p) return bad(p.error().chain());
    (*p)->label = desc.label;
    (*p)->desc = desc;
    return *p;
}

CommandEncoder Device::create_command_encoder(std::string label) {
    CommandEncoder e(core_, std::move(label));
    // Takes the spare list and leaves an empty one behind. An encoder created before the list
    // comes back through recycle simply starts without reserved capacity.
    e.buf_.commands = std::exchange(core_->spare_commands_, {});
    return e;
}

void Device::set_uncaptured_error_handler(ErrorHandler handler) {
    std::lock_guard lock(core_->mutex_);
    core_->error_handler_ = std::move(handler);
}
void Device::set_device_lost_callback(LostCallback callback) {
    std::lock_guard lock(core_->mutex_);
    core_->lost_cb_ = std::move(callback);
}

void Device::set_deferred_contents_writer(DeferredContentsWriter writer) { core_->deferred_writer_ = std::move(writer); }

std::span<const TextureObj* const> Device::deferred_textures_used() const { return core_->deferred_used_; }

// Only queues the request: a later poll answers it once the backend is idle. Refusals call the
// callback at once, inside this call, so callers must be ready for both timings.
void Device::map_read(const Buffer& b, MapCallback callback) {
    if (!b || !b->valid) {
        core_->invalid("map of an invalid buffer");
        callback(fail("invalid buffer"));
        return;
    }
    if (!(b->desc.usage & BufferUsageMapRead)) {
        core_->invalid("buffer \"{}\" lacks the map-read usage", b->label);
        callback(fail("buffer not mappable"));
        return;
    }
    if (b->map_state != BufferObj::MapState::Unmapped) {
        core_->invalid("buffer \"{}\" is already mapped", b->label);
        callback(fail("buffer already mapped"));
        return;
    }
    // From here until it is answered or unmapped the buffer counts as in use: write_buffer refuses
    // it, and so does submit as the destination of a copy.
    b->map_state = BufferObj::MapState::Pending;
    core_->pending_.push_back({b, std::move(callback)});
}

Result<std::span<const uint8_t>> Device::mapped_range(const Buffer& b) {
    if (!b || !b->valid || b->map_state != BufferObj::MapState::Mapped) return fail("buffer is not mapped");
    if (core_->inst_.faults && core_->inst_.faults->fail_mapped_range) return fail("mapped range unavailable (injected)");
    // Goes through backend(), so reading a mapped range makes the next poll ask the backend again.
    return core_->backend()->map_read(b);
}

// A mapped buffer is released in the backend, a pending one loses its request, and an unmapped one
// passes through unchanged.
void Device::unmap(const Buffer& b) {
    if (!b || !b->valid) return;
    if (b->map_state == BufferObj::MapState::Mapped) core_->backend()->unmap(b);
    if (b->map_state == BufferObj::MapState::Pending) {
        // An unmap cancels a pending request; its callback hears of it.
        for (auto it = core_->pending_.begin(); it != core_->pending_.end(); ++it)
            if (it->buffer == b) {
                // The callback is moved out and its entry erased before it runs, because it may
                // queue other maps and so invalidate the iterator. The buffer is still marked
                // Pending during the call, so mapping the same buffer again from inside it is
                // refused.
                MapCallback cb = std::move(it->callback);
                core_->pending_.erase(it);
                cb(fail("mapping aborted by unmap"));
                break;
            }
    }
    b->map_state = BufferObj::MapState::Unmapped;
}

// Asks the backend whether its work is done and answers the queued map requests if so. Without
// waiting, unfinished work is not an error: the call succeeds and leaves the requests queued.
Result<void> Device::poll(PollWait mode) {
    const std::shared_ptr<FaultInjector>& faults = core_->inst_.faults;
    if (faults && faults->fail_poll) return fail("device poll failed (injected)");
    if (core_->lost()) return fail("parent device is lost");
    // A backend found idle and healthy that has been given nothing since has finished
    // nothing new and raised no error: an idle frame's polls cost no driver call. A
    // loss that the driver alone would notice (a reset while nothing ran) is still
    // asked for once the last answer is kHealthRecheck old, and by the next submission.
    const auto now = std::chrono::steady_clock::now();
    const bool stalled = faults && faults->stall;
    // This holds for waiting polls too, since a settled backend has nothing to wait for. If it
    // settled at 0 ms, a poll at 100 ms returns here and one at 250 ms asks again. A queued map or
    // an injected stall always takes the long way.
    if (!stalled && core_->settled_ && core_->pending_.empty() && now - core_->settled_at_ < kHealthRecheck)
        return {};
    bool done;
    if (mode.wait) {
        if (faults && faults->stall) {
            std::this_thread::sleep_for(std::chrono::milliseconds(core_->inst_.wait_timeout_ms));
            return fail("wait timed out after {} ms", core_->inst_.wait_timeout_ms);
        }
        Result<void> w = core_->backend_->wait_idle(std::chrono::milliseconds(core_->inst_.wait_timeout_ms));
        // The health check comes before the test of the wait result, so that a timeout does not
        // keep an error in the backend from being asked for.
        core_->backend_->check_health();
        if (!w) return w;
        done = true;
    } else {
        // An injected stall skips the idle query and counts as unfinished work, while the health
        // is still checked.
        done = !stalled && core_->backend_->idle();
        core_->backend_->check_health();
    }
    // Asked a second time because the health check may have reported a loss through the core. Map
    // requests are then left unanswered by this poll.
    if (core_->lost()) return fail("parent device is lost");
    if (!done) return {};
    // Noted before the swap below, which empties the pending list.
    const bool answered = !core_->pending_.empty();
    // Swapped with the spare list rather than moved, so that neither list loses its
    // capacity; a callback that maps again lands in the fresh pending list.
    std::vector<DeviceCore::PendingMap> ready = std::exchange(core_->pending_, std::move(core_->spare_pending_));
    core_->pending_.clear();
    for (auto& p : ready) {
        if (faults && faults->drop_map_callback) {
            p.buffer->map_state = BufferObj::MapState::Unmapped;
            continue;  // the callback is destroyed unanswered
        }
        if (faults && faults->fail_map) {
            p.buffer->map_state = BufferObj::MapState::Unmapped;
            p.callback(fail("buffer mapping failed (injected)"));
            continue;
        }
        // The state changes before the callback runs, so the callback can call mapped_range and
        // unmap on the buffer straight away.
        p.buffer->map_state = BufferObj::MapState::Mapped;
        p.callback({});
    }
    // Clearing releases the buffers and callbacks now and leaves just the storage, which is kept
    // if it is larger than the current spare.
    ready.clear();
    if (ready.capacity() > core_->spare_pending_.capacity()) core_->spare_pending_ = std::move(ready);
    // A poll that answered map requests leaves the next one to ask again: the caller
    // reads and unmaps through the backend before it polls once more.
    if (!answered && core_->pending_.empty()) {
        core_->settled_ = true;
        // Uses the time taken before the backend was asked, so a long wait counts towards the age
        // of the answer.
        core_->settled_at_ = now;
    }
    return {};
}

bool Device::last_submission_repeated() const { return core_->last_repeated_; }
// Names the one texture that submit passes to repeats_but_for. Held weakly, so once the texture is
// gone the comparison gets null.
void Device::set_upload_exempt(const Texture& texture) { core_->upload_exempt_ = texture; }
bool Device::last_submission_repeated_but_for_uploads() const { return core_->last_repeated_but_for_uploads_; }

void Device::set_trace(bool on) { core_->tracing_ = on; }
// Leaves an empty trace behind and does not touch tracing_, so recording goes on if it was on.
std::vector<CommandBuffer> Device::take_trace() { return std::exchange(core_->trace_, {}); }

// Makes the device lost on request. Waiting map callbacks are dropped uncalled, and the remembered
// submission is taken apart into the spares before the loss is reported, so the lost callback
// finds no old work held.
void Device::lose(std::string message) {
    core_->pending_.clear();
    CommandBuffer forgotten = core_->memo_.forget();
    core_->recycle(forgotten);
    core_->report_lost(std::move(message));
}
void Device::inject_error(GpuError error) { core_->report_error(std::move(error)); }

std::optional<std::vector<uint8_t>> Device::debug_texture_bytes(const Texture& t) {
    if (!t || !t->valid) return std::nullopt;
    // Even this read uses backend(), so the next poll does not take the settled shortcut.
    return core_->backend()->texture_bytes(t);
}

std::optional<std::vector<uint8_t>> Device::debug_buffer_bytes(const Buffer& b) {
    if (!b || !b->valid) return std::nullopt;
    return core_->backend()->buffer_bytes(b);
}

// ---------------------------------------------------------------- queue

void Queue::write_texture(const Texture& t, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t bytes_per_row,
                          std::span<const uint8_t> data) const {
    if (core_->lost()) return;
    if (!t || !t->valid) return core_->invalid("write to an invalid texture");
    if (!(t->desc.usage & TextureUsageCopyDst))
        return core_->invalid("texture \"{}\" lacks the copy-destination usage", t->label);
    const FormatInfo& f = format_info(t->desc.format);
    uint64_t tw = t->desc.width, th = t->desc.height;
    // The sums are made in 64 bits, so a large x plus w cannot wrap round and appear to be inside.
    if (uint64_t(x) + w > tw || uint64_t(y) + h > th)
        return core_->invalid("write of {}x{} at ({}, {}) outside texture \"{}\" of {}x{}", w, h, x, y, t->label, tw, th);
    if (w == 0 || h == 0) return;
    if (f.compressed) {
        // Whole blocks only; a rectangle may end at the texture's edge.
        auto edge_ok = [&](uint64_t start, uint64_t len, uint64_t total) {
            // In a texture 10 wide with blocks of 4, x = 8 and w = 2 passes because 8 + 2 reaches
            // the edge. x = 4 and w = 2 fails, as it would end inside a block in the middle.
            return start % f.block == 0 && (len % f.block == 0 || start + len == total);
        };
        if (!edge_ok(x, w, tw) || !edge_ok(y, h, th))
            return core_->invalid("write to texture \"{}\" is not block-aligned", t->label);
    }
    // Row size and row count are in blocks, not texels: a 10x6 region in a 4x4 format has 2 rows
    // of 3 blocks.
    uint64_t row_bytes = uint64_t(blocks(w, f.block)) * f.block_bytes;
    uint64_t rows = blocks(h, f.block);
    if (bytes_per_row < row_bytes)
        return core_->invalid("write to texture \"{}\": {} bytes per row for {} needed", t->label, bytes_per_row,
                              row_bytes);
    // The last row needs no padding. For 3x2 texels of Rgba8Unorm at 256 bytes per row, 256 x 1 +
    // 12 = 268 bytes are enough. The empty case has returned above, so rows - 1 cannot go below
    // zero.
    uint64_t need = uint64_t(bytes_per_row) * (rows - 1) + row_bytes;
    if (data.size() < need)
        return core_->invalid("write to texture \"{}\": {} bytes of data for {} needed", t->label, data.size(), need);
    core_->backend()->write_texture(t, x, y, w, h, bytes_per_row, data.first(need));
    // Counts the writes handed to the backend. Refused and empty writes leave it as it is, so an
    // unchanged version means no write came through here.
    ++t->version;
}

void Queue::write_buffer(const Buffer& b, uint64_t offset, std::span<const uint8_t> data) const {
    if (core_->lost()) return;
    if (!b || !b->valid) return core_->invalid("write to an invalid buffer");
    if (!(b->desc.usage & BufferUsageCopyDst))
        return core_->invalid("buffer \"{}\" lacks the copy-destination usage", b->label);
    // The offset is tested first so that the subtraction cannot wrap. With 16 bytes and offset 12,
    // 4 remain and a write of 8 is refused. Adding offset and length instead could overflow.
    if (offset > b->desc.size || data.size() > b->desc.size - offset)
        return core_->invalid("write of {} bytes at {} outside buffer \"{}\" of {}", data.size(), offset, b->label,
                              b->desc.size);
    // A pending map blocks writes as well as a finished one, since both states differ from
    // Unmapped.
    if (b->map_state != BufferObj::MapState::Unmapped)
        return core_->invalid("write to mapped buffer \"{}\"", b->label);
    if (data.empty()) return;
    core_->backend()->write_buffer(b, offset, data);
    ++b->version;
}

namespace {

bool deferred(const Texture& t) { return t && t->contents_deferred; }

void note_deferred(std::vector<const TextureObj*>& used, const Texture& t) {
    // The linear search keeps each texture once in the list, in the order of first use.
    if (deferred(t) && std::find(used.begin(), used.end(), t.get()) == used.end()) used.push_back(t.get());
}

// The textures whose contents are deferred that the commands use, in any role, into `used`.
void collect_deferred_textures(const CommandBuffer& buffer, std::vector<const TextureObj*>& used) {
    used.clear();
    for (const Command& c : buffer.commands) {
        if (const auto* p = std::get_if<RenderPassCommand>(&c)) {
            note_deferred(used, p->target);
            for (const DrawCommand& d : p->draws)
                for (const BindGroup& g : d.groups)
                    if (g)
                        for (const BindingResource& e : g->entries)
                            if (const Texture* t = std::get_if<Texture>(&e.resource)) note_deferred(used, *t);
        } else if (const auto* cp = std::get_if<CopyTextureToTexture>(&c)) {
            note_deferred(used, cp->src);
            note_deferred(used, cp->dst);
        } else {
            // The remaining alternative is taken for granted: std::get throws for anything else,
            // so a new kind of command needs its own branch before this one.
            note_deferred(used, std::get<CopyTextureToBuffer>(c).src);
        }
    }
}

}  // namespace

void Queue::submit(CommandBuffer buffer) const {
    // Reset before any early return, so a submission that is refused or dropped does not report
    // the result of the one before.
    core_->last_repeated_ = false;
    core_->last_repeated_but_for_uploads_ = false;
    if (core_->lost()) return;
    // The map state is tested at submission and not when the copy is recorded, because a buffer
    // may be mapped or unmapped between the two.
    for (const Command& c : buffer.commands)
        if (const auto* cp = std::get_if<CopyTextureToBuffer>(&c))
            if (cp->dst->map_state != BufferObj::MapState::Unmapped)
                return core_->invalid("submit uses buffer \"{}\" while it is mapped", cp->dst->label);
    // The comma expression fills the list just when a writer is set and is not already running;
    // without a writer a submission costs no walk over its commands.
    if (core_->deferred_writer_ && !core_->writing_deferred_ &&
        (collect_deferred_textures(buffer, core_->deferred_used_), !core_->deferred_used_.empty())) {
        // The writer's own submissions run first, as its texture writes do.
        core_->writing_deferred_ = true;
        struct Done {
            DeviceCore& core;
            // The destructor clears the flag on every way out of this block, including the early
            // return on a loss and an exception from the writer.
            ~Done() { core.writing_deferred_ = false; }
        } done{*core_};
        // A writer that returns false is removed and not asked again. It can read
        // deferred_textures_used while it runs; the list is emptied afterwards because its raw
        // pointers must not outlive this submission.
        if (!core_->deferred_writer_()) core_->deferred_writer_ = nullptr;
        core_->deferred_used_.clear();
        if (core_->lost()) return;
    }
    if (core_->tracing_) core_->trace_.push_back(buffer);
    // Compared after the deferred writer has run, so its writes and its own submissions are
    // already in place when this buffer is judged. It also overwrites the flags those inner
    // submissions left.
    core_->last_repeated_ = core_->memo_.repeats(buffer);
    // An exact repeat also counts as a repeat but for uploads. The temporary from lock() lives to
    // the end of the full expression, so the raw pointer stays valid during the call.
    core_->last_repeated_but_for_uploads_ =
        core_->last_repeated_ || core_->memo_.repeats_but_for(buffer, core_->upload_exempt_.lock().get());
    // A repeated buffer is not sent to the backend at all; its passes and list go to the spares.
    if (core_->last_repeated_) return core_->recycle(buffer);
    // The memo is told before and after the backend runs the buffer, and it takes ownership only
    // afterwards because submit still reads it. What it held before comes back and is recycled.
    core_->memo_.before_run(buffer);
    core_->backend()->submit(buffer);
    core_->backend()->check_health();
    CommandBuffer replaced = core_->memo_.after_run(std::move(buffer));
    core_->recycle(replaced);
}

// ---------------------------------------------------------------- encoders

RenderPassEncoder CommandEncoder::begin_render_pass(std::string_view label, const Texture& target,
                                                    std::optional<ColorF> clear) {
    RenderPassCommand pass = core_->take_pass();
    pass.label.assign(label);
    pass.target = target;
    pass.clear = clear;
    if (pass_open_) core_->invalid("render pass \"{}\" begun while another is open", pass.label);
    pass_open_ = true;
    return RenderPassEncoder(this, std::move(pass));
}

RenderPassEncoder::RenderPassEncoder(RenderPassEncoder&& o) noexcept
    : enc_(std::exchange(o.enc_, nullptr)),
      pass_(std::move(o.pass_)),
      pipeline_(std::move(o.pipeline_)),
      groups_(std::move(o.groups_)),
      vertex_(std::move(o.vertex_)) {}

// Dropping the encoder ends the pass, so an explicit end() is needed just when the pass must be
// recorded earlier than the end of the scope.
RenderPassEncoder::~RenderPassEncoder() { end(); }

void RenderPassEncoder::set_bind_group(uint32_t index, const BindGroup& g) {
    if (index >= groups_.size()) {
        enc_->core_->invalid("bind group index {} out of range", index);
        return;
    }
    groups_[index] = g;
}

// Validates the current pipeline, groups and vertex buffer and records them with the draw. An
// invalid draw is reported and left out, while the pass and its other draws stay.
void RenderPassEncoder::draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex) {
    DeviceCore& core = *enc_->core_;
    const Texture& target = pass_.target;
    if (!target || !target->valid) return;  // reported when the pass ends
    if (!pipeline_ || !pipeline_->valid) return core.invalid("draw in pass \"{}\" without a valid pipeline", pass_.label);
    if (pipeline_->desc.format != target->desc.format)
        return core.invalid("pipeline \"{}\" targets {} but pass \"{}\" draws into {}", pipeline_->label,
                            format_info(pipeline_->desc.format).name, pass_.label,
                            format_info(target->desc.format).name);
    const auto& layouts = pipeline_->desc.layout->groups;
    for (size_t i = 0; i < layouts.size(); ++i) {
        const BindGroup& g = groups_[i];
        // Layouts are compared by identity, so a group made from another layout object is refused
        // even if the entries are equal.
        if (!g || !g->valid || g->layout != layouts[i])
            return core.invalid("draw in pass \"{}\": bind group {} missing or of another layout", pass_.label, i);
        // A texture may not be sampled while it is drawn into, so each group the pipeline uses is
        // searched for the target.
        for (const auto& e : g->entries)
            if (const Texture* t = std::get_if<Texture>(&e.resource); t && *t == target)
                return core.invalid("texture \"{}\" is bound while it is the target of pass \"{}\"", target->label,
                                    pass_.label);
    }
    if (!vertex_ || !vertex_->valid || !(vertex_->desc.usage & BufferUsageVertex))
        return core.invalid("draw in pass \"{}\" without a valid vertex buffer", pass_.label);
    // First vertex 3 with 6 vertices at a stride of 20 needs (3 + 6) x 20 = 180 bytes. Widening
    // the first term keeps the sum and product in 64 bits.
    uint64_t end = (uint64_t(first_vertex) + vertex_count) * pipeline_->desc.vertex.stride;
    if (end > vertex_->desc.size)
        return core.invalid("draw of vertices {}..{} beyond buffer \"{}\"", first_vertex,
                            uint64_t(first_vertex) + vertex_count, vertex_->label);
    // Tested after the validation, so an empty draw with a bad state is still reported.
    if (vertex_count == 0 || instance_count == 0) return;
    pass_.draws.push_back({pipeline_, groups_, vertex_, first_vertex, vertex_count, instance_count});
}

void RenderPassEncoder::end() {
    if (!enc_) return;
    // Taking the pointer makes a second end(), or the destructor after an explicit one, return at
    // the top.
    CommandEncoder* enc = std::exchange(enc_, nullptr);
    enc->pass_open_ = false;
    const Texture& t = pass_.target;
    if (!t || !t->valid) return enc->core_->invalid("render pass \"{}\" on an invalid texture", pass_.label);
    if (!(t->desc.usage & TextureUsageRenderAttachment))
        return enc->core_->invalid("texture \"{}\" lacks the render-attachment usage", t->label);
    // A pass without draws is recorded too, since its clear alone changes the target;
    // uniform_colour relies on finding it.
    enc->buf_.commands.emplace_back(std::move(pass_));
}

// The same x and y apply to source and destination, so a region keeps its place and must fit in
// both textures.
void CommandEncoder::copy_texture_to_texture(const Texture& src, const Texture& dst, uint32_t x, uint32_t y,
                                             uint32_t width, uint32_t height) {
    if (!src || !src->valid || !dst || !dst->valid) return core_->invalid("copy between invalid textures");
    if (src == dst) return core_->invalid("copy of texture \"{}\" onto itself", src->label);
    // An sRGB format and its plain twin may be copied into each other, since the suffix is removed
    // on both sides; Rgba8 to Bgra8 is refused.
    if (remove_srgb_suffix(src->desc.format) != remove_srgb_suffix(dst->desc.format) ||
        format_info(src->desc.format).compressed)
        return core_->invalid("copy from \"{}\" to \"{}\": incompatible formats", src->label, dst->label);
    if (!(src->desc.usage & TextureUsageCopySrc) || !(dst->desc.usage & TextureUsageCopyDst))
        return core_->invalid("copy from \"{}\" to \"{}\": missing copy usage", src->label, dst->label);
    const uint64_t right = uint64_t(x) + width, bottom = uint64_t(y) + height;
    if (right > src->desc.width || bottom > src->desc.height || right > dst->desc.width || bottom > dst->desc.height)
        return core_->invalid("copy of {}x{} at {},{} from \"{}\" to \"{}\" out of bounds", width, height, x, y,
                              src->label, dst->label);
    if (width == 0 || height == 0) return;
    buf_.commands.emplace_back(CopyTextureToTexture{src, dst, width, height, x, y});
}

void CommandEncoder::copy_texture_to_buffer(const Texture& src, const Buffer& dst, uint64_t offset,
                                            uint32_t bytes_per_row, uint32_t rows_per_image, uint32_t width,
                                            uint32_t height) {
    if (!src || !src->valid || !dst || !dst->valid) return core_->invalid("copy between invalid objects");
    if (remove_srgb_suffix(src->desc.format) != TextureFormat::Rgba8Unorm)
        return core_->invalid("copy from \"{}\": format {} cannot be read back", src->label,
                              format_info(src->desc.format).name);
    if (!(src->desc.usage & TextureUsageCopySrc) || !(dst->desc.usage & BufferUsageCopyDst))
        return core_->invalid("copy from \"{}\" to \"{}\": missing copy usage", src->label, dst->label);
    if (width > src->desc.width || height > src->desc.height)
        return core_->invalid("copy of {}x{} from \"{}\" out of bounds", width, height, src->label);
    // Rows start on multiples of 256 bytes. A width of 64 texels fits 256 bytes exactly, whereas
    // 65 texels need 260 and therefore 512.
    if (bytes_per_row % 256 != 0 || uint64_t(bytes_per_row) < uint64_t(width) * 4)
        return core_->invalid("copy to \"{}\": {} bytes per row is not a multiple of 256 holding {} texels",
                              dst->label, bytes_per_row, width);
    if (rows_per_image < height) return core_->invalid("copy to \"{}\": {} rows per image", dst->label, rows_per_image);
    if (width == 0 || height == 0) return;
    // As in write_texture, the last row is counted without padding: 100x10 texels at 512 bytes per
    // row and offset 0 need 512 x 9 + 400 = 5008 bytes.
    uint64_t need = offset + uint64_t(bytes_per_row) * (height - 1) + uint64_t(width) * 4;
    if (need > dst->desc.size)
        return core_->invalid("copy to \"{}\" needs {} bytes of {}", dst->label, need, dst->desc.size);
    buf_.commands.emplace_back(CopyTextureToBuffer{src, dst, offset, bytes_per_row, rows_per_image, width, height});
}

// Finds the single colour a texture will hold after the commands recorded so far, or nothing if
// that is not certain. It walks backwards, because the latest command that writes the texture
// decides.
std::optional<ColorF> CommandEncoder::uniform_colour(const Texture& texture) const {
    const TextureObj* wanted = texture.get();
    for (size_t end = buf_.commands.size(); end > 0 && wanted;) {
        const Command& c = buf_.commands[--end];
        if (const auto* p = std::get_if<RenderPassCommand>(&c)) {
            // With no draws the pass leaves its clear colour everywhere. A pass that does not
            // clear has an empty clear value, which gives nothing, as the earlier contents are not
            // searched for.
            if (p->target.get() == wanted) return p->draws.empty() ? p->clear : std::nullopt;
        } else if (const auto* cp = std::get_if<CopyTextureToTexture>(&c); cp && cp->dst.get() == wanted) {
            const TextureDesc& d = cp->dst->desc;
            const bool whole = cp->x == 0 && cp->y == 0 && cp->width == d.width && cp->height == d.height;
            // Bytes are copied: a source of another format would hold another colour.
            if (!whole || cp->src->desc.format != d.format) return std::nullopt;
            // A whole copy moves the question to the source, as it stood before the copy. If A is
            // cleared to red and then copied to B, asking for B meets the copy, goes on with A,
            // and finds the red clear.
            wanted = cp->src.get();
        }
    }
    return std::nullopt;
}

CommandBuffer CommandEncoder::finish() {
    // Reported without stopping: the commands recorded so far are still returned, but the open
    // pass is not among them, because a pass is added to the list when it ends.
    if (pass_open_) core_->invalid("command encoder finished with an open pass");
    return std::move(buf_);
}

}  // namespace ostrel::gpu
