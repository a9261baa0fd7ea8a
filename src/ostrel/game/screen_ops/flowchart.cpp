// The jump into the story from a node of the first title's flowchart: the scene and route
// flags of every later node are cleared, the route variables past the node are zeroed,
// and the scene is entered from a reset game that keeps the flowchart's own variables.
// The nodes are the chart rows of the title tables ("flowchart_rows"); the variable
// lists are the title's fixed lists.

#include <array>
#include <cstdlib>
#include <span>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kFlowchartLog = "ostrel::game::flow_jump";

// A run of variables F(first) .. F(last).
struct VarRun {
    int32_t first = 0;
    int32_t last = 0;
};

// Route variables zeroed when the jump's node is at or before the threshold node.
struct ClearedVar {
    uint64_t threshold = 0;
    int32_t var = 0;
};
constexpr std::array<ClearedVar, 19> kClearedVars = {{
    {203, 69}, {184, 65}, {184, 66}, {184, 67}, {184, 68}, {176, 64}, {161, 63}, {161, 62}, {156, 61}, {146, 60},
    {142, 73}, {131, 72}, {124, 74}, {121, 59}, {55, 58},  {47, 57},  {30, 56},  {16, 55},  {10, 54},
}};
// F062 survives a jump to the node that sets it.
constexpr ClearedVar kKeptAtOwnNode = {161, 62};

// Kept whole across the jump's reset.
constexpr auto kKeptWhole = std::to_array<VarRun>({
    {0, 8}, {22, 22}, {991, 991}, {985, 985}, {954, 954}, {966, 966}, {965, 965}, {964, 964},
    {931, 939}, {859, 869}, {110, 110}, {1122, 1122}, {26, 26},
});
// Kept as their low byte (a signed byte); written after the whole ones.
constexpr auto kKeptLowByte = std::to_array<VarRun>({
    {298, 298},   {1100, 1100}, {989, 989}, {982, 982}, {963, 963}, {962, 962},   {1101, 1101},
    {981, 981},   {799, 821},   {823, 858}, {870, 880}, {23, 23},   {50, 53},     {75, 81},
    {24, 27},     {31, 33},     {1105, 1108}, {1110, 1113}, {1109, 1109}, {100, 101}, {1098, 1098},
    {201, 272},   {199, 200},   {995, 995}, {600, 687}, {1120, 1121},
});
// Set to 1 again after the reset when they were set before it.
constexpr auto kReraised = std::to_array<VarRun>({
    {998, 996}, {994, 993}, {991, 991}, {992, 992}, {988, 986}, {984, 984}, {822, 822}, {1103, 1104},
    {929, 929}, {983, 983}, {975, 975}, {460, 460}, {54, 74},   {1118, 1118}, {1123, 1123}, {28, 28},
});
// Flags zeroed by every jump.
constexpr auto kZeroed = std::to_array<VarRun>({{823, 823}, {847, 847}, {1104, 1113}});

// Scene flag bits of nodes (F201 on) and route bits of edges (F600 on).
constexpr int32_t kSceneFlagBase = 201;
constexpr int32_t kSceneFlagLimit = 576;
constexpr int32_t kEdgeFlagBase = 600;
constexpr int32_t kFirstEdgeBit = 564;
constexpr int32_t kEdgeBitLimit = 1268;

std::string flag_name(int32_t number) { return fmt::format("F{:03}", number); }

constexpr size_t run_length(const VarRun& r) { return size_t(r.first <= r.last ? r.last - r.first : r.first - r.last) + 1; }
constexpr size_t var_count(std::span<const VarRun> runs) {
    size_t n = 0;
    for (const VarRun& r : runs) n += run_length(r);
    return n;
}
static_assert(var_count(kKeptWhole) == 39 && var_count(kKeptLowByte) == 274 && var_count(kReraised) == 42);

// Every variable of the runs, in list order (a run may count down).
template <typename F>
void for_each_var(std::span<const VarRun> runs, F&& f) {
    for (const VarRun& r : runs) {
        const int32_t step = r.first <= r.last ? 1 : -1;
        for (int32_t v = r.first;; v += step) {
            f(v);
            if (v == r.last) break;
        }
    }
}

// Clears one bit of a variable (a missing variable counts as 0).
void clear_flag_bit(Game& g, int32_t var_number, int32_t bit) {
    const std::string name = flag_name(var_number);
    g.assign_var(name, g.var(name) & ~int32_t(1u << bit));
}

}  // namespace

bool Game::flowchart_jump(uint64_t p, int32_t value, int32_t scene_id) {
    std::optional<size_t> index;
    if (scene_id >= 0) {
        if (scene_id <= 65535) index = assets->exe_tables.index_of_id(uint32_t(scene_id));
        if (!index) {
            LOG_WARN(kFlowchartLog, "flowchart jump to scene id {}: no such scene", scene_id);
            return false;
        }
    }

    // The flags of the nodes after p, down to the first row of phase 0.
    if (const auto& rows = assets->title_tables.flowchart.rows)
        for (size_t r = rows->size(); r > 0 && uint64_t(r - 1) > p; --r) {
            const FlowChartRow& row = (*rows)[r - 1];
            if (row.phase == 0) break;
            for (const auto& cell : row.cells) {
                const int32_t s = std::abs(cell[0]), e = cell[2];
                if (s != 0 && s < kSceneFlagLimit) clear_flag_bit(*this, kSceneFlagBase + s / 8, s % 8);
                if (e >= kFirstEdgeBit && e < kEdgeBitLimit)
                    clear_flag_bit(*this, kEdgeFlagBase + (e - kFirstEdgeBit) / 8, (e - kFirstEdgeBit) % 8);
            }
        }
    for (const ClearedVar& c : kClearedVars) {
        if (c.threshold < p) continue;
        if (p == kKeptAtOwnNode.threshold && c.var == kKeptAtOwnNode.var) continue;
        assign_var(flag_name(c.var), 0);
    }
    assign_var(var_names::kCurrentNode, value);
    assign_var(var_names::kJumpSceneId, scene_id);
    assign_var(var_names::kWindowClosed, 1);
    for_each_var(kZeroed, [&](int32_t v) { assign_var(flag_name(v), 0); });
    if (!index) return false;

    std::vector<std::pair<int32_t, int32_t>> whole, low;
    std::vector<int32_t> raised;
    for_each_var(kKeptWhole, [&](int32_t v) { whole.emplace_back(v, var(flag_name(v))); });
    for_each_var(kKeptLowByte, [&](int32_t v) { low.emplace_back(v, int32_t(int8_t(uint8_t(var(flag_name(v)))))); });
    for_each_var(kReraised, [&](int32_t v) {
        if (var(flag_name(v)) != 0) raised.push_back(v);
    });

    reset_state();

    for (const auto& [v, x] : whole) assign_var(flag_name(v), x);
    for (const auto& [v, x] : low) assign_var(flag_name(v), x);
    for (const int32_t v : raised) assign_var(flag_name(v), 1);
    LOG_INFO(kFlowchartLog, "flowchart jump from node {} to scene id {}", p, scene_id);
    const bool entered = enter_scene(*index, std::nullopt);
    wait = WaitState::none();
    return entered;
}

}  // namespace ostrel::game
