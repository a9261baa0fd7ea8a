/*
 * Splits one language's text block into lines by its table of 32-bit offsets. Each offset yields
 * exactly one line, even an empty one, so a line's index matches its place in the table.
 */
#include "format/script_text.hpp"

#include <algorithm>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "format/mzp.hpp"

namespace ostrel::format {

Result<ScriptText> read_script_text(std::span<const uint8_t> bytes, uint64_t block) {
    const MzpContainer mzp = TRY(parse_mzp(bytes));
    // Entry numbers beyond the u16 range cannot exist; keep 2b + 1 from wrapping.
    const uint64_t first = block <= 0xFFFF ? 2 * block : UINT64_MAX - 1;
    const auto offsets = first < mzp.entry_count() ? mzp.entry(size_t(first)) : std::nullopt;
    if (!offsets) return fail("missing offset table");
    const auto text = first + 1 < mzp.entry_count() ? mzp.entry(size_t(first + 1)) : std::nullopt;
    if (!text) return fail("missing text block");

    const size_t count = offsets->size() / 4;
    ScriptText out;
    out.lines.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t start = load_u32be(offsets->data() + 4 * i);
        // A line runs to the next offset and the last one to the end of the text: offsets 0, 5 and
        // 9 in 12 bytes give 0-5, 5-9 and 9-12.
        uint64_t end = i + 1 < count ? load_u32be(offsets->data() + 4 * (i + 1)) : text->size();
        end = std::min<uint64_t>(end, text->size());
        std::string line;
        // Offsets that run backwards or start past the text leave the line empty.
        if (start < end) line = utf8::decode_lossy(text->subspan(size_t(start), size_t(end - start)));
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        out.lines.push_back(std::move(line));
    }
    return out;
}

}  // namespace ostrel::format
