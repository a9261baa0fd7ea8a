void main() {
    vec4 t = sample_img();
    out_color = vec4(t.rgb * v_color.rgb, 1.0);
}
