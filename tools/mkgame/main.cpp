// ostrel-mkgame OUT: writes the sample game folders of the three title variants
// (OUT/japanese, OUT/overseas, OUT/orvain), each with the variant's resource files, and
// a first-title save with the prologue played (OUT/saves/title/savedata000), from which
// a start without the intro shows the title.
// ostrel-mkgame OUT --test-sets: writes them once for each option set the tests read
// (OUT/<set>/<variant folder>), each folder on a thread of its own.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "globals/engine_globals.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/savedata_fixtures.hpp"

namespace {

struct Job {
    std::filesystem::path folder;
    unsigned variant;
    ostrel::testing::SampleGameOptions options;
    std::string error;
};

void run(Job& job) {
    try {
        ostrel::testing::write_sample_game(job.folder, job.variant, job.options);
    } catch (const std::exception& e) {
        job.error = e.what();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool test_sets = argc == 3 && std::string_view(argv[2]) == "--test-sets";
    if (argc != 2 && !test_sets) {
        std::fprintf(stderr, "usage: ostrel-mkgame OUT [--test-sets]\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::vector<Job> jobs;
    for (unsigned variant = 0; variant < 3; ++variant) {
        const auto name = ostrel::testing::sample_game_folder_name(variant);
        if (test_sets) {
            for (const auto& set : ostrel::testing::sample_game_test_sets()) {
                // Nothing of an earlier run's files stays behind.
                std::filesystem::remove_all(out / set.name / name);
                jobs.push_back({out / set.name / name, variant, set.options, {}});
            }
        } else {
            ostrel::testing::SampleGameOptions options;
            options.rule_images = true;
            options.story = true;
            jobs.push_back({out / name, variant, options, {}});
        }
    }
    {
        std::vector<std::jthread> threads;
        for (Job& job : jobs) threads.emplace_back([&job] { run(job); });
    }
    int status = 0;
    for (const Job& job : jobs) {
        if (!job.error.empty()) {
            std::fprintf(stderr, "error: writing %s: %s\n", job.folder.c_str(), job.error.c_str());
            status = 1;
        } else {
            std::printf("wrote %s\n", job.folder.c_str());
        }
    }
    if (!test_sets) {
        const std::filesystem::path save = out / "saves" / "title" / "savedata000";
        try {
            ostrel::set_title_variant(0);
            std::filesystem::create_directories(save.parent_path());
            const auto image = ostrel::testing::prologue_played_image();
            ostrel::testing::write_file(save, std::vector<uint8_t>(image.bytes().begin(), image.bytes().end()));
            std::printf("wrote %s\n", save.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: writing %s: %s\n", save.c_str(), e.what());
            status = 1;
        }
    }
    return status;
}
