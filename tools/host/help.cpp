/*
 * Writes the host's help texts to the stream the caller gives. Most of each text is fixed, and the
 * parts that depend on the machine or the engine are filled in while printing: the default plug-in
 * path, the font folders and the table of option keys. The two long helps are built from several
 * prints in a row, so the order of the calls is the order of the text, and some prints end in the
 * middle of an entry that the next one completes.
 */
#include "help.hpp"

#include <string>

#include "qvostrel/host_tables.hpp"
#include "run_checks.hpp"

namespace host {
namespace {

// Shared by both long helps so that they describe --plugin alike. The path is printed as given,
// without a look at whether the file exists.
void print_plugin_line(std::FILE* out, const std::filesystem::path& default_plugin) {
    std::fprintf(out,
                 "  --plugin PATH     the engine plug-in (default: lib/libqvostrel.so beside this program's folder,\n"
                 "                    here %s)\n",
                 default_plugin.c_str());
}

}  // namespace

void print_usage(std::FILE* out) {
    // The text is itself the format string, here and in the other prints, so a literal percent
    // sign would have to be doubled.
    std::fprintf(out,
                 "usage: qvostrel-host version [--plugin PATH]\n"
                 "       qvostrel-host run [--plugin PATH] --game DIR --save DIR --frames N --out DIR "
                 "[--options JSON] [--fonts DIR] [--frame-every N] [--input EVENTS]\n"
                 "       qvostrel-host --help | qvostrel-host run --help\n");
}

void print_host_help(std::FILE* out, const std::filesystem::path& default_plugin) {
    std::fprintf(out,
                 "qvostrel-host: runs the engine plug-in without a window and writes what it shows and plays.\n\n");
    // The short usage is reused here, so a change to it shows in both places.
    print_usage(out);
    std::fprintf(out,
                 "\ncommands:\n"
                 "  version           loads the plug-in and prints its engine id and versions\n"
                 "  run               plays a game for N frames and writes its frames, audio and state\n"
                 "                    (`qvostrel-host run --help` lists its options, the input events,\n"
                 "                    the engine's option keys and the sample games' start scenes)\n\n");
    print_plugin_line(out, default_plugin);
}

void print_run_help(std::FILE* out, const std::filesystem::path& default_plugin) {
    // This usage is written out separately from the one in print_usage, so a new option has to be
    // added to both. The last line leaves the parenthesis of --fonts open for the folder list that
    // follows.
    std::fprintf(out,
                 "usage: qvostrel-host run --game DIR --save DIR --frames N --out DIR [--options JSON]\n"
                 "                         [--fonts DIR] [--frame-every N] [--input EVENTS] [--plugin PATH]\n\n"
                 "Plays the game for N ticks of 1/60 s and writes to the --out folder: frames/frame_NNNNN.png\n"
                 "(every --frame-every frame and the last), audio.wav (48000 Hz stereo) and state.json (the\n"
                 "engine's state at the end). The engine's log goes to stderr.\n\n"
                 "options:\n"
                 "  --game DIR        the game folder: allscr.mrg and script_text.mrg in DIR, DIR/romfs or\n"
                 "                    DIR/assets (required)\n"
                 "  --save DIR        the save folder, created when missing (required)\n"
                 "  --frames N        the ticks to run, 1 to 10000000 (required)\n"
                 "  --out DIR         the output folder, created when missing (required)\n"
                 "  --frame-every N   write every Nth frame and the last (default 30)\n"
                 "  --options JSON    a JSON object of the engine's options, keys below (default: none)\n"
                 "  --fonts DIR       the folder of fallback fonts that draw Japanese and Chinese text\n"
                 "                    (default: the first of these that holds one of the engine's fonts:\n");
    // Printed in the order the list gives, because the text above promises the first folder that
    // fits.
    for (const auto& folder : system_font_folders()) std::fprintf(out, "                      %s\n", folder.c_str());
    // Looked up while the help prints, so the text names the folder found on this machine, or
    // tells what happens to CJK text when there is none.
    const auto found = default_font_folder();
    // Closes the parenthesis opened in the --fonts entry.
    std::fprintf(out, "                    here %s)\n", found ? found->c_str() : "none, so CJK text shows as boxes");
    std::fprintf(out, "  --input EVENTS    keys, touches, mouse, wheel and gamepad played in at chosen frames\n");
    print_plugin_line(out, default_plugin);
    // The event forms, ranges and default holds are plain text here, while input_script.cpp holds
    // the rules that are applied. A change there, for example to kPointerPressFrames, needs the
    // same change here.
    std::fprintf(out,
                 "\ninput events, separated by commas (spaces around them allowed); FRAME counts ticks from 1,\n"
                 "a press is sent just before tick FRAME and released HOLD frames later (default 1; 8 for\n"
                 "a tap or a mouse button, a person's click):\n"
                 "  FRAME:key:USAGE[:HOLD]          a key by its USB HID usage: 40 Enter (advance, choose),\n"
                 "                                  41 Esc (back), 82/81/80/79 Up/Down/Left/Right, 16 M (menu),\n"
                 "                                  5 B (backlog), 11 H (auto), 13 J (skip); docs/keys.md has all\n"
                 "  FRAME:tap:X:Y[:HOLD]            a finger at X, Y of the 1920 x 1080 frame\n"
                 "  FRAME:move:X:Y                  the mouse pointer moves to X, Y\n"
                 "  FRAME:mouse:BUTTON:X:Y[:HOLD]   a mouse button (left, right or middle) at X, Y; the pointer\n"
                 "                                  moves there first\n"
                 "  FRAME:wheel:AMOUNT              a wheel turn in notches (positive: towards the user, down a list)\n"
                 "  FRAME:pad:KEYCODE[:HOLD]        a gamepad button by its Android key code (96 A, 97 B, 99 X,\n"
                 "                                  100 Y, 19..22 up, down, left, right)\n"
                 "  FRAME:stick:AXIS:VALUE[:HOLD]   a gamepad axis (0, 1 left stick x, y; 2, 3 right; 4, 5\n"
                 "                                  triggers) held at VALUE (-1..1), then let back to 0\n"
                 "  example: --input '120:key:40, 180:key:81, 181:key:40, 300:move:960:540, 320:mouse:left:960:540'\n"
                 "\nthe option keys the engine reads (--options '{\"KEY\":VALUE,...}'; other keys are ignored):\n");
    // The name is copied into a string because %s needs a terminating null. The accepted values
    // are printed with an explicit length instead, which must be an int for the star. A name
    // longer than 20 characters is not cut; it only pushes its description to the right.
    for (const qvostrel::CreateOptionInfo& o : qvostrel::kCreateOptions)
        std::fprintf(out, "  %-20s %.*s\n", std::string(o.name).c_str(), int(o.accepts.size()), o.accepts.data());
    // Unlike the option keys, these scene names come from no table, so they have to be kept in
    // step with the sample games by hand.
    std::fprintf(out,
                 "\nstart scenes of the sample games (ostrel-mkgame DIR writes DIR/japanese and DIR/orvain):\n"
                 "  without start_scene the game starts at its title (its intro first, unless skip_intro);\n"
                 "  \"0\" the story's first scene; \"DEMO\" the demo scene; \"STAGE\" pictures placed and moved;\n"
                 "  \"MSGS\" message lines with ruby; on orvain \"UNLK\" opens every extra. A scene the game\n"
                 "  lacks is refused with the list of the scenes it has.\n");
}

}  // namespace host
