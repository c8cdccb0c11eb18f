/*
 * Checks how the font folder list is built, how a file name is looked up in the index over those
 * folders, and how paths are made canonical. SetFolders replaces the process-wide list: an empty
 * argument derives it from the environment, other values are taken as given. FindFile then answers
 * from the index belonging to that list, so files created later stay unknown until the folders are
 * set again.
 */
#include "Base/Platform/SystemFonts.h"

#include "Base/tests/ScopedVariable.h"
#include "FileTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;
namespace SystemFonts = KALTO::Platform::SystemFonts;

namespace
{

// Declare it before any ScopedVariable: destructors run in reverse, so the default list is derived
// again only after those objects are gone.
struct ResetFolders
{
    ~ResetFolders() { SystemFonts::SetFolders({}); }
};

// The content is no real font, so lookups in these tests depend on names alone.
void Put(std::string const& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteText(path, "font");
}
} // namespace

TEST(SystemFontsTest, FoldersFromTheEnvironment)
{
    ResetFolders const reset;
    ScopedVariable const home("HOME", "/home/someone");
    {
        ScopedVariable const data("XDG_DATA_HOME", "/data/home");
        // The relative entry is dropped, and the trailing slash of the last one is not doubled.
        ScopedVariable const dirs("XDG_DATA_DIRS", "/opt/share:relative:/usr/share/");
        SystemFonts::SetFolders({});
        EXPECT_EQ(SystemFonts::Folders(), (std::vector<std::string>{"/data/home/fonts/", "/home/someone/.fonts/",
                                                                    "/opt/share/fonts/", "/usr/share/fonts/"}));
    }
    // With both variables unset, the fallbacks below HOME and /usr take their place.
    ScopedVariable const data("XDG_DATA_HOME", nullptr);
    ScopedVariable const dirs("XDG_DATA_DIRS", nullptr);
    SystemFonts::SetFolders({});
    EXPECT_EQ(SystemFonts::Folders(),
              (std::vector<std::string>{"/home/someone/.local/share/fonts/", "/home/someone/.fonts/",
                                        "/usr/local/share/fonts/", "/usr/share/fonts/"}));
}

TEST(SystemFontsTest, IndexOfNestedFolders)
{
    ResetFolders const reset;
    ScratchFolder dir;
    Put(dir / "first/truetype/vendor/Face-Regular.ttf");
    // Three files share this name. The first folder wins over the second, and within it "a" wins
    // over "b".
    Put(dir / "first/a/Same.ttf");
    Put(dir / "first/b/Same.ttf");
    Put(dir / "second/Same.ttf");
    Put(dir / "second/Only.otf");
    Put(dir / "outside/Linked.ttf");
    Put(dir / "outside/folder/Hidden.ttf");
    // A link to a file is indexed under the link's own path, a link to a folder is not entered,
    // and a dangling link is left out.
    ASSERT_EQ(symlink((dir / "outside/Linked.ttf").c_str(), (dir / "first/Linked.ttf").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside/folder").c_str(), (dir / "first/folder").c_str()), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "first/Dangling.ttf").c_str()), 0);

    // A missing closing slash is added, and a folder that does not exist stays in the list.
    SystemFonts::SetFolders({dir / "first", dir / "second/", dir / "missing/"});
    EXPECT_EQ(SystemFonts::Folders(), (std::vector<std::string>{dir / "first/", dir / "second/", dir / "missing/"}));
    struct Case
    {
        char const* name;
        // Empty means that no file is found.
        std::string path;
    };
    Case const cases[] = {
        {"face-regular.TTF", dir / "first/truetype/vendor/Face-Regular.ttf"},
        {"Same.ttf", dir / "first/a/Same.ttf"},
        {"ONLY.otf", dir / "second/Only.otf"},
        {"Linked.ttf", dir / "first/Linked.ttf"},
        {"Hidden.ttf", ""},
        {"Dangling.ttf", ""},
        {"Face-Regular", ""},
        {"", ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(SystemFonts::FindFile(c.name), c.path) << c.name;

    // Setting the folders builds the index anew.
    Put(dir / "second/Later.ttf");
    EXPECT_EQ(SystemFonts::FindFile("Later.ttf"), "");
    SystemFonts::SetFolders({dir / "second/"});
    EXPECT_EQ(SystemFonts::FindFile("Later.ttf"), dir / "second/Later.ttf");
    EXPECT_EQ(SystemFonts::FindFile("Face-Regular.ttf"), "");
}

TEST(SystemFontsTest, CanonicalPaths)
{
    ScratchFolder dir;
    Put(dir / "a/b.ttf");
    // The scratch folder may itself lie behind a link, so the expected path is resolved too.
    std::string const real = std::filesystem::canonical(dir / "a/b.ttf");
    EXPECT_EQ(SystemFonts::CanonicalPath(dir / "a/../a/./b.ttf"), real);
    EXPECT_EQ(SystemFonts::CanonicalPath(dir / "a/missing.ttf"), "");
    EXPECT_EQ(SystemFonts::CanonicalPath(""), "");
    // The explicit length keeps the embedded null; cut there, the path would be "/etc".
    EXPECT_EQ(SystemFonts::CanonicalPath(std::string("/etc\0/x", 7)), "");
}
