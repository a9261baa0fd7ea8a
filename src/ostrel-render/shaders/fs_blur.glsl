// params: step x, step y, sigma, tap count n; params2.x: mode.
void main() {
    vec2 dims = vec2(textureSize(tex0, 0));
    float sigma = max(tu.params.z, 0.01);
    int n = int(tu.params.w);
    int mode = int(tu.params2.x + 0.5);
    float norm = sqrt(2.0 * sigma * sigma * 3.1416);
    vec4 sum = vec4(0.0);
    for (int k = -n; k <= n; ++k) {
        float fk = float(k);
        float w = exp(-fk * fk / (2.0 * sigma * sigma)) / norm;
        if (mode == 0) {
            sum.rgb += w * textureLod(tex0, v_uv + tu.params.xy / dims * fk, 0.0).rgb;
        } else {
            vec2 q = frag_pos() - tu.params.xy * fk;
            if (q.x < 0.0 || q.y < 0.0 || q.x > dims.x || q.y > dims.y) continue;
            vec4 t = textureLod(tex0, q / dims, 0.0);
            if (mode == 1)
                sum += w * vec4(t.rgb * t.a, t.a);
            else
                sum += vec4(w * t.r);
        }
    }
    out_color = mode == 0 ? vec4(sum.rgb, 1.0) : clamp(sum, 0.0, 1.0);
}
