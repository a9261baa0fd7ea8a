// Into the linear offscreen image: the sRGB encoding is applied by hand.
void main() {
    vec4 t = texture(tex0, v_uv);
    out_color = vec4(srgb_encode(pow(t.rgb, vec3(2.2))), 1.0);
}
