#version 300 es
// Shared by every fragment program: bindings, inputs and helpers.
precision highp float;
precision highp int;
precision highp sampler2D;

uniform sampler2D tex0;      // the source image
uniform sampler2D tex1;      // second image: transition target, backdrop copy or white
uniform sampler2D tex2;      // rule image or white
uniform sampler2D soft_lut;  // soft-mask curves, read with exact texel loads
layout(std140) uniform TransUniform {
    vec4 params;
    vec4 params2;
    vec4 params3;
    vec4 params4;
    vec4 params5;
} tu;

in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_hx;
flat in vec4 v_hy;
flat in vec4 v_s0;
flat in vec4 v_s1;
flat in vec4 v_s2;

layout(location = 0) out vec4 out_color;

// Program switches. A specialised build defines SPECIALISED and fixes each switch at 0
// or 1: a switch at 0 removes its code, so its inputs are neither read nor interpolated;
// at 1 the feature is decided per record exactly as the general build decides it. The
// general build defines none of them and keeps every feature; PS_OP, when defined, fixes
// the layer-blend operation (else it is read from the uniform). TINT at 0: every record's
// colour is opaque white, and COLOUR, the record's colour, is that constant.
#ifdef SPECIALISED
#define USES_HAZE (HAZE == 1)
#define USES_SOFT_MASK (SOFT_MASK == 1)
#define PREMULTIPLIED (PREMULTIPLY == 1 && v_hx.w > 0.5)
#define EDGED_TEXT (EDGED == 1 && v_hy.z > 0.5)
#define USES_RULE (RULE == 1)
#define USES_COLOUR_MAP (COLOUR_MAP == 1)
#if TINT == 1
#define COLOUR v_color
#else
#define COLOUR vec4(1.0)
#endif
#else
#define USES_HAZE true
#define USES_SOFT_MASK true
#define PREMULTIPLIED (v_hx.w > 0.5)
#define EDGED_TEXT (v_hy.z > 0.5)
#define USES_RULE true
#define USES_COLOUR_MAP true
#define COLOUR v_color
#endif

const float TAU = 6.2831853;

// The fragment's position in target pixels, top-left origin, centres at half-integers.
vec2 frag_pos() { return gl_FragCoord.xy; }

vec2 haze_uv() {
    // Zero amplitudes leave the coordinate as it is; skip the sines then (most draws).
    if (!USES_HAZE || (v_hx.x == 0.0 && v_hy.x == 0.0)) return v_uv;
    float dx = sin(TAU * (fract(v_uv.y * v_hx.y) + fract(v_hx.z))) * v_hx.x;
    float dy = cos(TAU * (fract(v_uv.y * v_hy.y) + fract(v_hy.z))) * v_hy.x;
    return v_uv + vec2(dx, dy);
}

float soft_mask() {
    if (!USES_SOFT_MASK || v_s2.x <= 0.0) return 1.0;
    vec2 p = frag_pos() - v_s1.xy;
    vec2 q = vec2(p.x * v_s1.w + p.y * v_s1.z, p.y * v_s1.w - p.x * v_s1.z);
    vec2 d = vec2(max(max(v_s0.x - q.x, q.x - v_s0.z), 0.0), max(max(v_s0.y - q.y, q.y - v_s0.w), 0.0));
    if (d.x <= 0.0 && d.y <= 0.0) return 1.0 - v_s2.w;
    float n = v_s2.z;
    float t = clamp((1.0 - length(d) / v_s2.x) * n - 0.5, 0.0, n);
    int row = int(v_s2.y);
    float k = floor(t);
    float a = texelFetch(soft_lut, ivec2(int(k), row), 0).r;
    float b = texelFetch(soft_lut, ivec2(min(int(k) + 1, int(n)), row), 0).r;
    return mix(a, b, t - k);
}

vec4 sample_img() {
    vec4 t = texture(tex0, haze_uv());
    float a = t.a * soft_mask();
    return PREMULTIPLIED ? vec4(t.rgb * a, a) : vec4(t.rgb, a);
}

float rule_at(vec2 u, float f) {
    int g = int(f + 0.5);
    if ((g & 1) != 0) u.x = 1.0 - u.x;
    if ((g & 2) != 0) u.y = 1.0 - u.y;
    float r = texture(tex2, u).r;
    if ((g & 4) != 0) r = 1.0 - r;
    return r;
}

float rule_mask(float r, float p, float f) {
    int g = int(f + 0.5);
    float v = float(g >> 3) / 255.0;
    float t = clamp((r - ((1.0 + 2.0 * v) * p - v) + 0.5 * v) / v, 0.0, 1.0);
    return 1.0 - t * t * (3.0 - 2.0 * t);
}

float srgb_encode1(float l) {
    return l <= 0.0031308 ? 12.92 * l : 1.055 * pow(l, 1.0 / 2.4) - 0.055;
}
vec3 srgb_encode(vec3 l) { return vec3(srgb_encode1(l.r), srgb_encode1(l.g), srgb_encode1(l.b)); }
