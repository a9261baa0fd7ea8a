#pragma once
// The host's help texts: the commands, every option with its default, the --input
// events, the option keys the engine reads (from the engine's own table) and the
// sample games' start scenes.

#include <cstdio>
#include <filesystem>

namespace host {

// The two-line usage, for a mistaken command line.
void print_usage(std::FILE* out);
// `qvostrel-host --help`.
void print_host_help(std::FILE* out, const std::filesystem::path& default_plugin);
// `qvostrel-host run --help`.
void print_run_help(std::FILE* out, const std::filesystem::path& default_plugin);

}  // namespace host
