#include "linebreak/text_globals.hpp"

#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace ostrel {
namespace {

std::shared_mutex g_tables_lock;
LineBreakTablesHandle g_tables;
std::atomic<uint32_t> g_language{0};
std::atomic<float> g_text_scale{1.0f};

}  // namespace

void install_line_break_tables(LineBreakTablesHandle tables) {
    LineBreakTablesHandle previous;
    {
        std::unique_lock lock(g_tables_lock);
        previous = std::exchange(g_tables, std::move(tables));
    }
}

LineBreakTablesHandle installed_line_break_tables() {
    std::shared_lock lock(g_tables_lock);
    return g_tables;
}

uint32_t text_language() { return g_language.load(std::memory_order_relaxed); }
void set_text_language(uint32_t language) { g_language.store(language, std::memory_order_relaxed); }

void set_text_scale(float value) {
    const float v = (std::isfinite(value) && value > 0.0f) ? std::fmin(std::fmax(value, 0.5f), 2.0f) : 1.0f;
    g_text_scale.store(v, std::memory_order_relaxed);
}

float text_scale() { return g_text_scale.load(std::memory_order_relaxed); }

}  // namespace ostrel
