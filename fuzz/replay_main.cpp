// Runs a fuzz harness once over every file of the folders or files given on the
// command line, so the seed corpus is replayed under the sanitizers of a normal build.
// A folder or file that is missing, a folder without a file and a file that cannot be
// read fail the run: a replay that finds nothing to run must not pass.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool run_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        return false;
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    size_t count = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path root(argv[i]);
        std::error_code ec;
        size_t here = 0;
        if (std::filesystem::is_directory(root, ec)) {
            std::filesystem::recursive_directory_iterator it(root, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                if (!it->is_regular_file(ec)) continue;
                if (!run_file(it->path())) ok = false;
                ++here;
            }
            if (ec) {
                std::fprintf(stderr, "listing %s: %s\n", root.c_str(), ec.message().c_str());
                ok = false;
            }
        } else if (std::filesystem::is_regular_file(root, ec)) {
            if (!run_file(root)) ok = false;
            ++here;
        } else {
            std::fprintf(stderr, "no corpus at %s\n", root.c_str());
            ok = false;
            continue;
        }
        if (here == 0) {
            std::fprintf(stderr, "no input in %s\n", root.c_str());
            ok = false;
        }
        count += here;
    }
    // An empty input is always a case worth running.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("replayed %zu inputs\n", count);
    return ok ? 0 : 1;
}
