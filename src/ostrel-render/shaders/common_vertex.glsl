#version 300 es
// Shared by every vertex program: the 112-byte vertex of eight f32 attributes.
precision highp float;

layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(location = 3) in vec4 hx;
layout(location = 4) in vec4 hy;
layout(location = 5) in vec4 s0;
layout(location = 6) in vec4 s1;
layout(location = 7) in vec4 s2;

out vec2 v_uv;
out vec4 v_color;
// Per-record constants: never interpolated, so integer fields read back exactly.
flat out vec4 v_hx;
flat out vec4 v_hy;
flat out vec4 v_s0;
flat out vec4 v_s1;
flat out vec4 v_s2;
