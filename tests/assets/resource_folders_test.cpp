#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "assets/title_resources.hpp"
#include "globals/engine_globals.hpp"
#include "testing/fixtures.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Restores the process-wide search path and OSTREL_RESOURCE_DIR after each test.
class ResourceFolders : public ::testing::Test {
protected:
    void SetUp() override {
        saved_path_ = resource_search_path();
        if (const char* env = std::getenv(kResourceDirVariable)) saved_env_ = env;
        unsetenv(kResourceDirVariable);
    }
    void TearDown() override {
        set_resource_search_path(saved_path_);
        if (saved_env_)
            setenv(kResourceDirVariable, saved_env_->c_str(), 1);
        else
            unsetenv(kResourceDirVariable);
    }
    std::vector<std::string> saved_path_;
    std::optional<std::string> saved_env_;
};

TEST_F(ResourceFolders, InstalledFolderIsBesideTheLibraryFolder) {
    // Built with the default library folder ("lib").
    EXPECT_EQ(resource_folder_beside("/opt/q/lib/libqvostrel.so.1"), fs::path("/opt/q/share/qvostrel"));
    EXPECT_EQ(resource_folder_beside("/usr/local/lib/../lib/libqvostrel.so"), fs::path("/usr/local/share/qvostrel"));
}

TEST_F(ResourceFolders, LookupOrder) {
    TempDir mod, data, env;
    // Nothing set: only the folder beside this program (it links the engine statically).
    set_resource_search_path({});
    const fs::path installed = resource_folder_beside(fs::read_symlink("/proc/self/exe"));
    EXPECT_EQ(title_resource_folders(), std::vector<fs::path>{installed});

    // Modification folder, game data folder, the environment's folder, the installed one.
    set_resource_search_path({mod.path(), data.path()});
    setenv(kResourceDirVariable, env.path().c_str(), 1);
    EXPECT_EQ(title_resource_folders(), (std::vector<fs::path>{mod.path(), data.path(), env.path(), installed}));

    // An empty variable counts as unset; a folder already listed keeps its first place.
    setenv(kResourceDirVariable, "", 1);
    EXPECT_EQ(title_resource_folders(), (std::vector<fs::path>{mod.path(), data.path(), installed}));
    setenv(kResourceDirVariable, data.path().c_str(), 1);
    EXPECT_EQ(title_resource_folders(), (std::vector<fs::path>{mod.path(), data.path(), installed}));

    // The first folder holding the file wins.
    setenv(kResourceDirVariable, env.path().c_str(), 1);
    const std::string name = "title_tables_overseas.json";
    write_file(env.path() / name, std::string("{}"));
    EXPECT_EQ(find_title_resource(name), env.path() / name);
    write_file(data.path() / name, std::string("{}"));
    EXPECT_EQ(find_title_resource(name), data.path() / name);
    write_file(mod.path() / name, std::string("{}"));
    EXPECT_EQ(find_title_resource(name), mod.path() / name);
}

}  // namespace
}  // namespace ostrel
