void main() {
    out_color = texture(tex0, min(v_uv, v_hx.xy));
}
