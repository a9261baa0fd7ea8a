// The layer blend operations against a copy of the target (tex1, same size as the target).
// params: operation, fill flag, target width, target height;
// params2: rule progress (-1 without a rule), rule flags, no-alpha flag, colour-map flag
// (1: the source, of the target's size, read texel for pixel with each colour channel
// moved, and its colours read through the map in tex2); params3, params4.xy: the
// whole-pixel moves of the red, green and blue channels; params4.z: 1 when the backdrop is
// the colour params5 (the target's clear colour) rather than tex1.

float burn1(float d, float s) { return s > 0.0 ? max(1.0 - (1.0 - d) / s, 0.0) : 0.0; }
float dodge1(float d, float s) {
    float k = max(1.0 - s, 0.0);
    return k > 0.0 ? min(d / k, 1.0) : 1.0;
}
float dodge_alpha1(float d, float s, float a) {
    float k = max(1.0 - a * s, 0.0);
    if (!(d > 0.0)) return 0.0;
    return k > 0.0 ? min(d / k, 1.0) : 1.0;
}
float hard_light1(float d, float h) { return h < 0.5 ? 2.0 * d * h : 1.0 - 2.0 * (1.0 - h) * (1.0 - d); }
float overlay1(float d, float s) { return d < 0.5 ? 2.0 * d * s : 1.0 - 2.0 * (1.0 - s) * (1.0 - d); }
float soft_light1(float d, float s) { return s < 0.5 ? pow(d, 2.0 - 2.0 * s) : pow(d, 1.0 / (2.0 * s)); }

vec3 burn(vec3 d, vec3 s) { return vec3(burn1(d.r, s.r), burn1(d.g, s.g), burn1(d.b, s.b)); }
vec3 dodge(vec3 d, vec3 s) { return vec3(dodge1(d.r, s.r), dodge1(d.g, s.g), dodge1(d.b, s.b)); }
vec3 dodge_alpha(vec3 d, vec3 s, float a) {
    return vec3(dodge_alpha1(d.r, s.r, a), dodge_alpha1(d.g, s.g, a), dodge_alpha1(d.b, s.b, a));
}
vec3 hard_light(vec3 d, vec3 h) { return vec3(hard_light1(d.r, h.r), hard_light1(d.g, h.g), hard_light1(d.b, h.b)); }
vec3 overlay(vec3 d, vec3 s) { return vec3(overlay1(d.r, s.r), overlay1(d.g, s.g), overlay1(d.b, s.b)); }
vec3 soft_light(vec3 d, vec3 s) { return vec3(soft_light1(d.r, s.r), soft_light1(d.g, s.g), soft_light1(d.b, s.b)); }

// Texel k of the colour map's rows 1 to 32 (256 a row) holds the entry of the 8-bit value
// whose linear value lies nearest k / 8191: a linear value read from an 8-bit texel finds
// its entry without being encoded back to 8 bits.
ivec2 map_texel(float c) {
    int k = int(clamp(c, 0.0, 1.0) * 8191.0 + 0.5);
    return ivec2(k & 255, 1 + (k >> 8));
}

// Each channel's entry in the colour map (tex2).
vec3 mapped_colour(vec3 c) {
    return vec3(texelFetch(tex2, map_texel(c.r), 0).r, texelFetch(tex2, map_texel(c.g), 0).g,
                texelFetch(tex2, map_texel(c.b), 0).b);
}

// Texel p - shift of the source, or p where that lies outside it.
ivec2 moved_texel(ivec2 p, vec2 shift, ivec2 size) {
    ivec2 q = p - ivec2(shift);
    return all(greaterThanEqual(q, ivec2(0))) && all(lessThan(q, size)) ? q : p;
}

// The source (of the target's size) with each colour channel moved, at alpha 1.
vec4 moved_channels() {
    ivec2 p = ivec2(frag_pos());
    ivec2 size = textureSize(tex0, 0);
    return vec4(texelFetch(tex0, moved_texel(p, tu.params3.xy, size), 0).r,
                texelFetch(tex0, moved_texel(p, tu.params3.zw, size), 0).g,
                texelFetch(tex0, moved_texel(p, tu.params4.xy, size), 0).b, 1.0);
}

#ifdef SPECIALISED
#define FILL_SRC (FILL_SOURCE == 1)
#define OPAQUE_SRC (OPAQUE_SOURCE == 1)
#define FLAT_BACK (FLAT_BACKDROP == 1)
#else
#define FILL_SRC true
#define OPAQUE_SRC true
#define FLAT_BACK true
#endif

void main() {
#if defined(SPECIALISED) && COLOUR_MAP == 1
    // Built for the record that reads through a colour map alone: the source is not sampled.
    vec4 t = vec4(mapped_colour(moved_channels().rgb), 1.0);
#else
    bool mapped = USES_COLOUR_MAP && tu.params2.w > 0.5;
    vec4 t = mapped ? moved_channels() : sample_img();
    if (mapped) t.rgb = mapped_colour(t.rgb);
#endif
    if (OPAQUE_SRC && tu.params2.z > 0.5) t.a = 1.0;
    vec2 p = frag_pos();
    vec4 d4 = FLAT_BACK && tu.params4.z > 0.5 ? tu.params5 : texelFetch(tex1, ivec2(p), 0);
    vec3 d = d4.rgb;
    vec3 s = t.rgb * COLOUR.rgb;
    if (FILL_SRC && tu.params.y > 0.5) s = COLOUR.rgb;
    float ca = COLOUR.a;
    if (USES_RULE && tu.params2.x >= 0.0)
        ca *= rule_mask(rule_at(p / tu.params.zw, tu.params2.y), tu.params2.x, tu.params2.y);
    float a = t.a * ca;
#ifdef PS_OP
    const int op = PS_OP;
#else
    int op = int(tu.params.x + 0.5);
#endif
    bool keeps = (op >= 1 && op <= 15) || op == 19 || op == 20 || op == 23 || op == 24;
    if (a <= 0.0 && keeps) {
        out_color = d4;
        return;
    }
    vec3 o = d;
    switch (op) {
        case 1: o = mix(d, min(d + s, 1.0), a); break;
        case 2: o = mix(d, min(d, s), a); break;
        case 3: o = mix(d, max(d, s), a); break;
        case 4: o = mix(d, max(d + s - 1.0, 0.0), a); break;
        case 5: o = mix(d, burn(d, s), a); break;
        case 6: o = mix(d, dodge(d, s), a); break;
        case 7: o = dodge_alpha(d, s, a); break;
        case 8: o = mix(d, abs(d - s), a); break;
        case 9: o = abs(d - a * s); break;
        case 10: o = mix(d, d + s - 2.0 * d * s, a); break;
        case 11: o = mix(d, hard_light(d, s), a); break;
        case 12: o = mix(d, hard_light(d, min(s / t.a, 1.0)), a); break;
        case 13: o = mix(d, overlay(d, s), a); break;
        case 14: o = mix(d, soft_light(d, s), a); break;
        case 15: o = max(d - a * (1.0 - s), 0.0); break;
        case 16: o = min(d + s * ca, 1.0); break;
        case 17: o = max(d - ca * (1.0 - s), 0.0); break;
        case 18: o = s; break;
        case 19: o = mix(d * d4.a, s, a); break;
        case 20: o = mix(d, min(d, s), ca); break;
        case 21:
            if (ca <= 0.0) {
                out_color = d4;
                return;
            }
            o = mix(d, max(d, s), ca);
            break;
        case 22: o = mix(d, 1.0 - (1.0 - d) * (1.0 - s * ca), ca); break;
        case 23: o = min(d * s + (1.0 - a) * d, 1.0); break;
        case 24: o = s; break;
        default: o = d; break;
    }
    out_color = vec4(o, 1.0);
}
