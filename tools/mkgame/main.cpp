// ostrel-mkgame OUT: writes the sample game folders of the three title variants.
// The folders hold only a README so far; their content grows with the engine.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrel-mkgame OUT\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    for (const char* variant : {"japanese", "overseas", "orvain"}) {
        const std::filesystem::path folder = out / variant;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "error: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
            return 1;
        }
        std::ofstream readme(folder / "README.txt", std::ios::trunc);
        readme << "Sample game folder of the " << variant
               << " title variant; the sample content grows as the engine gains capabilities.\n";
        readme.close();
        if (!readme) {
            std::fprintf(stderr, "error: cannot write %s\n", (folder / "README.txt").c_str());
            return 1;
        }
        std::printf("wrote %s\n", folder.c_str());
    }
    return 0;
}
