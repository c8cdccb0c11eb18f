/*
 * Gives the test program a folder of its own under /tmp, points HOME, the XDG folders and TMPDIR
 * at it before the first test and deletes it after the last.
 */
#include "TestFolders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace KALTO::FormatHubTest
{
namespace
{
std::string g_root;

// Points the user and temporary folders at a fresh folder before any test asks for them.
class FoldersEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        // mkdtemp writes the new name over the six X, so the pattern must be an array that can be
        // changed.
        char pattern[] = "/tmp/formathub_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_root = std::string(pattern) + "/";
        for (char const* sub : {"home", "data", "config", "cache", "tmp"})
            std::filesystem::create_directories(g_root + sub);
        setenv("HOME", (g_root + "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (g_root + "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_root + "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (g_root + "cache").c_str(), 1);
        setenv("TMPDIR", (g_root + "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(g_root, ignored);
    }
};

// The initialiser runs before main; GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new FoldersEnvironment);
} // namespace

std::string const& Root()
{
    return g_root;
}
} // namespace KALTO::FormatHubTest
