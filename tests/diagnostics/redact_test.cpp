// Path redaction of diagnostic texts.

#include <string>

#include <gtest/gtest.h>

#include "qvostrel/diagnostics/redact.hpp"

namespace {

using qvostrel::looks_like_absolute_path;
using qvostrel::redact_paths_in_text;

TEST(Redact, RewritesPathsAndFlattensText) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A path word keeps only its last component, and quotes, brackets and punctuation around it
    // go: (/home/u/a.txt) becomes <path>/a.txt. A trailing slash leaves an empty name, as in
    // <path>/. A bare root such as /tmp/ has nothing below it and stays, and so do URLs and
    // relative paths.
    const Case cases[] = {
        {"cannot open /storage/emulated/0/games/data/allscr.mrg now", "cannot open <path>/allscr.mrg now"},
        {"path=/data/user/0/x/files/ends/", "path=<path>/"},
        {"read \"C:\\Games\\Folder\\script_text.mrg\", failed", "read <path>/script_text.mrg failed"},
        {"(/home/u/a.txt)", "<path>/a.txt"},
        {"key='/Users/me/x.bin';", "key=<path>/x.bin"},
        {"romfs/allscr.mrg /sdcard/x https://example.org/home/a", "romfs/allscr.mrg <path>/x https://example.org/home/a"},
        {"loading /opt/games/saves/savedata000 failed", "loading <path>/savedata000 failed"},
        {"HTTP://host/tmp/x", "HTTP://host/tmp/x"},
        {"/tmp alone", "/tmp alone"},
        {"/tmp/", "/tmp/"},
        {"/mnt/media_rw/", "<path>/"},
        {"d:/x/y.png", "<path>/y.png"},
        {"  two\nlines\twith  gaps  ", "two lines with gaps"},
        {"a\x01" "b", "a b"},
        {"x\xc2\x85y", "x y"},          // U+0085 is white space: it separates words
        {"p\xc2\x90q", "p q"},          // U+0090 is a control character
        {"", ""},
        // The key part stays as written; a value that is no path tries the whole word.
        {"=/home/a/b", "=<path>/b"},
        {"k=v/home/x", "k=v/home/x"},
    };
    // The limit of 512 is longer than each row, so no cut mixes into these results.
    for (const Case& c : cases) EXPECT_EQ(redact_paths_in_text(c.in, 512), c.out) << c.in;
}

TEST(Redact, CutsToTheLimitOnACharacterBoundary) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "\xe3\x81\x82";  // 600 bytes without white space
    const std::string out = redact_paths_in_text(text, 512);
    // 512 is 170 * 3 + 2, so a plain cut would leave two bytes of the 171st character; the result
    // steps back to 510.
    EXPECT_EQ(out.size(), 510u);  // 170 whole three-byte characters
    EXPECT_EQ(out, text.substr(0, 510));

    // Long path words: words stop once the output reaches the limit.
    std::string paths;
    // Each input word has 28 bytes and shrinks to 27 once redacted. Two of them with a space take
    // 55, so the third cannot fit whole within 64.
    for (int i = 0; i < 100; ++i) paths += "/home/u/" + std::string(20, 'a' + i % 26) + " ";
    const std::string cut = redact_paths_in_text(paths, 64);
    EXPECT_LE(cut.size(), 64u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // What follows the second word is left open.
    EXPECT_EQ(cut.rfind("<path>/aaaaaaaaaaaaaaaaaaaa <path>/bbbbbbbbbbbbbbbbbbbb", 0), 0u);
}

TEST(Redact, AbsolutePathRecognition) {
    const std::pair<const char*, bool> cases[] = {
        {"/Users/a", true},  {"/users/a", true},    {"/var/x", true},      {"/private/x", true},
        {"/data/x", true},   {"/storage/x", true},  {"/home/x", true},     {"/tmp/x", true},
        {"/Library/x", true}, {"/Applications/x", true}, {"/HOME/x", true},  {"/sdcard/x", true},
        {"/opt/game/data.mrg", true}, {"//mnt//x", true}, {"/x", false},   {"/", false},
        {"///", false},      {"/tmp/", false},
        {"C:\\", true},      {"c:/", true},         {"1:/x", false},       {"C:", false},
        {"https://a", false}, {"relative/x", false}, {"/tmp", false},
    };
    // The text is printed on failure because the rows share this one assertion.
    for (auto [text, expected] : cases) EXPECT_EQ(looks_like_absolute_path(text), expected) << text;
}

}  // namespace
