// ostrel-mkgame OUT: writes the sample game folders of the three title variants
// (OUT/japanese, OUT/overseas, OUT/orvain), each with the variant's resource files.

#include <cstdio>
#include <exception>
#include <filesystem>

#include "testing/sample_game.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrel-mkgame OUT\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    for (unsigned variant = 0; variant < 3; ++variant) {
        const std::filesystem::path folder = out / ostrel::testing::sample_game_folder_name(variant);
        try {
            ostrel::testing::SampleGameOptions options;
            options.rule_images = true;
            ostrel::testing::write_sample_game(folder, variant, options);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: writing %s: %s\n", folder.c_str(), e.what());
            return 1;
        }
        std::printf("wrote %s\n", folder.c_str());
    }
    return 0;
}
