#pragma once
// Fixture helpers shared by the tests and tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::testing {

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "ostrel");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);
std::vector<uint8_t> read_file(const std::filesystem::path& path);

}  // namespace ostrel::testing
