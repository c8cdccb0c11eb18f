// The built program started as a user starts it: build actions named on the command line run without a
// display, a start without them and without a display says so, and later starts defer to a running one.
#include "KALTO/Startup/ApplicationSetup.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"
#include "ProgramSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO::Testing;

namespace
{
/// Runs a shell command; true when it ended with 0.
bool Shell(std::string const& command)
{
    // The value of std::system is a wait status, so a command that exits non-zero, dies by a
    // signal or cannot be started gives false alike.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Counts matches that do not overlap, as each search resumes behind the last match: "aa" is found
// once in "aaa". The part must not be empty, or the search would stay at one position forever.
int Count(std::string const& text, std::string const& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
} // namespace

TEST(ProgramRunTest, ZipPacksTheTreeWithoutADisplay)
{
    ProgramSandbox sandbox;
    std::filesystem::create_directories(sandbox.path("assets/sub"));
    WriteText(sandbox.path("assets/top.txt"), "top\n");
    WriteText(sandbox.path("assets/sub/inner.txt"), "inner\n");
    std::string const archive = sandbox.path("assets.zip");

    ProgramRun const run = sandbox.run({"-zip", "-Source", Q(sandbox.path("assets/")), "-Dest", Q(archive)});
    // A crash passes this check, because the process did end, and then shows as status -1 below;
    // only a run that never started or ran out of time stops here.
    ASSERT_TRUE(run.ended) << Describe(run);
    EXPECT_EQ(run.status, 0) << Describe(run);
    EXPECT_NE(run.out.find("Zipped: "), std::string::npos) << Describe(run);
    // The listing comes from the unzip tool, which the machine must have: without it the text is
    // empty and both searches fail.
    std::string const listing = Capture("unzip -l '" + archive + "'");
    EXPECT_NE(listing.find("top.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("sub/inner.txt"), std::string::npos) << listing;
}

TEST(ProgramRunTest, GitCloneThenPullAgainstALocalRepository)
{
    ProgramSandbox sandbox;
    std::string const bare = sandbox.path("repos/app.git");
    std::string const seed = sandbox.path("seed");
    // Identity and branch name travel with each command, so the commit needs no git configuration
    // on the machine and both repositories start on main whatever its default is.
    std::string const git = "git -c user.name=Test -c user.email=test@example.invalid -c init.defaultBranch=main";
    ASSERT_TRUE(Shell(git + " init -q --bare '" + bare + "'"));
    ASSERT_TRUE(Shell(git + " init -q '" + seed + "'"));
    WriteText(seed + "/readme.txt", "hello\n");
    // The push names the bare repository by its path, since the seed has no remote set up.
    ASSERT_TRUE(Shell("cd '" + seed + "' && " + git + " add readme.txt && " + git + " commit -q -m first && " + git +
                      " push -q '" + bare + "' HEAD:main"));

    std::string const work = sandbox.path("app/");
    ProgramRun const clone = sandbox.run({"-git_clone", "-WorkDir", Q(work), "-address", Q(bare), "-branch", "main"});
    ASSERT_TRUE(clone.ended) << Describe(clone);
    EXPECT_EQ(clone.status, 0) << Describe(clone);
    EXPECT_EQ(ReadText(work + "readme.txt"), "hello\n") << Describe(clone);

    // Nothing was pushed since the clone, so this pull has no news to fetch; it shows that the
    // cloned folder is usable for a further action.
    ProgramRun const pull = sandbox.run({"-git_action", "-WorkDir", Q(work), "-Command", "pull"});
    ASSERT_TRUE(pull.ended) << Describe(pull);
    EXPECT_EQ(pull.status, 0) << Describe(pull);
}

TEST(ProgramRunTest, BuildShadersWritesValidSpirV)
{
    ProgramSandbox sandbox;
    std::filesystem::create_directories(sandbox.path("shaders"));
    // A copy is compiled because the .spv files land beneath the shader's folder, which keeps them
    // out of the fixture tree.
    std::filesystem::copy_file(std::string(KALTO_FIXTURE_DIR) +
                                   "/Modules/KALTOBuildTools/tests/data/shaders/Test/simple.frag",
                               sandbox.path("shaders/simple.frag"));
    ProgramRun const run = sandbox.run({"-build_shaders", "-shader", Q(sandbox.path("shaders/simple.frag"))}, 120000);
    ASSERT_TRUE(run.ended) << Describe(run);
    EXPECT_EQ(run.status, 0) << Describe(run);
    int written = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(sandbox.path("shaders")))
    {
        if (entry.path().extension() != ".spv")
            continue;
        ++written;
        EXPECT_TRUE(Shell("spirv-val '" + entry.path().string() + "'")) << entry.path();
    }
    // The exact count also guards the loop above, which would check nothing if no file had been
    // written.
    EXPECT_EQ(written, 6) << Describe(run);
}

TEST(ProgramRunTest, FailuresGiveStatusOneAndEveryNamedActionRuns)
{
    ProgramSandbox sandbox;
    std::string const missing = sandbox.path("missing/");
    {
        SCOPED_TRACE("a missing folder");
        ProgramRun const run = sandbox.run({"-zip", "-Source", Q(missing), "-Dest", Q(sandbox.path("out.zip"))});
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 1) << Describe(run);
        // Both streams are searched as one text, so the test does not depend on which of them
        // carries the message.
        EXPECT_NE((run.out + run.err).find("Input does not exist: " + missing), std::string::npos) << Describe(run);
    }
    {
        SCOPED_TRACE("a failing, then a succeeding action");
        // The failing action comes first on purpose: "still here" shows that the run goes on after
        // it, and status 1 that the later success does not hide the failure.
        ProgramRun const run = sandbox.run({"-zip", "-Source", Q(missing), "-Dest", Q(sandbox.path("out.zip")),
                                            "-log_message", "-Message", "still here"});
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 1) << Describe(run);
        EXPECT_NE((run.out + run.err).find("Input does not exist: "), std::string::npos) << Describe(run);
        EXPECT_NE(run.out.find("still here"), std::string::npos) << Describe(run);
    }
    {
        SCOPED_TRACE("one kind twice");
        std::filesystem::create_directories(sandbox.path("in"));
        WriteText(sandbox.path("in/a.txt"), "a\n");
        ProgramRun const run =
            sandbox.run({"-zip", "-zip", "-Source", Q(sandbox.path("in/")), "-Dest", Q(sandbox.path("twice.zip"))});
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 0) << Describe(run);
        // A plain search would be content with one line; two show that the repeated name was not
        // merged into a single action.
        EXPECT_EQ(Count(run.out, "Zipped: "), 2) << Describe(run);
    }
}

TEST(ProgramRunTest, LogMessagePrintsTheTextUnchanged)
{
    ProgramSandbox sandbox;
    ProgramRun const run = sandbox.run({"-log_message", "-Message", QString::fromUtf8("grüße")});
    ASSERT_TRUE(run.ended) << Describe(run);
    EXPECT_EQ(run.status, 0) << Describe(run);
    // The output is compared as raw bytes, so the two letters outside ASCII must arrive as UTF-8,
    // two bytes each.
    EXPECT_NE(run.out.find("grüße"), std::string::npos) << Describe(run);
    std::printf("[ timing   ] headless -log_message run: %lld ms\n", static_cast<long long>(run.elapsed_ms));
}

TEST(ProgramRunTest, WithoutActionsOrDisplayItSaysSoAndSavesNothing)
{
    // The second list holds a parameter but no action, which must count as naming none.
    for (QStringList const& arguments : {QStringList{}, QStringList{"-Source", "somewhere"}})
    {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        ProgramSandbox sandbox;
        ProgramRun const run = sandbox.run(arguments);
        ASSERT_TRUE(run.ended) << Describe(run);
        EXPECT_EQ(run.status, 1) << Describe(run);
        // The whole error output is compared, so one additional line, such as a warning from Qt,
        // fails the test.
        EXPECT_EQ(run.err, KALTO::ApplicationSetup::NoDisplayMessage()) << Describe(run);
        // The sandbox's finishSetUp() is not called in this test, as it writes a file of this very
        // name.
        EXPECT_FALSE(sandbox.holds("user_settings.ini"));
    }
}

TEST(ProgramRunTest, LaterStartsDeferToTheRunningInstance)
{
    ProgramSandbox sandbox;
    sandbox.finishSetUp();
    sandbox.set("QT_QPA_PLATFORM", "offscreen");
    // Declared after the sandbox, the process is destroyed before it; QProcess kills a running
    // program then, so a failed assertion leaves none behind.
    std::unique_ptr<QProcess> first(sandbox.start({}));
    // The running instance has a window once its raise socket exists.
    std::string const socket = sandbox.path("run/kalto-KALTO_Workbench.sock");
    bool const listening = PumpUntil(
        [&]
        {
            struct stat info
            {
            };
            // The second condition ends the wait early when the first program has exited, so the
            // assertion below has to check again that it is running.
            return lstat(socket.c_str(), &info) == 0 || first->state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(listening && first->state() == QProcess::Running)
        << first->readAllStandardOutput().toStdString() << first->readAllStandardError().toStdString();

    // The user folders carry the name the build-tools module gave the application, none other.
    EXPECT_FALSE(sandbox.holds("Unnamed"));

    // A start that opened a window of its own would still be running after 10 seconds and be
    // killed, leaving ended false.
    ProgramRun const plain = sandbox.run({}, 10000);
    EXPECT_TRUE(plain.ended);
    EXPECT_EQ(plain.status, 0) << Describe(plain);
    EXPECT_LE(plain.elapsed_ms, 2000);

    // The first process keeps the environment it was started with; only the next run goes without
    // a platform name.
    sandbox.remove("QT_QPA_PLATFORM");
    ProgramRun const action = sandbox.run({"-log_message", "-Message", "hi"});
    EXPECT_TRUE(action.ended);
    EXPECT_EQ(action.status, 0) << Describe(action);
    // The text must appear on this run's own output, not on that of the running instance.
    EXPECT_NE(action.out.find("hi"), std::string::npos) << Describe(action);

    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished(5000);
}
