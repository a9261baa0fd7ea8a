// The glyph pipeline's hinting entry points while the TrueType interpreter and the
// automatic hinter are not part of the engine: every program runs to its end
// without changing anything, and the hinter leaves outlines as scaled. Glyphs
// therefore take the unhinted path (scaled outline, origin on a whole pixel,
// advance rounded by the phantom-point fitting). The interpreter and the hinter
// replace the bodies of these three functions, not their callers.

#include "itype/glyph.hpp"
#include "itype/hinting.hpp"

namespace ostrel::itype {

bool run_truetype_program(HintingState&, const SharedBytes&, bool, GlyphOutline&, const AutoHintHook*) { return false; }

void set_up_auto_hinter(SizeInstance&, const OutlineFace&) {}

void run_auto_hinter(GlyphOutline&, ScriptClass, uint32_t, AutoHintState&) {}

}  // namespace ostrel::itype
