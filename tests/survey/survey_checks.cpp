// The checks of one surveyed frame. Texts and parts come from what the engine drew
// (their strings, names and canvas boxes); only the background under a text and the
// inside of a part are read from the frame's pixels.

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "tests/survey/survey.hpp"

namespace ostrel::survey {
namespace {

constexpr float kCanvasW = 1920, kCanvasH = 1080;
constexpr float kSlack = 2;  // canvas units a box may pass another's edge by

using Text = text::DrawTrace::Text;
using Part = text::DrawTrace::Part;

bool survey_box_empty(const Box& b) { return !(b.x1 > b.x0 && b.y1 > b.y0); }
float survey_area(const Box& b) { return survey_box_empty(b) ? 0 : (b.x1 - b.x0) * (b.y1 - b.y0); }
float survey_overlap(const Box& a, const Box& b) {
    const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return w > 0 && h > 0 ? w * h : 0;
}
bool survey_inside(const Box& inner, const Box& outer) {
    return inner.x0 >= outer.x0 - kSlack && inner.y0 >= outer.y0 - kSlack && inner.x1 <= outer.x1 + kSlack &&
           inner.y1 <= outer.y1 + kSlack;
}
bool survey_holds_point(const Box& b, float x, float y) { return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1; }
std::string survey_box_text(const Box& b) { return fmt::format("[{:.0f},{:.0f} {:.0f}x{:.0f}]", b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0); }
// A part that covers the whole canvas is a background: every text lies on it.
bool survey_background(const Part& p) { return p.box.x1 - p.box.x0 >= 1900 && p.box.y1 - p.box.y0 >= 1000; }
// The menu's sparkles, placed at random each time they appear: decoration a text may cross.
bool survey_decoration(const Part& p) { return p.name == "kirakira"; }
bool survey_blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; }) ||
           s == "\xE3\x80\x80";
}

double survey_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double survey_luminance_linear(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

// The pixels of the frame under a canvas box, as luminances.
std::vector<double> survey_luminances(const SurveyFrame& f, const Box& b) {
    std::vector<double> out;
    const float sx = float(f.width) / kCanvasW, sy = float(f.height) / kCanvasH;
    const int x0 = std::max(0, int(std::floor(b.x0 * sx))), x1 = std::min(int(f.width), int(std::ceil(b.x1 * sx)));
    const int y0 = std::max(0, int(std::floor(b.y0 * sy))), y1 = std::min(int(f.height), int(std::ceil(b.y1 * sy)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = f.rgba.data() + (size_t(y) * f.width + size_t(x)) * 4;
            out.push_back(survey_luminance_linear(survey_linear(p[0] / 255.0), survey_linear(p[1] / 255.0),
                                                  survey_linear(p[2] / 255.0)));
        }
    return out;
}

// Whether the frame shows one colour over the box (its inner four fifths).
bool survey_flat(const SurveyFrame& f, const Box& b) {
    const float mx = (b.x1 - b.x0) * 0.1f, my = (b.y1 - b.y0) * 0.1f;
    const Box inner{b.x0 + mx, b.y0 + my, b.x1 - mx, b.y1 - my};
    const float sx = float(f.width) / kCanvasW, sy = float(f.height) / kCanvasH;
    const int x0 = std::max(0, int(inner.x0 * sx)), x1 = std::min(int(f.width), int(inner.x1 * sx));
    const int y0 = std::max(0, int(inner.y0 * sy)), y1 = std::min(int(f.height), int(inner.y1 * sy));
    if (x1 <= x0 || y1 <= y0) return false;
    const uint8_t* first = f.rgba.data() + (size_t(y0) * f.width + size_t(x0)) * 4;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = f.rgba.data() + (size_t(y) * f.width + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(first[c])) > 3) return false;
        }
    return true;
}

struct SurveyFaults {
    const SurveyFrame& frame;
    std::vector<SurveyFault> out;
    std::set<std::string> seen;

    void add(std::string check, const std::string& text, std::string detail) {
        SurveyFault f{frame.title, frame.screen, std::move(check), text, std::move(detail)};
        if (seen.insert(f.key()).second) out.push_back(std::move(f));
    }
};

// The part a text labels: the smallest one under its centre, at least as large as the
// text, that is not a background (a sparkle under a word labels nothing) and not hidden.
template <typename Hidden>
const Part* survey_own_part(const std::vector<Part>& parts, const Box& t, Hidden hidden) {
    const float cx = (t.x0 + t.x1) / 2, cy = (t.y0 + t.y1) / 2;
    const Part* best = nullptr;
    for (const Part& p : parts)
        if (!survey_background(p) && !hidden(p) && survey_area(p.box) >= survey_area(t) &&
            survey_holds_point(p.box, cx, cy) && (best == nullptr || survey_area(p.box) < survey_area(best->box)))
            best = &p;
    return best;
}

// The box of a text's letters: its glyph boxes span the font's whole line, so the rows
// above and below the letters, where the frame shows no pixel of the text's colour, are
// cut off. A text whose colour the frame does not show keeps its box.
Box survey_ink_box(const SurveyFrame& f, const Text& t) {
    if (t.bordered || t.colour[3] < 0.9f || f.rgba.size() != size_t(f.width) * f.height * 4) return t.box;
    const float sx = float(f.width) / kCanvasW, sy = float(f.height) / kCanvasH;
    const int x0 = std::max(0, int(std::floor(t.box.x0 * sx))), x1 = std::min(int(f.width), int(std::ceil(t.box.x1 * sx)));
    const int y0 = std::max(0, int(std::floor(t.box.y0 * sy))), y1 = std::min(int(f.height), int(std::ceil(t.box.y1 * sy)));
    const auto inked = [&](int y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = f.rgba.data() + (size_t(y) * f.width + size_t(x)) * 4;
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(int(p[c]) - int(std::lround(t.colour[c] * 255))) <= 40;
            if (near) return true;
        }
        return false;
    };
    int top = y0, bottom = y1 - 1;
    while (top <= bottom && !inked(top)) ++top;
    while (bottom >= top && !inked(bottom)) --bottom;
    if (top > bottom) return t.box;
    return {t.box.x0, std::max(t.box.y0, float(top) / sy), t.box.x1, std::min(t.box.y1, float(bottom + 1) / sy)};
}

}  // namespace

std::vector<SurveyFault> check_frame(const SurveyFrame& frame) {
    SurveyFaults faults{frame, {}, {}};
    const auto& parts = frame.trace.parts;
    static const std::regex kMessageNumber("(^|[^A-Za-z0-9])M[0-9]{2,}");

    // A question or notice is the box drawn last: what was drawn before it lies under it.
    const Part* box = nullptr;
    if (frame.kind != StopKind::Screen)
        for (const Part& p : parts)
            if (!survey_background(p) && p.box.x1 - p.box.x0 >= 400 && p.box.y1 - p.box.y0 >= 50) box = &p;

    // Every drawn text, the message's blocks included.
    std::vector<const Text*> texts;
    for (const Text& t : frame.trace.texts) texts.push_back(&t);
    for (const Text& t : frame.message) texts.push_back(&t);

    for (const Text* t : texts) {
        if (survey_blank(t->text)) {
            faults.add("empty label", t->text, survey_box_text(t->box));
            continue;
        }
        if (std::regex_search(t->text, kMessageNumber))
            faults.add("message number shown", t->text, survey_box_text(t->box));
        if (survey_box_empty(t->box)) continue;
        if (!survey_inside(t->box, {0, 0, kCanvasW, kCanvasH}))
            faults.add("text outside the frame", t->text, fmt::format("text {} frame [0,0 1920x1080]", survey_box_text(t->box)));
        // A text on the question's box sees nothing drawn before the box.
        const bool on_box = box != nullptr && survey_holds_point(box->box, (t->box.x0 + t->box.x1) / 2, (t->box.y0 + t->box.y1) / 2);
        const auto hidden = [&](const Part& p) { return on_box && &p < box; };
        // Its own part holds its letters whole; no other part they are not inside crosses them.
        const Part* own = survey_own_part(parts, t->box, hidden);
        const Box ink = survey_ink_box(frame, *t);
        if (own != nullptr && !survey_inside(ink, own->box))
            faults.add("text leaves its part", t->text,
                       fmt::format("text {} part {} {}", survey_box_text(t->box), own->name, survey_box_text(own->box)));
        for (const Part& p : parts) {
            if (&p == own || hidden(p) || survey_background(p) || survey_decoration(p) || survey_inside(ink, p.box))
                continue;
            // Both its line and its letters: the letters' rows only ever clear a text.
            if (survey_overlap(t->box, p.box) > 0.2f * survey_area(t->box) &&
                survey_overlap(ink, p.box) > 0.2f * survey_area(ink))
                faults.add("text crosses a part", t->text,
                           fmt::format("text {} part {} {}", survey_box_text(t->box), p.name, survey_box_text(p.box)));
        }
    }

    // No two texts overlap (a text drawn twice in one place is one text).
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const Text& a = *texts[i];
            const Text& b = *texts[j];
            if (survey_box_empty(a.box) || survey_box_empty(b.box) || survey_blank(a.text) || survey_blank(b.text))
                continue;
            if (a.text == b.text && std::abs(a.box.x0 - b.box.x0) < 8 && std::abs(a.box.y0 - b.box.y0) < 8) continue;
            if (survey_overlap(a.box, b.box) > 0.15f * std::min(survey_area(a.box), survey_area(b.box)))
                faults.add("texts overlap", a.text + " / " + b.text,
                           fmt::format("{} {}", survey_box_text(a.box), survey_box_text(b.box)));
        }

    // Text against its background: the frame's luminance under the box farthest from the
    // text's own, of the middle four fifths of its pixels.
    for (const Text& t : frame.trace.texts) {
        if (survey_blank(t.text) || survey_box_empty(t.box) || t.bordered || t.colour[3] < 0.9f) continue;
        std::vector<double> l = survey_luminances(frame, t.box);
        if (l.size() < 8) continue;
        std::sort(l.begin(), l.end());
        const double text_l = survey_luminance_linear(t.colour[0], t.colour[1], t.colour[2]);
        const double lo = l[l.size() / 10], hi = l[l.size() * 9 / 10];
        const double ground = std::abs(lo - text_l) > std::abs(hi - text_l) ? lo : hi;
        const double ratio = (std::max(ground, text_l) + 0.05) / (std::min(ground, text_l) + 0.05);
        if (ratio < 3.0)
            faults.add("contrast below 3:1", t.text,
                       fmt::format("text {} ratio {:.2f} (text {:.3f}, ground {:.3f})", survey_box_text(t.box), ratio,
                                   text_l, ground));
    }

    // A large part with no text on it that the frame shows as one flat colour.
    for (const Part& p : parts) {
        if (survey_background(p) || p.box.x1 - p.box.x0 < 160 || p.box.y1 - p.box.y0 < 40) continue;
        if (!survey_inside(p.box, {0, 0, kCanvasW, kCanvasH})) continue;
        const bool labelled = std::any_of(texts.begin(), texts.end(), [&](const Text* t) {
            return !survey_box_empty(t->box) &&
                   survey_holds_point(p.box, (t->box.x0 + t->box.x1) / 2, (t->box.y0 + t->box.y1) / 2);
        });
        if (!labelled && survey_flat(frame, p.box)) faults.add("flat part without label", p.name, survey_box_text(p.box));
    }

    // A question shows its text and two answers, a notice its text, on the box drawn last.
    if (frame.kind != StopKind::Screen) {
        size_t shown = 0;
        for (const Text* t : texts)
            if (!survey_blank(t->text) && !survey_box_empty(t->box) &&
                (box == nullptr || survey_holds_point(box->box, (t->box.x0 + t->box.x1) / 2, (t->box.y0 + t->box.y1) / 2)))
                ++shown;
        // The answers are texts or parts (buttons whose words are their pictures) on the box.
        size_t buttons = 0;
        if (box != nullptr)
            for (const Part& p : parts)
                if (&p != box && survey_inside(p.box, box->box) && survey_area(p.box) < survey_area(box->box) / 3 &&
                    survey_area(p.box) >= 40 * 20)
                    ++buttons;
        const bool answered = frame.kind != StopKind::Question || shown >= 3 || (shown >= 1 && buttons >= 2);
        if (shown < 1 || !answered)
            faults.add(frame.kind == StopKind::Question ? "question without text and answers" : "notice without text",
                       "", fmt::format("{} texts and {} buttons on {} {}", shown, buttons, box ? box->name : std::string("the frame"),
                                       box ? survey_box_text(box->box) : std::string()));
    }
    return std::move(faults.out);
}

}  // namespace ostrel::survey
