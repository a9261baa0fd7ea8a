// Stage commands that start image decodes ahead of their use: one image, or the
// numbered variants at the corners of a range.

#include <fmt/core.h>

#include "assets/asset_store.hpp"
#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/staging/stage_commands.hpp"

namespace ostrel::game {
namespace {

using vm::command_code;
using vm::CommandArgs;

// The step that visits both ends of from..to, or every value when they are one apart.
int64_t corner_step(int64_t from, int64_t to) { return to - from >= 2 ? to - from : 1; }

}  // namespace

std::vector<std::string> range_prefetch_names(std::string_view name, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<std::string> names;
    if (x1 < x0 || y1 < y0) return names;
    const int64_t sx = corner_step(x0, x1), sy = corner_step(y0, y1);
    for (int64_t x = x0; x <= x1; x += sx) {
        for (int64_t y = y0; y <= y1; y += sy) {
            if ((x == 0 && y == 0) || name.size() >= 30) names.emplace_back(name);
            else names.push_back(fmt::format("{}_{:02}_{:02}", name, rem_euclid<int64_t>(x, 100), rem_euclid<int64_t>(y, 100)));
        }
    }
    return names;
}

bool run_prefetch_command(Game& g, const vm::ScriptCommand& cmd) {
    if (cmd.code != command_code("SPFC") && cmd.code != command_code("SPRD")) return false;
    if (cmd.args.size() < 2 || cmd.args[1].empty()) return true;
    const std::string_view name = cmd.args[1];
    if (cmd.code == command_code("SPFC")) {
        g.assets->prefetch_image(name);
        return true;
    }
    for (const std::string& variant :
         range_prefetch_names(name, CommandArgs::int_or(cmd, 2, 0), CommandArgs::int_or(cmd, 3, 0),
                              CommandArgs::int_or(cmd, 4, 0), CommandArgs::int_or(cmd, 5, 0)))
        g.assets->prefetch_image(variant);
    return true;
}

}  // namespace ostrel::game
