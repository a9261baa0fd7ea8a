// The renderer's frame cost on the GLES backend.
//
// BM_Frame: a synthetic 1920x1080 frame of five full-screen layers, two layer-blend
// layers and 1000 glyph-sized quads, presented and read back, split into CPU recording,
// GPU and readback time. Each iteration also draws the same frame through plain GLES
// calls on a second context of the same kind (the raw baseline: one minimal program
// per blend family, the layer-blend layers as a copy of the target plus one draw each,
// the same present program, the frame read back into a host buffer), so both sides run
// at the same moment on a shared machine; `ratio` is ours (recording, GPU and readback)
// over the raw frame and its readback.
//
// BM_GameFrame: a realistic frame (backdrop, 12 sprite layers, a group composited
// through a soft mask, 300 glyphs, the message window's pieces).
//
// Both report the draws, program switches, passes and copied pixels of one frame.
// BM_DrawItemsVertexBuilding measures the vertex building of draw_items.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "testing/canvas_model.hpp"
#include "testing/gpu_model.hpp"

namespace {

using namespace ostrel;
using namespace ostrel::render;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

DrawItem quad(SharedTexture t, float x0, float y0, float x1, float y1, BlendMode blend, ShaderKind kind) {
    DrawItem d;
    d.texture = std::move(t);
    d.corners = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    d.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    d.blend = blend;
    d.kind = kind;
    return d;
}

// ---------------------------------------------------------------- the synthetic frame

constexpr int kLayers = 7;
constexpr int kGlyphs = 1000;

std::vector<uint8_t> layer_pixels() {
    std::vector<uint8_t> layer(256 * 256 * 4);
    for (size_t i = 0; i < layer.size(); ++i) layer[i] = static_cast<uint8_t>(i * 37 + i / 1024);
    return layer;
}
std::vector<uint8_t> atlas_pixels() {
    std::vector<uint8_t> atlas(512 * 512);
    for (size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<uint8_t>((i % 512) ^ (i / 512));
    return atlas;
}
BlendMode layer_blend(int i) {
    if (i == 0) return BlendMode::Opaque;
    if (i == 3) return ps_blend(PsBlendOp::Overlay);
    if (i == 6) return ps_blend(PsBlendOp::SoftLight);
    return BlendMode::Alpha;
}
// Glyph g's rectangle (x, y, x + 36, y + 40) and atlas cell (u, v, u + 1/16, v + 1/16).
std::array<float, 4> glyph_rect(int g) {
    float x = static_cast<float>((g % 50) * 38), y = static_cast<float>((g / 50) * 52 + 10);
    return {x, y, static_cast<float>(g % 14) / 16, static_cast<float>(g % 12) / 16};
}

std::vector<DrawItem> synthetic_frame(Renderer& r, std::vector<SharedTexture>& keep) {
    std::vector<uint8_t> layer = layer_pixels();
    std::vector<DrawItem> items;
    for (int i = 0; i < kLayers; ++i) {
        keep.push_back(r.create_texture(256, 256, {PixelKind::Rgba8, layer}, "layer"));
        items.push_back(quad(keep.back(), 0, 0, 1920, 1080, layer_blend(i), ShaderKind::Sprite));
    }
    keep.push_back(r.create_dynamic_texture(512, 512, true, "glyph cache"));
    r.write_dynamic_texture(*keep.back(), {0, 0, 512, 512}, 1, atlas_pixels());
    for (int g = 0; g < kGlyphs; ++g) {
        auto [x, y, u, v] = glyph_rect(g);
        DrawItem d = quad(keep.back(), x, y, x + 36, y + 40, BlendMode::Alpha, ShaderKind::Text);
        d.uvs = {{{u, v}, {u + 0.0625f, v}, {u + 0.0625f, v + 0.0625f}, {u, v + 0.0625f}}};
        d.color = {1, 1, 1, 1};
        items.push_back(std::move(d));
    }
    // The two layer-blend layers sit between ordinary layers; the glyphs come last.
    return items;
}

// The GPU layer drops a submission that repeats the last one exactly (a steady frame).
// Writing the glyph atlas's first texel again, unchanged, makes every benchmark frame one
// that is drawn, as a frame of a running scene is.
void redraw_next_frame(Renderer& r, const SharedTexture& glyph_atlas) {
    static const std::vector<uint8_t> first_texel = {atlas_pixels()[0]};
    r.write_dynamic_texture(*glyph_atlas, {0, 0, 1, 1}, 1, first_texel);
}

// ---------------------------------------------------------------- the raw baseline

constexpr const char* kRawVertex = R"(#version 300 es
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
out vec2 v_uv;
void main() { gl_Position = vec4(pos, 0.0, 1.0); v_uv = uv; }
)";

// Samplers at high precision, as the renderer's programs declare them: the default for a
// fragment sampler is low precision, and Mesa then computes what the texture returns at
// 16 bits with a conversion at each use, which made this floor up to 3x slower than ours
// (and off by up to 4 steps).
constexpr const char* kRawHeader = R"(#version 300 es
precision highp float;
precision highp sampler2D;
uniform sampler2D tex0;
uniform sampler2D tex1;
in vec2 v_uv;
layout(location = 0) out vec4 out_color;
)";

// A premultiplied sprite (also the opaque layer).
constexpr const char* kRawSprite = R"(
void main() { vec4 t = texture(tex0, v_uv); out_color = vec4(t.rgb * t.a, t.a); }
)";
constexpr const char* kRawText = R"(
void main() { float v = texture(tex0, v_uv).r; out_color = vec4(vec3(v), v * (2.0 - v)); }
)";
// The two layer-blend operations: f(backdrop, source) per channel, then one program body.
constexpr const char* kRawOverlay = R"(
float f(float d, float s) { return d < 0.5 ? 2.0 * d * s : 1.0 - 2.0 * (1.0 - s) * (1.0 - d); }
)";
constexpr const char* kRawSoftLight = R"(
float f(float d, float s) { return s < 0.5 ? pow(d, 2.0 - 2.0 * s) : pow(d, 1.0 / (2.0 * s)); }
)";
constexpr const char* kRawLayerBlend = R"(
void main() {
    vec4 t = texture(tex0, v_uv);
    vec4 d = texelFetch(tex1, ivec2(gl_FragCoord.xy), 0);
    out_color = vec4(mix(d.rgb, vec3(f(d.r, t.r), f(d.g, t.g), f(d.b, t.b)), t.a), 1.0);
}
)";
constexpr const char* kRawPresent = R"(
float e(float l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * pow(l, 1.0 / 2.4) - 0.055; }
void main() {
    vec3 l = pow(texture(tex0, v_uv).rgb, vec3(2.2));
    out_color = vec4(e(l.r), e(l.g), e(l.b), 1.0);
}
)";

// The synthetic frame through plain GLES 3 calls on its own surfaceless context.
class RawFrame {
public:
    ~RawFrame() {
        if (ctx_ == EGL_NO_CONTEXT) return;
        if (eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx_)) {
            for (GLuint p : programs_) glDeleteProgram(p);
            glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
            GLuint fbos[] = {canvas_fbo_, offscreen_fbo_};
            glDeleteFramebuffers(2, fbos);
            GLuint bufs[] = {vbo_, pbo_};
            glDeleteBuffers(2, bufs);
            glDeleteVertexArrays(1, &vao_);
            glDeleteSamplers(1, &sampler_);
        }
        eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(dpy_, ctx_);
    }

    // Empty on success, else why the baseline cannot run.
    std::string init(uint32_t w, uint32_t h) {
        w_ = static_cast<GLsizei>(w);
        h_ = static_cast<GLsizei>(h);
        auto platform_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!platform_display) return "no eglGetPlatformDisplayEXT";
        dpy_ = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (dpy_ == EGL_NO_DISPLAY || !eglInitialize(dpy_, nullptr, nullptr)) return "no surfaceless EGL display";
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE};
        ctx_ = eglCreateContext(dpy_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
        if (ctx_ == EGL_NO_CONTEXT) return "no configless OpenGL ES 3.2 context";
        if (!current()) return "eglMakeCurrent failed";

        const std::string overlay = std::string(kRawOverlay) + kRawLayerBlend,
                          soft_light = std::string(kRawSoftLight) + kRawLayerBlend;
        for (const char* fs : {kRawSprite, kRawText, overlay.c_str(), soft_light.c_str(), kRawPresent}) {
            GLuint p = link(fs);
            if (!p) return "a raw program failed to build";
            programs_.push_back(p);
        }
        glGenSamplers(1, &sampler_);
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

        std::vector<uint8_t> layer = layer_pixels(), atlas = atlas_pixels();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < kLayers; ++i) layers_[i] = texture(GL_RGBA8, 256, 256, layer.data());
        atlas_ = texture(GL_R8, 512, 512, atlas.data());
        canvas_ = texture(GL_SRGB8_ALPHA8, w_, h_, nullptr);
        backdrop_ = texture(GL_SRGB8_ALPHA8, w_, h_, nullptr);
        offscreen_ = texture(GL_RGBA8, w_, h_, nullptr);
        canvas_fbo_ = framebuffer(canvas_);
        offscreen_fbo_ = framebuffer(offscreen_);

        // Position (clip, row 0 at y = -1) and texture coordinate per vertex.
        auto put = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
            auto cx = [&](float x) { return 2.0f * x / 1920.0f - 1.0f; };
            auto cy = [&](float y) { return 2.0f * y / 1080.0f - 1.0f; };
            const float q[6][4] = {{cx(x0), cy(y0), u0, v0}, {cx(x1), cy(y0), u1, v0}, {cx(x1), cy(y1), u1, v1},
                                   {cx(x0), cy(y0), u0, v0}, {cx(x1), cy(y1), u1, v1}, {cx(x0), cy(y1), u0, v1}};
            for (const auto& v : q) vertices_.insert(vertices_.end(), v, v + 4);
        };
        put(0, 0, 1920, 1080, 0, 0, 1, 1);
        for (int g = 0; g < kGlyphs; ++g) {
            auto [x, y, u, v] = glyph_rect(g);
            put(x, y, x + 36, y + 40, u, v, u + 0.0625f, v + 0.0625f);
        }
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &pbo_);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo_);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(padded_row_bytes(w)) * h_, nullptr, GL_STREAM_READ);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        return glGetError() == GL_NO_ERROR ? "" : "GL error while setting up the raw baseline";
    }

    // Draws, presents and waits for the frame; returns false on a GL error.
    bool draw() {
        if (!current()) return false;
        enum { Sprite, Text, Overlay, SoftLight, Present };
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(float)), vertices_.data(), GL_STREAM_DRAW);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        glBindSampler(0, sampler_);
        glDisable(GL_DITHER);
        glBindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
        glViewport(0, 0, w_, h_);
        const GLfloat black[4] = {0, 0, 0, 1};
        glClearBufferfv(GL_COLOR, 0, black);
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        for (int i = 0; i < kLayers; ++i) {
            BlendMode b = layer_blend(i);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, layers_[i]);
            if (is_ps(b)) {
                glCopyImageSubData(canvas_, GL_TEXTURE_2D, 0, 0, 0, 0, backdrop_, GL_TEXTURE_2D, 0, 0, 0, 0, w_, h_, 1);
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, backdrop_);
                glUseProgram(programs_[b == ps_blend(PsBlendOp::Overlay) ? Overlay : SoftLight]);
                glDisable(GL_BLEND);
            } else {
                glUseProgram(programs_[Sprite]);
                if (b == BlendMode::Opaque)
                    glDisable(GL_BLEND);
                else
                    glEnable(GL_BLEND);
            }
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glUseProgram(programs_[Text]);
        glEnable(GL_BLEND);
        glDrawArrays(GL_TRIANGLES, 6, kGlyphs * 6);

        glBindFramebuffer(GL_FRAMEBUFFER, offscreen_fbo_);
        glClearBufferfv(GL_COLOR, 0, black);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, canvas_);
        glUseProgram(programs_[Present]);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo_);
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(padded_row_bytes(uint32_t(w_)) / 4));
        glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        GLenum waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 60'000'000'000ull);
        glDeleteSync(fence);
        return glGetError() == GL_NO_ERROR && (waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED);
    }

    // Copies the last presented frame into `out` (rows top first, tightly packed), as a
    // host takes it; false when the pixel buffer cannot be mapped.
    bool read_back(std::vector<uint8_t>& out) {
        out.resize(size_t(w_) * h_ * 4);
        if (!current()) return false;
        const uint32_t row = padded_row_bytes(uint32_t(w_));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo_);
        auto* p = static_cast<const uint8_t*>(
            glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(row) * h_, GL_MAP_READ_BIT));
        if (p)
            for (GLsizei y = 0; y < h_; ++y) std::memcpy(&out[size_t(y) * w_ * 4], p + size_t(y) * row, size_t(w_) * 4);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        return p != nullptr;
    }

private:
    bool current() { return eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx_); }

    GLuint shader(GLenum stage, const std::string& text) {
        GLuint s = glCreateShader(stage);
        const char* p = text.c_str();
        glShaderSource(s, 1, &p, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            glDeleteShader(s);
            return 0;
        }
        return s;
    }

    GLuint link(const char* fragment) {
        GLuint v = shader(GL_VERTEX_SHADER, kRawVertex);
        GLuint f = shader(GL_FRAGMENT_SHADER, std::string(kRawHeader) + fragment);
        if (!v || !f) return 0;
        GLuint p = glCreateProgram();
        glAttachShader(p, v);
        glAttachShader(p, f);
        glLinkProgram(p);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) return 0;
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "tex0"), 0);
        if (GLint loc = glGetUniformLocation(p, "tex1"); loc >= 0) glUniform1i(loc, 1);
        glUseProgram(0);
        return p;
    }

    GLuint texture(GLenum format, GLsizei w, GLsizei h, const uint8_t* pixels) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexStorage2D(GL_TEXTURE_2D, 1, format, w, h);
        if (pixels)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format == GL_R8 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        textures_.push_back(t);
        return t;
    }

    GLuint framebuffer(GLuint texture) {
        GLuint f = 0;
        glGenFramebuffers(1, &f);
        glBindFramebuffer(GL_FRAMEBUFFER, f);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        return f;
    }

    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLContext ctx_ = EGL_NO_CONTEXT;
    GLsizei w_ = 0, h_ = 0;
    std::vector<GLuint> programs_, textures_;
    std::array<GLuint, kLayers> layers_{};
    GLuint atlas_ = 0, canvas_ = 0, backdrop_ = 0, offscreen_ = 0, canvas_fbo_ = 0, offscreen_fbo_ = 0;
    GLuint vao_ = 0, vbo_ = 0, pbo_ = 0, sampler_ = 0;
    std::vector<float> vertices_;
};

// ---------------------------------------------------------------- counting

// What one frame's commands ask of the GPU.
struct FrameCounts {
    double draws = 0;
    double program_switches = 0;  // the program changes between draws; each pass starts with one
    double passes = 0;
    double copied_megapixels = 0;
};

FrameCounts count_commands(const std::vector<gpu::Command>& commands) {
    FrameCounts n;
    for (const gpu::Command& c : commands) {
        if (const auto* p = std::get_if<gpu::RenderPassCommand>(&c)) {
            ++n.passes;
            const gpu::RenderPipelineDesc* last = nullptr;
            for (const gpu::DrawCommand& d : p->draws) {
                ++n.draws;
                const gpu::RenderPipelineDesc& desc = d.pipeline->desc;
                if (!last || last->fragment_entry != desc.fragment_entry || last->defines != desc.defines)
                    ++n.program_switches;
                last = &desc;
            }
        } else if (const auto* cp = std::get_if<gpu::CopyTextureToTexture>(&c)) {
            n.copied_megapixels += double(cp->width) * cp->height / 1e6;
        }
    }
    return n;
}

void set_counts(benchmark::State& state, const FrameCounts& n) {
    state.counters["draws"] = n.draws;
    state.counters["program_switches"] = n.program_switches;
    state.counters["passes"] = n.passes;
    state.counters["copied_Mpx"] = n.copied_megapixels;
}

// One frame of ours: `record` draws into the canvas; CPU recording, GPU (submission,
// execution and the wait) and readback times are added to the sums.
struct FrameTimes {
    double record = 0, gpu = 0, readback = 0;
};
template <class Record>
bool our_frame(Renderer& r, const RenderTarget& canvas, Record&& record, std::vector<uint8_t>& frame,
               FrameTimes& sums) {
    auto t0 = Clock::now();
    FrameEncoder f = r.begin_frame();
    record(f);
    auto t1 = Clock::now();
    r.present(std::move(f), canvas);
    bool ok = r.device().poll({.wait = true}).has_value();
    auto t2 = Clock::now();
    auto info = r.read_back_frame(frame);
    auto t3 = Clock::now();
    sums.record += ms_since(t0, t1);
    sums.gpu += ms_since(t1, t2);
    sums.readback += ms_since(t2, t3);
    return ok && info && info->has_value();
}

template <class Record>
FrameCounts traced_frame(Renderer& r, const RenderTarget& canvas, Record&& record) {
    std::vector<uint8_t> frame;
    FrameTimes ignored;
    r.device().set_trace(true);
    our_frame(r, canvas, record, frame, ignored);
    r.device().set_trace(false);
    return count_commands(ostrel::testing::trace_commands(r));
}

// ---------------------------------------------------------------- benchmarks

void BM_Frame(benchmark::State& state) {
    float scale = static_cast<float>(state.range(0)) / 100.0f;
    std::string why;
    auto r = testing::gles_renderer(1920, 1080, &why);
    if (!r) {
        state.SkipWithError(why.c_str());
        return;
    }
    r->set_render_scale(scale);
    RenderTarget canvas = r->create_render_target(1920, 1080, "canvas");
    std::vector<SharedTexture> keep;
    std::vector<DrawItem> items = synthetic_frame(*r, keep);
    RawFrame raw;
    if (std::string e = raw.init(r->output_width(), r->output_height()); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    const SharedTexture& glyph_atlas = keep.at(kLayers);
    auto record = [&](FrameEncoder& f) {
        redraw_next_frame(*r, glyph_atlas);
        std::optional<Color> clear = Color{0, 0, 0, 1};
        r->draw_items(f, canvas, clear, items);
    };
    std::vector<uint8_t> frame, raw_frame;
    FrameTimes ours;
    double raw_ms = 0, raw_readback_ms = 0;
    // One frame each first: the programs are built on first use.
    if (!our_frame(*r, canvas, record, frame, ours) || !raw.draw() || !raw.read_back(raw_frame)) {
        state.SkipWithError("warm-up frame failed");
        return;
    }
    ours = {};
    // Each iteration runs both frames, each on its own clock; the row's time is ours.
    for (auto _ : state) {
        const FrameTimes before = ours;
        if (!our_frame(*r, canvas, record, frame, ours)) state.SkipWithError("frame or readback failed");
        state.SetIterationTime((ours.record + ours.gpu + ours.readback - before.record - before.gpu -
                                before.readback) / 1e3);
        auto t0 = Clock::now();
        if (!raw.draw()) state.SkipWithError("raw frame failed");
        auto t1 = Clock::now();
        if (!raw.read_back(raw_frame)) state.SkipWithError("raw readback failed");
        raw_ms += ms_since(t0, t1);
        raw_readback_ms += ms_since(t1, Clock::now());
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["record_ms"] = ours.record / n;
    state.counters["gpu_ms"] = ours.gpu / n;
    state.counters["readback_ms"] = ours.readback / n;
    state.counters["raw_ms"] = raw_ms / n;
    state.counters["raw_readback_ms"] = raw_readback_ms / n;
    // Both sides with their readback into a host buffer.
    state.counters["ratio"] = (ours.record + ours.gpu + ours.readback) / (raw_ms + raw_readback_ms);
    // Both sides draw the same picture: the largest difference of a channel.
    int diff = 0;
    for (size_t i = 0; i < frame.size() && i < raw_frame.size(); ++i)
        diff = std::max(diff, std::abs(int(frame[i]) - int(raw_frame[i])));
    state.counters["max_diff"] = diff;
    set_counts(state, traced_frame(*r, canvas, record));
    state.SetLabel(fmt::format("{}x{}", r->output_width(), r->output_height()));
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// ---------------------------------------------------------------- the realistic game frame

struct GameFrame {
    std::vector<SharedTexture> keep;
    RenderTarget group;
    std::vector<DrawItem> group_items;  // drawn into the group target
    std::vector<DrawItem> items;        // drawn into the canvas
};

SharedTexture patterned(Renderer& r, uint32_t w, uint32_t h, int seed, bool translucent) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 3 + seed * 41);
            p[1] = static_cast<uint8_t>(y * 5 + seed * 17);
            p[2] = static_cast<uint8_t>((x ^ y) + seed);
            // A translucent sprite: an opaque body in a soft, partly transparent margin.
            bool body = x > w / 8 && x < w - w / 8 && y > h / 10;
            p[3] = translucent && !body ? static_cast<uint8_t>((x + y) % 256) : 255;
        }
    return r.create_texture(w, h, {PixelKind::Rgba8, px}, "sprite");
}

GameFrame game_frame(Renderer& r) {
    GameFrame g;
    g.keep.push_back(patterned(r, 512, 288, 0, false));
    g.items.push_back(quad(g.keep.back(), 0, 0, 1920, 1080, BlendMode::Opaque, ShaderKind::Sprite));
    // 12 sprite layers: half with translucent margins, two clipped.
    for (int i = 0; i < 12; ++i) {
        g.keep.push_back(patterned(r, 256, 512, i + 1, i % 2 == 1));
        float x = 60.0f + static_cast<float>(i) * 140.0f, y = 120.0f + static_cast<float>(i % 3) * 40.0f;
        DrawItem d = quad(g.keep.back(), x, y, x + 480, y + 900, BlendMode::Alpha, ShaderKind::Sprite);
        if (i % 2 == 1) d.color = {1, 1, 1, 0.85f};
        if (i == 4 || i == 9) d.clip = Quad{{{x, y}, {x + 480, y}, {x + 480, y + 600}, {x, y + 600}}};
        g.items.push_back(std::move(d));
    }
    // A group of three sprites drawn into its own target, composited through a soft mask.
    g.group = r.create_render_target(1920, 1080, "group");
    for (int i = 0; i < 3; ++i) {
        g.keep.push_back(patterned(r, 256, 256, 20 + i, true));
        float x = 700.0f + static_cast<float>(i) * 160.0f;
        g.group_items.push_back(quad(g.keep.back(), x, 200, x + 400, 600, BlendMode::Alpha, ShaderKind::Sprite));
    }
    DrawItem masked = quad(g.group.texture, 0, 0, 1920, 1080, BlendMode::Alpha, ShaderKind::Sprite);
    masked.mask = SoftMask{{-420, -240, 420, 240}, {1100, 400}, 0.2f, 60, 0, 16, 1};
    g.items.push_back(std::move(masked));
    // The message window's pieces: a nine-slice frame, the name box and the page cursor.
    g.keep.push_back(patterned(r, 96, 96, 40, true));
    const float wx[4] = {120, 152, 1768, 1800}, wy[4] = {760, 792, 1008, 1040};
    const float wu[4] = {0, 1.0f / 3, 2.0f / 3, 1};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            DrawItem d = quad(g.keep.back(), wx[i], wy[j], wx[i + 1], wy[j + 1], BlendMode::Alpha, ShaderKind::Sprite);
            d.uvs = {{{wu[i], wu[j]}, {wu[i + 1], wu[j]}, {wu[i + 1], wu[j + 1]}, {wu[i], wu[j + 1]}}};
            d.color = {1, 1, 1, 0.9f};
            g.items.push_back(std::move(d));
        }
    g.items.push_back(quad(g.keep.back(), 150, 700, 470, 750, BlendMode::Alpha, ShaderKind::Sprite));
    g.items.push_back(quad(g.keep.back(), 1740, 990, 1772, 1022, BlendMode::Alpha, ShaderKind::Sprite));
    // 300 glyphs in four lines, each with its edge.
    g.keep.push_back(r.create_dynamic_texture(512, 512, true, "glyph cache"));
    r.write_dynamic_texture(*g.keep.back(), {0, 0, 512, 512}, 1, atlas_pixels());
    for (int k = 0; k < 300; ++k) {
        float x = 180.0f + static_cast<float>(k % 75) * 21, y = 820.0f + static_cast<float>(k / 75) * 46;
        float u = static_cast<float>(k % 14) / 16, v = static_cast<float>(k % 12) / 16;
        DrawItem d = quad(g.keep.back(), x, y, x + 40, y + 40, BlendMode::Alpha, ShaderKind::Text);
        d.uvs = {{{u, v}, {u + 0.0625f, v}, {u + 0.0625f, v + 0.0625f}, {u, v + 0.0625f}}};
        d.hx[0] = static_cast<float>(0x202040);
        d.hy[2] = 1;
        g.items.push_back(std::move(d));
    }
    return g;
}

void BM_GameFrame(benchmark::State& state) {
    std::string why;
    auto r = testing::gles_renderer(1920, 1080, &why);
    if (!r) {
        state.SkipWithError(why.c_str());
        return;
    }
    RenderTarget canvas = r->create_render_target(1920, 1080, "canvas");
    GameFrame g = game_frame(*r);
    const SharedTexture glyph_atlas = g.keep.back();
    auto record = [&](FrameEncoder& f) {
        redraw_next_frame(*r, glyph_atlas);
        std::optional<Color> clear = Color{0, 0, 0, 0};
        r->draw_items(f, g.group, clear, g.group_items);
        clear = Color{0, 0, 0, 1};
        r->draw_items(f, canvas, clear, g.items);
    };
    std::vector<uint8_t> frame;
    FrameTimes sums;
    if (!our_frame(*r, canvas, record, frame, sums)) {
        state.SkipWithError("warm-up frame failed");
        return;
    }
    sums = {};
    for (auto _ : state)
        if (!our_frame(*r, canvas, record, frame, sums)) state.SkipWithError("frame or readback failed");
    auto n = static_cast<double>(state.iterations());
    state.counters["record_ms"] = sums.record / n;
    state.counters["gpu_ms"] = sums.gpu / n;
    state.counters["readback_ms"] = sums.readback / n;
    set_counts(state, traced_frame(*r, canvas, record));
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Vertex building and batching of draw_items on the headless backend (no GPU work).
void BM_DrawItemsVertexBuilding(benchmark::State& state) {
    auto r = testing::headless_renderer(64, 36);
    RenderTarget target = r->create_target_texture(192, 108, "target");
    target.logical_width = 1920;
    target.logical_height = 1080;
    SharedTexture atlas = r->create_dynamic_texture(64, 64, true, "glyph cache");
    std::vector<DrawItem> items;
    for (int g = 0; g < 5000; ++g) {
        float x = static_cast<float>((g % 100) * 19), y = static_cast<float>((g / 100) * 21);
        DrawItem d = quad(atlas, x, y, x + 18, y + 20, BlendMode::Alpha, ShaderKind::Text);
        if (g % 4 == 0) d.clip = Quad{{{x + 2, y - 5}, {x + 30, y + 3}, {x + 25, y + 30}, {x - 5, y + 25}}};
        items.push_back(std::move(d));
    }
    for (auto _ : state) {
        FrameEncoder f = r->begin_frame();
        std::optional<Color> clear;
        r->draw_items(f, target, clear, items);
        benchmark::DoNotOptimize(f.commands().finish());
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(items.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DrawItemsVertexBuilding)->Unit(benchmark::kMicrosecond);

}  // namespace
