/*
 * Builds the shader variants of fixture sources in a sandbox and checks the files written, the
 * messages logged, the choice of compiler and the preprocessed text. The build tests each start
 * from their own fixture, which copies the shaders in before a source is handed to the builder,
 * and they share one list of expected output names. One test works on a text written on the spot,
 * because it checks the preprocessing alone and needs no compiler.
 */
#include "Modules/KALTOBuildTools/generators/ShaderBuild.h"

#include "Base/Application/FileResource.h"
#include "Base/Logging/Log.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Modules/KALTOBuildTools/tests/support/GeneratorTestSupport.h"

#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Kept in sorted order, but a test that adds the source's own name has to sort again:
// "simple.frag" belongs between "points_s.spv" and "solid.spv".
std::vector<std::string> const VariantFiles = {"linework.spv", "points.spv",     "points_s.spv",
                                               "solid.spv",    "solid_grid.spv", "solid_texture.spv"};

/// A sandbox home with the fixture shaders copied into "shaders/Test/".
struct ShaderFixture
{
    BuildToolsSandbox sandbox{{}};
    // Initialised from the sandbox, so it must stay declared after it; members are built in the
    // order of declaration.
    std::string const folder = sandbox.path("shaders/Test/");
    Log log{0};

    ShaderFixture() { CopyFixture("shaders/Test", folder); }
    File source(char const* name) const { return File(String((folder + name).c_str())); }
    // Gives the path only if the folder exists and holds something, otherwise an empty string. A
    // test that compares with "" therefore prints the leftover folder's path when it fails.
    std::string privateFolders() const
    {
        File temp = FileResource::ProgramTempPath();
        temp.appendPath("shaders/");
        std::string const path(temp.getPath().c_str());
        return Exists(path) && !std::filesystem::is_empty(path) ? path : std::string();
    }
};

// Takes the exit status of spirv-val as the answer, with its output discarded. The shell also
// returns non-zero when the tool is not installed, so a missing validator looks like an invalid
// file.
bool Validates(std::string const& path)
{
    return std::system(("spirv-val '" + path + "' > /dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(ShaderBuild, BuildsSixValidVariantsPerSourceAndLeavesNothingBehind)
{
    ShaderFixture f;
    WriteText(f.folder + "points.frag", "a real source of the variant's name\n");
    std::string const workingFolder = std::filesystem::current_path().string() + "/";
    for (char const* name : {"simple.frag", "simple.vert"})
    {
        // Each source gets a folder of its own. The variant names don't depend on the source, so
        // two sources in one folder would overwrite each other's results, and the exact file list
        // below could not be checked.
        std::string const sub = f.folder + name + ".d/";
        std::filesystem::create_directories(sub);
        std::filesystem::copy_file(f.folder + name, sub + name);
        ASSERT_TRUE(BuildShaderVariants(File(String((sub + name).c_str())), &f.log)) << name;
        std::vector<std::string> expected = VariantFiles;
        expected.push_back(name);
        EXPECT_EQ(FilesBelow(sub), Sorted(expected)) << name;
        for (std::string const& variant : VariantFiles)
            EXPECT_TRUE(Validates(sub + variant)) << sub + variant;
        // Differing bytes show that the switches reach the compiler; six valid but identical files
        // would pass the checks above.
        EXPECT_NE(ReadText(sub + "points_s.spv"), ReadText(sub + "points.spv"));
        EXPECT_NE(ReadText(sub + "solid.spv"), ReadText(sub + "solid_grid.spv"));
    }
    EXPECT_FALSE(HasMessage(f.log, "", 150));
    EXPECT_EQ(f.privateFolders(), "");
    // These are the names glslangValidator uses in the working directory when it is given no
    // output name.
    EXPECT_FALSE(Exists(workingFolder + "frag.spv"));
    EXPECT_FALSE(Exists(workingFolder + "vert.spv"));

    // Beside the source itself: a real points.frag stays as it was and no hidden copy remains.
    ASSERT_TRUE(BuildShaderVariants(f.source("simple.frag"), &f.log));
    EXPECT_EQ(ReadText(f.folder + "points.frag"), "a real source of the variant's name\n");
    for (auto const& entry : std::filesystem::directory_iterator(f.folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST(ShaderBuild, AFailingVariantIsLoggedAndTheOthersAreBuilt)
{
    ShaderFixture f;
    std::string text = ReadText(f.folder + "simple.frag");
    std::string const marker = "#elif SOLID_GRID_SHADER\n";
    // The bad line goes inside the branch for the grid variant. The other variants skip that
    // branch while preprocessing and still compile, so exactly one of the six fails. The fixture
    // must contain the marker line as spelled here.
    text.insert(text.find(marker) + marker.size(), "    this is no glsl;\n");
    WriteText(f.folder + "broken.frag", text);
    EXPECT_FALSE(BuildShaderVariants(f.source("broken.frag"), &f.log));
    EXPECT_TRUE(HasMessage(f.log, "ERROR:", 10));
    EXPECT_TRUE(HasMessage(f.log, "Shader variant was not built: " + f.folder + "solid_grid.spv", 150));
    for (std::string const& variant : VariantFiles)
        EXPECT_EQ(Exists(f.folder + variant), variant != "solid_grid.spv") << variant;
    EXPECT_EQ(f.privateFolders(), "");
}

TEST(ShaderBuild, MissingSourceOrCompilerFailsWithOneMessage)
{
    ShaderFixture f;
    EXPECT_FALSE(BuildShaderVariant(f.source("missing.frag"), "points", "POINT_SHADER", false, &f.log));
    EXPECT_EQ(MessagesOf(f.log), (Messages{{"Shader source does not exist: " + f.folder + "missing.frag", 150}}));

    // With PATH reduced to the sandbox and VULKAN_DIR unset, the lookup has nowhere to find a
    // compiler.
    ScopedVariable path("PATH", f.sandbox.path().c_str());
    ScopedVariable vulkan("VULKAN_DIR", nullptr);
    EXPECT_EQ(FindShaderCompiler(), String());
    // A new log, since the first one already holds the message about the missing source and the
    // count below must be one.
    Log log(0);
    EXPECT_FALSE(BuildShaderVariant(f.source("simple.frag"), "points", "POINT_SHADER", false, &log));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].logRecordLevel(), 150);
    EXPECT_FALSE(Exists(f.folder + "points.spv"));

    std::string const sdk = f.sandbox.path("sdk/bin/");
    std::filesystem::create_directories(sdk);
    std::filesystem::create_symlink("/usr/bin/glslangValidator", sdk + "glslangValidator");
    // PATH still names only the sandbox, so the compiler found next can only come from the bin
    // folder below VULKAN_DIR. The link needs a real validator in /usr/bin.
    vulkan.set(f.sandbox.path("sdk").c_str());
    EXPECT_EQ(FindShaderCompiler(), String((sdk + "glslangValidator").c_str()));
    // Also shows that a build works with no log at all.
    EXPECT_TRUE(BuildShaderVariant(f.source("simple.frag"), "points", "POINT_SHADER", false, nullptr));
    EXPECT_TRUE(Exists(f.folder + "points.spv"));
}

TEST(ShaderBuild, PreprocessingSetsTheSwitchLines)
{
    ScratchFolder scratch;
    WriteText(scratch / "s.frag",
              "#version 450\r\n#define SIMPLE_SHADER 0\n#define POINT_SHADER 0\n"
              "#define POINT_SHADER_SIZE 2.0\n  #define SIMPLE_SHADER 0\n#define SOLID_SHADER 0\n\n");
    File const source(String((scratch / "s.frag").c_str()));
    // Lines are matched by their beginning: for POINT_SHADER the POINT_SHADER_SIZE line is
    // replaced as well, while the indented SIMPLE_SHADER line stays. The carriage return becomes a
    // line break of its own, and one more break is added at the end.
    EXPECT_EQ(PreprocessShader(source, "POINT_SHADER", true),
              String("#version 450\n\n#define SIMPLE_SHADER 1\n#define POINT_SHADER 1\n#define POINT_SHADER 1\n"
                     "  #define SIMPLE_SHADER 0\n#define SOLID_SHADER 0\n\n\n"));
    // A false simple flag writes 0 into the SIMPLE_SHADER line, and the switches of other variants
    // keep their value.
    EXPECT_EQ(PreprocessShader(source, "SOLID_SHADER", false),
              String("#version 450\n\n#define SIMPLE_SHADER 0\n#define POINT_SHADER 0\n#define POINT_SHADER_SIZE 2.0\n"
                     "  #define SIMPLE_SHADER 0\n#define SOLID_SHADER 1\n\n\n"));
    ASSERT_EQ(ShaderVariantCount, 6u);
    EXPECT_STREQ(ShaderVariants()[0].output_name, "points_s");
    EXPECT_TRUE(ShaderVariants()[0].simple);
    EXPECT_STREQ(ShaderVariants()[5].define_name, "SOLID_TEXTURE_SHADER");
}
