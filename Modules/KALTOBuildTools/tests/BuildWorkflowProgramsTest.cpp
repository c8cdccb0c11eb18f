#include "Base/Colors/ColorOptions.h"
#include "Base/tests/ScopedVariable.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/engine/MSBuildLookup.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
int Shell(std::string const& command)
{
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str());
}

bool OnDisk(std::string const& path)
{
    return File::doesFileExist(String(path.c_str()));
}

std::string Standin(char const* name)
{
    return std::string(KALTO_BUILDTOOLS_STANDINS) + name;
}

/// Whether a message of the log reads with the text, as a person sees it, at the level.
bool HasShownLine(Log const& log, std::string const& part, unsigned char level)
{
    for (LogMessage const& message : log.messages())
        if (std::string(message.displayText().c_str()).find(part) != std::string::npos &&
            message.logRecordLevel() == level)
            return true;
    return false;
}

/// Whether the process has ended: gone, or a zombie that its new parent has not reaped yet.
bool Ended(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string const stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t const close = stat.rfind(')');
    return stat.empty() || close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}
} // namespace

TEST(BuildWorkflowPrograms, AWorkflowOfRealProgramsRunsTwice)
{
    BuildToolsSandbox sandbox({});
    std::string const root = sandbox.path();
    // A bare repository with one commit, a source tree and an archive made by Info-ZIP.
    ASSERT_EQ(Shell("cd '" + root +
                    "' && git init -q --bare -b main origin.git && git init -q -b main seed && cd seed"
                    " && echo one > readme.txt && git add readme.txt && git -c user.name=t -c user.email=t@t"
                    " commit -q -m one && git push -q ../origin.git main"),
              0);
    ASSERT_EQ(Shell("cd '" + root +
                    "' && mkdir -p src/sub && echo a > src/a.txt && echo b > src/b.bin"
                    " && echo c > src/sub/c.txt && mkdir -p packed && echo z > packed/z.txt"
                    " && cd packed && zip -q ../info.zip z.txt"),
              0);
    OptionValue const msbuild(BuildToolsOptions::msbuild_location, Standin("msbuild"));

    WorkflowTree tree;
    ASSERT_EQ(Shell("mkdir -p '" + root + "work'"), 0);
    tree.add(BuildAction::delete_files, {{"path", root + "work/app/"}});
    tree.add(BuildAction::git_clone,
             {{"WorkDir", root + "work/app"}, {"address", root + "origin.git"}, {"branch", "main"}});
    tree.add(BuildAction::git_action, {{"WorkDir", root + "work/app/"}, {"Command", "pull"}});
    tree.add(BuildAction::run, {{"command", "echo"}, {"args", "hello  world"}});
    tree.add(BuildAction::run, {{"command", "sh"}, {"args", "-c \"echo hi from sh\""}});
    tree.add(BuildAction::copy_files,
             {{"SourceDir", root + "src/"}, {"DestDir", root + "dst/"}, {"Ext", ".txt"}, {"search_sub_dirs", "T"}});
    tree.add(BuildAction::zip, {{"Source", root + "src/"}, {"Dest", root + "out.zip"}});
    tree.add(BuildAction::unzip, {{"Source", root + "info.zip"}, {"Dest", root + "unpacked/"}});
    tree.add(BuildAction::visual_studio_action, {{"Filename", root + "x y.sln"}, {"Config", "Release|x64"}});
    Model const loop = tree.add(BuildAction::index_loop, {{"Value", "2"}});
    tree.add(BuildAction::log_message, {{"Message", "round $(LOOP_INDEX)"}, {"message_priority", "10"}}, &loop);

    for (int run = 0; run < 2; ++run)
    {
        Log log;
        BuildActionDefinition workflow(tree.workflow);
        ASSERT_TRUE(workflow.execute(tree.lock(), &log)) << LogText(log);
        EXPECT_TRUE(workflow.hasSucceeded());
        EXPECT_TRUE(OnDisk(root + "work/app/readme.txt"));
        // The empty argument between the two blanks is listed; the program, as on the other system,
        // receives the two words.
        EXPECT_TRUE(HasLine(log, "hello world", 10)) << LogText(log);
        EXPECT_TRUE(HasLine(log, "hi from sh", 10));
        EXPECT_TRUE(HasLine(log, "  echo hi from sh", 10));
        EXPECT_TRUE(HasLine(log, "Running: git", 10));
        EXPECT_TRUE(OnDisk(root + "dst/a.txt"));
        EXPECT_TRUE(OnDisk(root + "dst/sub/c.txt"));
        EXPECT_FALSE(OnDisk(root + "dst/b.bin"));
        EXPECT_EQ(Shell("unzip -tq '" + root + "out.zip'"), 0);
        EXPECT_TRUE(OnDisk(root + "unpacked/z.txt"));
        // MSBuild receives the project whole and the switches without quotes.
        EXPECT_TRUE(HasLine(log, "arg: " + root + "x y.sln", 10)) << LogText(log);
        EXPECT_TRUE(HasLine(log, "arg: /p:Configuration=Release", 10));
        EXPECT_TRUE(HasLine(log, "arg: /p:Platform=x64", 10));
        EXPECT_TRUE(HasLine(log, "round 0", 10));
        EXPECT_TRUE(HasLine(log, "round 1", 10));
    }
}

TEST(BuildWorkflowPrograms, MSBuildOutcomes)
{
    BuildToolsSandbox sandbox({});
    OptionValue const msbuild(BuildToolsOptions::msbuild_location, Standin("msbuild"));
    struct Case
    {
        char const* result;
        char const* status;
        bool succeeded;
        char const* line;
    } const cases[] = {
        {"failed", "0", false, "Build FAILED."},
        {"succeeded", "2", false, "Exit code 2: "},
        {"succeeded", "0", true, "Build succeeded."},
    };
    for (Case const& c : cases)
    {
        ScopedVariable const result("KALTO_STANDIN_MSBUILD_RESULT", c.result);
        ScopedVariable const status("KALTO_STANDIN_MSBUILD_STATUS", c.status);
        WorkflowTree tree;
        BuildActionDefinition action(tree.add(BuildAction::visual_studio_action, {{"Filename", "a.sln"}}));
        Log log;
        EXPECT_EQ(action.execute(tree.lock(), &log), c.succeeded) << c.result << c.status << LogText(log);
        EXPECT_TRUE(HasLine(log, c.line)) << LogText(log);
    }
    // Without a location nothing starts.
    OptionValue const unset(BuildToolsOptions::msbuild_location, "");
    WorkflowTree tree;
    BuildActionDefinition action(tree.add(BuildAction::visual_studio_action, {{"Filename", "a.sln"}}));
    Log log;
    EXPECT_FALSE(action.execute(tree.lock(), &log));
    EXPECT_TRUE(HasLine(log, "MSBuild location not set", 150));
    EXPECT_FALSE(HasLine(log, "Running: "));
}

TEST(BuildWorkflowPrograms, EveryKindHasItsOutcome)
{
    BuildToolsSandbox sandbox({});
    std::string const root = sandbox.path();
    OptionValue const address(BuildToolsOptions::api_download_address, "");
    struct Case
    {
        BuildAction kind;
        bool succeeded;
        char const* line;
        unsigned char level;
    } const cases[] = {
        {BuildAction::workflow, true, "", 0},
        {BuildAction::index_loop, true, "", 0},
        {BuildAction::variable_loop, true, "", 0},
        {BuildAction::file_loop, false, "Could not find file: ", 50},
        {BuildAction::git_action, false, "fatal:", 0},
        {BuildAction::git_clone, false, "fatal:", 0},
        {BuildAction::set_variable, false, "Invalid environment variable", 150},
        {BuildAction::visual_studio_action, false, "MSBuild location not set", 150},
        {BuildAction::qt_creator_action, true, "has nothing to run on this system", 50},
        {BuildAction::setup_composer, false, "Startup Error", 150},
        {BuildAction::run, false, "Startup Error", 150},
        {BuildAction::process_files, false, "Input does not exist: ", 150},
        {BuildAction::list_files, false, "Input does not exist: ", 150},
        {BuildAction::run_file, false, "Could not find command file: ", 150},
        {BuildAction::copy_files, false, "Input does not exist: ", 150},
        {BuildAction::move_files, false, "Refusing to change SourceDir", 150},
        {BuildAction::generate_api, false, "folder does not exist: ", 150},
        {BuildAction::download_api, false, "No API download address set", 150},
        {BuildAction::generate_out, false, "Refusing to change target", 150},
        {BuildAction::generate_easy_include, false, "\"source_code_directory\"", 150},
        {BuildAction::collect_statistics, false, "\"source_code_directory\"", 150},
        {BuildAction::zip, false, "Missing parameter: Source", 150},
        {BuildAction::unzip, false, "Missing parameter: Source", 150},
        {BuildAction::delete_files, false, "Refusing to change path", 150},
        {BuildAction::build_shaders, false, "Shader source does not exist: ", 150},
        {BuildAction::create_module, false, "Project Name must be specified", 150},
        {BuildAction::create_factory, false, "Factory Name must be specified", 150},
        {BuildAction::translate, false, "No source files to read under the source roots", 150},
        {BuildAction::play_sound, true, "Sound output not available", 50},
        {BuildAction::text_to_speech, true, "Sound output not available", 50},
        {BuildAction::stop_process, true, "", 0},
        {BuildAction::log_message, true, "", 0},
        {BuildAction::invalid, false, "Unknown action kind: invalid (step \"", 150},
    };
    // exit_software ends the program: ExitStatusesEndTheProgram covers it.
    EXPECT_EQ(std::size(cases), static_cast<std::size_t>(BuildAction::invalid));
    for (Case const& c : cases)
    {
        WorkflowTree tree;
        Model const model = tree.add(c.kind, {});
        BuildActionDefinition action(model);
        if (c.kind == BuildAction::git_action || c.kind == BuildAction::git_clone)
        {
            GenericOptionGroup group = action.parameters();
            group.setValue(String("WorkDir"), String((root + "not-a-repository/").c_str()));
            action.setParameters(group);
        }
        if (c.kind == BuildAction::translate)
        {
            // Its default folder lies below the current folder.
            GenericOptionGroup group = action.parameters();
            group.setValue(String("translation_folder"), String((root + "translations/").c_str()));
            action.setParameters(group);
        }
        Log log;
        EXPECT_EQ(action.execute(tree.lock(), &log), c.succeeded) << static_cast<int>(c.kind) << "\n" << LogText(log);
        EXPECT_EQ(action.hasSucceeded(), c.succeeded) << static_cast<int>(c.kind);
        if (c.line[0] != '\0')
        {
            EXPECT_TRUE(HasLine(log, c.line, c.level)) << static_cast<int>(c.kind) << "\n" << LogText(log);
        }
    }
}

TEST(BuildWorkflowPrograms, DeleteAndMoveRefuseDangerousTargets)
{
    BuildToolsSandbox sandbox({});
    std::string const home = sandbox.path();
    for (std::string const& path : {std::string("/"), home, std::string("$(KALTO_NOT_SET_ANYWHERE)/x/"),
                                    std::string("%KALTO_NOT_SET_ANYWHERE%/x/")})
    {
        WorkflowTree tree;
        BuildActionDefinition remove(tree.add(BuildAction::delete_files, {{"path", path}}));
        Log log;
        EXPECT_FALSE(remove.execute(tree.lock(), &log)) << path;
        EXPECT_TRUE(HasLine(log, "Refusing to change path", 150)) << path << LogText(log);
        BuildActionDefinition move(tree.add(BuildAction::move_files, {{"SourceDir", home + "a/"}, {"DestDir", path}}));
        Log move_log;
        EXPECT_FALSE(move.execute(tree.lock(), &move_log)) << path;
        EXPECT_TRUE(HasLine(move_log, "Refusing to change DestDir", 150)) << path;
    }
    EXPECT_TRUE(OnDisk(home));
}

TEST(BuildWorkflowPrograms, DeleteEmptyFoldersStaysUnderTheRoot)
{
    BuildToolsSandbox sandbox({});
    std::string const root = sandbox.path("tree/");
    ASSERT_EQ(Shell("mkdir -p '" + root + "a/b' '" + root + "keep' && echo x > '" + root + "a/b/f.tmp' && echo y > '" +
                    root + "keep/k.txt' && echo s > '" + sandbox.path("outside.tmp") + "'"),
              0);
    WorkflowTree tree;
    BuildActionDefinition action(tree.add(
        BuildAction::delete_files, {{"path", root}, {"Ext", ".tmp"}, {"search_sub_dirs", "T"}, {"delete_empty", "T"}}));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    EXPECT_FALSE(OnDisk(root + "a/b/f.tmp"));
    EXPECT_FALSE(OnDisk(root + "a/"));
    EXPECT_TRUE(OnDisk(root + "keep/k.txt"));
    EXPECT_TRUE(OnDisk(sandbox.path("outside.tmp")));
    // A missing path has nothing to delete.
    BuildActionDefinition missing(tree.add(BuildAction::delete_files, {{"path", root + "gone/"}}));
    EXPECT_TRUE(missing.execute(tree.lock(), &log));
}

TEST(BuildWorkflowPrograms, DeleteNeverFollowsALinkedRoot)
{
    BuildToolsSandbox sandbox({});
    std::string const outside = sandbox.path("outside/dir/");
    ASSERT_EQ(Shell("mkdir -p '" + outside + "sub' && echo x > '" + outside + "a.txt' && echo y > '" + outside +
                    "sub/b.txt' && ln -s '" + outside + "' '" + sandbox.path("linked") + "'"),
              0);
    struct Case
    {
        char const* ext;
        bool link_goes;
    };
    for (Case const& c : {Case{"*", true}, Case{".txt", false}, Case{"", true}})
    {
        for (char const* spelling : {"linked/", "linked"})
        {
            if (!OnDisk(sandbox.path("linked")))
            {
                ASSERT_EQ(Shell("ln -s '" + outside + "' '" + sandbox.path("linked") + "'"), 0);
            }
            WorkflowTree tree;
            BuildActionDefinition action(tree.add(
                BuildAction::delete_files,
                {{"path", sandbox.path(spelling)}, {"Ext", c.ext}, {"search_sub_dirs", "T"}, {"delete_empty", "T"}}));
            Log log;
            EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
            EXPECT_TRUE(OnDisk(outside + "a.txt")) << c.ext << " " << spelling;
            EXPECT_TRUE(OnDisk(outside + "sub/b.txt")) << c.ext << " " << spelling;
            EXPECT_EQ(OnDisk(sandbox.path("linked")), !c.link_goes) << c.ext << " " << spelling;
        }
    }
}

TEST(BuildWorkflowPrograms, RunFileWritesAndRunsItsScript)
{
    BuildToolsSandbox sandbox({});
    std::string const script = sandbox.path("dev/generated.sh");
    WorkflowTree tree;
    BuildActionDefinition action(tree.add(BuildAction::run_file, {{"CmdFile", script},
                                                                  {"generate_command_file", "T"},
                                                                  {"CmdStr", "echo script says $1\nexit 0\n"},
                                                                  {"args", "hello"}}));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    EXPECT_TRUE(HasLine(log, "script says hello", 10)) << LogText(log);
    EXPECT_TRUE(HasLine(log, "  Args: hello", 10));

    // Without a file name the script goes to the program's temporary folder.
    BuildActionDefinition temporary(
        tree.add(BuildAction::run_file, {{"generate_command_file", "T"}, {"CmdStr", "echo from the default place"}}));
    Log temporary_log;
    EXPECT_TRUE(temporary.execute(tree.lock(), &temporary_log)) << LogText(temporary_log);
    EXPECT_TRUE(OnDisk(sandbox.path("userdata/temp/dev/temp_run.sh")));
    EXPECT_TRUE(HasLine(temporary_log, "from the default place", 10));

    std::string const batch = sandbox.path("old.bat");
    ASSERT_EQ(Shell("echo echo hi > '" + batch + "'"), 0);
    BuildActionDefinition windows(tree.add(BuildAction::run_file, {{"CmdFile", batch}}));
    Log batch_log;
    EXPECT_FALSE(windows.execute(tree.lock(), &batch_log));
    EXPECT_TRUE(HasLine(batch_log, "Startup Error", 150)) << LogText(batch_log);
}

TEST(BuildWorkflowPrograms, DownloadFromAFileAddress)
{
    BuildToolsSandbox sandbox({});
    std::string const root = sandbox.path();
    ASSERT_EQ(Shell("mkdir -p '" + root + "sdk' && echo h > '" + root + "sdk/api.h' && cd '" + root +
                    "sdk' && zip -q ../sdk.zip api.h"),
              0);
    OptionValue const address(BuildToolsOptions::api_download_address, "file://" + root + "sdk.zip");
    WorkflowTree tree;
    BuildActionDefinition action(
        tree.add(BuildAction::download_api, {{"target", root + "api/"}, {"build_headers", "F"}, {"copy_qt", "F"}}));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log)) << LogText(log);
    EXPECT_TRUE(OnDisk(root + "api/api.h"));
    EXPECT_TRUE(HasLine(log, "Successfully Downloaded API", 10));

    OptionValue const web(BuildToolsOptions::api_download_address, "https://user:secret@example.invalid/sdk.zip");
    Log web_log;
    EXPECT_FALSE(action.execute(tree.lock(), &web_log));
    EXPECT_TRUE(HasLine(web_log, "No web downloader available", 150));
    EXPECT_EQ(LogText(web_log).find("secret"), std::string::npos);
}

TEST(BuildWorkflowPrograms, MSBuildLookupTakesTheLastInstallation)
{
    BuildToolsSandbox sandbox({});
    std::string const root = sandbox.path();
    ASSERT_EQ(Shell("mkdir -p '" + root + "vs1/MSBuild/Current/Bin/amd64' '" + root +
                    "vs2/MSBuild/Current/Bin/amd64' && touch '" + root +
                    "vs1/MSBuild/Current/Bin/amd64/MSBuild.exe' '" + root +
                    "vs2/MSBuild/Current/Bin/amd64/MSBuild.exe' && mkdir -p '" + root +
                    "pf/Microsoft Visual Studio/Installer' && cp '" + Standin("vswhere") + "' '" + root +
                    "pf/Microsoft Visual Studio/Installer/vswhere.exe'"),
              0);
    OptionValue const location(BuildToolsOptions::msbuild_location, "by hand");
    ScopedVariable const folder("ProgramFiles(x86)", (root + "pf").c_str());
    {
        ScopedVariable const report("KALTO_STANDIN_VS_INSTALLATIONS", (root + "vs1:" + root + "vs2").c_str());
        LocateMSBuild();
        EXPECT_EQ(BuildToolsOptions::msbuild_location.value.get(),
                  String((root + "vs2/MSBuild/Current/Bin/amd64/MSBuild.exe").c_str()));
    }
    {
        // An installation without MSBuild, or none at all, changes nothing.
        BuildToolsOptions::msbuild_location.value.set(String("by hand"));
        ScopedVariable const report("KALTO_STANDIN_VS_INSTALLATIONS", (root + "empty").c_str());
        LocateMSBuild();
        EXPECT_EQ(BuildToolsOptions::msbuild_location.value.get(), String("by hand"));
        ScopedVariable const none("KALTO_STANDIN_VS_INSTALLATIONS", "");
        LocateMSBuild();
        EXPECT_EQ(BuildToolsOptions::msbuild_location.value.get(), String("by hand"));
    }
    {
        // A missing locator runs nothing.
        ScopedVariable const elsewhere("ProgramFiles(x86)", (root + "nowhere").c_str());
        LocateMSBuild();
        EXPECT_EQ(BuildToolsOptions::msbuild_location.value.get(), String("by hand"));
    }
}

TEST(BuildWorkflowPrograms, VSWhereReaderTakesTheTextAfterTheColon)
{
    VSWhereOutputReader reader;
    reader.addMessage(LogMessage("installationPath: D:\\VS", 10));
    EXPECT_EQ(reader.installation_path, String("D:\\VS"));
    reader.addMessage(LogMessage("displayName: other", 10));
    EXPECT_EQ(reader.installation_path, String("D:\\VS"));
    // A short line cannot reach past its end.
    reader.addMessage(LogMessage("installationPath:", 10));
    EXPECT_EQ(reader.installation_path, String());
}

// A step's program may leave a background job running: the step ends when its program has, with the
// output written until then, also while the job holds that output open; what is left in the program's
// process group ends with the step and the log names it. Run directly (as the command line does) and on a
// run thread (as the window starts a workflow).
TEST(BuildWorkflowPrograms, WhatAStepLeavesRunningEndsWithTheStep)
{
    BuildToolsSandbox sandbox({});
    struct Case
    {
        char const* name;
        char const* redirect;
        bool threaded;
    };
    for (Case const& c : {Case{"detached", " >/dev/null 2>&1", false}, Case{"holding", "", false},
                          Case{"detached_window", " >/dev/null 2>&1", true}, Case{"holding_window", "", true}})
    {
        SCOPED_TRACE(c.name);
        std::string const script = sandbox.path(std::string(c.name) + ".sh");
        std::string const pid_file = sandbox.path(std::string(c.name) + ".pid");
        std::ofstream(script) << "#!/bin/sh\nsleep 30" << c.redirect << " &\necho $! > '" << pid_file
                              << "'\necho job started\nexit 0\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        WorkflowTree tree;
        Model const run = tree.add(BuildAction::run, {{"command", script}});
        Log log;
        if (c.threaded)
        {
            BuildActionDefinition(tree.workflow).executeThreaded(tree.lock(), &log);
            ASSERT_TRUE(BuildRunRegistry::waitAll(TimeSpan(60.0)));
        }
        else
            EXPECT_TRUE(BuildActionDefinition(run).execute(tree.lock(), &log)) << LogText(log);
        EXPECT_TRUE(BuildActionDefinition(run).hasSucceeded()) << LogText(log);
        EXPECT_TRUE(HasLine(log, "job started", 10)) << LogText(log);
        int pid = 0;
        std::ifstream(pid_file) >> pid;
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(Ended(pid));
        EXPECT_TRUE(HasShownLine(log, " (process " + std::to_string(pid) + "), left running by " + script, 50))
            << LogText(log);
    }
}
