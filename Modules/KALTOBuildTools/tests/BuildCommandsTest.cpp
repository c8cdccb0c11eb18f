#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
std::vector<std::string> Words(BuildCommand const& command)
{
    std::vector<std::string> words{command.program.c_str()};
    for (String const& argument : command.arguments)
        words.emplace_back(argument.c_str());
    return words;
}

/// The display script as the editor shows it: each command's line, joined by line feeds.
std::string Script(Buffer<BuildCommand> const& list)
{
    std::string text;
    for (BuildCommand const& command : list)
    {
        if (!text.empty())
            text += "\n";
        text += command.commandLine().c_str();
    }
    return text;
}

/// Identifiers and the program's own path vary from run to run: named placeholders stand for them.
std::string Stable(std::string text)
{
    text = std::regex_replace(
        text, std::regex("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"), "[uuid]");
    std::string const exe = FileResource::ExePath().getPath().c_str();
    for (std::size_t at = text.find(exe); !exe.empty() && at != std::string::npos; at = text.find(exe, at))
        text.replace(at, exe.size(), "[exe]");
    return text;
}

} // namespace

TEST(BuildCommands, GitAndVisualStudioLists)
{
    BuildToolsSandbox sandbox({});
    OptionValue const msbuild(BuildToolsOptions::msbuild_location, "/opt/vs/msbuild");
    OptionValue const git(BuildToolsOptions::git_command, "git");
    WorkflowTree tree;
    BuildActionDefinition const pull(
        tree.add(BuildAction::git_action,
                 {{"WorkDir", "/w/app/"}, {"Command", "pull"}, {"Options", "--rebase --depth \"1 2\""}}));
    BuildActionDefinition const clone(tree.add(
        BuildAction::git_clone, {{"WorkDir", "/w/src/app"}, {"address", "https://u:tok@h/r.git"}, {"branch", "dev"}}));
    BuildActionDefinition const build(
        tree.add(BuildAction::visual_studio_action,
                 {{"Filename", "/p/x y.sln"}, {"Config", "Release|x64"}, {"cpu_count", "8"}}));
    BuildActionDefinition const debug(
        tree.add(BuildAction::visual_studio_action, {{"Filename", "a.sln"}, {"Config", "Debug"}}));
    struct Case
    {
        BuildActionDefinition const* action;
        bool execution;
        bool separate;
        std::vector<std::string> words;
    } const cases[] = {
        {&pull,
         true,
         true,
         {"CALL", "git", "-C", "/w/app/", "-c", "color.ui=always", "pull", "--rebase", "--depth", "1 2"}},
        {&pull, false, false, {"CALL", "git", "-C /w/app/", "pull", "--rebase --depth \"1 2\""}},
        {&clone,
         true,
         true,
         {"CALL", "git", "-C", "/w/src/", "-c", "color.ui=always", "clone", "--progress", "--verbose", "-b", "dev",
          "https://u:tok@h/r.git", "app"}},
        {&clone,
         false,
         false,
         {"CALL", "git", "-C /w/src/", "clone --progress --verbose", "-b dev", "https://u:tok@h/r.git", "app"}},
        {&build,
         false,
         false,
         {"CALL", "/opt/vs/msbuild", "\"/p/x y.sln\"", "/t:Build", "/p:\"Configuration=Release\"",
          "/p:\"Platform=x64\"", "-maxCpuCount:8"}},
        {&build,
         true,
         false,
         {"CALL", "/opt/vs/msbuild", "\"/p/x y.sln\"", "/t:Build", "/p:\"Configuration=Release\"",
          "/p:\"Platform=x64\"", "-maxCpuCount:8", "-clp:ForceConsoleColor"}},
        {&debug, false, false, {"CALL", "/opt/vs/msbuild", "\"a.sln\"", "/t:Build", "/p:\"Configuration=Debug\""}},
    };
    for (Case const& c : cases)
    {
        Buffer<BuildCommand> const list = c.action->equivalentScript(c.execution);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(Words(list[0]), c.words);
        EXPECT_EQ(list[0].separate, c.separate);
    }
    // What MSBuild receives from the joined line: the project whole, the switches without quotes.
    Buffer<BuildCommand> const list = build.equivalentScript(true);
    String joined;
    for (unsigned int i = 1; i < list[0].arguments.size(); ++i)
        joined.append(i > 1 ? " " : "").append(ApplicationResource::MakeSafeForCommandLine(list[0].arguments[i]));
    Buffer<String> const argv = LocalApplicationLauncher::SplitArguments(joined);
    ASSERT_GE(argv.size(), 3u);
    EXPECT_EQ(argv[0], String("/p/x y.sln"));
    EXPECT_EQ(argv[2], String("/p:Configuration=Release"));
}

TEST(BuildCommands, RunSplitsItsArgumentsAtEveryBlank)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    BuildActionDefinition const run(tree.add(BuildAction::run, {{"command", "echo"}, {"args", "a  b"}}));
    Buffer<BuildCommand> const list = run.equivalentScript(false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Words(list[0]), (std::vector<std::string>{"CALL", "echo", "a", "", "b"}));
    Log log;
    EXPECT_TRUE(run.runCommands(&log));
    EXPECT_TRUE(HasLine(log, "Running: echo", 10));
    EXPECT_FALSE(HasLine(log, "Running: CALL"));
    EXPECT_TRUE(HasLine(log, "a b", 10));
}

TEST(BuildCommands, LoggedAddressesHideTheirSecret)
{
    EXPECT_EQ(LocalApplicationLauncher::HideUserInfo("clone https://user:token@host/r.git x"),
              String("clone https://user:****@host/r.git x"));
    EXPECT_EQ(LocalApplicationLauncher::HideUserInfo("https://host/a@b"), String("https://host/a@b"));
    EXPECT_EQ(LocalApplicationLauncher::HideUserInfo("a://u:p@h b://v:q@i"), String("a://u:****@h b://v:****@i"));
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    BuildActionDefinition clone(
        tree.add(BuildAction::git_clone,
                 {{"WorkDir", sandbox.path("c/app")}, {"address", "https://user:token@127.0.0.1:9/none.git"}}));
    Log log;
    EXPECT_FALSE(clone.execute(tree.lock(), &log));
    EXPECT_TRUE(HasLine(log, "https://user:****@127.0.0.1:9/none.git", 10)) << LogText(log);
    EXPECT_EQ(LogText(log).find("token"), std::string::npos) << LogText(log);
}

TEST(BuildCommands, ChildrenOfOneKindListTheirOwnValues)
{
    // Each child's values and nothing of a sibling's, also for a password one sibling has and the next lacks;
    // children that store only some keys (as older files do) show the kind's defaults for the rest.
    WorkflowTree tree;
    auto const storing_only = [&tree](BuildAction kind, char const* key, char const* value)
    {
        GenericOptionGroup only;
        only.setValue(String(key), String(value));
        BuildActionDefinition(tree.add(kind, {})).setParameters(only);
    };
    tree.add(BuildAction::log_message, {{"Message", "a"}});
    storing_only(BuildAction::log_message, "message_priority", "2");
    tree.add(BuildAction::log_message, {{"Message", "c"}, {"message_priority", "50"}});
    tree.add(BuildAction::zip, {{"Dest", "one.zip"}, {"password", "secret"}});
    storing_only(BuildAction::zip, "Dest", "two.zip");
    EXPECT_EQ(Stable(Script(BuildActionDefinition(tree.workflow).equivalentScript(false))),
              "CALL [exe] --log_message --Message a\n"
              "CALL [exe] --log_message\n"
              "CALL [exe] --log_message --Message c --message_priority 50\n"
              "CALL [exe] --zip --Dest one.zip --password XXXXXXXXX\n"
              "CALL [exe] --zip --Dest two.zip");
}

TEST(BuildCommands, DisplayScriptOfEveryKind)
{
    BuildToolsSandbox sandbox({});
    OptionValue const msbuild(BuildToolsOptions::msbuild_location, "/opt/vs/msbuild");
    OptionValue const git(BuildToolsOptions::git_command, "git");
    WorkflowTree tree;
    for (unsigned int i = 1; i < static_cast<unsigned int>(BuildAction::invalid); ++i)
    {
        auto const kind = static_cast<BuildAction>(i);
        Model const model = tree.add(kind, {});
        BuildActionDefinition const action(model);
        GenericOptionGroup group = action.parameters();
        auto set = [&group](char const* key, char const* value)
        {
            if (group.hasOption(key))
                group.getOption(key).set(String(value));
        };
        set("Value", kind == BuildAction::variable_loop ? "a\nb" : "2");
        set("WorkDir", "$(KALTO_SOURCE_DIR)app");
        set("address", "https://example.invalid/app.git");
        set("Filename", "$(KALTO_OUT_DIR)Installer/KALTOMSI.sln");
        set("command", "sh");
        set("args", "-c \"echo hi\"");
        set("FilePath", "$(KALTO_OUT_DIR)");
        set("Ext", ".h|.cpp");
        set("SourceDir", "C:/from/");
        set("DestDir", "C:/to/");
        set("name", "NAME");
        set("value", "some value");
        set("Message", "hello $(NAME)");
        set("text", "say this");
        set("Source", "in/");
        set("Dest", "out.zip");
        set("path", "old/");
        if (group.hasOption("password"))
        {
            GenericOption& password = group.getOption("password");
            password.set(String("not-the-default"));
        }
        action.setParameters(group);
        if (kind == BuildAction::git_action)
            action.setBuildProfile("release");
        if (kind == BuildAction::run)
            action.setStartupCriteria("%NAME%", StartupCriteriaType::contains, "val");
        if (kind == BuildAction::copy_files)
            action.setStartupCriteria("$(FLAG)", StartupCriteriaType::is_true, "");
        if (kind == BuildAction::index_loop)
            tree.add(BuildAction::log_message, {{"Message", "in loop %LOOP_INDEX%"}}, &model);
    }
    std::string const script = Stable(Script(BuildActionDefinition(tree.workflow).equivalentScript(false)));
    EXPECT_EQ(script.find("not-the-default"), std::string::npos);
    std::string const golden = std::string(KALTO_BUILDTOOLS_TEST_DATA) + "scripts/every_kind.txt";
    if (std::getenv("KALTO_WRITE_GOLDEN"))
        std::ofstream(golden) << script << "\n";
    std::ifstream in(golden);
    ASSERT_TRUE(in.good()) << golden;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(script + "\n", expected.str());
}
