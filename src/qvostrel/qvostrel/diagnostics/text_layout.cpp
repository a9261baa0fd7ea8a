/*
 * Turns the published text layout into JSON and copies it into a buffer the caller owns. A copy
 * request reads the store, builds the document only when the cached one belongs to another
 * sequence, then measures or copies it. The writer works from its arguments alone, adding whole
 * blocks until the size limit.
 */
#include "qvostrel/diagnostics/text_layout.hpp"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace qvostrel {
namespace {

using ostrel::text::text_layout_mode_name;
using ostrel::text::text_layout_role_name;

void append_number(std::string& out, float v) {
    // Non-finite input, or a product that overflows, ends up as 0. Negative zero is replaced too:
    // -0.04 rounds to -0 and would otherwise print as "-0.0".
    float r = 0.0f;
    if (std::isfinite(v)) r = std::round(v * 10.0f) / 10.0f;
    if (!std::isfinite(r) || r == 0.0f) r = 0.0f;
    fmt::format_to(std::back_inserter(out), "{:.1f}", static_cast<double>(r));
}

}  // namespace

int32_t text_layout_copy_json(TextLayoutStore& store, uint64_t* sequence, char* out, size_t size) {
    const auto result = ostrel::text::text_layout_read(
        store, [&](uint64_t seq, bool has_layout, ostrel::text::TextLayoutState& g) -> int32_t {
            // Stored ahead of every return below, so the caller learns the sequence even when
            // nothing is copied.
            if (sequence != nullptr) *sequence = seq;
            if (!has_layout) {
                if (out != nullptr && size > 0) out[0] = '\0';
                return 0;
            }
            // The text stays cached in the store's state, so a measuring call and the copy after
            // it share one build while the sequence is unchanged.
            if (!g.document || g.document->first != seq)
                g.document.emplace(seq, text_layout_write_json(seq, g.canvas_width, g.canvas_height, g.blocks));
            const std::string& doc = g.document->second;
            const size_t n = doc.size();
            if (n > 2147483647u) return -1;
            if (out == nullptr) return static_cast<int32_t>(n);
            // The length leaves out the NUL, so a text of 100 bytes needs a buffer of at least
            // 101.
            if (size <= n) {
                if (size > 0) out[0] = '\0';
                return -2;
            }
            std::memcpy(out, doc.data(), n);
            out[n] = '\0';
            return static_cast<int32_t>(n);
        });
    return result.value_or(-1);
}

std::string text_layout_write_json(uint64_t sequence, uint32_t canvas_width, uint32_t canvas_height,
                                   const std::vector<TextLayoutBlock>& blocks) {
    std::string out;
    out.reserve(4096);
    fmt::format_to(std::back_inserter(out), R"({{"schema":1,"sequence":{},"canvas_width":{},"canvas_height":{},"blocks":[)",
                   sequence, canvas_width, canvas_height);
    std::string scratch;
    scratch.reserve(1024);
    bool first = true;
    for (const auto& b : blocks) {
        scratch.clear();
        scratch += R"({"block_id":)";
        json_escape_into(scratch, b.block_id);
        scratch += R"(,"role":)";
        json_escape_into(scratch, text_layout_role_name(b.role));
        scratch += R"(,"writing_mode":)";
        json_escape_into(scratch, text_layout_mode_name(b.writing_mode));
        scratch += R"(,"utf8_text":)";
        json_escape_into(scratch, b.utf8_text);
        scratch += R"(,"clusters":[)";
        for (size_t i = 0; i < b.clusters.size(); ++i) {
            const auto& c = b.clusters[i];
            if (i) scratch += ',';
            fmt::format_to(std::back_inserter(scratch), R"({{"s":{},"e":{},"x":)", c.s, c.e);
            append_number(scratch, c.x);
            scratch += R"(,"y":)";
            append_number(scratch, c.y);
            scratch += R"(,"w":)";
            append_number(scratch, c.w);
            scratch += R"(,"h":)";
            append_number(scratch, c.h);
            scratch += '}';
        }
        scratch += "]}";
        // The comma counts too, and the 2 below keeps room for the closing "]}". With 262000 bytes
        // written, a later block of 141 just fits 262144; one of 142 ends the list, leaving valid
        // JSON.
        const size_t added = scratch.size() + (first ? 0 : 1);
        if (out.size() + added + 2 > kTextLayoutMaxDocument) break;
        if (!first) out += ',';
        out += scratch;
        first = false;
    }
    out += "]}";
    return out;
}

}  // namespace qvostrel
