// The automatic hinter's entry points while it is not part of the engine: the
// set-up measures nothing and the hinter leaves outlines as scaled, so glyphs it
// would hint take the unhinted path (scaled outline, origin on a whole pixel,
// advance rounded by the phantom-point fitting). The hinter replaces the bodies of
// these two functions, not their callers.

#include "itype/glyph.hpp"
#include "itype/hinting.hpp"

namespace ostrel::itype {

void set_up_auto_hinter(SizeInstance&, const OutlineFace&) {}

void run_auto_hinter(GlyphOutline&, ScriptClass, uint32_t, AutoHintState&) {}

}  // namespace ostrel::itype
