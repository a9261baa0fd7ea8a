// Passes the vertex through. Clip y is negated so that the top of the picture lands in
// framebuffer row 0, the row texture coordinate v = 0 samples and readback returns first.
void main() {
    gl_Position = vec4(pos.x, -pos.y, 0.0, 1.0);
    v_uv = uv;
    v_color = color;
    v_hx = hx;
    v_hy = hy;
    v_s0 = s0;
    v_s1 = s1;
    v_s2 = s2;
}
