// A Visual Build file imported and run with real programs: git on a local bare repository, the in-process
// zip, the shader compiler and a stand-in MSBuild that fails.
#include "Base/Files/File.h"
#include "Base/Logging/Log.h"
#include "Base/tests/ScopedVariable.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/importer/VSBuildFactory.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// The parentheses make a subshell, so the redirection silences every part of an && chain and not
// just its last command. The result is the raw status from system(), where a shell exit of 1 shows
// up as 256 on Linux, so callers compare it only with 0.
int Shell(std::string const& command)
{
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str());
}

/// The standard output of a command.
std::string Output(std::string const& command)
{
    std::string text;
    // A pipe that can't be opened gives an empty string, and the command's exit status is dropped,
    // so a failing command shows up only as missing text.
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        std::array<char, 512> chunk{};
        // One call reads at most 511 characters. A longer line arrives in pieces that join up
        // again, because each piece is appended unchanged.
        while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe))
            text += chunk.data();
        pclose(pipe);
    }
    return text;
}

/// Whether a message of the log is exactly the text (git's progress lines also end in "done").
bool HasExactLine(Log const& log, std::string const& line)
{
    for (LogMessage const& message : log.messages())
        if (line == message.rawMessage().c_str())
            return true;
    return false;
}

/// The file entries of a zip archive as `unzip -l` lists them, sorted, one per line.
std::string ZipEntries(std::string const& archive)
{
    // Folder entries end in a slash and are filtered out, and sorting makes the result independent
    // of the order in the archive. The path stands in single quotes, so it must not contain one.
    return Output("unzip -Z1 '" + archive + "' | grep -v '/$' | sort");
}

/// The workflow file; `continue_on_fail` lets the build step fail without failing its group. A git address
/// is stored and passed on as written, so it names the repository without the macro.
std::string WorkflowText(std::string const& w, bool continue_on_fail)
{
    // The indent gives the nesting: 0 is the group, 1 a step of the group and 2 the message inside
    // the loop. The body goes in unescaped, so it must already be valid XML.
    auto step = [](char const* action, int indent, std::string const& body)
    {
        return std::string("  <step action='") + action + "'><indent>" + std::to_string(indent) + "</indent>" + body +
               "</step>\n";
    };
    return "<?xml version='1.0' encoding='utf-8'?>\n<project version='6'>\n"
           " <macros><macro name='W'><value>" +
           w + "</value></macro></macros>\n <steps type='0'>\n" + step("Group", 0, "<name>Linux E2E</name>") +
           step("Delete Files", 1, "<path>%W%/work/clone/</path>") +
           step("Git", 1,
                "<Command>clone</Command><WorkDir>%W%/work/clone/</WorkDir><address>" + w +
                    "/origin.git</address><branch>main</branch>") +
           step("Git", 1, "<Command>pull</Command><WorkDir>%W%/work/clone/</WorkDir>") +
           step("Copy Files", 1,
                "<SourceDir>%W%/work/clone/</SourceDir><DestDir>%W%/work/copy/</DestDir>"
                "<FileExtensions>*.txt\n*.md</FileExtensions><search_sub_dirs>T</search_sub_dirs>") +
           step("7-Zip", 1, "<Source>%W%/work/copy/</Source><Dest>%W%/work/copy.zip</Dest>") +
           step("Loop", 1, "<Type>1</Type><Value>a\nb</Value>") +
           step("Log Message", 2, "<Message>item %LOOP_VALUE%</Message>") +
           step("Make VS 2022", 1,
                "<Filename>%W%/fake.sln</Filename>" +
                    std::string(continue_on_fail ? "<continueonfail>1</continueonfail>" : "")) +
           step("Log Message", 1, "<Message>done</Message>") + " </steps>\n</project>\n";
}

/// Imports the file through the registry and appends the shader step, which no Visual Build text names.
Model ImportWorkflow(DesignObjectLookup& lookup, std::string const& path, std::string const& shader)
{
    EXPECT_TRUE(ModelFactory::DefaultFactory().readFileWithDefaultSettings(File(path.c_str()), &lookup));
    Buffer<UUID> const roots = lookup.getRootObjectIDs(true);
    // Without exactly one root the caller gets a default model, which the first import's isValid
    // check turns into a stop.
    if (roots.size() != 1)
        return Model();
    Model const root = lookup.scene(roots[0]);
    Buffer<Model> const top = ChildActions(root);
    // The macro and the group are the two expected top actions. With any other number the shader
    // step is left out, and the caller's own size assertion reports the mismatch.
    if (top.size() != 2)
        return root;
    // Held until the function returns, as the new child, its kind and its parameters all change
    // the imported tree.
    WLock const lock = lookup.writeLock();
    BuildActionDefinition const shaders(top[1].createChild());
    shaders.setAction(BuildAction::build_shaders);
    // The kind is set before the parameters are read, and the changed group takes effect through
    // setParameters.
    GenericOptionGroup group = shaders.parameters();
    group.setValue("shader", String(shader.c_str()));
    shaders.setParameters(group);
    return root;
}
} // namespace

// Prepares a repository, a shader and two workflow files that differ only in the build step's
// continue flag. The first is run twice, with a commit in between, and must succeed despite the
// failed build. The second must stop at that step.
TEST(BuildToolsEndToEnd, ImportedWorkflowRunsRealTools)
{
    BuildToolsSandbox sandbox({});
    std::string const root_path = sandbox.path();
    // Drops the trailing slash of the sandbox path, because the paths below are put together as w
    // + "/...".
    std::string const w = root_path.substr(0, root_path.size() - 1);
    // Keeps the machine's system-wide git settings out of the test, and the next variable makes
    // git fail instead of waiting for credentials.
    ScopedVariable const no_system_config("GIT_CONFIG_NOSYSTEM", "1");
    ScopedVariable const no_prompt("GIT_TERMINAL_PROMPT", "0");
    ScopedVariable const result("KALTO_STANDIN_MSBUILD_RESULT", "failed");
    ScopedVariable const status("KALTO_STANDIN_MSBUILD_STATUS", "1");
    // Restores the former location when the test ends, also when an assertion returns early.
    OptionValue const msbuild(BuildToolsOptions::msbuild_location, std::string(KALTO_BUILDTOOLS_STANDINS) + "msbuild");

    // The seed pushes to the bare repository that the workflow clones. It includes c.dat so that
    // the copy step has a file its *.txt and *.md filter must leave out, and the identity is
    // passed on the command line so the commit needs no user settings.
    ASSERT_EQ(Shell("cd '" + w +
                    "' && git init -q --bare -b main origin.git && git init -q -b main seed && cd seed"
                    " && mkdir sub && echo a > a.txt && echo b > sub/b.txt && echo c > c.dat && git add ."
                    " && git -c user.name=t -c user.email=t@t commit -q -m one && git push -q ../origin.git main"),
              0);
    sandbox.makeFolder("work/");
    sandbox.makeFolder("shaders/");
    ASSERT_EQ(Shell("cp '" KALTO_BUILDTOOLS_TEST_DATA "shaders/Test/simple.frag' '" + w + "/shaders/'"), 0);
    // The temporary stream closes at the end of the statement, so the whole text is on disk before
    // the import reads it.
    std::ofstream(w + "/e2e.bld") << WorkflowText(w, true);
    std::ofstream(w + "/stop.bld") << WorkflowText(w, false);

    // Must come before the first import, which finds its reader through the default factory.
    FormatHub::EnableFactory(VSBuildFactory::DefaultFactory());
    DesignObjectLookup lookup;
    Model const root = ImportWorkflow(lookup, w + "/e2e.bld", w + "/shaders/simple.frag");
    ASSERT_TRUE(root.isValid());
    Buffer<Model> const top = ChildActions(root);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(LabelOf(top[0]), "Set W to " + w);
    EXPECT_EQ(LabelOf(top[1]), "Linux E2E");
    Buffer<Model> const steps = ChildActions(top[1]);
    // Eight steps come from indent 1 of the file and the ninth is the appended shader step. The
    // message at indent 2 belongs to the loop and isn't counted.
    ASSERT_EQ(steps.size(), 9u);
    // Counting from 0: delete, clone, pull, copy, zip, loop, then the build step at 6.
    Model const build = steps[6];
    EXPECT_EQ(BuildActionDefinition(build).action(), BuildAction::visual_studio_action);

    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "first run" : "run after a new commit");
        // A fresh log for each run, so lines of the first run can't satisfy the checks of the
        // second.
        Log log;
        BuildActionDefinition workflow(root);
        EXPECT_TRUE(workflow.execute(lookup.lockPtr(), &log)) << LogText(log);
        std::string const text = LogText(log);
        for (char const* line : {"Running: git", "item a", "item b", "Build FAILED."})
            EXPECT_TRUE(HasLine(log, line)) << line << "\n" << text;
        // This message comes from the step after the failed build, so it shows that the group went
        // on.
        EXPECT_TRUE(HasExactLine(log, "done")) << text;
        EXPECT_TRUE(HasLine(log, "Zipped: ")) << text;
        EXPECT_TRUE(HasLine(log, "/work/copy.zip")) << text;
        EXPECT_TRUE(Exists(w + "/work/clone/a.txt"));
        EXPECT_TRUE(Exists(w + "/work/copy/a.txt"));
        EXPECT_TRUE(Exists(w + "/work/copy/sub/b.txt"));
        EXPECT_FALSE(Exists(w + "/work/copy/c.dat"));
        // The second run must also list d.txt, which is committed at the end of the first pass.
        EXPECT_EQ(ZipEntries(w + "/work/copy.zip"), run == 0 ? "a.txt\nsub/b.txt\n" : "a.txt\nd.txt\nsub/b.txt\n");
        for (char const* variant : {"points_s", "points", "linework", "solid", "solid_grid", "solid_texture"})
            EXPECT_EQ(Shell("spirv-val '" + w + "/shaders/" + variant + ".spv'"), 0) << variant << "\n" << text;

        // Continuing spares the group and the workflow, but the step itself still keeps its failed
        // status.
        EXPECT_TRUE(BuildActionDefinition(build).hasFailed());
        for (Model const& step : steps)
            if (step.uuid() != build.uuid())
            {
                EXPECT_TRUE(BuildActionDefinition(step).hasSucceeded()) << LabelOf(step) << "\n" << text;
            }
        // The loop is step 5, and its message action is checked here because the list of steps
        // holds direct children only.
        EXPECT_TRUE(BuildActionDefinition(ChildActions(steps[5])[0]).hasSucceeded());
        EXPECT_TRUE(BuildActionDefinition(top[1]).hasSucceeded());
        EXPECT_TRUE(workflow.hasSucceeded());

        // The next run must delete the clone and fetch the new file.
        if (run == 0)
        {
            ASSERT_EQ(
                Shell("cd '" + w +
                      "/seed' && echo d > d.txt && git add d.txt"
                      " && git -c user.name=t -c user.email=t@t commit -q -m two && git push -q ../origin.git main"),
                0);
        }
    }

    // Without continuing on failure the build step ends the group and the workflow.
    DesignObjectLookup stop_lookup;
    Model const stop_root = ImportWorkflow(stop_lookup, w + "/stop.bld", w + "/shaders/simple.frag");
    // Guards the index 1 in the next line.
    ASSERT_EQ(ChildActions(stop_root).size(), 2u);
    Model const stop_group = ChildActions(stop_root)[1];
    Log log;
    BuildActionDefinition stop_workflow(stop_root);
    EXPECT_FALSE(stop_workflow.execute(stop_lookup.lockPtr(), &log));
    EXPECT_TRUE(BuildActionDefinition(ChildActions(stop_group)[6]).hasFailed());
    EXPECT_TRUE(BuildActionDefinition(stop_group).hasFailed());
    EXPECT_TRUE(stop_workflow.hasFailed());
    // The message step follows the build step, so its absence shows that nothing ran past the
    // failure.
    EXPECT_FALSE(HasExactLine(log, "done")) << LogText(log);
}
