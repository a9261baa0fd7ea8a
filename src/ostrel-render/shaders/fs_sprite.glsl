void main() {
    vec4 t = sample_img();
    float a = t.a * COLOUR.a;
    out_color = vec4(t.rgb * COLOUR.rgb * a, a);
}
