/*
 * Runs the module and factory skeleton writers in temporary source folders and compares what they
 * write, or refuse to write, with what is expected. A sandbox class hands out writers that are
 * already set up, a message log records their lines with levels, and the generated tree is
 * compared with a golden tree after its random identifiers are masked. The golden test runs once
 * with Qt and once without. A table of refusals at the end checks that a failed run gives one
 * error and changes no file.
 */
#include "Base/Application/ApplicationResource.h"
#include "Modules/KALTOBuildTools/generators/FactorySkeletonWriter.h"
#include "Modules/KALTOBuildTools/generators/ModuleSkeletonWriter.h"
#include "Modules/KALTOBuildTools/generators/SkeletonNames.h"
#include "Modules/KALTOBuildTools/generators/VSProjectText.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/SkeletonTestSupport.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <set>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
std::string const DataDir = std::string(KALTO_TEST_DATA_DIR) + "/skeletons/";
// Matches lower-case hexadecimal only. An identifier in capitals is neither masked nor counted,
// and so is compared literally with the golden file.
std::regex const GuidPattern("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

// Puts the same word in place of each identifier, so two runs can be compared as text. The golden
// files hold the word "GUID" at those places.
std::string WithoutGuids(std::string const& text)
{
    return std::regex_replace(text, GuidPattern, "GUID");
}

// Collects the distinct identifiers: one that a project file repeats counts once.
std::set<std::string> Guids(std::string const& text)
{
    std::set<std::string> found;
    // A default-constructed iterator marks the end of the matches.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), GuidPattern); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// Counts the breaks and adds one for the last line, which suits files that end without a break:
// "a\nb" gives 2. A text ending in a break gives one more than its visible lines.
int LineCount(std::string const& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

/// A sandbox with the user name fixed (the boiler's "[authors]") and a source folder.
class SkeletonSandbox
{
  public:
    // The old user name is read in the initialiser list, before the body replaces it. The name is
    // shared by the whole program, so leaving it changed would affect other tests.
    SkeletonSandbox() : m_box(BuildToolsSandbox::Setup{}), m_user(ApplicationResource::username.get())
    {
        ApplicationResource::username.set(String("Test Author"));
        m_box.makeFolder("src/");
    }
    // When two sandboxes live in one test, the later one has saved "Test Author" and is destroyed
    // first; the earlier one then restores the real name.
    ~SkeletonSandbox() { ApplicationResource::username.set(m_user); }

    // The trailing slash matters, because the tests append relative paths straight to this string.
    std::string source() const { return m_box.path("src/"); }
    std::string path(std::string const& relative) const { return m_box.path(relative); }
    std::string makeFolder(std::string const& relative) const { return m_box.makeFolder(relative); }

    // The writer keeps the address of the log, so the log must outlive it. The result is returned
    // by value, and a test may change its fields before running it, as the refusal cases do with
    // the boiler and the source folder.
    ModuleSkeletonWriter moduleWriter(std::string const& name, bool qt, MessageLog& log) const
    {
        ModuleSkeletonWriter writer;
        writer.project_name = String(name.c_str());
        writer.source_folder = File(source().c_str());
        writer.include_qt = qt;
        writer.boiler = BoilerText(File((DataDir + "Boiler.h").c_str()));
        writer.log = &log;
        return writer;
    }
    FactorySkeletonWriter factoryWriter(std::string const& factory, std::string const& project, bool override_files,
                                        MessageLog& log) const
    {
        FactorySkeletonWriter writer;
        writer.source_folder = File(source().c_str());
        writer.factory_name = String(factory.c_str());
        writer.project_name = String(project.c_str());
        // Each writer gets a new boiler object, so no text read by an earlier writer is carried
        // over.
        writer.boiler = BoilerText(File((DataDir + "Boiler.h").c_str()));
        writer.override_files = override_files;
        writer.log = &log;
        return writer;
    }

  private:
    BuildToolsSandbox m_box;
    String m_user;
};

/// The generated tree, GUIDs replaced, equals the golden tree (KALTO_UPDATE_GOLDENS=1 rewrites it).
void ExpectGolden(std::string const& folder, std::string const& golden)
{
    std::map<std::string, std::string> tree = ReadTree(folder);
    // Masking comes before the update branch, so rewritten golden files also contain the
    // placeholder and not the identifiers of one particular run.
    for (auto& [name, text] : tree)
        text = WithoutGuids(text);
    // Only the exact value "1" rewrites the golden files; an unset variable or another value
    // leaves them alone.
    if (char const* update = getenv("KALTO_UPDATE_GOLDENS"); update && std::string(update) == "1")
    {
        // Adds and overwrites, but deletes nothing. A golden file that is no longer generated
        // stays in place and fails the size check below until it is removed by hand.
        for (auto const& [name, text] : tree)
        {
            std::string const target = DataDir + golden + "/" + name;
            // Names may contain folders, such as "VS/MyTool/MyTool.vcxproj", and these must exist
            // before the text is written.
            RunCommand("mkdir -p \"$(dirname '" + target + "')\"");
            WriteText(target, text);
        }
    }
    // Read after the update, so an updating run is compared too.
    std::map<std::string, std::string> const expected = ReadTree(DataDir + golden + "/");
    // ReadTree gives an empty map for a missing folder, so a misspelt golden name is caught here.
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_FALSE(expected.empty()) << golden;
    // The size check finds generated files that nobody expects, while the loop finds missing and
    // differing ones.
    EXPECT_EQ(tree.size(), expected.size());
    for (auto const& [name, text] : expected)
    {
        // Must come before tree[name], which would insert an empty text for a missing name.
        ASSERT_TRUE(tree.count(name)) << name;
        EXPECT_EQ(tree[name], text) << name;
    }
}

// One variant of the golden test with the figures its project files must show. The line counts
// follow LineCount, so the last line without a break is included.
struct ModuleCase
{
    // Names the golden folder and also serves as the test's suffix, so it may contain only
    // characters that googletest allows in a test name.
    char const* golden;
    bool qt;
    int project_lines;
    int filter_lines;
    // The distinct identifiers of the project file plus those of the filters file. With Qt the
    // filters have three and the project one, which makes 4.
    std::size_t guids;
};

// Has no members of its own; it only carries the parameter to the test body.
class ModuleSkeletonGolden : public ::testing::TestWithParam<ModuleCase>
{
};
} // namespace

TEST_P(ModuleSkeletonGolden, WritesTheFiveFilesAsTheGoldenTree)
{
    ModuleCase const& c = GetParam();
    SkeletonSandbox box;
    MessageLog log;
    ModuleSkeletonWriter writer = box.moduleWriter("My Tool", c.qt, log);
    ASSERT_TRUE(writer.createModule());
    EXPECT_TRUE(log.at(150).empty());
    ExpectGolden(box.source(), c.golden);

    std::string const src = box.source();
    std::string const project = ReadText(src + "VS/MyTool/MyTool.vcxproj");
    std::string const filters = ReadText(src + "VS/MyTool/MyTool.vcxproj.filters");
    std::string const header = ReadText(src + "MyTool/Headers/MyToolModule.h");
    std::string const source = ReadText(src + "MyTool/Source/MyToolModule.cpp");
    std::string const dll_info = ReadText(src + "MyTool/Headers/DLLInfo.h");
    // Windows tool files: every line break is CR LF, and the last line has none.
    for (std::string const* text : {&project, &filters})
    {
        // Equal counts of both characters are the test for CR LF: a lone line feed would make the
        // first count larger.
        EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), std::count(text->begin(), text->end(), '\r'));
        EXPECT_NE(text->back(), '\n');
    }
    EXPECT_EQ(LineCount(project), c.project_lines);
    EXPECT_EQ(LineCount(filters), c.filter_lines);
    EXPECT_EQ(Guids(project).size() + Guids(filters).size(), c.guids);
    // The generated header and source end at the closing brace without a final break, unlike the
    // DLL info file below. An editor that adds one to a golden file would break the comparison.
    EXPECT_EQ(header.back(), '}');
    EXPECT_EQ(source.back(), '}');
    EXPECT_TRUE(dll_info.ends_with("\n#endif // (defined _MSC_VER)\n"));
    for (std::string const* text : {&header, &source, &dll_info})
        EXPECT_EQ(text->find('\r'), std::string::npos);

    for (char const* file : {"VS/MyTool/MyTool.vcxproj", "VS/MyTool/MyTool.vcxproj.filters"})
    {
        // xmllint prints nothing when the file is well formed, so the output shown on failure is
        // its error text.
        auto const [status, output] = RunCommand("xmllint --noout '" + src + file + "'");
        EXPECT_EQ(status, 0) << file << ": " << output;
    }

    // The log: each file's line, the boiler read once while the first file is written.
    std::vector<std::string> const progress = log.at(10);
    // The whole list is compared, so order matters as well. Five files are written but only four
    // have a "Creating" line here: the filters file gets none. The boiler's lines come right after
    // the first of them, with its placeholders still unfilled.
    std::vector<std::string> const expected = {"Creating DLL Info: " + src + "MyTool/Headers/DLLInfo.h",
                                               "Reading Boiler:",
                                               "  //////////////////////////////////////////////////////////",
                                               "  // [file_name] of [library]",
                                               "  // Authors: [authors]",
                                               "  // Included in API: [included_in_api]",
                                               "  //////////////////////////////////////////////////////////",
                                               "  ",
                                               "Creating Module Header: " + src + "MyTool/Headers/MyToolModule.h",
                                               "Creating Module Source: " + src + "MyTool/Source/MyToolModule.cpp",
                                               "Creating VS Project: " + src + "VS/MyTool/MyTool.vcxproj"};
    EXPECT_EQ(progress, expected);
}

INSTANTIATE_TEST_SUITE_P(Variants, ModuleSkeletonGolden,
                         ::testing::Values(ModuleCase{"MyToolQt", true, 103, 27, 4},
                                           ModuleCase{"MyTool", false, 74, 25, 3}),
                         [](auto const& info) { return std::string(info.param.golden); });

// Both sandboxes stay alive together, so the two runs write into separate folders and neither is
// refused because of the other's module.
TEST(ModuleSkeleton, TwoRunsDifferOnlyInTheirGuids)
{
    SkeletonSandbox first;
    SkeletonSandbox second;
    MessageLog log;
    ASSERT_TRUE(first.moduleWriter("My Tool", true, log).createModule());
    ASSERT_TRUE(second.moduleWriter("My Tool", true, log).createModule());
    for (char const* file : {"VS/MyTool/MyTool.vcxproj", "VS/MyTool/MyTool.vcxproj.filters"})
    {
        std::string const a = ReadText(first.source() + file);
        std::string const b = ReadText(second.source() + file);
        // The raw texts must differ, otherwise equality after masking would say nothing about new
        // identifiers.
        EXPECT_NE(a, b) << file;
        EXPECT_EQ(WithoutGuids(a), WithoutGuids(b)) << file;
        // No identifier of the second run may occur in the first, so one fixed identifier among
        // new ones would already fail.
        std::set<std::string> const ga = Guids(a);
        for (std::string const& guid : Guids(b))
            EXPECT_EQ(ga.count(guid), 0u);
    }
}

TEST(ModuleSkeleton, DerivedNamesAndProjectTextShapes)
{
    // The two helpers treat the blank differently: file names drop it, while the define name turns
    // it into an underscore and uses capitals.
    EXPECT_EQ(SkeletonNames::WithoutBlanks("My Tool"), String("MyTool"));
    EXPECT_EQ(SkeletonNames::DefineName("My Tool"), String("MY_TOOL"));
    // Three filter identifiers, all different; the UI filter only when asked.
    std::string const filters = VSFiltersText(true).c_str();
    EXPECT_EQ(Guids(filters).size(), 3u);
    EXPECT_EQ(std::string(VSFiltersText(false).c_str()).find("\"UI\""), std::string::npos);
    std::string const plain = VSProjectText(false).c_str();
    // Without Qt, neither the Qt build variable nor the module property file may be mentioned in
    // the project text.
    EXPECT_EQ(plain.find("QtMsBuild"), std::string::npos);
    EXPECT_EQ(plain.find("KALTOModule.props"), std::string::npos);
    EXPECT_NE(plain.find(";%(AdditionalDependencies);</AdditionalDependencies>"), std::string::npos);
    std::string const qt = VSProjectText(true).c_str();
    // Pins the exact text, including the ImportGroup that follows the Import on the same line with
    // no break between them.
    EXPECT_NE(qt.find("\t<Import Project=\"$(VCTargetsPath)\\Microsoft.Cpp.targets\" /><ImportGroup "
                      "Condition=\"Exists('$(QtMsBuild)\\qt.targets')\">\n"),
              std::string::npos);
}

TEST(FactorySkeleton, WritesPointCloudIntoScanTools)
{
    SkeletonSandbox box;
    // The writer does not create these folders; without them it refuses, as the "factory folders
    // missing" case shows.
    box.makeFolder("src/Scan Tools/Headers/");
    box.makeFolder("src/Scan Tools/Source/");
    MessageLog log;
    FactorySkeletonWriter writer = box.factoryWriter("Point Cloud", "Scan Tools", false, log);
    ASSERT_TRUE(writer.createFactory());
    // The blank is removed and "Factory" appended for the class. The header path keeps the
    // project's blank and is relative to the source folder.
    EXPECT_EQ(writer.className(), String("PointCloudFactory"));
    EXPECT_EQ(writer.headerPath(), String("Scan Tools/Headers/PointCloudFactory.h"));
    ExpectGolden(box.source(), "PointCloud");
    std::string const src = box.source();
    // Only the first and last lines are checked, so whatever is logged between the two files is
    // left open here.
    EXPECT_EQ(log.at(10).front(), "Creating Factory Header: " + src + "Scan Tools/Headers/PointCloudFactory.h");
    EXPECT_EQ(log.at(10).back(), "Creating Factory Source: " + src + "Scan Tools/Source/PointCloudFactory.cpp");
}

// The old files have contents unlike the generated ones, so any remainder of them would show up in
// the golden comparison. With override on, their presence is no error.
TEST(FactorySkeleton, OverrideReplacesBothFilesWhole)
{
    SkeletonSandbox box;
    std::string const headers = box.makeFolder("src/Scan Tools/Headers/");
    std::string const sources = box.makeFolder("src/Scan Tools/Source/");
    WriteText(headers + "PointCloudFactory.h", "old header, much longer than nothing at all\n");
    WriteText(sources + "PointCloudFactory.cpp", "old source\n");
    MessageLog log;
    ASSERT_TRUE(box.factoryWriter("Point Cloud", "Scan Tools", true, log).createFactory());
    EXPECT_TRUE(log.at(150).empty());
    ExpectGolden(box.source(), "PointCloud");
    // The finished tree may not contain temporary files left over from the replacement.
    EXPECT_EQ(CountTemporaries(box.source()), 0);
}

namespace
{
// One row of the refusal table. The setup prepares the files before the snapshot is taken, and the
// run then returns the writer's answer, which has to be false.
struct Refusal
{
    // Shown by SCOPED_TRACE, so a failure in the shared loop names its row.
    char const* name;
    std::function<void(SkeletonSandbox&)> setup;
    std::function<bool(SkeletonSandbox&, MessageLog&)> run;
    /// The level-150 message; "<src>" stands for the source folder.
    std::string message;
};

// The sandbox and the log come first because the table binds the names and leaves those two open
// for the loop.
bool RunModule(SkeletonSandbox& box, MessageLog& log, std::string const& name)
{
    return box.moduleWriter(name, true, log).createModule();
}
// Leaves override off, so files that already exist lead to a refusal.
bool RunFactory(SkeletonSandbox& box, MessageLog& log, std::string const& factory, std::string const& project)
{
    return box.factoryWriter(factory, project, false, log).createFactory();
}
void ScanTools(SkeletonSandbox& box)
{
    box.makeFolder("src/Scan Tools/Headers/");
    box.makeFolder("src/Scan Tools/Source/");
}
} // namespace

TEST(SkeletonWriters, RefusalsLeaveEveryFileAsItWas)
{
    // Creates only the module's own folder, while the "VS folder" case creates only the other one.
    // Together they show that either is enough for "Module Exists!".
    auto old_module = [](SkeletonSandbox& box)
    { WriteText(box.makeFolder("src/MyTool/Headers/") + "DLLInfo.h", "keep me\n"); };
    auto both_factory_files = [](SkeletonSandbox& box)
    {
        ScanTools(box);
        WriteText(box.source() + "Scan Tools/Headers/PointCloudFactory.h", "header\n");
        WriteText(box.source() + "Scan Tools/Source/PointCloudFactory.cpp", "source\n");
    };
    // With only the source present, the message must name the source file. This shows that the
    // second file is checked too and not just the header.
    auto factory_source = [](SkeletonSandbox& box)
    {
        ScanTools(box);
        WriteText(box.source() + "Scan Tools/Source/PointCloudFactory.cpp", "source\n");
    };
    auto nothing = [](SkeletonSandbox&) {};
    auto missing_boiler = [](SkeletonSandbox& box, MessageLog& log)
    {
        ModuleSkeletonWriter writer = box.moduleWriter("My Tool", false, log);
        writer.boiler = BoilerText(File(box.path("no-boiler.h").c_str()));
        return writer.createModule();
    };
    // Override is on, so the files already present are not the reason for the refusal. They must
    // survive it, which means the boiler has to be read before either file is replaced.
    auto factory_missing_boiler = [](SkeletonSandbox& box, MessageLog& log)
    {
        FactorySkeletonWriter writer = box.factoryWriter("Point Cloud", "Scan Tools", true, log);
        writer.boiler = BoilerText(File(box.path("no-boiler.h").c_str()));
        return writer.createFactory();
    };
    auto unresolved_module = [](SkeletonSandbox& box, MessageLog& log)
    {
        ModuleSkeletonWriter writer = box.moduleWriter("My Tool", false, log);
        // A variable that is set nowhere; the message repeats the text unexpanded, so the user
        // sees which name is undefined.
        writer.source_folder = File("$(KALTO_NOT_SET_ANYWHERE)/");
        return writer.createModule();
    };
    auto unresolved_factory = [](SkeletonSandbox& box, MessageLog& log)
    {
        FactorySkeletonWriter writer = box.factoryWriter("Point Cloud", "Scan Tools", true, log);
        // An empty folder gives the same message with nothing after the colon.
        writer.source_folder = File();
        return writer.createFactory();
    };
    using namespace std::placeholders;
    // When both factory files exist, the expected message names the header, so it is checked
    // before the source. Blank names have their own message, apart from the one for invalid
    // characters.
    std::vector<Refusal> const cases = {
        {"module folder without VS folder", old_module, std::bind(RunModule, _1, _2, "My Tool"), "Module Exists!"},
        {"VS folder", [](SkeletonSandbox& box) { box.makeFolder("src/VS/MyTool/"); },
         std::bind(RunModule, _1, _2, "My Tool"), "Module Exists!"},
        {"module name with a slash", nothing, std::bind(RunModule, _1, _2, "My/Tool"), "Invalid name: My/Tool"},
        {"module name ..", nothing, std::bind(RunModule, _1, _2, ".."), "Invalid name: .."},
        {"module name with a quote", nothing, std::bind(RunModule, _1, _2, "My\"Tool"), "Invalid name: My\"Tool"},
        {"module name of blanks", nothing, std::bind(RunModule, _1, _2, "   "), "Project Name must be specified"},
        {"module boiler missing", nothing, missing_boiler, "Could not read boiler file: <root>no-boiler.h"},
        {"factory boiler missing", both_factory_files, factory_missing_boiler,
         "Could not read boiler file: <root>no-boiler.h"},
        {"factory project with a slash", ScanTools, std::bind(RunFactory, _1, _2, "Point Cloud", "Scan/Tools"),
         "Invalid name: Scan/Tools"},
        {"factory project ..", ScanTools, std::bind(RunFactory, _1, _2, "Point Cloud", ".."), "Invalid name: .."},
        {"factory name with a quote", ScanTools, std::bind(RunFactory, _1, _2, "Point\"Cloud", "Scan Tools"),
         "Invalid name: Point\"Cloud"},
        {"factory name of blanks", ScanTools, std::bind(RunFactory, _1, _2, "  ", "Scan Tools"),
         "Factory Name must be specified"},
        {"factory files present", both_factory_files, std::bind(RunFactory, _1, _2, "Point Cloud", "Scan Tools"),
         "<src>Scan Tools/Headers/PointCloudFactory.h already exists. use \"override\""},
        {"factory source present", factory_source, std::bind(RunFactory, _1, _2, "Point Cloud", "Scan Tools"),
         "<src>Scan Tools/Source/PointCloudFactory.cpp already exists. use \"override\""},
        {"factory folders missing", nothing, std::bind(RunFactory, _1, _2, "Point Cloud", "Scan Tools"),
         "Expected path: <src>Scan Tools/Headers/ does not exist"},
        {"module root unresolved", nothing, unresolved_module,
         "Folder parameter \"source_folder\" is empty or holds an undefined variable: $(KALTO_NOT_SET_ANYWHERE)/"},
        {"factory root empty", ScanTools, unresolved_factory,
         "Folder parameter \"source_folder\" is empty or holds an undefined variable: "},
    };
    for (Refusal const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new sandbox for each row, so that files from one case cannot cause the refusal in the
        // next.
        SkeletonSandbox box;
        c.setup(box);
        // Covers the whole sandbox and not just the source folder, and is taken after the setup.
        // ReadTree lists files and links, so an empty folder created by a refused run would not
        // show.
        std::map<std::string, std::string> const before = ReadTree(box.path(""));
        MessageLog log;
        EXPECT_FALSE(c.run(box, log));
        // The placeholders are filled in here because the sandbox's path is known only once it
        // exists. "<root>" stands for the sandbox's own folder.
        std::string message = std::regex_replace(c.message, std::regex("<src>"), box.source());
        message = std::regex_replace(message, std::regex("<root>"), box.path(""));
        // Compares the complete list at level 150, so a second error message fails the case just
        // as a wrong one does.
        EXPECT_EQ(log.at(150), std::vector<std::string>{message});
        EXPECT_EQ(ReadTree(box.path("")), before);
    }
}
