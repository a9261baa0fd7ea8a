void main() {
    vec4 t = sample_img();
    float a = t.a * v_color.a;
    float k = v_hx.w > 0.5 ? t.a : 1.0;
    out_color = vec4(v_color.rgb * k * a, a);
}
