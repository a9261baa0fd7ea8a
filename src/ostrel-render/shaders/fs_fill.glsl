void main() {
    vec4 t = sample_img();
    float a = t.a * v_color.a;
    float k = PREMULTIPLIED ? t.a : 1.0;
    out_color = vec4(v_color.rgb * k * a, a);
}
