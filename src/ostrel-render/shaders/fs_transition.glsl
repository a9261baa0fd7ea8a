// params: progress, rule flags, rule-on flag.
void main() {
    vec4 a = texture(tex0, v_uv);
    vec4 b = texture(tex1, v_uv);
    float t = tu.params.x;
    if (USES_RULE && tu.params.z > 0.5) t = rule_mask(rule_at(v_uv, tu.params.y), tu.params.x, tu.params.y);
    out_color = vec4(mix(a.rgb, b.rgb, t), 1.0);
}
