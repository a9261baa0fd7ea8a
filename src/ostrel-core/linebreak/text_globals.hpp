#pragma once
// Process-wide text settings: the installed line-break tables, the current text
// language index and the host's text scale.

#include <atomic>
#include <cstdint>

#include "linebreak/line_break_tables.hpp"

namespace ostrel {

// Replaces the installed tables (the previous handle is released).
void install_line_break_tables(LineBreakTablesHandle tables);
// A clone of the installed handle, or null before the first installation.
LineBreakTablesHandle installed_line_break_tables();

// Text-language index (0 ja, 1 en, 2 zc, 3 zt); written by the worker, read anywhere.
uint32_t text_language();
void set_text_language(uint32_t language);

// The global text scale: finite values above zero are clamped to 0.5..2.0, anything
// else stores 1.0. Starts at 1.0.
void set_text_scale(float value);
float text_scale();

}  // namespace ostrel
