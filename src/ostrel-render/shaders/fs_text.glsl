// Glyph coverage in the red channel; hy.z selects the edged form, hx.x packs 0xRRGGBB.
void main() {
    float v = texture(tex0, v_uv).r;
    if (EDGED_TEXT) {
        float a = v >= 0.54 ? 1.0 : 2.0 * v;
        float f = v >= 0.54 ? clamp(2.0 * v - 1.0, 0.0, 1.0) : 0.0;
        uint e = uint(v_hx.x);
        vec3 edge = vec3(float((e >> 16) & 255u), float((e >> 8) & 255u), float(e & 255u)) / 255.0;
        float alpha = min(a * COLOUR.a, 1.0);
        out_color = vec4((COLOUR.rgb * f + edge * (1.0 - f)) * alpha, alpha);
    } else {
        out_color = vec4(COLOUR.rgb * v * COLOUR.a, v * (2.0 - v) * COLOUR.a);
    }
}
