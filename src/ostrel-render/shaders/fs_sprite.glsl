void main() {
    vec4 t = sample_img();
    float a = t.a * v_color.a;
    out_color = vec4(t.rgb * v_color.rgb * a, a);
}
