// params: progress, rule flags, target width, target height.
void main() {
    vec4 t = sample_img();
    float m = rule_mask(rule_at(frag_pos() / tu.params.zw, tu.params.y), tu.params.x, tu.params.y);
    float a = t.a * COLOUR.a * m;
    out_color = vec4(t.rgb * COLOUR.rgb * a, a);
}
