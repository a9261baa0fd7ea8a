#include "testing/sample_story_movie.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "testing/fixtures.hpp"
#include "testing/movie_fixture.hpp"
#include "testing/sample_label_text.hpp"

namespace ostrel::testing {
namespace {

// The story plays it as movie number 7, whose sequence holds the picture until frame 312
// of 60 per second and then fades it out over 48 frames: the movie lasts those 6 seconds,
// so the fireworks show until the fade ends. Ten pictures a second keep it cheap to write.
constexpr uint32_t kStoryMovieFps = 10, kStoryMovieFrames = 6 * kStoryMovieFps;

struct StoryMovieBurst {
    double x, y;  // the centre as a share of the picture
    Rgba8 colour;
};
constexpr std::array<StoryMovieBurst, 4> kStoryMovieBursts{{
    {0.3, 0.3, {255, 120, 90, 255}},
    {0.68, 0.24, {120, 200, 255, 255}},
    {0.5, 0.36, {255, 220, 120, 255}},
    {0.2, 0.2, {200, 140, 255, 255}},
}};
// A burst every 0.45 s, the four in turn, the last one fading out by the movie's end.
constexpr double kBurstInterval = 0.45;
constexpr int kBursts = 11;

// The picture at `t` seconds: the night sky over the roofs, each burst's sparks flying
// out, falling and fading over a second.
Canvas story_movie_frame(double t, uint32_t width, uint32_t height) {
    Canvas c(width, height);
    const int w = int(width), h = int(height);
    c.vertical(0, h, {8, 10, 36, 255}, {40, 30, 70, 255});
    for (int k = 0; k < 9; ++k) {  // the roofs along the street
        const int x0 = k * w / 9, top = h - h / 6 - (k * 37 % 5) * h / 60;
        c.rect(x0, top, x0 + w / 9 - w / 90, h, {16, 14, 28, 255});
        c.rect(x0 + w / 40, top + h / 30, x0 + w / 40 + w / 60, top + h / 30 + h / 40, {255, 200, 110, 255});
    }
    const double unit = double(std::min(w, h));
    for (int n = 0; n < kBursts; ++n) {
        const StoryMovieBurst& b = kStoryMovieBursts[size_t(n) % kStoryMovieBursts.size()];
        const double age = t - kBurstInterval * n;
        if (age < 0 || age > 1) continue;
        const double r = unit * 0.25 * std::sqrt(age), fall = unit * 0.08 * age * age;
        const uint8_t a = uint8_t(std::lround(255 * (1 - age)));
        for (int k = 0; k < 28; ++k) {
            const double angle = 6.283185307179586 * k / 28;
            const int x = int(std::lround(b.x * w + r * std::cos(angle)));
            const int y = int(std::lround(b.y * h + r * std::sin(angle) + fall));
            c.disc(x, y, std::max(2, int(unit / 110)), {b.colour[0], b.colour[1], b.colour[2], a});
            c.disc(x, y, std::max(1, int(unit / 300)), {255, 255, 240, a});
            c.disc(int(std::lround(b.x * w + 0.8 * r * std::cos(angle))), int(std::lround(b.y * h + 0.8 * r * std::sin(angle) + fall)),
                   std::max(1, int(unit / 320)), {255, 250, 230, uint8_t(a / 2)});
        }
    }
    return c;
}

}  // namespace

void movie_picture_rgb(const Canvas& c, std::vector<uint8_t>& rgb) {
    for (size_t i = 0, n = size_t(c.w) * c.h; i < n; ++i)
        for (size_t k = 0; k < 3; ++k) rgb[3 * i + k] = c.px[4 * i + k];
}

void write_story_movie_files(const std::filesystem::path& dir, unsigned variant) {
    // Encoded once per process: many tests write sample games.
    static const std::vector<uint8_t> movie = [] {
        MovieFixtureSpec spec;
        spec.frames = kStoryMovieFrames;
        spec.fps = kStoryMovieFps;
        spec.channels = 0;  // the fireworks' sound is the scene's own
        spec.paint = [](uint32_t frame, uint32_t width, uint32_t height, std::vector<uint8_t>& rgb) {
            movie_picture_rgb(story_movie_frame(double(frame) / kStoryMovieFps, width, height), rgb);
        };
        return encode_fixture_movie(spec);
    }();
    write_file(dir / "movie" / "phaseout.mp4", movie);
    write_file(dir / "movie" / (variant == 1 ? "prologue_en.mp4" : "prologue.mp4"), movie);
}

Canvas story_movie_list_sheet(const std::string& code, LabelFonts& fonts) {
    static constexpr std::array<std::array<const char*, 3>, 2> kTitles{{
        {"プロローグ", "オープニング", "エンディング"},
        {"Prologue", "Opening", "Ending"},
    }};
    const auto& titles = kTitles[code == "en" ? 1 : 0];
    constexpr std::array<int, 3> kRows{312, 8, 160};
    Canvas c(520, 464);
    const Canvas picture = story_movie_frame(0.5, 232, 100);
    for (size_t row = 0; row < kRows.size(); ++row)
        for (const int x : {8, 264}) {
            const bool focused = x == 264;
            const int y = kRows[row];
            c.rect(x, y, x + 248, y + 144, focused ? kChosenGround : Rgba8{30, 40, 72, 230});
            c.paste(picture, uint32_t(x + 8), uint32_t(y + 8));
            c.frame(x, y, x + 248, y + 144, focused ? 4 : 2, focused ? kGold : kMuted);
            uint16_t size = 26;
            while (size > 12 && fonts.width(titles[row], size) > 232) --size;
            fonts.draw(c.px, c.w, c.h, titles[row], x + 124, y + 134, size, focused ? kGold : kCream);
        }
    return c;
}

}  // namespace ostrel::testing
