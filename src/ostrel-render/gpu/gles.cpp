// The OpenGL ES 3 backend, through EGL: the surfaceless platform where the driver offers
// it, else the default display with a 1x1 pbuffer. Every object holds a share of the
// context it lives in, so GL names are deleted while their context still exists.
//
// Orientation: the vertex stage negates clip y, so the top of the picture (clip y = +1)
// lands in row 0 of a framebuffer, the row that texture coordinate v = 0 samples and
// that glReadPixels returns first; gl_FragCoord then has a top-left origin.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "base/log.hpp"
#include "gpu/backend.hpp"

namespace ostrel::gpu {

namespace {

constexpr GLenum kBc1 = 0x83F1, kBc1Srgb = 0x8C4D, kBc3 = 0x83F3, kBc3Srgb = 0x8C4F, kBc7 = 0x8E8C,
                 kBc7Srgb = 0x8E8D;

// Looks for a whole word in a space-separated extension list. A plain search would take
// "EGL_EXT_create_context" as present in "EGL_EXT_create_context_robustness"; here the character
// after the match must be a space or the end. A null list holds no words.
bool has_word(const char* list, std::string_view word) {
    if (!list) return false;
    std::string_view s(list);
    size_t pos = 0;
    while ((pos = s.find(word, pos)) != std::string_view::npos) {
        bool start = pos == 0 || s[pos - 1] == ' ';
        bool end = pos + word.size() == s.size() || s[pos + word.size()] == ' ';
        if (start && end) return true;
        pos += word.size();
    }
    return false;
}

// The EGL display is per process; it is terminated when the last context goes away.
struct DisplayShare {
    // Guards the fields below, since contexts may be made and released on different threads.
    std::mutex mutex;
    EGLDisplay display = EGL_NO_DISPLAY;
    bool surfaceless = false;
    // Contexts that hold the display. Each successful acquire_display adds one and each Context
    // destructor takes one away through release_display.
    int users = 0;
};
DisplayShare& display_share() {
    static DisplayShare s;
    return s;
}

// Blocks of this size or more get a mapping of their own. The driver keeps texture and
// target storage in blocks of megabytes from malloc; glibc raises its threshold to the
// size of each mapped block freed, so once a texture went, the next ones came from the
// threads' heaps, whose freed pages the process kept (about 140 MiB of the story play).
// A fixed threshold gives every such block back when it is freed.
constexpr int kOwnMappingBytes = 1 << 20;

// Returns the display and whether it belongs to the surfaceless platform. Setup runs until it has
// succeeded once; after that the stored display is handed out again. A failure leaves both the
// display and the user count as they were, so the caller owes no release and a later call tries
// the setup again.
Result<std::pair<EGLDisplay, bool>> acquire_display() {
    DisplayShare& s = display_share();
    std::lock_guard lock(s.mutex);
    if (s.display == EGL_NO_DISPLAY) {
#ifdef __GLIBC__
        mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
        // Asked without a display, EGL lists its client extensions, or returns null where it
        // doesn't support the question; has_word reads null as an absent extension, and the
        // default display is used.
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        EGLDisplay d = EGL_NO_DISPLAY;
        bool surfaceless = false;
        if (has_word(client, "EGL_MESA_platform_surfaceless")) {
            auto get_platform_display =
                reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (get_platform_display) {
                d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                surfaceless = d != EGL_NO_DISPLAY;
            }
        }
        if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (d == EGL_NO_DISPLAY) return fail("no EGL display");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) return fail("eglInitialize failed (0x{:x})", eglGetError());
        // Stored only after eglInitialize succeeded, because a display found here is taken as
        // ready for use by later calls.
        s.display = d;
        s.surfaceless = surfaceless;
    }
    ++s.users;
    return std::pair{s.display, s.surfaceless};
}

// The display stays initialised for the life of the process once made: terminating it
// unloads the driver, and a later renderer (after a device loss) would load it again.
// With the last context gone, what its textures and targets took from the heap goes back
// to the system: the driver's storage is freed to the heap of the thread that made it,
// which keeps it otherwise.
void release_display() {
    DisplayShare& s = display_share();
    std::lock_guard lock(s.mutex);
    if (--s.users != 0) return;
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    malloc_trim(0);
}

// One EGL context with its pbuffer (when the platform needs one) and shared GL state.
class Context {
public:
    // Builds a context and leaves it current on the calling thread, which the GL calls at the end
    // and GlesAdapter::create rely on. The Context object exists right after the display is
    // acquired, so that each failed return below runs its destructor, which destroys what was made
    // so far and gives the display share back.
    static Result<std::shared_ptr<Context>> create() {
        auto [display, surfaceless] = TRY(acquire_display());
        auto c = std::shared_ptr<Context>(new Context());
        c->display_ = display;
        const char* ext = eglQueryString(display, EGL_EXTENSIONS);
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("eglBindAPI failed (0x{:x})", eglGetError());
        bool configless = has_word(ext, "EGL_KHR_no_config_context") || has_word(ext, "EGL_MESA_configless_context");
        // Having no surface at all needs both the surfaceless platform and a driver that can make
        // a context current without one; otherwise the 1x1 pbuffer stands in.
        bool need_pbuffer = !(surfaceless && has_word(ext, "EGL_KHR_surfaceless_context"));
        EGLConfig config = nullptr;
        // A pbuffer can't be made without a config, and neither can a context on a driver that
        // lacks both configless extensions.
        if (need_pbuffer || !configless) {
            // Without a pbuffer the surface type is an explicit 0, which matches any config.
            // Leaving the attribute out would ask for window support, EGL's default, which a
            // display without windows may not offer.
            const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                    need_pbuffer ? EGL_PBUFFER_BIT : 0, EGL_NONE};
            EGLint n = 0;
            if (!eglChooseConfig(display, attrs, &config, 1, &n) || n == 0) return fail("no EGL config for OpenGL ES 3");
        }
        bool robust = has_word(ext, "EGL_EXT_create_context_robustness");
        // Tries OpenGL ES 3.2, then 3.1, then 3.0, and keeps the first context the driver grants.
        // With the robustness extension the context is also asked to report a graphics reset as a
        // loss, which check_health reads through reset_status_.
        for (int minor : {2, 1, 0}) {
            std::vector<EGLint> attrs = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, minor};
            if (robust) attrs.insert(attrs.end(), {EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY_EXT,
                                                   EGL_LOSE_CONTEXT_ON_RESET_EXT});
            attrs.push_back(EGL_NONE);
            c->context_ = eglCreateContext(display, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs.data());
            if (c->context_ != EGL_NO_CONTEXT) break;
        }
        if (c->context_ == EGL_NO_CONTEXT) return fail("eglCreateContext failed (0x{:x})", eglGetError());
        if (need_pbuffer) {
            const EGLint pattrs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            c->surface_ = eglCreatePbufferSurface(display, config, pattrs);
            if (c->surface_ == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface failed (0x{:x})", eglGetError());
        }
        if (!c->make_current()) return fail("eglMakeCurrent failed (0x{:x})", eglGetError());
        // Either name will do. If both are null, check_health skips the reset query and relies on
        // the GL error flags alone.
        c->reset_status_ = reinterpret_cast<GLenum (*)()>(eglGetProcAddress("glGetGraphicsResetStatus"));
        if (!c->reset_status_)
            c->reset_status_ = reinterpret_cast<GLenum (*)()>(eglGetProcAddress("glGetGraphicsResetStatusKHR"));
        glGenVertexArrays(1, &c->vao_);
        return c;
    }

    // The vertex array goes while the context can still be made current. The context is then
    // unbound, because EGL puts off destroying one that is current, and the display share is
    // released last, since the calls before it need the display.
    ~Context() {
        if (context_ != EGL_NO_CONTEXT) {
            if (make_current() && vao_) glDeleteVertexArrays(1, &vao_);
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display_, context_);
        }
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
        release_display();
    }

    // A context is current per thread, so this is asked before GL work rather than once. When it
    // is current already no switch takes place. Of the failures only a lost context is recorded,
    // which lets GlesDevice::current report a loss and stay silent about the rest.
    bool make_current() {
        if (eglGetCurrentContext() == context_) return true;
        if (eglMakeCurrent(display_, surface_, surface_, context_)) return true;
        if (eglGetError() == EGL_CONTEXT_LOST) context_lost_ = true;
        return false;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
    // The one vertex array of the context. run_pass binds it for its draws, and the attribute
    // layout set there is kept in it.
    GLuint vao_ = 0;
    GLenum (*reset_status_)() = nullptr;
    // Set by make_current and not cleared again: a lost EGL context doesn't come back, and a new
    // one has to be made.
    bool context_lost_ = false;

private:
    Context() = default;
};

// Zeros to upload from, so a zero-filled object needs no buffer of its own size.
constinit uint8_t g_zeros[256 * 1024] = {};

// A render target made without contents gets its storage at its first use: a driver
// fills new storage page by page, and a target that is never drawn (or not before the
// first frame) should not pay for it. The storage is zero-filled when made, unless the
// first use clears the whole target anyway.
struct GlTexture : TextureObj {
    std::shared_ptr<Context> ctx;
    GLuint name = 0;
    // Made by framebuffer() at the first clear, pass or read that needs it; 0 until then, so a
    // texture that is only sampled has none.
    GLuint fbo = 0;
    // True while the name exists but has no storage. Each use of the texels must go through
    // make_storage first, except copy_texture with a pending source, which clears the destination
    // instead.
    bool storage_pending = false;
    ~GlTexture() override {
        // If the context can't be made current, no GL call is made and the names go with the
        // context. A name of 0, from a texture created while the context was unavailable, is
        // ignored by glDeleteTextures.
        if (ctx->make_current()) {
            if (fbo) glDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &name);
        }
    }
    // Makes pending storage, before any other use of the texture; leaves GL_TEXTURE_2D of
    // the active unit and, when it clears, GL_FRAMEBUFFER bound to this texture's.
    void make_storage(bool cleared_by_caller = false) {
        if (!storage_pending) return;
        storage_pending = false;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexStorage2D(GL_TEXTURE_2D, 1, storage_format(), GLsizei(desc.width), GLsizei(desc.height));
        // From here until the caller has written or cleared every texel, the contents are
        // undefined.
        if (cleared_by_caller) return;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer());
        const GLfloat zero[4] = {0, 0, 0, 0};
        // Scissor and colour mask also limit glClearBufferfv, so state left over from earlier work
        // could leave parts of the new storage unfilled.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearBufferfv(GL_COLOR, 0, zero);
    }
    // Only the first call binds the framebuffer, as a side effect of making it; later calls just
    // return the name. Callers therefore bind the result themselves.
    GLuint framebuffer() {
        if (!fbo) {
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        }
        return fbo;
    }
    GLenum storage_format() const;
};

struct GlBuffer : BufferObj {
    std::shared_ptr<Context> ctx;
    GLuint name = 0;
    // The address of the whole buffer between map_read and unmap, else null. A buffer destroyed
    // while mapped is unmapped by the destructor.
    const uint8_t* mapped = nullptr;
    ~GlBuffer() override {
        if (ctx->make_current()) {
            if (mapped) {
                glBindBuffer(GL_PIXEL_PACK_BUFFER, name);
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
                glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            }
            glDeleteBuffers(1, &name);
        }
    }
};

struct GlSampler : SamplerObj {
    std::shared_ptr<Context> ctx;
    GLuint name = 0;
    ~GlSampler() override {
        if (ctx->make_current()) glDeleteSamplers(1, &name);
    }
};

// A linked program, shared by the device's cache and by the pipelines made from it, so it is
// deleted when the last of them lets go.
struct GlProgram {
    std::shared_ptr<Context> ctx;
    GLuint name = 0;
    ~GlProgram() {
        if (ctx->make_current()) glDeleteProgram(name);
    }
};

struct GlPipeline : RenderPipelineObj {
    std::shared_ptr<GlProgram> program;
};

// How GL names a texture format. The internal format is used for the storage and again as the
// format of compressed uploads, where GL requires the two to agree.
struct FormatGl {
    GLenum internal;
    GLenum format;  // 0 for compressed
    GLenum type;
};
FormatGl gl_format(TextureFormat f) {
    switch (f) {
        case TextureFormat::R8Unorm: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case TextureFormat::Rgba8Unorm:
        case TextureFormat::Bgra8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case TextureFormat::Rgba8UnormSrgb:
        case TextureFormat::Bgra8UnormSrgb: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case TextureFormat::Bc1RgbaUnorm: return {kBc1, 0, 0};
        case TextureFormat::Bc1RgbaUnormSrgb: return {kBc1Srgb, 0, 0};
        case TextureFormat::Bc3RgbaUnorm: return {kBc3, 0, 0};
        case TextureFormat::Bc3RgbaUnormSrgb: return {kBc3Srgb, 0, 0};
        case TextureFormat::Bc7RgbaUnorm: return {kBc7, 0, 0};
        case TextureFormat::Bc7RgbaUnormSrgb: return {kBc7Srgb, 0, 0};
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// Defined here because gl_format comes after GlTexture.
GLenum GlTexture::storage_format() const { return gl_format(desc.format).internal; }

// Src and Dst map to GL's colour factors also when they are used for alpha: in the alpha slot GL
// takes the alpha component of such a factor, so one mapping serves both slots.
GLenum gl_factor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::Src: return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrc: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::Dst: return GL_DST_COLOR;
        case BlendFactor::OneMinusDst: return GL_ONE_MINUS_DST_COLOR;
    }
    return GL_ONE;
}
// Subtract is source minus destination and ReverseSubtract is destination minus source, each after
// its blend factor is applied.
GLenum gl_op(BlendOperation o) {
    switch (o) {
        case BlendOperation::Add: return GL_FUNC_ADD;
        case BlendOperation::Subtract: return GL_FUNC_SUBTRACT;
        case BlendOperation::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    }
    return GL_FUNC_ADD;
}

// The common text's first line (the version) comes first, then the defines, the rest of
// the common text and the entry point's text.
Result<GLuint> compile(GLenum stage, std::string_view common, std::string_view defines, std::string_view body,
                       std::string_view entry) {
    GLuint s = glCreateShader(stage);
    size_t newline = common.find('\n');
    // Past the line break, so the version line keeps its own: in "#version 300 es" plus a break,
    // the break is at 15 and the rest starts at 16. GLSL wants the version before anything else,
    // which is why the defines go in after it. A text without a break counts wholly as the
    // version.
    size_t first = newline == std::string_view::npos ? common.size() : newline + 1;
    std::string_view version = common.substr(0, first), rest = common.substr(first);
    // The parts are views that need not end in a zero byte, so their lengths are passed along.
    // Nothing is put between them: defines that don't end in a line break would run into the next
    // line of the common text.
    const char* parts[] = {version.data(), defines.data(), rest.data(), body.data()};
    GLint lens[] = {GLint(version.size()), GLint(defines.size()), GLint(rest.size()), GLint(body.size())};
    glShaderSource(s, 4, parts, lens);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // One byte more than GL may fill and zeroed beforehand, so the text ends in a zero even
        // when the log is cut or empty.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        glDeleteShader(s);
        return fail("compiling {}: {}", entry, log);
    }
    // The caller now owns the shader; link deletes it once the program is linked.
    return s;
}

// Carries out the front's calls on one GL context. Public methods that need GL make the context
// current first; without it, creation returns an object with name 0, writes and submits do
// nothing, and methods with a Result fail. Each submit leaves a fence that wait_idle and idle
// read. GL errors aren't looked at after each call but gathered by check_health.
class GlesDevice final : public BackendDevice {
public:
    GlesDevice(std::shared_ptr<Context> ctx, Signals* signals) : ctx_(std::move(ctx)), signals_(signals) {}
    // Textures, buffers and programs hold their own share of the context, so they may outlive the
    // device; the fence belongs to the device alone and goes here.
    ~GlesDevice() override {
        if (ctx_->make_current() && fence_) glDeleteSync(fence_);
    }

    Texture create_texture(const TextureDesc& desc, std::span<const uint8_t> data) override {
        auto t = std::make_shared<GlTexture>();
        t->ctx = ctx_;
        t->desc = desc;  // the upload below reads the format from it
        if (!current()) return t;
        glGenTextures(1, &t->name);
        // A target without contents gets only a name now; make_storage gives it storage and zeros
        // at its first use. Other textures are filled at once.
        if (data.empty() && (desc.usage & TextureUsageRenderAttachment)) {
            t->storage_pending = true;
            return t;
        }
        glBindTexture(GL_TEXTURE_2D, t->name);
        // One level of immutable storage. The size and format can't change afterwards, and what
        // the storage holds is undefined until the upload that follows.
        glTexStorage2D(GL_TEXTURE_2D, 1, t->storage_format(), GLsizei(desc.width), GLsizei(desc.height));
        if (!data.empty())
            upload(*t, 0, 0, desc.width, desc.height, 0, data);
        else
            upload_zeros(*t);
        return t;
    }

    Buffer create_buffer(const BufferDesc& desc, std::span<const uint8_t> data) override {
        auto b = std::make_shared<GlBuffer>();
        b->ctx = ctx_;
        if (!current()) return b;
        glGenBuffers(1, &b->name);
        GLenum target = target_of(desc.usage);
        glBindBuffer(target, b->name);
        GLenum hint = (desc.usage & BufferUsageMapRead) ? GL_STREAM_READ : GL_STREAM_DRAW;
        glBufferData(target, GLsizeiptr(desc.size), data.empty() ? nullptr : data.data(), hint);
        // glBufferData with a null pointer leaves the contents undefined, so the zeros are sent in
        // pieces of up to 256 KiB: a buffer of 300000 bytes takes one of 262144 and one of 37856.
        if (data.empty())
            for (uint64_t at = 0; at < desc.size; at += sizeof g_zeros)
                glBufferSubData(target, GLintptr(at), GLsizeiptr(std::min<uint64_t>(sizeof g_zeros, desc.size - at)),
                                g_zeros);
        // A buffer left bound as pixel pack buffer would make a later glReadPixels treat its
        // pointer as an offset into that buffer.
        glBindBuffer(target, 0);
        return b;
    }

    Sampler create_sampler(const SamplerDesc& d) override {
        auto s = std::make_shared<GlSampler>();
        s->ctx = ctx_;
        if (!current()) return s;
        glGenSamplers(1, &s->name);
        // GL joins the minification and mipmap filters in one value, hence the four cases. The
        // textures made here have a single immutable level, so the mipmap filters are valid with
        // them and read that level.
        GLenum min = d.min == FilterMode::Linear
                         ? (d.mipmap == FilterMode::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                         : (d.mipmap == FilterMode::Linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        glSamplerParameteri(s->name, GL_TEXTURE_MIN_FILTER, GLint(min));
        glSamplerParameteri(s->name, GL_TEXTURE_MAG_FILTER, d.mag == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
        for (GLenum w : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glSamplerParameteri(s->name, w, GL_CLAMP_TO_EDGE);
        glSamplerParameterf(s->name, GL_TEXTURE_MIN_LOD, d.lod_min);
        glSamplerParameterf(s->name, GL_TEXTURE_MAX_LOD, d.lod_max);
        return s;
    }

    Result<RenderPipeline> create_render_pipeline(const RenderPipelineDesc& desc) override {
        if (!current()) return fail("context unavailable");
        std::string key = desc.vertex_entry + "|" + desc.fragment_entry + "|" + desc.defines;
        // A reference into the map: a key not seen before gets an empty slot, which the successful
        // link fills. If linking fails the slot is erased, and prog must not be used after that.
        std::shared_ptr<GlProgram>& prog = programs_[key];
        if (!prog) {
            Result<std::shared_ptr<GlProgram>> p = link(desc);
            if (!p) {
                programs_.erase(key);
                return fail(std::move(p).error());
            }
            prog = *p;
        }
        // Each call gives a new pipeline object, even when the program came from the cache. Only
        // the program is set here; run_pass reads the blend state and vertex layout from the
        // object's desc, which must be filled in before the first draw.
        auto pipe = std::make_shared<GlPipeline>();
        pipe->program = prog;
        return RenderPipeline(pipe);
    }

    void write_texture(const Texture& t, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t bytes_per_row,
                       std::span<const uint8_t> data) override {
        if (!current()) return;
        upload(static_cast<GlTexture&>(*t), x, y, w, h, bytes_per_row, data);
    }

    void write_buffer(const Buffer& b, uint64_t offset, std::span<const uint8_t> data) override {
        if (!current()) return;
        GLenum target = target_of(b->desc.usage);
        glBindBuffer(target, static_cast<GlBuffer&>(*b).name);
        glBufferSubData(target, GLintptr(offset), GLsizeiptr(data.size()), data.data());
        glBindBuffer(target, 0);
    }

    void submit(const CommandBuffer& commands) override {
        if (!current()) return;
        // Commands run in the order they were recorded, so a later one sees what an earlier one
        // wrote.
        for (const Command& c : commands.commands) {
            if (const auto* p = std::get_if<RenderPassCommand>(&c))
                run_pass(*p);
            else if (const auto* cp = std::get_if<CopyTextureToTexture>(&c))
                copy_texture(*cp);
            else if (const auto* cb = std::get_if<CopyTextureToBuffer>(&c))
                read_into(*cb);
        }
        // One fence is enough: the new one signals only after all commands issued before it in
        // this context, including those the old one stood for. The flush sends it to the driver,
        // without which idle(), which doesn't flush, might never see it signalled.
        if (fence_) glDeleteSync(fence_);
        fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
    }

    Result<void> wait_idle(std::chrono::milliseconds timeout) override {
        if (!current()) return fail("OpenGL ES context unavailable");
        // No submit since the last completed wait, so there is nothing to wait for.
        if (!fence_) return {};
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Waits in slices of 100 ms and looks at the deadline after each. With a timeout of
            // 250 ms the checks at about 100 and 200 ms go on waiting and the one at about 300 ms
            // gives up. Even a timeout of 0 gets one slice.
            GLenum r = glClientWaitSync(fence_, GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000);
            if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) break;
            if (r == GL_WAIT_FAILED) return fail("glClientWaitSync failed");
            if (std::chrono::steady_clock::now() >= deadline)
                return fail("wait timed out after {} ms", timeout.count());
        }
        // Dropped only after success, which lets idle() answer true without asking GL. After a
        // timeout the fence stays, so a later call can wait for the same work.
        glDeleteSync(fence_);
        fence_ = nullptr;
        return {};
    }

    bool idle() override {
        if (!current()) return false;
        if (!fence_) return true;
        // A timeout of 0 only polls. The fence is kept, also when it has signalled, and a failed
        // poll counts as not idle.
        GLenum r = glClientWaitSync(fence_, 0, 0);
        return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
    }

    void check_health() override {
        if (!current()) return;
        if (ctx_->reset_status_) {
            // A reset is reported as a loss and ends the check, leaving the error flags unread.
            GLenum s = ctx_->reset_status_();
            if (s != GL_NO_ERROR) {
                signals_->report_lost(fmt::format("graphics reset (status 0x{:x})", s));
                return;
            }
        }
        // GL keeps an error until it is read, so one found here may come from any call since the
        // last check. The limit of 16 ends the loop even if the driver returns an error every
        // time.
        for (int i = 0; i < 16; ++i) {
            GLenum e = glGetError();
            if (e == GL_NO_ERROR) break;
            if (e == GL_OUT_OF_MEMORY)
                signals_->report_error({ErrorKind::OutOfMemory, "GL_OUT_OF_MEMORY"});
            else if (e == GL_CONTEXT_LOST)
                signals_->report_lost("OpenGL ES context lost");
            else
                signals_->report_error({ErrorKind::Validation, fmt::format("OpenGL ES error 0x{:x}", e)});
        }
    }

    // Maps the whole buffer for reading, or returns the existing mapping when there is one. The
    // span is valid until unmap or until the buffer is destroyed. While it is mapped GL refuses to
    // write to the buffer, so unmap must come before the next copy into it.
    Result<std::span<const uint8_t>> map_read(const Buffer& b) override {
        auto& buf = static_cast<GlBuffer&>(*b);
        if (!buf.mapped) {
            if (!current()) return fail("OpenGL ES context unavailable");
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buf.name);
            void* p = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(b->desc.size), GL_MAP_READ_BIT);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            if (!p) return fail("glMapBufferRange failed (0x{:x})", glGetError());
            buf.mapped = static_cast<const uint8_t*>(p);
        }
        return std::span<const uint8_t>(buf.mapped, b->desc.size);
    }

    void unmap(const Buffer& b) override {
        auto& buf = static_cast<GlBuffer&>(*b);
        // If the context is unavailable the pointer stays set, and the destructor tries the
        // unmapping again.
        if (!buf.mapped || !current()) return;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buf.name);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        buf.mapped = nullptr;
    }

private:
    // The check that comes before GL work in this class. A lost context is reported through
    // Signals on each call that finds it so; other failures only return false.
    bool current() {
        if (ctx_->make_current()) return true;
        if (ctx_->context_lost_) signals_->report_lost("EGL context lost");
        return false;
    }

    // Picks a binding point from the usage, with MapRead before Uniform. Buffers with neither use,
    // such as vertex buffers, take GL_ARRAY_BUFFER.
    static GLenum target_of(uint32_t usage) {
        if (usage & BufferUsageMapRead) return GL_PIXEL_PACK_BUFFER;
        if (usage & BufferUsageUniform) return GL_UNIFORM_BUFFER;
        return GL_ARRAY_BUFFER;
    }

    // Writes a rectangle, making pending storage first. A bytes_per_row of 0 means that the rows
    // follow each other without gaps. The texture stays bound to the active unit afterwards.
    void upload(GlTexture& t, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t bytes_per_row,
                std::span<const uint8_t> data) {
        // A write over the whole texture leaves nothing of the zeros its storage would get.
        t.make_storage(x == 0 && y == 0 && w == t.desc.width && h == t.desc.height);
        const FormatInfo& fi = format_info(t.desc.format);
        FormatGl g = gl_format(t.desc.format);
        glBindTexture(GL_TEXTURE_2D, t.name);
        if (fi.compressed) {
            // Sizes are rounded up to whole blocks: with blocks of 4 x 4 texels and 16 bytes, a
            // width of 10 takes 3 blocks, so a row is 48 bytes, and a height of 10 takes 3 rows of
            // blocks.
            uint32_t row = (w + fi.block - 1) / fi.block * fi.block_bytes;
            uint32_t rows = (h + fi.block - 1) / fi.block;
            if (bytes_per_row == 0 || bytes_per_row == row) {
                glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(w), GLsizei(h), g.internal,
                                          GLsizei(size_t(row) * rows), data.data());
            } else {
                // The compressed upload takes its data without gaps, so rows with padding between
                // them are sent one row of blocks at a time.
                for (uint32_t r = 0; r < rows; ++r) {
                    // The last row of blocks may be cut by the edge: a height of 10 is sent as 4,
                    // 4 and 2 texels, each still with a full row of block data.
                    uint32_t bh = std::min(fi.block, h - r * fi.block);
                    glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y + r * fi.block), GLsizei(w),
                                              GLsizei(bh), g.internal, GLsizei(row),
                                              data.data() + size_t(r) * bytes_per_row);
                }
            }
        } else {
            // The default alignment of 4 would skip bytes after rows whose length isn't a multiple
            // of 4, such as those of a one-byte format 3 texels wide.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // GL counts the row length in texels, so bytes_per_row must be a multiple of the texel
            // size. 0 makes GL use the width of the rectangle.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, bytes_per_row ? GLint(bytes_per_row / fi.block_bytes) : 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(w), GLsizei(h), g.format, g.type,
                            data.data());
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
    }

    // The whole texture zero-filled, in bands of rows (rows of blocks when compressed).
    void upload_zeros(GlTexture& t) {
        const FormatInfo& fi = format_info(t.desc.format);
        const uint64_t row = uint64_t((t.desc.width + fi.block - 1) / fi.block) * fi.block_bytes;
        // A texture of no width has nothing to fill, and its row size would be the divisor below.
        if (row == 0) return;
        if (row > sizeof g_zeros) {  // wider than any texture a driver offers today
            std::vector<uint8_t> zeros(texture_data_size(t.desc.format, t.desc.width, t.desc.height), 0);
            upload(t, 0, 0, t.desc.width, t.desc.height, 0, zeros);
            return;
        }
        // As many rows as the zeros cover. With rows of 4096 bytes that is 64: 64 texel rows for
        // blocks one texel high, or 256 for blocks four high. Being a multiple of the block
        // height, it starts each band on a block edge, as compressed uploads require.
        const uint32_t band = uint32_t(sizeof g_zeros / row) * fi.block;
        for (uint32_t y = 0; y < t.desc.height; y += band) {
            const uint32_t h = std::min(band, t.desc.height - y);
            // The last band may end inside a block, and its data still covers the whole block.
            const uint64_t bytes = (h + fi.block - 1) / fi.block * row;
            upload(t, 0, y, t.desc.width, h, 0, std::span<const uint8_t>(g_zeros, size_t(bytes)));
        }
    }

    // Compiles both stages and links them. The lookups below take for granted that the module has
    // both entry points, which must be settled before the call.
    Result<std::shared_ptr<GlProgram>> link(const RenderPipelineDesc& desc) {
        const ShaderModuleDesc& m = desc.module->desc;
        const ShaderEntry& vs = m.entries.find(desc.vertex_entry)->second;
        const ShaderEntry& fs = m.entries.find(desc.fragment_entry)->second;
        GLuint v = TRY(compile(GL_VERTEX_SHADER, m.vertex_common, desc.defines, vs.source, desc.vertex_entry));
        Result<GLuint> f =
            compile(GL_FRAGMENT_SHADER, m.fragment_common, desc.defines, fs.source, desc.fragment_entry);
        if (!f) {
            // The vertex shader has no owner object yet, so it has to be deleted by hand on this
            // path.
            glDeleteShader(v);
            return fail(std::move(f).error());
        }
        auto prog = std::make_shared<GlProgram>();
        prog->ctx = ctx_;
        prog->name = glCreateProgram();
        glAttachShader(prog->name, v);
        glAttachShader(prog->name, *f);
        glLinkProgram(prog->name);
        // Deleting an attached shader only marks it; it goes together with the program. Doing it
        // before the link status is read covers the failure path too.
        glDeleteShader(v);
        glDeleteShader(*f);
        GLint ok = 0;
        glGetProgramiv(prog->name, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(prog->name, sizeof log - 1, nullptr, log);
            // The program itself is deleted by prog's destructor.
            return fail("linking {} with {}: {}", desc.vertex_entry, desc.fragment_entry, log);
        }
        // Texture units: tex0 0, tex1 1, tex2 2, soft_lut 3; the uniform block at binding 0.
        glUseProgram(prog->name);
        const char* units[] = {"tex0", "tex1", "tex2", "soft_lut"};
        for (GLint i = 0; i < 4; ++i)
            if (GLint loc = glGetUniformLocation(prog->name, units[i]); loc >= 0) glUniform1i(loc, i);
        if (GLuint block = glGetUniformBlockIndex(prog->name, "TransUniform"); block != GL_INVALID_INDEX)
            glUniformBlockBinding(prog->name, block, 0);
        glUseProgram(0);
        return prog;
    }

    // Makes the unit active and leaves it so. A null texture unbinds what the unit held, so a draw
    // doesn't see the texture of the one before it.
    void bind_texture(GLuint unit, const Texture* t) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, t ? static_cast<GlTexture&>(**t).name : 0);
    }

    static void make_storage_of(const Texture* t) {
        if (t) static_cast<GlTexture&>(**t).make_storage();
    }

    void run_pass(const RenderPassCommand& p) {
        auto& target = static_cast<GlTexture&>(*p.target);
        // Storage made here binds framebuffers: all of it before the target's is bound.
        target.make_storage(p.clear.has_value());
        for (const DrawCommand& d : p.draws) {
            // The bindings that the draws below sample. make_storage also binds its texture to
            // whichever unit is active, one more reason to finish this before the draws bind
            // theirs.
            make_storage_of(d.groups[0]->texture(0));
            make_storage_of(d.groups[0]->texture(2));
            make_storage_of(d.groups[0]->texture(3));
            if (d.groups[1]) make_storage_of(d.groups[1]->texture(0));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        glViewport(0, 0, GLsizei(target.desc.width), GLsizei(target.desc.height));
        // GL state outlives a pass, and clears and storage filling change it as well, so each pass
        // sets what it depends on. Scissor and colour mask must be right before the clear, which
        // obeys both.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DITHER);  // results are compared to the step; no driver noise
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (p.clear) {
            const GLfloat c[4] = {GLfloat(p.clear->r), GLfloat(p.clear->g), GLfloat(p.clear->b), GLfloat(p.clear->a)};
            glDisable(GL_BLEND);
            glClearBufferfv(GL_COLOR, 0, c);
        }
        // A pass without draws is still useful: by now its target has been cleared, or has at
        // least been given its storage.
        if (p.draws.empty()) return;
        glBindVertexArray(ctx_->vao_);
        const GlPipeline* last_pipe = nullptr;
        const BufferObj* last_vb = nullptr;
        for (const DrawCommand& d : p.draws) {
            auto& pipe = static_cast<const GlPipeline&>(*d.pipeline);
            // Pipelines are compared by address, so a run of draws with the same pipeline sets the
            // program and blending once.
            if (&pipe != last_pipe) {
                glUseProgram(pipe.program->name);
                if (pipe.desc.blend) {
                    const BlendState& b = *pipe.desc.blend;
                    glEnable(GL_BLEND);
                    glBlendFuncSeparate(gl_factor(b.color.src), gl_factor(b.color.dst), gl_factor(b.alpha.src),
                                        gl_factor(b.alpha.dst));
                    glBlendEquationSeparate(gl_op(b.color.op), gl_op(b.alpha.op));
                } else {
                    glDisable(GL_BLEND);
                }
            }
            // glVertexAttribPointer records the buffer bound at that moment together with the
            // layout. The layout comes from the pipeline, so a change of either one means setting
            // all the attributes again.
            if (&pipe != last_pipe || d.vertex_buffer.get() != last_vb) {
                glBindBuffer(GL_ARRAY_BUFFER, static_cast<GlBuffer&>(*d.vertex_buffer).name);
                for (const VertexAttribute& a : pipe.desc.vertex.attributes) {
                    glEnableVertexAttribArray(a.location);
                    // With a vertex buffer bound, GL takes this pointer as a byte offset into it,
                    // hence the cast from a number.
                    glVertexAttribPointer(a.location, GLint(a.components), GL_FLOAT, GL_FALSE,
                                          GLsizei(pipe.desc.vertex.stride),
                                          reinterpret_cast<const void*>(uintptr_t(a.offset)));
                }
                last_vb = d.vertex_buffer.get();
            }
            last_pipe = &pipe;
            // Group 0: textures at bindings 0, 2, 3 with the sampler of binding 1; the uniform
            // at binding 4. Group 1: the lookup texture, read by exact texel loads.
            const BindGroupObj& g0 = *d.groups[0];
            const Sampler* samp = g0.sampler(1);
            // Sampler 0 unbinds the sampler object, and the unit falls back to the texture's own
            // parameters. The same sampler serves all three textures of the group.
            GLuint sname = samp ? static_cast<GlSampler&>(**samp).name : 0;
            bind_texture(0, g0.texture(0));
            bind_texture(1, g0.texture(2));
            bind_texture(2, g0.texture(3));
            for (GLuint u = 0; u < 3; ++u) glBindSampler(u, sname);
            if (const Buffer* ub = g0.buffer(4))
                glBindBufferBase(GL_UNIFORM_BUFFER, 0, static_cast<GlBuffer&>(**ub).name);
            if (d.groups[1]) bind_texture(3, d.groups[1]->texture(0));
            glBindSampler(3, 0);
            if (d.instance_count == 1)
                glDrawArrays(GL_TRIANGLES, GLint(d.first_vertex), GLsizei(d.vertex_count));
            else
                glDrawArraysInstanced(GL_TRIANGLES, GLint(d.first_vertex), GLsizei(d.vertex_count),
                                      GLsizei(d.instance_count));
        }
        glBindVertexArray(0);
        glUseProgram(0);
    }

    // Copies a rectangle to the same position in another texture, without conversion or drawing.
    void copy_texture(const CopyTextureToTexture& c) {
        auto& src = static_cast<GlTexture&>(*c.src);
        auto& dst = static_cast<GlTexture&>(*c.dst);
        // A source without storage holds zeros: the rectangle is cleared instead, and the
        // source keeps waiting for a use of its own.
        if (src.storage_pending) {
            clear_to_zeros(dst, c.x, c.y, c.width, c.height);
            return;
        }
        src.make_storage();
        // A copy over the whole destination leaves nothing of the zeros its storage would get.
        dst.make_storage(c.x == 0 && c.y == 0 && c.width == dst.desc.width && c.height == dst.desc.height);
        glCopyImageSubData(src.name, GL_TEXTURE_2D, 0, GLint(c.x), GLint(c.y), 0, dst.name, GL_TEXTURE_2D, 0,
                           GLint(c.x), GLint(c.y), 0, GLsizei(c.width), GLsizei(c.height), 1);
    }

    // Zeros in a rectangle of a texture (all of a texture without storage yet, which gets it).
    void clear_to_zeros(GlTexture& t, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        // The new storage is zero-filled as a whole, which includes the rectangle.
        if (t.storage_pending) {
            t.make_storage();
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer());
        // The scissor confines the clear to the rectangle; without it the whole texture would be
        // wiped. It is switched off again afterwards, as it would limit later clears too.
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(x), GLint(y), GLsizei(w), GLsizei(h));
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const GLfloat zero[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, zero);
        glDisable(GL_SCISSOR_TEST);
    }

    // Queues a copy of the texture's top-left part into a buffer. A source without storage gets it
    // here, so the buffer then receives zeros.
    void read_into(const CopyTextureToBuffer& c) {
        auto& src = static_cast<GlTexture&>(*c.src);
        src.make_storage();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, src.framebuffer());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GlBuffer&>(*c.dst).name);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // The row length is in texels of 4 bytes: rows 1280 bytes apart are 320 texels, even if
        // only 300 of them are read. bytes_per_row must therefore be a multiple of 4.
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(c.bytes_per_row / 4));
        // With a pack buffer bound the last argument is an offset into that buffer, and the call
        // need not wait for the pixels. submit sets its fence after this, so an idle device means
        // that the data has arrived.
        glReadPixels(0, 0, GLsizei(c.width), GLsizei(c.height), GL_RGBA, GL_UNSIGNED_BYTE,
                     reinterpret_cast<void*>(uintptr_t(c.offset)));
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }

    std::shared_ptr<Context> ctx_;
    // Not owned; it must outlive the device, which calls it from any method that finds the context
    // lost.
    Signals* signals_;
    // Stands for the newest submit, and null when none is outstanding after a completed wait.
    GLsync fence_ = nullptr;
    // Linked programs by vertex entry, fragment entry and defines. They stay until the device
    // goes, even when no pipeline uses them any more.
    std::map<std::string, std::shared_ptr<GlProgram>> programs_;
};

class GlesAdapter final : public BackendAdapter {
public:
    // Makes a context to ask the driver about itself; Context::create leaves it current, so the
    // queries below can run at once. It is kept in ctx_ for the first device.
    static Result<std::shared_ptr<GlesAdapter>> create() {
        auto a = std::make_shared<GlesAdapter>();
        a->ctx_ = TRY(Context::create());
        auto str = [](GLenum e) {
            const GLubyte* s = glGetString(e);
            return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
        };
        std::string renderer = str(GL_RENDERER);
        a->info_.name = renderer;
        a->info_.driver = str(GL_VENDOR);
        a->info_.driver_info = str(GL_VERSION);
        a->info_.backend = Backend::Gles;
        // GL has no query for the kind of device, so Mesa's software renderers are recognised by
        // name and the rest count as Other.
        bool software = renderer.find("llvmpipe") != std::string::npos ||
                        renderer.find("softpipe") != std::string::npos;
        a->info_.device_type = software ? DeviceType::Cpu : DeviceType::Other;
        GLint v = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
        a->limits_.max_texture_dimension_1d = uint32_t(v);
        a->limits_.max_texture_dimension_2d = uint32_t(v);
        glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &v);
        a->limits_.max_texture_dimension_3d = uint32_t(v);
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &v);
        // At least 1, so that callers can divide or round by it.
        a->limits_.min_uniform_buffer_offset_alignment = uint32_t(std::max(v, 1));
        glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &v);
        a->limits_.max_uniform_buffer_binding_size = uint32_t(v);
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &v);
        a->limits_.max_vertex_attributes = uint32_t(v);
        glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &v);
        a->limits_.max_texture_array_layers = uint32_t(v);
        std::vector<std::string> ext;
        GLint n = 0;
        // OpenGL ES 3 gives the extensions one by one, so has() compares whole names and needs no
        // word search.
        glGetIntegerv(GL_NUM_EXTENSIONS, &n);
        for (GLint i = 0; i < n; ++i)
            if (auto* e = glGetStringi(GL_EXTENSIONS, GLuint(i))) ext.emplace_back(reinterpret_cast<const char*>(e));
        auto has = [&](std::string_view e) { return std::find(ext.begin(), ext.end(), e) != ext.end(); };
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        // copy_texture needs image copies, which are core from 3.2 on: 3.2 gives 32 and passes,
        // while 3.1 gives 31 and needs one of the two extensions.
        if (major * 10 + minor < 32 && !has("GL_EXT_copy_image") && !has("GL_OES_copy_image"))
            return fail("OpenGL ES {}.{} without image copies", major, minor);
        // One flag stands for BC1, BC3 and BC7 with their sRGB forms, so all three extensions have
        // to be there.
        a->features_.texture_compression_bc = has("GL_EXT_texture_compression_s3tc") &&
                                              has("GL_EXT_texture_compression_s3tc_srgb") &&
                                              has("GL_EXT_texture_compression_bptc");
        return a;
    }

    const AdapterInfo& info() const override { return info_; }
    Limits limits() const override { return limits_; }
    Features features() const override { return features_; }

    Result<std::unique_ptr<BackendDevice>> create_device(const DeviceDesc&, Signals* signals) override {
        // The first device takes the context the adapter was probed with.
        std::shared_ptr<Context> ctx = std::move(ctx_);
        // The move above left ctx_ empty, so a second device gets a context of its own and shares
        // no GL objects with the first.
        if (!ctx) ctx = TRY(Context::create());
        return std::unique_ptr<BackendDevice>(std::make_unique<GlesDevice>(std::move(ctx), signals));
    }

private:
    std::shared_ptr<Context> ctx_;
    AdapterInfo info_;
    Limits limits_;
    Features features_;
};

}  // namespace

Result<std::shared_ptr<BackendAdapter>> gles_adapter() {
    Result<std::shared_ptr<GlesAdapter>> a = GlesAdapter::create();
    if (!a) return fail(std::move(a).error());
    return std::shared_ptr<BackendAdapter>(*a);
}

}  // namespace ostrel::gpu
