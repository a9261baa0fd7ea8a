// qvostrel-host: a headless host of the engine plug-in.
//
//   qvostrel-host version [--plugin PATH]
//   qvostrel-host run [--plugin PATH] --game DIR --save DIR --frames N --out DIR [--options JSON]
//                     [--fonts DIR] [--frame-every N] [--input EVENTS]
//   qvostrel-host --help, qvostrel-host run --help
//
// help.cpp holds the texts that say what each option does; input_script.hpp the forms
// of --input's events; run_checks.hpp what is checked before the engine starts.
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

#include "help.hpp"
#include "plugin_loader.hpp"
#include "run_checks.hpp"
#include "session_runner.hpp"

namespace {

// The upper bound for both --frames and --frame-every; main refuses a larger count, as it does 0,
// before the plug-in is loaded.
constexpr uint32_t kMaxFrames = 10'000'000;

// The result is the exit status for a command line that cannot be used. main returns 1 instead
// when the plug-in fails to load, so a calling script can tell the two apart.
int usage() {
    host::print_usage(stderr);
    return 2;
}

// Built from the link to the running program, so it does not depend on the current folder:
// /opt/q/bin/qvostrel-host gives /opt/q/lib/libqvostrel.so once lexically_normal has folded the
// "..". If the link cannot be read, the bare name is returned, and dlopen looks for a name without
// a slash in the system's library search path.
std::filesystem::path default_plugin_path() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "libqvostrel.so";
    return (self.parent_path() / ".." / "lib" / "libqvostrel.so").lexically_normal();
}

// Needs an api that load_plugin returned: that function refuses a null engine_id or version_text,
// which %s could not print.
void print_versions(const host::PluginApi& api) {
    std::printf("engine: %s\n", api.descriptor->engine_id);
    std::printf("descriptor version text: %s\n", api.descriptor->version_text);
    std::printf("qvostrel_version: %s\n", api.version());
    std::printf("abi version: %d\n", static_cast<int>(api.abi_version()));
}

// Used for the command word only. Among the options the bare word "help" is not recognised, so a
// folder of that name can still be given as a value.
bool asks_for_help(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    if (asks_for_help(command)) {
        host::print_host_help(stdout, default_plugin_path());
        return 0;
    }
    // This has to come before the scan for --help below, which treats every command other than run
    // as version.
    if (command != "version" && command != "run") {
        std::fprintf(stderr, "error: unknown command %s\n", argv[1]);
        return usage();
    }
    // Scans all arguments before they are paired up, so "run --game --help" prints the help
    // instead of taking --help as the folder. The price is that no option can have exactly --help
    // or -h as its value.
    for (int i = 2; i < argc; ++i) {
        if (argv[i] != std::string_view("--help") && argv[i] != std::string_view("-h")) continue;
        if (command == "run")
            host::print_run_help(stdout, default_plugin_path());
        else
            host::print_host_help(stdout, default_plugin_path());
        return 0;
    }

    // std::less<> lets contains() compare the stored keys with plain literals without building a
    // std::string for each lookup.
    std::map<std::string, std::string, std::less<>> args;
    // Options come strictly in pairs: argv[2] is a key and argv[3] its value, argv[4] the next
    // key. A value is not examined here, so one that starts with dashes is accepted too.
    for (int i = 2; i < argc; i += 2) {
        const std::string_view key = argv[i];
        static constexpr std::string_view kKnown[] = {"--plugin",  "--game",    "--save",  "--frames",      "--out",
                                                      "--options", "--fonts",   "--input", "--frame-every"};
        // Both commands share this list: version accepts the options of run as well, but uses only
        // --plugin.
        if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown)) {
            std::fprintf(stderr, "error: unknown argument %s (qvostrel-host %s --help lists the options)\n", argv[i],
                         argv[1]);
            return usage();
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "error: %s needs a value\n", argv[i]);
            return usage();
        }
        // An option given twice keeps its last value.
        args[std::string(key)] = argv[i + 1];
    }

    const std::filesystem::path plugin_path =
        args.contains("--plugin") ? std::filesystem::path(args["--plugin"]) : default_plugin_path();

    host::RunOptions options;
    // All of these checks come before load_plugin, so a mistake in the options ends the program
    // without any engine code having run.
    if (command == "run") {
        // Once this loop has passed, args[...] on these four keys reads a given value; on an
        // absent key operator[] would insert an empty one.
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
            // from_chars takes no sign or leading space for an unsigned count and stops at the
            // first character that is no digit. "60x" therefore yields 60 with end before the x,
            // which the comparison with the end of the text refuses; "" and "4294967296" fail
            // through ec.
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *count);
            if (ec != std::errc() || end != text.data() + text.size() || *count == 0 || *count > kMaxFrames) {
                std::fprintf(stderr, "error: %s needs a count from 1 to %u, not \"%s\"\n", key, kMaxFrames,
                             text.c_str());
                return 2;
            }
        }
        if (args.contains("--input")) {
            // Relies on options.frames having been parsed above, since an event held past the last
            // frame is refused.
            auto script = host::parse_input_script(args["--input"], options.frames);
            if (!script) {
                std::fprintf(stderr, "error: --input: %s\n", script.error().c_str());
                return 2;
            }
            options.input = std::move(*script);
        }
        if (args.contains("--options")) {
            // The engine ignores options it cannot read, keeping every default: a run
            // on them would not be the run asked for.
            auto warnings = host::check_options_json(args["--options"]);
            // Only text that is no JSON object stops the run. Unknown keys produce warnings, and
            // the text is then handed on unchanged.
            if (!warnings) {
                std::fprintf(stderr, "error: %s\n", warnings.error().c_str());
                return 2;
            }
            for (const std::string& w : *warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
            options.options_json = args["--options"];
        }
        if (args.contains("--fonts")) {
            options.fonts = args["--fonts"];
            if (auto warning = host::font_folder_warning(*options.fonts))
                std::fprintf(stderr, "warning: %s\n", warning->c_str());
        } else {
            // Finding no folder is not an error: fonts stays empty and the run goes on after the
            // warning.
            options.fonts = host::default_font_folder();
            if (!options.fonts)
                std::fprintf(stderr,
                             "warning: no CJK fonts found in the system's font folders (--help names them) and no "
                             "--fonts given: Japanese and Chinese text the game's own fonts lack shows as boxes\n");
        }
    }

    auto api = host::load_plugin(plugin_path);
    if (!api) {
        std::fprintf(stderr, "error: %s\n", api.error().c_str());
        return 1;
    }
    // Printed for run as well, so its output starts with the versions of the plug-in it used.
    print_versions(*api);
    if (command == "version") return 0;
    return host::run_session(*api, options);
}
