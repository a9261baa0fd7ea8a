// qvostrel-host: a headless host of the engine plug-in.
//
//   qvostrel-host version [--plugin PATH]
//   qvostrel-host run [--plugin PATH] --game DIR --save DIR --frames N --out DIR [--options JSON]
//                     [--fonts DIR] [--frame-every N] [--input EVENTS]
//
// --fonts names the host's font folder, where the engine looks for fallback fonts (the
// CJK fonts that draw Japanese and Chinese text). --frame-every N writes every Nth frame
// (default 30) and the last one. --input plays a player's keys, touches, mouse, wheel
// and gamepad into the session at chosen frames, as comma-separated events (their
// forms are listed in input_script.hpp): "FRAME:key:USAGE" presses a USB HID keyboard
// usage just before tick FRAME and releases it before the next, "FRAME:key:USAGE:HOLD"
// holds it HOLD frames; "FRAME:tap:X:Y" touches X, Y of the 1920 x 1080 frame;
// "FRAME:mouse:left:X:Y", "FRAME:wheel:AMOUNT", "FRAME:pad:KEYCODE" and
// "FRAME:stick:AXIS:VALUE" press a mouse button, turn the wheel, press a gamepad button
// (an Android key code) and tilt a gamepad axis.
//
// The default plug-in is lib/libqvostrel.so beside the folder of this program.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "plugin_loader.hpp"
#include "session_runner.hpp"

namespace {

constexpr uint32_t kMaxFrames = 10'000'000;

int usage() {
    std::fprintf(stderr,
                 "usage: qvostrel-host version [--plugin PATH]\n"
                 "       qvostrel-host run [--plugin PATH] --game DIR --save DIR --frames N --out DIR "
                 "[--options JSON] [--fonts DIR] [--frame-every N] [--input EVENTS]\n");
    return 2;
}

std::filesystem::path default_plugin_path() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "libqvostrel.so";
    return (self.parent_path() / ".." / "lib" / "libqvostrel.so").lexically_normal();
}

void print_versions(const host::PluginApi& api) {
    std::printf("engine: %s\n", api.descriptor->engine_id);
    std::printf("descriptor version text: %s\n", api.descriptor->version_text);
    std::printf("qvostrel_version: %s\n", api.version());
    std::printf("abi version: %d\n", static_cast<int>(api.abi_version()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    if (command != "version" && command != "run") return usage();

    std::map<std::string, std::string, std::less<>> args;
    for (int i = 2; i < argc; i += 2) {
        const std::string_view key = argv[i];
        static constexpr std::string_view kKnown[] = {"--plugin",  "--game",    "--save",  "--frames",      "--out",
                                                      "--options", "--fonts",   "--input", "--frame-every"};
        if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown)) {
            std::fprintf(stderr, "error: unknown argument %s\n", argv[i]);
            return usage();
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "error: %s needs a value\n", argv[i]);
            return usage();
        }
        args[std::string(key)] = argv[i + 1];
    }

    const std::filesystem::path plugin_path =
        args.contains("--plugin") ? std::filesystem::path(args["--plugin"]) : default_plugin_path();

    host::RunOptions options;
    if (command == "run") {
        for (const char* required : {"--game", "--save", "--frames", "--out"}) {
            if (!args.contains(required)) {
                std::fprintf(stderr, "error: run needs %s\n", required);
                return usage();
            }
        }
        options.game = args["--game"];
        options.save = args["--save"];
        options.out = args["--out"];
        // --frames is required; --frame-every keeps its default when absent.
        for (auto [key, count] :
             {std::pair{"--frames", &options.frames}, std::pair{"--frame-every", &options.frame_every}}) {
            if (!args.contains(key)) continue;
            const std::string& text = args[key];
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *count);
            if (ec != std::errc() || end != text.data() + text.size() || *count == 0 || *count > kMaxFrames) {
                std::fprintf(stderr, "error: %s needs a count from 1 to %u, not \"%s\"\n", key, kMaxFrames,
                             text.c_str());
                return 2;
            }
        }
        if (args.contains("--input")) {
            auto script = host::parse_input_script(args["--input"], options.frames);
            if (!script) {
                std::fprintf(stderr, "error: --input: %s\n", script.error().c_str());
                return 2;
            }
            options.input = std::move(*script);
        }
        if (args.contains("--options")) options.options_json = args["--options"];
        if (args.contains("--fonts")) options.fonts = args["--fonts"];
    }

    auto api = host::load_plugin(plugin_path);
    if (!api) {
        std::fprintf(stderr, "error: %s\n", api.error().c_str());
        return 1;
    }
    print_versions(*api);
    if (command == "version") return 0;

    std::error_code ec;
    std::filesystem::create_directories(options.out, ec);
    if (ec) {
        std::fprintf(stderr, "error: cannot create %s: %s\n", options.out.c_str(), ec.message().c_str());
        return 1;
    }
    return host::run_session(*api, options);
}
