void main() {
    vec4 t = sample_img();
    out_color = vec4(t.rgb * COLOUR.rgb * COLOUR.a, COLOUR.a);
}
