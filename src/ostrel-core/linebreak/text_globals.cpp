// Process-wide text settings. The tables' handle sits behind a reader-writer lock
// (readers only clone it); the language index and the text scale are atomics, since
// host threads and the worker write them while layout reads them.

#include "linebreak/text_globals.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace ostrel {

namespace {

struct InstalledTables {
    std::shared_mutex lock;
    LineBreakTablesHandle tables;
};

InstalledTables& installed() {
    static InstalledTables g;
    return g;
}

std::atomic<uint32_t> g_language{0};
std::atomic<float> g_text_scale{1.0f};

}  // namespace

void install_line_break_tables(LineBreakTablesHandle tables) {
    LineBreakTablesHandle previous;
    {
        std::unique_lock guard(installed().lock);
        previous = std::exchange(installed().tables, std::move(tables));
    }
    // `previous` is released here, outside the lock.
}

LineBreakTablesHandle installed_line_break_tables() {
    std::shared_lock guard(installed().lock);
    return installed().tables;
}

uint32_t text_language() { return g_language.load(std::memory_order_relaxed); }
void set_text_language(uint32_t language) { g_language.store(language, std::memory_order_relaxed); }

void set_text_scale(float value) {
    float stored = 1.0f;
    if (std::isfinite(value) && value > 0.0f) stored = std::clamp(value, 0.5f, 2.0f);
    g_text_scale.store(stored, std::memory_order_relaxed);
}

float text_scale() { return g_text_scale.load(std::memory_order_relaxed); }

}  // namespace ostrel
