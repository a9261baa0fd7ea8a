// hx.xy: the clamp limits that keep bilinear taps off a block-rounded source's padding.
void main() {
    vec4 t = texture(tex0, min(v_uv, v_hx.xy));
    out_color = vec4(pow(t.rgb, vec3(1.0 / 2.2)), t.a);
}
