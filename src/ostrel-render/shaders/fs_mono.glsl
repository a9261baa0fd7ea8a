void main() {
    vec4 t = sample_img();
    float l = 0.299 * t.r + 0.587 * t.g + 0.114 * t.b;
    float a = t.a * COLOUR.a;
    out_color = vec4(l * COLOUR.rgb * a, a);
}
