void main() {
    vec4 t = sample_img();
    out_color = vec4(t.rgb * v_color.rgb * v_color.a, v_color.a);
}
