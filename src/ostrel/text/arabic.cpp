// Arabic shaping and right-to-left reordering.

#include "text/arabic.hpp"

#include <algorithm>

namespace ostrel::text {

namespace {

// For letters that join on both sides: the presentation block stores isolated, final, initial and
// medial next to each other. four(0xFE8F) gives 0xFE8F, 0xFE90, 0xFE91 and 0xFE92.
ArabicForms four(int32_t first) { return {first, first + 1, first + 2, first + 3}; }
// For letters that join only to the letter before them. The absent initial form is what makes
// joins_forward answer false.
ArabicForms two(int32_t first) { return {first, first + 1, -1, -1}; }

}  // namespace

ArabicForms arabic_forms(char32_t cp) {
    switch (cp) {
        // The final form repeats the isolated one and there is no initial, so this letter joins on
        // neither side, yet shaping still finds a form for it after a joining letter.
        case 0x0621: return {0xFE80, 0xFE80, -1, -1};
        case 0x0622: return two(0xFE81);
        case 0x0623: return two(0xFE83);
        case 0x0624: return two(0xFE85);
        case 0x0625: return two(0xFE87);
        case 0x0626: return four(0xFE89);
        case 0x0627: return two(0xFE8D);
        case 0x0628: return four(0xFE8F);
        case 0x0629: return two(0xFE93);
        // The elongation stroke stands for itself in all four forms; having an initial form makes
        // it join on both sides.
        case 0x0640: return {0x0640, 0x0640, 0x0640, 0x0640};
        case 0x0648: return two(0xFEED);
        case 0x0649: return two(0xFEEF);
        case 0x064A: return four(0xFEF1);
        case 0x067E: return four(0xFB56);
        case 0x0686: return four(0xFB7A);
        case 0x0698: return two(0xFB8A);
        case 0x06A9: return four(0xFB8E);
        case 0x06AF: return four(0xFB92);
        case 0x06CC: return four(0xFBFC);
        default: break;
    }
    // The ranges rely on letters and their forms running in the same order. Here each letter takes
    // four code points: 0x062C is 2 past the start, so its isolated form is 0xFE95 + 8 = 0xFE9D.
    if (cp >= 0x062A && cp <= 0x062E) return four(0xFE95 + 4 * static_cast<int32_t>(cp - 0x062A));
    // Two code points per letter: 0x0631 gives 0xFEA9 + 4 = 0xFEAD.
    if (cp >= 0x062F && cp <= 0x0632) return two(0xFEA9 + 2 * static_cast<int32_t>(cp - 0x062F));
    if (cp >= 0x0633 && cp <= 0x063A) return four(0xFEB1 + 4 * static_cast<int32_t>(cp - 0x0633));
    if (cp >= 0x0641 && cp <= 0x0647) return four(0xFED1 + 4 * static_cast<int32_t>(cp - 0x0641));
    return {};
}

// Marks do not affect joining: shaping looks past them for a letter's neighbours, and reordering
// keeps them behind their base.
bool is_arabic_mark(char32_t cp) {
    return (cp >= 0x0610 && cp <= 0x061A) || (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 ||
           (cp >= 0x06D6 && cp <= 0x06DC) || (cp >= 0x06DF && cp <= 0x06E4) || cp == 0x06E7 || cp == 0x06E8 ||
           (cp >= 0x06EA && cp <= 0x06ED);
}

bool is_right_to_left(char32_t cp) {
    return (cp >= 0x0590 && cp <= 0x05FF) || (cp >= 0x0600 && cp <= 0x06FF) || (cp >= 0x0750 && cp <= 0x077F) ||
           (cp >= 0x08A0 && cp <= 0x08FF) || (cp >= 0xFB50 && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

bool has_right_to_left(std::span<const char32_t> text) {
    return std::any_of(text.begin(), text.end(), is_right_to_left);
}

namespace {

bool joins_forward(char32_t cp) {
    const ArabicForms f = arabic_forms(cp);
    return f.isolated != -1 && f.initial != -1;
}

// The second test is for the elongation stroke, whose final form equals its isolated one. A letter
// with two equal forms and no initial, such as 0x0621, fails both tests.
bool joins_backward(char32_t cp) {
    const ArabicForms f = arabic_forms(cp);
    return f.isolated != -1 && (f.final_form != f.isolated || f.initial != -1);
}

}  // namespace

// Picks each letter's form from whether its nearest non-mark neighbours join towards it. For
// 0x0628 0x0627 0x0628 the result is 0xFE91 (initial), 0xFE8E (final) and 0xFE8F (isolated),
// because 0x0627 does not join forward. The input stays in reading order, so this has to run
// before reorder_right_to_left.
std::vector<char32_t> shape_arabic(std::span<const char32_t> text, const GlyphCoverage& fonts) {
    const size_t n = text.size();
    std::vector<char32_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        const char32_t c = text[i];
        if (is_arabic_mark(c)) {
            out.push_back(c);
            ++i;
            continue;
        }
        bool prev_joins = false;
        // The scan reads the source text, not the output, so a letter after a lam-alef ligature
        // sees the alef, which does not join forward.
        for (size_t j = i; j-- > 0;)
            if (!is_arabic_mark(text[j])) {
                prev_joins = joins_forward(text[j]);
                break;
            }

        // Lam followed by an alef, with marks allowed between them, becomes a single ligature.
        if (c == 0x0644 && i + 1 < n) {
            size_t k = i + 1;
            while (k < n && is_arabic_mark(text[k])) ++k;
            if (k < n) {
                char32_t lig = 0;
                switch (text[k]) {
                    case 0x0622: lig = 0xFEF5; break;
                    case 0x0623: lig = 0xFEF7; break;
                    case 0x0625: lig = 0xFEF9; break;
                    case 0x0627: lig = 0xFEFB; break;
                    default: break;
                }
                if (lig != 0) {
                    // The final form of each ligature is the code point after its isolated form,
                    // for example 0xFEFC after 0xFEFB.
                    if (prev_joins) ++lig;
                    // When the fonts lack the ligature, control falls through and lam and alef are
                    // shaped as separate letters.
                    if (fonts.can_draw(lig)) {
                        out.push_back(lig);
                        // Marks that stood between lam and alef follow the ligature; then i moves
                        // past the alef, which is already drawn.
                        out.insert(out.end(), text.begin() + static_cast<ptrdiff_t>(i + 1),
                                   text.begin() + static_cast<ptrdiff_t>(k));
                        i = k + 1;
                        continue;
                    }
                }
            }
        }

        bool next_joins = false;
        for (size_t j = i + 1; j < n; ++j)
            if (!is_arabic_mark(text[j])) {
                next_joins = joins_backward(text[j]);
                break;
            }

        const ArabicForms f = arabic_forms(c);
        if (f.isolated == -1) {
            out.push_back(c);
        } else {
            // A letter without a medial or initial form falls back to its final or isolated one,
            // even when the next letter could join.
            int32_t chosen;
            if (prev_joins)
                chosen = (next_joins && f.medial != -1) ? f.medial : f.final_form;
            else
                chosen = (next_joins && f.initial != -1) ? f.initial : f.isolated;
            // If the fonts cannot draw the chosen form, the plain letter is kept.
            const bool drawable = chosen != -1 && fonts.can_draw(static_cast<char32_t>(chosen));
            out.push_back(drawable ? static_cast<char32_t>(chosen) : c);
        }
        ++i;
    }
    return out;
}

namespace {

enum class Dir : uint8_t { Ltr, Rtl, Neutral };

Dir class_of_cluster(char32_t cp) {
    // Arabic-Indic digits lie in the right-to-left range but numbers read left to right, so they
    // are taken out first.
    if (is_right_to_left(cp))
        return ((cp >= 0x0660 && cp <= 0x0669) || (cp >= 0x06F0 && cp <= 0x06F9)) ? Dir::Ltr : Dir::Rtl;
    const bool ascii_alnum = (cp >= U'0' && cp <= U'9') || (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z');
    if (ascii_alnum || (cp >= 0x00C0 && cp <= 0x02AF) || (cp >= 0x0370 && cp <= 0x052F) ||
        (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3040 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF))
        return Dir::Ltr;
    // Spaces, punctuation and whatever else the ranges leave out take their direction from their
    // neighbours.
    return Dir::Neutral;
}

char32_t mirrored(char32_t cp) {
    switch (cp) {
        case U'(': return U')';
        case U')': return U'(';
        case U'<': return U'>';
        case U'>': return U'<';
        case U'[': return U']';
        case U']': return U'[';
        case U'{': return U'}';
        case U'}': return U'{';
        case 0x00AB: return 0x00BB;
        case 0x00BB: return 0x00AB;
        default: return cp;
    }
}

}  // namespace

// Splits the line into clusters, gives each a direction, then writes the runs of equal direction
// from last to first. With right-to-left letters X and Y, the text "XY 12" comes out as "12 YX".
std::vector<char32_t> reorder_right_to_left(std::span<const char32_t> text) {
    // Clusters as [begin, end) index pairs: a mark joins the cluster before it.
    struct Cluster {
        size_t begin;
        size_t end;
        Dir cls;
        Dir dir;
    };
    std::vector<Cluster> clusters;
    for (size_t i = 0; i < text.size(); ++i) {
        // A mark at the very start has no cluster to join and begins one of its own.
        if (is_arabic_mark(text[i]) && !clusters.empty())
            clusters.back().end = i + 1;
        else
            clusters.push_back({i, i + 1, class_of_cluster(text[i]), Dir::Rtl});
    }

    // A neutral between two left-to-right clusters is left-to-right; every other neutral
    // follows the line's right-to-left direction.
    const size_t count = clusters.size();
    // The nearest non-neutral class on each side, found in one pass each way. At the ends of the
    // line it stays Neutral, so leading and trailing neutrals become right-to-left.
    std::vector<Dir> before(count, Dir::Neutral);
    std::vector<Dir> after(count, Dir::Neutral);
    for (size_t i = 1; i < count; ++i)
        before[i] = clusters[i - 1].cls != Dir::Neutral ? clusters[i - 1].cls : before[i - 1];
    for (size_t i = count; i-- > 1;)
        after[i - 1] = clusters[i].cls != Dir::Neutral ? clusters[i].cls : after[i];
    for (size_t i = 0; i < count; ++i) {
        Cluster& c = clusters[i];
        if (c.cls != Dir::Neutral)
            c.dir = c.cls;
        else
            c.dir = (before[i] == Dir::Ltr && after[i] == Dir::Ltr) ? Dir::Ltr : Dir::Rtl;
    }

    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t run_end = count;
    while (run_end > 0) {
        size_t run_begin = run_end - 1;
        while (run_begin > 0 && clusters[run_begin - 1].dir == clusters[run_end - 1].dir) --run_begin;
        // A left-to-right run keeps its inner order; only its place in the line changes.
        if (clusters[run_begin].dir == Dir::Ltr) {
            out.insert(out.end(), text.begin() + static_cast<ptrdiff_t>(clusters[run_begin].begin),
                       text.begin() + static_cast<ptrdiff_t>(clusters[run_end - 1].end));
        } else {
            for (size_t i = run_end; i-- > run_begin;) {
                const Cluster& c = clusters[i];
                // Reversing the clusters turns brackets the wrong way round, so the base is
                // swapped for its partner. Marks are copied after it in their own order.
                out.push_back(mirrored(text[c.begin]));
                out.insert(out.end(), text.begin() + static_cast<ptrdiff_t>(c.begin + 1),
                           text.begin() + static_cast<ptrdiff_t>(c.end));
            }
        }
        run_end = run_begin;
    }
    return out;
}

}  // namespace ostrel::text
