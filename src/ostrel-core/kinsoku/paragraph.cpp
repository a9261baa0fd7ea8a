// The paragraph breaker: measures each line of the paragraph byte text, asks the
// line-break tables for the last opportunity before the overflow, and corrects it by
// the column model and the kinsoku decision, as the titles' console text engine does.

#include <algorithm>
#include <optional>

#include "base/log.hpp"
#include "kinsoku/kinsoku.hpp"
#include "kinsoku/paragraph_chars.hpp"

namespace ostrel {

using namespace kinsoku_detail;

namespace {

constexpr const char* kLogTarget = "ostrel::kinsoku";
// No box holds more columns; a width that would need more is treated as unusable.
constexpr int32_t kMaxColumns = 1 << 16;

// The number of full-width characters a width holds; none when the metrics would never
// let the count end (zero or negative widths, absurd ratios).
std::optional<int32_t> fit(float width, float w, float g) {
    float t = width + w / 2;
    int32_t k = 0;
    while (t >= w) {
        if (k == kMaxColumns) return std::nullopt;
        ++k;
        if (t - w < g) break;
        const float next = t - w - g;
        if (!(next < t)) return std::nullopt;
        t = next;
    }
    return k;
}

struct Scales {
    float h = 1.0f;
    float g = 1.0f;
};

class Breaker {
public:
    Breaker(const LineBreakTables& tables, ParagraphText text, const ParagraphMetrics& metrics)
        : tables_(tables), t_(text), rules_(*text.rules), metrics_(metrics) {}

    // Fills `out` (emptied first).
    void run(float first_width, float full_width, float indent, ParagraphBreaks& out);

private:
    size_t apply_control(size_t pos, size_t limit, Scales& working);
    void replay_controls(size_t from, size_t to);
    std::optional<size_t> measure(size_t start, float width_limit);
    size_t break_candidate(size_t start, size_t overflow);
    size_t chars_remaining(size_t pos) const;
    size_t walk_candidate(size_t start, int32_t m) const;
    size_t skip_to_after(size_t pos, size_t limit, uint8_t terminator) const;

    const LineBreakTables& tables_;
    ParagraphText t_;
    const KinsokuRules& rules_;
    const ParagraphMetrics& metrics_;

    Scales persistent_;
    Scales saved_;
    bool hold_ = false;
    bool callback_span_ = false;

    // The whole text decoded once: code points and their byte offsets, their storage kept
    // from paragraph to paragraph of the thread (a paragraph breaks no other paragraph).
    std::vector<char32_t>& cps_ = kept_code_points();
    std::vector<size_t>& offsets_ = kept_offsets();

    static std::vector<char32_t>& kept_code_points() {
        thread_local std::vector<char32_t> kept;
        kept.clear();
        return kept;
    }
    static std::vector<size_t>& kept_offsets() {
        thread_local std::vector<size_t> kept;
        kept.clear();
        return kept;
    }
};

size_t Breaker::skip_to_after(size_t pos, size_t limit, uint8_t terminator) const {
    while (pos < limit && t_.bytes[pos] != terminator) ++pos;
    return pos < limit ? pos + 1 : limit;
}

// Acts on the control byte at `pos` and returns where reading goes on; skips stop at
// `limit`.
size_t Breaker::apply_control(size_t pos, size_t limit, Scales& working) {
    const uint8_t b = t_.bytes[pos];
    const bool extended = markers_extended(rules_);
    const bool opener = b == 0x10 || (extended && (b == 0x1A || b == 0x1B));
    if (opener) {
        if (!hold_) {
            saved_ = working;
            working.h *= 0.5f;
            working.g *= metrics_.half_gap_factor;
        }
        callback_span_ = b != 0x1A;
        return pos + 1;
    }
    switch (b) {
        case 0x11:
            if (!hold_) working = saved_;
            callback_span_ = false;
            return pos + 1;
        case 0x03:
            if (extended) {
                hold_ = true;
                return pos + 1;
            }
            return skip_to_after(pos + 1, limit, 0x04);
        case 0x04:
            if (extended) hold_ = false;
            return pos + 1;
        case 0x05:
            saved_.h = working.h;
            [[fallthrough]];
        case 0x07:
        case 0x08:
            return std::min(pos + 1 + char_length(t_, pos + 1), std::max(limit, pos + 1));
        case 0x0D:
            return skip_to_after(pos + 1, limit, 0x06);
        default:
            return pos + 1;
    }
}

// After a line that ended at a newline, the controls of that line move the scales the
// next line starts with.
void Breaker::replay_controls(size_t from, size_t to) {
    for (size_t pos = from; pos < to;) {
        const uint8_t b = t_.bytes[pos];
        if (b != 0 && b < 0x20 && b != 0x0A)
            pos = apply_control(pos, to, persistent_);
        else
            pos += char_length(t_, pos);
    }
}

// The byte of the first character that does not fit, or none when the line reaches a
// newline or the end of the text first.
std::optional<size_t> Breaker::measure(size_t start, float width_limit) {
    Scales working = persistent_;
    float x = 0.0f;
    bool first = true;
    const float w = metrics_.char_width;
    const float g = metrics_.gap;
    for (size_t pos = start; pos < t_.size();) {
        const uint8_t b = t_.bytes[pos];
        if (b == 0x0A) return std::nullopt;
        if (b != 0 && b < 0x20) {
            pos = apply_control(pos, t_.size(), working);
            continue;
        }
        const PChar ch = read_char(t_, pos);
        float width = w * working.h;
        if (metrics_.width_callback && working.h < 1.0f && callback_span_) {
            const char32_t cp = b == 0 ? U' ' : code_point_of(t_, ch);
            width = metrics_.width_callback(cp);
        }
        if (!first && !(x + width <= width_limit)) return pos;
        x = x + width + g * working.g;
        first = false;
        pos = ch.end();
    }
    return std::nullopt;
}

// The table's break candidate for a line that overflows at byte `overflow`.
size_t Breaker::break_candidate(size_t start, size_t overflow) {
    // The text is decoded once; a line start off the decoded character grid (possible only
    // in malformed text) is decoded on its own.
    const auto it = std::lower_bound(offsets_.begin(), offsets_.end(), start);
    if (it != offsets_.end() && *it == start) {
        const size_t first = static_cast<size_t>(it - offsets_.begin());
        const auto ot = std::lower_bound(it, offsets_.end(), overflow);
        size_t k = static_cast<size_t>(ot - it);
        if (ot == offsets_.end() || *ot != overflow) k = offsets_.size() - 1 - first;
        const size_t r = tables_.next_break(std::span<const char32_t>(cps_).subspan(first), 0, k);
        return first + r < offsets_.size() ? offsets_[first + r] : t_.size();
    }
    std::vector<char32_t> cps;
    std::vector<size_t> offsets;
    size_t k = SIZE_MAX;
    for (size_t pos = start; pos < t_.size();) {
        const PChar ch = read_char(t_, pos);
        if (pos == overflow) k = cps.size();
        cps.push_back(code_point_of(t_, ch));
        offsets.push_back(pos);
        pos = ch.end();
    }
    if (k == SIZE_MAX) k = cps.empty() ? 0 : cps.size() - 1;
    const size_t r = tables_.next_break(cps, 0, k);
    return r < offsets.size() ? offsets[r] : t_.size();
}

size_t Breaker::chars_remaining(size_t pos) const {
    const auto it = std::lower_bound(offsets_.begin(), offsets_.end(), pos);
    if (it == offsets_.end()) return pos >= t_.size() ? 0 : chars_from(t_, pos);
    if (*it == pos) return static_cast<size_t>(offsets_.end() - it);
    return chars_from(t_, pos);
}

// When a line is over its columns, the console counts m - 2 columns from the line's start
// and breaks near that point.
size_t Breaker::walk_candidate(size_t start, int32_t m) const {
    const size_t L = t_.size();
    const int32_t target = m - 2;
    auto is_skipped_control = [&](size_t p) { return t_.bytes[p] >= 0x01 && t_.bytes[p] <= 0x1F; };

    if (rules_.second_variant) {
        size_t pos = start;
        if (m > 2) {
            int32_t count = 0;
            int32_t singles = 0;
            bool half = false;
            while (pos < L) {
                const PChar ch = read_char(t_, pos);
                pos = ch.end();
                if (ch.single() && is_skipped_control(ch.pos)) continue;
                if (!ch.single()) {
                    ++count;
                } else {
                    ++singles;
                    if (half) ++count;
                    half = !half;
                    if (singles == 8) ++count;
                }
                if (count >= target) break;
            }
        }
        // The character where the walk stopped ends the line unless it may not.
        const PChar x = read_char(t_, pos);
        return in_set(rules_.end_forbidden, x) ? x.pos : x.end();
    }

    size_t pos = start;
    if (m > 2) {
        int32_t count = 0;
        bool half = false;
        while (pos < L) {
            const PChar ch = read_char(t_, pos);
            if (!ch.single()) {
                ++count;
            } else if (is_skipped_control(pos)) {
                if (ch.lead() == 0x11 && half) {
                    ++count;
                    half = false;
                }
            } else {
                if (half) ++count;
                half = !half;
            }
            pos = ch.end();
            if (count >= target) break;
        }
    }
    while (pos < L && is_skipped_control(pos)) ++pos;
    const PChar ch = read_char(t_, pos);
    if (ch.empty()) return pos;
    if (!ch.single()) return in_set(rules_.end_forbidden, ch) ? pos : ch.end();
    const PChar partner = read_char(t_, ch.end());
    size_t z = partner.end();
    while (z < L && is_skipped_control(z)) ++z;
    const PChar zc = read_char(t_, z);
    return in_set(rules_.end_forbidden, zc) ? pos : zc.pos;
}

void Breaker::run(float first_width, float full_width, float indent, ParagraphBreaks& out) {
    out.line_starts.clear();
    out.page_breaks_as_lines = 0;
    const size_t L = t_.size();
    if (L == 0) return;

    const float w = metrics_.char_width;
    const float g = metrics_.gap;
    const auto m_first_opt = fit(first_width, w, g);
    const auto m_next_opt = fit(full_width, w, g);
    if (!m_first_opt || !m_next_opt) {
        LOG_WARN(kLogTarget, "paragraph metrics never settle (char width {}, gap {}, widths {} and {}); "
                 "the paragraph stays on one line", w, g, first_width, full_width);
        return;
    }
    const int32_t m_next = *m_next_opt;
    const float continuation_width = (indent > 0 && indent < full_width) ? full_width - indent : full_width;

    cps_.reserve(L);
    offsets_.reserve(L);
    for (size_t pos = 0; pos < L;) {
        const PChar ch = read_char(t_, pos);
        cps_.push_back(code_point_of(t_, ch));
        offsets_.push_back(pos);
        pos = ch.end();
    }

    size_t S = 0;
    float W = first_width;
    int32_t m = *m_first_opt;
    bool replay = false;
    size_t previous_start = 0;

    while (S < L) {
        if (replay) replay_controls(previous_start, S);
        const bool line_callback_span = callback_span_;
        const std::optional<size_t> overflow = measure(S, W);
        callback_span_ = line_callback_span;

        // Steps to the candidate character: the table's opportunity, a newline or page
        // break, or the text's last character when the tail is over its columns.
        std::optional<size_t> q;
        if (overflow) {
            const size_t c = break_candidate(S, *overflow);
            if (c < L) q = c;
        } else {
            for (size_t p = S; p < L; ++p)
                if (t_.bytes[p] == 0x0A || t_.bytes[p] == 0x0C) {
                    q = p;
                    break;
                }
        }
        if (!q) {
            const int32_t c = count_columns(t_, S, L);
            if (c < 0 || c <= m) break;
            size_t p = L - 1;
            while (p > S && (t_.bytes[p] & 0xC0) == 0x80) --p;
            q = p;
        }
        size_t Q = *q;

        // A candidate inside a run of dash pieces moves past the run.
        for (;;) {
            const PChar ch = read_char(t_, Q);
            if (ch.empty() || (ch.packed != 0x92C5 && ch.packed != 0x93C5)) break;
            if (Q < 2 || ch.end() < 4) break;
            const uint32_t before = uint32_t{t_.bytes[Q - 2]} | uint32_t{t_.bytes[Q - 1]} << 8;
            if (before != ch.packed) break;
            Q = ch.end();
        }

        const uint8_t qb = t_.byte_at(Q);
        if (Q < L && qb == 0x0A) {
            previous_start = S;
            S = Q + 1;
            W = full_width;
            replay = true;
            continue;
        }
        replay = false;
        if (Q < L && qb == 0x0C) {
            float width = continuation_width;
            if (!rules_.second_variant && in_set(rules_.hangable, read_char(t_, Q + 1))) width += 20.0f;
            S = Q + 1;
            if (width < 20.0f) {
                out.line_starts.push_back(Q);
                ++out.page_breaks_as_lines;
                W = full_width;
            } else {
                const auto mw = fit(width, w, g);
                W = width;
                m = mw ? *mw : m_next;
            }
            continue;
        }

        // The column model.
        PChar cand = read_char(t_, Q);
        int32_t c = count_columns(t_, S, Q + cand.len);
        if (c < 0) c = m;
        int32_t u = m;
        if (c > m) {
            if (!in_set(rules_.hangable, cand)) {
                Q = walk_candidate(S, m);
                cand = read_char(t_, Q);
                c -= 1;
            }
        } else {
            const int32_t c2 = count_columns(t_, Q + cand.len, L);
            u = std::min(m_next, m);
            if (int64_t{c} + c2 <= int64_t{rules_.threshold} + u) {
                if (c2 <= 0 || in_set(rules_.start_forbidden, read_char(t_, Q + cand.len))) break;
            }
        }

        // The decision: where the next line starts, and whether the caller learns of it.
        const size_t remaining = chars_remaining(Q);
        size_t next = Q;
        bool record = true;
        if (remaining < static_cast<size_t>(std::max(rules_.threshold, 0)) && in_set(rules_.start_forbidden, cand)) {
            next = cand.end();
        } else if (u >= c && cand.is_byte(0x20)) {
            next = cand.end();
        } else if (u == c) {
            const KinsokuBreak kb = kinsoku_allows_break(t_, Q, Q, c, u, remaining);
            next = kb.allowed ? kb.next_line_start : cand.end();
            record = kb.allowed;
        } else if (u > c) {
            size_t pos = Q;
            bool stopped = false;
            for (int32_t i = 0; i < u - c; ++i) {
                const PChar ch = read_char(t_, pos);
                if (ch.empty()) break;  // every further visit is the same empty character
                if (is_span_marker(rules_, ch) || ch.is_byte(0x0A) || in_set(rules_.end_forbidden, ch)) {
                    next = pos;
                    stopped = true;
                    break;
                }
                pos = ch.end();
            }
            if (!stopped) {
                const KinsokuBreak kb = kinsoku_allows_break(t_, Q, pos, c, u, remaining);
                next = kb.allowed ? kb.next_line_start : cand.end();
                record = kb.allowed;
            }
        } else {
            next = in_set(rules_.start_forbidden, cand) ? cand.end() : Q;
        }

        if (next < S) {
            LOG_WARN(kLogTarget, "paragraph breaker went back from byte {} to {}; the paragraph ends there", S, next);
            break;
        }
        // A line must keep at least its first character.
        if (next == S) next = S + char_length(t_, S);
        if (record && next < L && t_.bytes[next] != 0) out.line_starts.push_back(next);
        S = next;
        W = full_width;
        m = m_next;
    }
}

}  // namespace

ParagraphBreaks layout_paragraph_lines(const LineBreakTables& tables, std::span<const uint8_t> text,
                                       const KinsokuRules& rules, const ParagraphMetrics& metrics,
                                       float first_width, float full_width, float indent) {
    ParagraphBreaks out;
    layout_paragraph_lines(tables, text, rules, metrics, first_width, full_width, indent, out);
    return out;
}

void layout_paragraph_lines(const LineBreakTables& tables, std::span<const uint8_t> text, const KinsokuRules& rules,
                            const ParagraphMetrics& metrics, float first_width, float full_width, float indent,
                            ParagraphBreaks& out) {
    Breaker breaker(tables, ParagraphText{text, &rules}, metrics);
    breaker.run(first_width, full_width, indent, out);
}

}  // namespace ostrel
