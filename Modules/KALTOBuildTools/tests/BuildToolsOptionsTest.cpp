/*
 * Checks the build tools' options, fixed names, embedded icon, environment watchers, available
 * actions and the two functions that collect folders and files. Tests that depend on the
 * environment or on disk content first create a BuildToolsSandbox, whose settings choose whether a
 * source tree is present and whether building from source is on. Watcher values take precedence
 * over the process environment until Unload removes them. The collecting tests build a small tree,
 * strip its root from the results with Relative and compare both the names and their order.
 */
#include "Base/Application/EnvironmentalVariable.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::BuildToolsSandbox;

TEST(BuildToolsOptions, DefaultsOfTheFiveOptions)
{
    EXPECT_EQ(BuildToolsOptions::GroupName().englishTranslation(), String("Build Actions"));
    EXPECT_FALSE(BuildToolsOptions::build_from_source.defaultValue());
    EXPECT_TRUE(BuildToolsOptions::build_profile.defaultValue().isEmpty());
    EXPECT_EQ(BuildToolsOptions::git_command.defaultValue(), String("git"));
    // Reads the current value and not the default, so it holds only while no earlier test in the
    // same process leaves the option changed.
    EXPECT_EQ(BuildToolsOptions::git_command.value.get(), String("git"));
    EXPECT_TRUE(BuildToolsOptions::msbuild_location.value.get().isEmpty());
    // Kept unexpanded; expanded where it is used.
    EXPECT_EQ(BuildToolsOptions::boiler_file.defaultValue(), String("$(KALTO_SOURCE_DIR)\\VS\\StubWriter\\Boiler.h"));
    EXPECT_EQ(BuildToolsOptions::git_command.name().englishTranslation(), String("Git Command"));
    EXPECT_EQ(BuildToolsOptions::msbuild_location.name().englishTranslation(), String("Location of msbuild.exe"));
    EXPECT_EQ(BuildToolsOptions::build_from_source.group(), BuildToolsOptions::GroupName());
}

TEST(BuildToolsOptions, FixedFolderNamesAndPatterns)
{
    EXPECT_EQ(BuildToolsOptions::DebugFolder(), String("/VS/x64/Debug/"));
    EXPECT_EQ(BuildToolsOptions::ReleaseFolder(), String("/VS/x64/Release/"));
    EXPECT_EQ(BuildToolsOptions::HeaderFolderPattern(), String("Headers"));
    EXPECT_EQ(BuildToolsOptions::SourceFolderPattern(), String("Source"));
}

TEST(BuildToolsOptions, EmbeddedIconIsRegistered)
{
    QFile icon(QString::fromUtf8(BuildToolsOptions::VisualStudioIconResource().c_str()));
    // Stops here if the resource isn't built into the program, as there would be nothing to read.
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    EXPECT_TRUE(icon.readAll().contains("<svg"));
}

TEST(BuildToolsOptions, WatchersFollowLoadAndUnload)
{
    BuildToolsSandbox sandbox({.source_present = true});
    EnvironmentalVariable* source = BuildToolsOptions::Watcher("KALTO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->value.get(), String(sandbox.path("source/").c_str()));
    for (char const* name : {"KALTO_API_DIR", "KALTO_OUT_DIR", "KALTO_PKG_DIR", "QTDIR"})
        EXPECT_NE(BuildToolsOptions::Watcher(name), nullptr) << name;
    // A variable that isn't watched gives null, even one that is normally set in the process.
    EXPECT_EQ(BuildToolsOptions::Watcher("PATH"), nullptr);
    // The value held by the watcher counts, not the process environment.
    setenv("KALTO_SOURCE_DIR", "/elsewhere/", 1);
    EXPECT_EQ(BuildToolsOptions::SourceDir(), String(sandbox.path("source/").c_str()));
    BuildToolsOptions::Unload();
    EXPECT_EQ(BuildToolsOptions::Watcher("KALTO_SOURCE_DIR"), nullptr);
    // With the watcher gone, the folder is read from the process environment, so the value set
    // above now shows.
    EXPECT_EQ(BuildToolsOptions::SourceDir(), String("/elsewhere/"));
}

TEST(BuildToolsOptions, AvailableActionsFollowTheSourceTree)
{
    struct Case
    {
        bool from_source;
        bool source_present;
        // The two extra actions, generate_api and build_shaders, need both conditions: either one
        // alone leaves the count at 31, and both together give 33.
        unsigned count;
    } const cases[] = {{false, false, 31}, {false, true, 31}, {true, false, 31}, {true, true, 33}};
    for (Case const& c : cases)
    {
        // Built anew for each case and destroyed at the end of the pass, so no case sees the
        // settings of the one before.
        BuildToolsSandbox sandbox({.source_present = c.source_present, .from_source = c.from_source});
        Buffer<BuildAction> const kinds = BuildActionDefinition::AvailableActions();
        EXPECT_EQ(kinds.size(), c.count);
        bool const expected = c.count == 33;
        EXPECT_EQ(BuildActionDefinition::IsActionAvailable(BuildAction::generate_api), expected);
        EXPECT_EQ(BuildActionDefinition::IsActionAvailable(BuildAction::build_shaders), expected);
        EXPECT_TRUE(BuildActionDefinition::IsActionAvailable(BuildAction::zip));
        for (BuildAction kind : kinds)
            EXPECT_NE(kind, BuildAction::invalid);
        // Strictly rising order also rules out duplicates. Starting at 1 keeps kinds[i - 1] in
        // range.
        for (unsigned i = 1; i < kinds.size(); ++i)
            EXPECT_LT(kinds[i - 1], kinds[i]);
    }
}

namespace
{
// Cuts as many characters as the root has, without comparing them, so each file must lie at or
// below the root, and the root must be written as in the paths. With root "/t/tree/", "/t/tree/A/"
// becomes "A/" and the root itself becomes an empty string.
Buffer<String> Relative(Buffer<File> const& files, std::string const& root)
{
    Buffer<String> names;
    for (File const& file : files)
        names.add(file.getPath().substr(static_cast<unsigned>(root.size())));
    return names;
}
} // namespace

TEST(BuildToolsOptions, CollectSourceFoldersWalksPreOrderWithoutExcludedNames)
{
    BuildToolsSandbox sandbox({});
    std::string const root = sandbox.makeFolder("tree/");
    // Bin, Resources, libraries and ThirdParty must be skipped together with what lies below them,
    // ThirdParty also inside C. The lower-case resources must stay, so the names are compared with
    // case, and the test needs a file system that keeps the two spellings apart.
    for (char const* folder : {"tree/A/Headers/", "tree/A/Source/", "tree/B/", "tree/Bin/x/", "tree/Resources/y/",
                               "tree/resources/", "tree/libraries/", "tree/ThirdParty/", "tree/C/ThirdParty/z/"})
        sandbox.makeFolder(folder);
    Testing::WriteText(root + "A/file.cpp", "x");
    // A linked folder is listed as a file and not entered.
    ASSERT_EQ(symlink((root + "A").c_str(), (root + "Link").c_str()), 0);

    Buffer<File> folders;
    BuildToolsOptions::CollectSourceFolders(File(String(root.c_str())), folders);
    Buffer<String> const names = Relative(folders, root);
    // The root comes first as the empty name, each folder precedes its subfolders, and capitals
    // sort before small letters, which puts resources/ last.
    char const* const expected[] = {"", "A/", "A/Headers/", "A/Source/", "B/", "C/", "resources/"};
    ASSERT_EQ(names.size(), std::size(expected));
    for (unsigned i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], String(expected[i])) << i;

    Buffer<File> none;
    // An excluded name yields nothing even as the starting folder. A missing folder and a plain
    // file add nothing either, so one shared list can stay empty through all three calls.
    BuildToolsOptions::CollectSourceFolders(File(String((root + "Resources/").c_str())), none);
    BuildToolsOptions::CollectSourceFolders(File(String((root + "missing/").c_str())), none);
    BuildToolsOptions::CollectSourceFolders(File(String((root + "A/file.cpp").c_str())), none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(BuildToolsOptions, CollectFilesByExtensionMatchesExactly)
{
    BuildToolsSandbox sandbox({});
    std::string const root = sandbox.makeFolder("tree/");
    sandbox.makeFolder("tree/sub/");
    for (char const* file : {"a.cpp", "b.CPP", "c.h", "d.txt", "sub/e.hpp", "sub/f.cpp"})
        Testing::WriteText(root + file, "x");

    Buffer<String> extensions;
    extensions.add(".h");
    extensions.add(".hpp");
    extensions.add(".cpp");
    Buffer<File> files;
    BuildToolsOptions::CollectFilesByExtension(extensions, File(String(root.c_str())), files);
    Buffer<String> const names = Relative(files, root);
    // The order follows the tree and not the list of extensions: a.cpp comes before c.h although
    // .h was added first. b.CPP is left out because case counts, and d.txt because its extension
    // isn't listed.
    char const* const expected[] = {"a.cpp", "c.h", "sub/e.hpp", "sub/f.cpp"};
    ASSERT_EQ(names.size(), std::size(expected));
    for (unsigned i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], String(expected[i])) << i;

    Buffer<File> single;
    // A file given in place of a folder is itself tested against the extensions. Results are
    // appended, so the count stays at 1 when b.CPP and the missing folder add nothing.
    BuildToolsOptions::CollectFilesByExtension(extensions, File(String((root + "a.cpp").c_str())), single);
    EXPECT_EQ(single.size(), 1u);
    BuildToolsOptions::CollectFilesByExtension(extensions, File(String((root + "b.CPP").c_str())), single);
    BuildToolsOptions::CollectFilesByExtension(extensions, File(String((root + "missing/").c_str())), single);
    EXPECT_EQ(single.size(), 1u);
}
