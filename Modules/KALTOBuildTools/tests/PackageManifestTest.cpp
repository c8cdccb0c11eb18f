/*
 * Checks how packages are put together from a source tree: the fixed name lists, the header
 * markers, the file search, and the two actions that fill a target folder, GenerateApi with a zip
 * and GenerateOut with the Qt runtime. Each test that touches files works on a fresh copy of the
 * fixture tree and compares the complete set of resulting paths, so a surplus file fails as surely
 * as a missing one. The expected sets at the top are shared, and the tests combine them according
 * to the action.
 */
#include "Modules/KALTOBuildTools/generators/PackageManifest.h"

#include "Base/Settings/GenericOption.h"
#include "Base/Settings/PasswordINIOption.h"
#include "Modules/KALTOBuildTools/generators/PackageActions.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/SkeletonTestSupport.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
std::string const Fixtures = std::string(KALTO_TEST_DATA_DIR) + "/packaging/";

/// A sandbox holding a copy of the fixture tree ("tree/") and of the Qt folder ("qt/").
class PackagingSandbox
{
  public:
    PackagingSandbox() : m_box(BuildToolsSandbox::Setup{})
    {
        // Copies both folders under their own names into the sandbox, so tests can write to them
        // without changing the fixtures.
        RunCommand("cp -r '" + Fixtures + "tree' '" + Fixtures + "qt' '" + m_box.path("") + "'");
    }
    std::string path(std::string const& relative = "") const { return m_box.path(relative); }
    std::string tree() const { return path("tree/"); }

  private:
    BuildToolsSandbox m_box;
};

// Keeps the relative paths of a tree read by ReadTree and drops the contents, for comparison with
// the expected sets.
std::set<std::string> Names(std::map<std::string, std::string> const& tree)
{
    std::set<std::string> names;
    for (auto const& entry : tree)
        names.insert(entry.first);
    return names;
}

// Expected from both actions, whereas Headers is expected from GenerateApi alone.
std::set<std::string> const SeedFiles = {"Include/KALTOConfig.h", "Resources/Models/prism.kto",
                                         "VS/Launcher/Launcher.sln"};

// The gaps belong to the test. Debug has no Design.dll and therefore no Design.lib either, and
// Release has KALTO.dll without KALTO.lib; the log checks below look for the matching messages.
// Some library names differ by configuration, as in flannd.dll and flann.dll.
std::set<std::string> const Binaries = {"VS/x64/Debug/Base.dll",
                                        "VS/x64/Debug/Base.lib",
                                        "VS/x64/Debug/FormatHub.dll",
                                        "VS/x64/Debug/FormatHub.lib",
                                        "VS/x64/Debug/KALTO.dll",
                                        "VS/x64/Debug/KALTO.lib",
                                        "VS/x64/Debug/Modules/KALTOBuildTools.dll",
                                        "VS/x64/Debug/Modules/KALTOBuildTools.lib",
                                        "VS/x64/Debug/SetupComposer.exe",
                                        "VS/x64/Debug/flannd.dll",
                                        "VS/x64/Debug/zlibd1.dll",
                                        "VS/x64/Release/Base.dll",
                                        "VS/x64/Release/Base.lib",
                                        "VS/x64/Release/Design.dll",
                                        "VS/x64/Release/Design.lib",
                                        "VS/x64/Release/FormatHub.dll",
                                        "VS/x64/Release/FormatHub.lib",
                                        "VS/x64/Release/KALTO.dll",
                                        "VS/x64/Release/Modules/KALTOBuildTools.dll",
                                        "VS/x64/Release/Modules/KALTOBuildTools.lib",
                                        "VS/x64/Release/SetupComposer.exe",
                                        "VS/x64/Release/flann.dll",
                                        "VS/x64/Release/zlib1.dll"};

// Detail/Nested.h shows that subfolders below Headers are kept in the target.
std::set<std::string> const Headers = {"Base/Headers/Detail/Nested.h", "Base/Headers/Lower.h", "Base/Headers/Plain.h",
                                       "Base/Headers/Taken.h", "FormatHub/Headers/Reader.h"};

// Builds a password option as the actions take it, with the value masked. The key has to be set
// before the value, because the mask is made with it. An empty text stands for a zip without a
// password.
GenericOption Password(std::string const& clear)
{
    GenericOption option;
    option.is_password = true;
    option.password_key = "package test key";
    option.value.set(PasswordINIOption::Mask(String(clear.c_str()), option.password_key));
    return option;
}

std::set<std::string> ZipEntries(std::string const& zip)
{
    // "-Z1" lists one entry per line. Folder entries end in "/" and are dropped below, which makes
    // the result comparable with the files found on disk.
    auto const [status, listing] = RunCommand("unzip -Z1 '" + zip + "'");
    EXPECT_EQ(status, 0) << listing;
    std::set<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.back() != '/')
            names.insert(line);
    return names;
}
} // namespace

TEST(PackageManifest, NameListsAndHeaderMarkers)
{
    EXPECT_EQ(PlatformModuleNames(true).size(), 9u);
    EXPECT_EQ(PlatformModuleNames(false).size(), 22u);
    EXPECT_EQ(PlatformModuleNames(false)[0], String("Base"));
    Buffer<String> const debug = RuntimeLibraryNames(true);
    // The size is asserted because the checks below index up to 28, the last of the 29 names.
    ASSERT_EQ(debug.size(), 29u);
    EXPECT_EQ(debug[0], String("SetupComposer.exe"));
    EXPECT_EQ(debug[1], String("flannd.dll"));
    EXPECT_EQ(debug[28], String("zlibd1.dll"));
    EXPECT_EQ(RuntimeLibraryNames(false)[6], String("opencv_core4.dll"));
    EXPECT_EQ(QtRuntimeNames(true).size(), 38u);
    EXPECT_EQ(QtRuntimeNames(false)[4], String("bin/Qt6Core.dll"));
    EXPECT_EQ(ApiSeedFiles().size(), 4u);

    struct Marker
    {
        char const* line;
        // 1 takes the header in, 0 keeps it out and -1 means that the line has no marker.
        int decision;
    };
    // The marker text must match in case, but its value need not: "true" and "FALSE" both count.
    // The value may stand anywhere on the line, so "TRUE // Included in API:" gives 1 as well.
    for (Marker const& m : {Marker{"// Included in API: True", 1}, Marker{"Included in API: true", 1},
                            Marker{"// Included in API: FALSE", 0}, Marker{"// included in api: True", -1},
                            Marker{"class A {};", -1}, Marker{"TRUE // Included in API:", 1}})
        EXPECT_EQ(PackageManifest::ApiMarker(String(m.line)), m.decision) << m.line;
}

TEST(PackageManifest, FindFileBelowTakesTheFirstInBreadthFirstOrder)
{
    PackagingSandbox box;
    File const debug((box.tree() + "VS/x64/Debug/").c_str());
    EXPECT_EQ(std::string(FindFileBelow("FormatHub", debug, ".dll").c_str()),
              box.tree() + "VS/x64/Debug/FormatHub.dll");
    // This library lies one level further down, in Modules/, so the search has to enter
    // subfolders.
    EXPECT_EQ(std::string(FindFileBelow("KALTOBuildTools", debug, ".lib").c_str()),
              box.tree() + "VS/x64/Debug/Modules/KALTOBuildTools.lib");
    // A file that is not found and a start folder that does not exist give the same answer, a File
    // with an empty path.
    EXPECT_TRUE(FindFileBelow("Design", debug, ".dll").getPath().isEmpty());
    EXPECT_TRUE(FindFileBelow("Base", File((box.path("missing/")).c_str()), ".dll").getPath().isEmpty());
}

TEST(PackageActions, GenerateApiPackagesZipsAndKeepsThePasswordOutOfTheLog)
{
    PackagingSandbox box;
    MessageLog log;
    File const tree(box.tree().c_str());
    std::string const secret = "s3cret pass";
    // The target is given without a closing separator, and the zip is expected beside it as
    // out.zip.
    ASSERT_TRUE(PackageActions::GenerateApi(tree, tree, String(box.path("out").c_str()), true, Password(secret), &log));
    EXPECT_TRUE(log.at(150).empty());

    std::set<std::string> expected = SeedFiles;
    expected.insert(Headers.begin(), Headers.end());
    expected.insert(Binaries.begin(), Binaries.end());
    std::map<std::string, std::string> const target = ReadTree(box.path("out/"));
    EXPECT_EQ(Names(target), expected);
    // Debug and Release hold files of the same name, so the content shows that the right one was
    // copied.
    EXPECT_EQ(target.at("VS/x64/Debug/FormatHub.dll"), "Debug FormatHub\n");

    std::string const zip = box.path("out.zip");
    // The archive must hold exactly the files of the target folder.
    EXPECT_EQ(ZipEntries(zip), expected);
    // "-t" reads all entries back and checks them. The second call has to fail, which shows that
    // the entries really are encrypted.
    EXPECT_EQ(RunCommand("unzip -tq -P '" + secret + "' '" + zip + "'").first, 0);
    EXPECT_NE(RunCommand("unzip -tq -P wrong '" + zip + "'").first, 0);
    // Goes through the lines of the whole log, since the password could also slip out in an echoed
    // command.
    for (auto const& line : log.lines)
        EXPECT_EQ(line.first.find(secret), std::string::npos) << line.first;
    EXPECT_TRUE(log.has("Writing to Zip: " + zip));
    EXPECT_TRUE(log.has("Finished writing to Zip: " + zip));

    // The missing debug DLL is reported alone: its library is not looked for.
    EXPECT_TRUE(log.has("Could not find Debug DLL: Design"));
    EXPECT_FALSE(log.has("Could not find Debug Lib: Design"));
    EXPECT_TRUE(log.has("Could not find Release Lib: KALTO"));
    EXPECT_TRUE(log.has("Could not find Headers: Database"));
}

TEST(PackageActions, TargetWithOrWithoutSeparatorZipsBesideIt)
{
    for (char const* target : {"out", "out/"})
    {
        SCOPED_TRACE(target);
        // A fresh sandbox for each spelling, so the zip of the first pass cannot satisfy the check
        // of the second.
        PackagingSandbox box;
        MessageLog log;
        File const tree(box.tree().c_str());
        // The second folder is empty here, and the package is still complete enough to hold the
        // headers.
        ASSERT_TRUE(
            PackageActions::GenerateApi(tree, File(), String(box.path(target).c_str()), true, Password(""), &log));
        EXPECT_TRUE(Exists(box.path("out.zip")));
        EXPECT_TRUE(Exists(box.path("out/Base/Headers/Taken.h")));
        // Passes without "-P", so an empty password leaves the archive unencrypted.
        EXPECT_EQ(RunCommand("unzip -tq '" + box.path("out.zip") + "'").first, 0);
    }
}

TEST(PackageActions, OverrideOffKeepsExistingTargetFiles)
{
    PackagingSandbox box;
    RunCommand("mkdir -p '" + box.path("out/Base/Headers") + "'");
    // Puts a file of its own where Taken.h would go. With override off it must survive, while its
    // neighbour Plain.h is still copied.
    WriteText(box.path("out/Base/Headers/Taken.h"), "mine\n");
    MessageLog log;
    File const tree(box.tree().c_str());
    ASSERT_TRUE(PackageActions::GenerateApi(tree, tree, String(box.path("out/").c_str()), false, Password(""), &log));
    EXPECT_EQ(ReadText(box.path("out/Base/Headers/Taken.h")), "mine\n");
    EXPECT_EQ(ReadText(box.path("out/Base/Headers/Plain.h")), ReadText(box.tree() + "Base/Headers/Plain.h"));
}

TEST(PackageActions, RefusalsFailWithTheirMessage)
{
    PackagingSandbox box;
    File const tree(box.tree().c_str());
    File const missing(box.path("missing/").c_str());
    // A snapshot of the whole sandbox, compared at the end to show that no refused call wrote or
    // removed anything.
    std::map<std::string, std::string> const before = ReadTree(box.path(""));
    {
        MessageLog log;
        EXPECT_FALSE(
            PackageActions::GenerateApi(missing, missing, String(box.path("out/").c_str()), true, Password(""), &log));
        // Both missing folders are reported in one call; the first does not hide the second.
        EXPECT_EQ(log.at(150), (std::vector<std::string>{"source folder does not exist: " + box.path("missing/"),
                                                         "output folder does not exist: " + box.path("missing/")}));
    }
    // The target is the source tree itself, once with and once without the closing separator.
    // Packaging a tree into itself must be refused in both spellings.
    for (std::string const& target : {box.tree(), box.path("tree")})
    {
        MessageLog log;
        EXPECT_FALSE(PackageActions::GenerateApi(missing, tree, String(target.c_str()), true, Password(""), &log));
        // One error is expected although the source folder is missing as well.
        EXPECT_EQ(log.at(150).size(), 1u);
        MessageLog out_log;
        EXPECT_FALSE(PackageActions::GenerateOut(tree, String(target.c_str()), false, true, &out_log));
        EXPECT_EQ(out_log.at(150).size(), 1u);
    }
    EXPECT_EQ(ReadTree(box.path("")), before);
}

TEST(PackageActions, CancelDuringTheQtDebugPassCopiesNothing)
{
    PackagingSandbox box;
    // QTDIR has to be set before Load(), so that the options pick up the sandbox's Qt folder and
    // not an installed one.
    ScopedVariable qt("QTDIR", box.path("qt/").c_str());
    BuildToolsOptions::Load();
    MessageLog log;
    // The first message about a missing Qt file triggers the cancel, while the files are still
    // being looked up.
    log.cancel_on = "Resource not found: ";
    EXPECT_FALSE(
        PackageActions::GenerateOut(File(box.tree().c_str()), String(box.path("out/").c_str()), true, true, &log));
    // The target folder does not even exist, so copying starts after the lookup and not during it.
    EXPECT_FALSE(Exists(box.path("out")));
    // The name without "d" belongs to the release pass, which must not begin after the cancel.
    EXPECT_FALSE(log.has("Resource not found: " + box.path("qt/") + "bin/Qt6Widgets.dll"));
}

TEST(PackageActions, GenerateOutPlacesBinariesSeedsAndTheQtRuntime)
{
    PackagingSandbox box;
    ScopedVariable qt("QTDIR", box.path("qt/").c_str());
    BuildToolsOptions::Load();
    MessageLog log;
    ASSERT_TRUE(
        PackageActions::GenerateOut(File(box.tree().c_str()), String(box.path("out").c_str()), true, true, &log));
    std::set<std::string> expected = SeedFiles;
    expected.insert(Binaries.begin(), Binaries.end());
    // The Qt files go beside the binaries of each configuration: bin/Qt6Core.dll arrives as
    // VS/x64/Release/Qt6Core.dll, without its bin folder. Translations and resources have the same
    // names in both configurations and are copied to each.
    for (char const* qt_file :
         {"VS/x64/Debug/platforms/qwindowsd.dll", "VS/x64/Debug/Qt6Cored.dll", "VS/x64/Debug/translations/qt_de.qm",
          "VS/x64/Debug/resources/icudtl.dat", "VS/x64/Release/platforms/qwindows.dll", "VS/x64/Release/Qt6Core.dll",
          "VS/x64/Release/Qt6Gui.dll", "VS/x64/Release/translations/qt_de.qm", "VS/x64/Release/resources/icudtl.dat"})
        expected.insert(qt_file);
    EXPECT_EQ(Names(ReadTree(box.path("out/"))), expected);
    // Unlike GenerateApi, this action makes no archive.
    EXPECT_FALSE(Exists(box.path("out.zip")));
    // A missing Qt library is logged, but the action still returns true.
    EXPECT_TRUE(log.has("Resource not found: " + box.path("qt/") + "bin/Qt6Widgetsd.dll"));

    // Without the source folder only the Qt runtime goes, and the action fails.
    MessageLog missing_log;
    EXPECT_FALSE(PackageActions::GenerateOut(File(box.path("missing/").c_str()), String(box.path("out2/").c_str()),
                                             true, true, &missing_log));
    EXPECT_EQ(missing_log.at(150), std::vector<std::string>{"source folder does not exist: " + box.path("missing/")});
    EXPECT_TRUE(Exists(box.path("out2/VS/x64/Release/Qt6Core.dll")));
}

TEST(PackageManifest, CopyFailureIsReportedAndTheRestStillCopied)
{
    PackagingSandbox box;
    PackageManifest manifest;
    // An entry pairs the path in the target with the source file, and the two names are
    // independent: Taken.h arrives as a.h.
    manifest.header_files.add(PackageEntry{"a.h", File((box.tree() + "Base/Headers/Taken.h").c_str())});
    // The missing source stands between two good entries, so the copy must carry on past the
    // failure to reach b.kto. The failure still makes the whole call return false.
    manifest.header_files.add(PackageEntry{"gone.h", File((box.tree() + "Base/Headers/Gone.h").c_str())});
    manifest.resource_files.add(PackageEntry{"b.kto", File((box.tree() + "Resources/Models/prism.kto").c_str())});
    MessageLog log;
    EXPECT_FALSE(manifest.copyTo(String(box.path("out/").c_str()), true, &log));
    EXPECT_EQ(log.at(150).size(), 1u);
    EXPECT_TRUE(Exists(box.path("out/a.h")));
    EXPECT_TRUE(Exists(box.path("out/b.kto")));
}
