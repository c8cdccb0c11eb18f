/*
 * Checks which files a FileSearch returns and in what order, against a small tree made on disk
 * afresh for each test. The tree mixes letter case, a name without extension, nested folders and
 * hidden entries, so one listing shows several rules at once. Each test fills in roots,
 * extensions, depth or exclusions, runs performSearch and compares the paths relative to the
 * scratch folder, order included.
 */
#include "Base/Files/FileSearch.h"

#include "Base/tests/FileTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// Cuts the scratch folder off by length alone, so each path must start with base: "/tmp/x/p/a.kto"
// with base "/tmp/x/" gives "p/a.kto". A path shorter than base makes substr throw.
std::vector<std::string> Names(Buffer<File> const& files, std::string const& base)
{
    std::vector<std::string> names;
    for (File const& f : files)
        names.push_back(std::string(f.getPath().c_str()).substr(base.size()));
    return names;
}

class FileSearchTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        mkdir((dir / "p").c_str(), 0755);
        mkdir((dir / "p/sub").c_str(), 0755);
        mkdir((dir / "p/sub/deeper").c_str(), 0755);
        mkdir((dir / "p/.hidden").c_str(), 0755);
        WriteText(dir / "p/a.kto", "");
        WriteText(dir / "p/B.KTO", "");
        WriteText(dir / "p/noext", "");
        WriteText(dir / "p/sub/c.kto", "");
        WriteText(dir / "p/sub/deeper/d.kto", "");
        WriteText(dir / "p/.hidden/e.kto", "");
        WriteText(dir / "p/.f.kto", "");
    }
    File root() const { return File(String((dir / "p/").c_str())); }
    ScratchFolder dir;
};
} // namespace

TEST_F(FileSearchTest, FindsByExtensionDepthFirstWithoutRegardToCase)
{
    FileSearch search;
    search.roots.add(root());
    search.extensions.add(String(".kto"));
    // Files of a folder come before its subfolders, and B sorts before a, as capitals do in byte
    // order. e.kto and .f.kto stay out although their extension matches, because they are hidden.
    std::vector<std::string> const expected = {"p/B.KTO", "p/a.kto", "p/sub/c.kto", "p/sub/deeper/d.kto"};
    EXPECT_EQ(Names(search.performSearch(), dir.path()), expected);

    FileSearch copy = search;
    copy.extensions.clear();
    copy.extensions.add(String("kto")); // without the dot nothing matches
    EXPECT_TRUE(copy.performSearch().isEmpty());
    copy.extensions.add(String("")); // an empty entry finds files without extension
    EXPECT_EQ(Names(copy.performSearch(), dir.path()), std::vector<std::string>{"p/noext"});
}

TEST_F(FileSearchTest, DepthAndExclusions)
{
    FileSearch search;
    search.roots.add(root());
    search.depth = 1;
    EXPECT_EQ(Names(search.performSearch(), dir.path()), (std::vector<std::string>{"p/B.KTO", "p/a.kto", "p/noext"}));
    search.depth = 0;
    // The existing folder adds nothing at depth 0, while a root without a closing slash is
    // returned as a file even though it is not on disk.
    search.roots.add(File(String((dir / "p/missing.kto").c_str())));
    EXPECT_EQ(Names(search.performSearch(), dir.path()), std::vector<std::string>{"p/missing.kto"});

    FileSearch excluding;
    excluding.roots.add(root());
    excluding.excluded.add(File(String((dir / "p/sub/").c_str())));
    excluding.excluded.add(File(String((dir / "p/noext").c_str())));
    EXPECT_EQ(Names(excluding.performSearch(), dir.path()), (std::vector<std::string>{"p/B.KTO", "p/a.kto"}));
    excluding.excluded.add(root());
    EXPECT_TRUE(excluding.performSearch().isEmpty());

    FileSearch missing;
    missing.roots.add(File(String((dir / "nothing/").c_str())));
    EXPECT_TRUE(missing.performSearch().isEmpty());
    EXPECT_TRUE(FileSearch().performSearch().isEmpty());
}
