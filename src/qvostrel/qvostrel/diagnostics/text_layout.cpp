#include "qvostrel/diagnostics/text_layout.hpp"

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "base/numeric.hpp"
#include "base/utf8.hpp"

namespace qvostrel {
namespace {

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

const char* role_name(TextLayoutRole r) {
    switch (r) {
        case TextLayoutRole::Dialogue: return "dialogue";
        case TextLayoutRole::Speaker: return "speaker";
        case TextLayoutRole::Choice: return "choice";
        case TextLayoutRole::Ui: return "ui";
    }
    return "dialogue";
}

const char* mode_name(TextLayoutWritingMode m) {
    switch (m) {
        case TextLayoutWritingMode::Ltr: return "ltr";
        case TextLayoutWritingMode::Rtl: return "rtl";
        case TextLayoutWritingMode::VerticalRl: return "vertical_rl";
    }
    return "ltr";
}

bool is_boundary(std::string_view text, size_t pos) {
    return pos == 0 || pos == text.size() || (static_cast<uint8_t>(text[pos]) & 0xC0) != 0x80;
}

struct Fnv {
    uint64_t h = kFnvBasis;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= kFnvPrime;
        }
    }
    void text(std::string_view s) { bytes(s.data(), s.size()); }
    void u32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void tenths(float v) { u32(static_cast<uint32_t>(ostrel::round_sat<int32_t>(v * 10.0f))); }
};

uint64_t next_sequence(uint64_t s) { return s == UINT64_MAX ? 1 : s + 1; }

// The digest step: advances the sequence when the visible layout changed.
template <typename G>
std::pair<uint64_t, bool> digest_step(G& g) {
    const bool non_empty = g.canvas_width != 0 && g.canvas_height != 0 && !g.blocks.empty();
    if (non_empty) {
        Fnv f;
        f.u32(g.canvas_width);
        f.u32(g.canvas_height);
        f.u32(static_cast<uint32_t>(g.blocks.size()));
        for (const auto& b : g.blocks) {
            f.text(b.block_id);
            const uint8_t ff = 0xFF;
            f.bytes(&ff, 1);
            f.text(role_name(b.role));
            f.text(mode_name(b.writing_mode));
            f.text(b.utf8_text);
            f.u32(static_cast<uint32_t>(b.clusters.size()));
            for (const auto& c : b.clusters) {
                f.u32(c.s);
                f.u32(c.e);
                f.tenths(c.x);
                f.tenths(c.y);
                f.tenths(c.w);
                f.tenths(c.h);
            }
        }
        const uint64_t d = f.h == 0 ? 1 : f.h;
        if (!(g.sequence != 0 && d == g.last_digest)) {
            g.sequence = next_sequence(g.sequence);
            g.last_digest = d;
            g.recorded = true;
            g.document.reset();
        }
        return {g.sequence, true};
    }
    if (g.recorded && g.last_digest != 0) {
        g.sequence = next_sequence(g.sequence);
        g.last_digest = 0;
        g.document.reset();
    }
    return {g.sequence, false};
}

void append_number(std::string& out, float v) {
    float r = 0.0f;
    if (std::isfinite(v)) r = std::round(v * 10.0f) / 10.0f;
    if (!std::isfinite(r) || r == 0.0f) r = 0.0f;
    fmt::format_to(std::back_inserter(out), "{:.1f}", static_cast<double>(r));
}

// Marks the store broken when an operation unwinds while holding its lock.
struct BreakOnUnwind {
    bool& broken;
    int count = std::uncaught_exceptions();
    ~BreakOnUnwind() {
        if (std::uncaught_exceptions() > count) broken = true;
    }
};

}  // namespace

void json_escape_into(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20)
                    fmt::format_to(std::back_inserter(out), "\\u{:04x}", unsigned{c});
                else
                    out += ch;
        }
    }
    out += '"';
}

void text_layout_make_block(std::vector<TextLayoutBlock>& blocks, std::string_view id, TextLayoutRole role,
                            TextLayoutWritingMode mode, std::string_view text, std::vector<TextLayoutCluster> clusters) {
    if (text.empty() || clusters.empty()) return;
    text = ostrel::utf8::truncate(text, kTextLayoutMaxText);
    std::vector<TextLayoutCluster> kept;
    kept.reserve(std::min(clusters.size(), kTextLayoutMaxClusters));
    const size_t examined = std::min(clusters.size(), kTextLayoutMaxClusters);
    for (size_t i = 0; i < examined; ++i) {
        TextLayoutCluster c = clusters[i];
        if (!(c.s < c.e && c.e <= text.size() && is_boundary(text, c.s) && is_boundary(text, c.e))) continue;
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.w) || !std::isfinite(c.h)) continue;
        c.w = std::max(c.w, 1.0f);
        c.h = std::max(c.h, 1.0f);
        kept.push_back(c);
    }
    if (kept.empty()) return;
    id = ostrel::utf8::truncate(id, kTextLayoutMaxId);
    for (auto& b : blocks) {
        if (b.block_id == id) {
            b.role = role;
            b.writing_mode = mode;
            b.utf8_text.assign(text);
            b.clusters = std::move(kept);
            return;
        }
    }
    if (blocks.size() >= kTextLayoutMaxBlocks) return;
    blocks.push_back(TextLayoutBlock{std::string(id), std::string(text), std::move(kept), mode, role});
}

void text_layout_publish(TextLayoutStore& store, std::vector<TextLayoutBlock> blocks, uint32_t canvas_width,
                         uint32_t canvas_height) {
    std::lock_guard lock(store.lock_);
    if (store.broken_) return;
    BreakOnUnwind guard{store.broken_};
    auto& g = store.g_;
    g.canvas_width = canvas_width;
    g.canvas_height = canvas_height;
    std::swap(g.blocks, blocks);
    g.document.reset();
    digest_step(g);
}

void text_layout_clear(TextLayoutStore& store) {
    std::lock_guard lock(store.lock_);
    if (store.broken_) return;
    BreakOnUnwind guard{store.broken_};
    auto& g = store.g_;
    if (g.blocks.empty()) return;
    g.blocks.clear();
    g.document.reset();
    digest_step(g);
}

int32_t text_layout_copy_json(TextLayoutStore& store, uint64_t* sequence, char* out, size_t size) {
    std::lock_guard lock(store.lock_);
    if (store.broken_) return -1;
    BreakOnUnwind guard{store.broken_};
    auto& g = store.g_;
    const auto [seq, has_layout] = digest_step(g);
    if (sequence != nullptr) *sequence = seq;
    if (!has_layout) {
        if (out != nullptr && size > 0) out[0] = '\0';
        return 0;
    }
    if (!g.document || g.document->first != seq)
        g.document.emplace(seq, text_layout_write_json(seq, g.canvas_width, g.canvas_height, g.blocks));
    const std::string& doc = g.document->second;
    const size_t n = doc.size();
    if (n > 2147483647u) return -1;
    if (out == nullptr) return static_cast<int32_t>(n);
    if (size <= n) {
        if (size > 0) out[0] = '\0';
        return -2;
    }
    std::memcpy(out, doc.data(), n);
    out[n] = '\0';
    return static_cast<int32_t>(n);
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
        json_escape_into(scratch, role_name(b.role));
        scratch += R"(,"writing_mode":)";
        json_escape_into(scratch, mode_name(b.writing_mode));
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
