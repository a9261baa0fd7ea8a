void main() {
    vec4 t = sample_img();
    float a = t.a * COLOUR.a;
    float k = PREMULTIPLIED ? t.a : 1.0;
    out_color = vec4(COLOUR.rgb * k * a, a);
}
