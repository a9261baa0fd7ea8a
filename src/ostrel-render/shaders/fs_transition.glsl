// params: progress, rule flags, rule-on flag. The build without the rule is made for
// images of the target's size alone (see Renderer::transition_pass): it reads them texel
// for pixel, unfiltered.
void main() {
#if defined(SPECIALISED) && RULE == 0
    ivec2 p = ivec2(frag_pos());
    vec4 a = texelFetch(tex0, p, 0);
    vec4 b = texelFetch(tex1, p, 0);
#else
    vec4 a = texture(tex0, v_uv);
    vec4 b = texture(tex1, v_uv);
#endif
    float t = tu.params.x;
    if (USES_RULE && tu.params.z > 0.5) t = rule_mask(rule_at(v_uv, tu.params.y), tu.params.x, tu.params.y);
    out_color = vec4(mix(a.rgb, b.rgb, t), 1.0);
}
