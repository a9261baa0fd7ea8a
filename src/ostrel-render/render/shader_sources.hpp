#pragma once
// The GLSL ES programs, embedded at build time from the shaders folder: the two common
// texts ("common_vertex", "common_fragment"), the vertex program "vs_main" and the
// fragment programs "fs_*".

#include <span>
#include <string_view>

namespace ostrel::render {

struct ShaderSource {
    std::string_view name;
    std::string_view text;
};

std::span<const ShaderSource> shader_sources();

}  // namespace ostrel::render
