// Into an sRGB target: the GPU encodes what is written.
void main() {
    vec4 t = texture(tex0, v_uv);
    out_color = vec4(pow(t.rgb, vec3(2.2)), 1.0);
}
