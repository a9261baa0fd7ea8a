// Building the line-break tables from the executable-table bundle lives apart from
// the tables themselves so that the text code does not depend on the bundle reader.
#include "format/exe_bundle.hpp"
#include "linebreak/line_break_tables.hpp"

namespace ostrel {

Result<LineBreakTables> LineBreakTables::from_exe_tables(const format::ExeBundle& bundle) {
    const format::KnownBuild build = TRY(bundle.build_layout());
    const auto classes = bundle.bytes_at(build.line_break_classes, kClassTableBytes);
    if (!classes) return fail("line break classes");
    const auto pairs = bundle.bytes_at(build.line_break_pairs, kPairTableBytes);
    if (!pairs) return fail("line break pairs");
    return from_stored(classes->first<kClassTableBytes>(), pairs->first<kPairTableBytes>());
}

}  // namespace ostrel
