/*
 * Makes scratch folders and moves whole files in and out of them. Failures become exceptions,
 * except in the folder's destructor, which drops them. The text writer goes through the byte
 * writer, so both create missing parent folders and replace old contents alike.
 */
#include "testing/fixtures.hpp"

#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <utility>

#include "assets/files.hpp"

namespace ostrel::testing {

TempDir::TempDir(const std::string& tag) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        // create_directory returns false, without throwing, for a folder that already exists, so a
        // name in use leads to another random draw instead of a shared folder.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open ignores the write and still tests false here.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    auto bytes = assets::read_whole_file(path);
    if (!bytes) throw std::runtime_error("cannot read " + path.string() + ": " + bytes.error().chain());
    return std::move(*bytes);
}

}  // namespace ostrel::testing
