/*
 * Tests instance locks, closing and factory reset by letting the test binary play two parts. In
 * the ordinary run the tests prepare folders and variables, then call ApplicationResource directly
 * or start the binary again and judge its exit status and the files it left. In that second copy a
 * static object acts before main, does what the mode variable asks and ends the process, so no
 * test runs there. Sandbox links the two: it gives the child its folders and reads back the record
 * file and its neighbours. Environment, application name and process log belong to the whole
 * process, so tests that change them put them back.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Logging/AsciiFileOutputStream.h"
#include "Base/Logging/Log.h"
#include "Base/Platform/SystemInfo.h"
#include "Base/tests/ChildProcessSupport.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace KALTO;
using KALTO::Testing::Exists;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// Holds the mode and also marks a process as the child: when it is set, instanceChild ends the
// process before main.
constexpr char const* ChildVariable = "KALTO_INSTANCE_TEST_CHILD";
// Path of the record file. The child's other outputs append .hook, .log, .user or .out to it,
// which is how the parent finds them.
constexpr char const* RecordVariable = "KALTO_INSTANCE_TEST_RECORD";

std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

// Reached through the probe module's function table in the child, where the record variable is
// set; a std::string must not be built from a null getenv result.
void ResetHook()
{
    WriteText(std::string(std::getenv(RecordVariable)) + ".hook", "reset");
}

// The program as another process: a relaunched copy writes its arguments into the record file and
// ends; otherwise the mode says what to do before the process ends.
struct InstanceChild
{
    // Runs during static initialization, because instanceChild is a namespace-scope object.
    // Without the mode variable it returns and the tests run as usual. Otherwise the process ends
    // here, and the status tells the parent why: 3 for an exception, 4 for a close or reset that
    // came back or an unknown mode, 5 and 6 for a setup step that failed.
    InstanceChild()
    {
        char const* mode = std::getenv(ChildVariable);
        if (mode == nullptr)
            return;
        // The arguments come before the mode: a relaunched copy still has the mode variable set,
        // so acting on the mode first would close and relaunch again without end.
        std::vector<std::string> const arguments = KALTO::Testing::OwnArguments();
        if (arguments.size() > 1)
        {
            std::string text;
            for (std::size_t i = 1; i < arguments.size(); ++i)
                text += arguments[i] + "\n";
            WriteText(std::getenv(RecordVariable), text);
            // _exit skips static destructors and exit handlers, and main is never entered, so the
            // copy cannot start the tests.
            _exit(0);
        }
        std::string const m = mode;
        // 0 means the lock was refused and 1 that it was obtained, the reverse of what an exit
        // status usually suggests.
        if (m == "lock")
            _exit(ApplicationResource::GlobalLock(String(std::getenv("KALTO_INSTANCE_TEST_LOCK")),
                                                  ApplicationResource::NAME_ONLY)
                      ? 1
                      : 0);
        // Set before the close or reset looks up its folders, since they depend on the name: "Test
        // App" becomes the Test_App folder of Sandbox::app.
        ApplicationResource::application_name.set(TranslatedString(String(), String("Test App")));
        // What the exit notes goes into a text log file, which must hold it after the exit.
        Log* log = new Log();
        std::string const log_file = std::string(std::getenv(RecordVariable)) + ".log";
        log->addStream(new AsciiFileOutputStream(File(String(log_file.c_str())), false), false);
        ApplicationResource::process_log = log;
        // A module whose reset hook leaves a mark beside the record.
        Module probe(String("ResetProbe"));
        // The table holds untyped pointers, so the compiler cannot check the hook's signature; it
        // has to match what the caller casts back to.
        probe.loaded_functions[String(ModuleEntryPoints::FactoryReset)] = reinterpret_cast<void*>(&ResetHook);
        ModuleManager::AddModule(probe);
        try
        {
            if (m == "close")
                ApplicationResource::CloseApp(false, String());
            else if (m == "close-temporary")
            {
                // The session's folder is a temporary one: it holds the settings and a log meanwhile.
                File const user = FileResource::PathToUserDynamicResources();
                // Status 6 keeps the test from passing for the wrong reason, when the session uses
                // an ordinary folder.
                if (!FileResource::UserFolderIsTemporary())
                    _exit(6);
                WriteText(std::string(user.getPath().c_str()) + "session.txt", "x");
                // The parent cannot know the session folder in advance, so its path is left beside
                // the record, outside the folder that is to vanish.
                WriteText(std::string(std::getenv(RecordVariable)) + ".user", user.getPath().c_str());
                ApplicationResource::CloseApp(false, String());
            }
            else if (m == "close-status")
                ApplicationResource::CloseApp(false, Buffer<String>(), 7);
            else if (m == "close-buffered")
            {
                // A file makes stdout fully buffered: the line waits in the C library's buffer.
                std::string const out = std::string(std::getenv(RecordVariable)) + ".out";
                if (std::freopen(out.c_str(), "w", stdout) == nullptr)
                    _exit(5);
                // Nothing flushes here on purpose: the line reaches the file only if CloseApp
                // writes out the buffer before the process ends.
                std::printf("pending line\n");
                ApplicationResource::CloseApp(false, Buffer<String>(), 7);
            }
            else if (m == "close-relaunch")
                ApplicationResource::CloseApp(true, String("--open \"a b\""));
            else if (m == "reset")
                ApplicationResource::FactoryResetApp();
        }
        catch (...)
        {
            // An exception leaving a static initializer would call std::terminate; a status of its
            // own is easier to tell apart.
            _exit(3);
        }
        // CloseApp and FactoryResetApp are expected to end the process themselves, so getting here
        // is a failure.
        _exit(4);
    }
} const instanceChild;

/// A sandbox HOME with its XDG folders and TMPDIR, for a child process.
struct Sandbox
{
    // Must stay the first member: the paths below are built from it in declaration order, and app
    // in turn needs data.
    ScratchFolder dir;
    std::string home = dir / "home/";
    std::string data = dir / "home/data/";
    std::string tmp = dir / "tmp/";
    std::string record = dir / "record.txt";
    // Folder paths that get names appended end in a slash; config and cache do not, and the
    // constructor does not create them.
    std::string app = data + "KALTO/Test_App/";
    std::string config = dir / "home/config";
    std::string cache = dir / "home/cache";

    // mkdir makes one level at a time, so the list names parents before children.
    Sandbox()
    {
        for (std::string const& folder : {home, data, tmp, data + "KALTO/", app})
            mkdir(folder.c_str(), 0700);
    }

    // Starts this binary again in the given mode and returns its exit status. An entry in extra
    // replaces the default of the same name; a name that is not among the defaults has no effect.
    // The values are bare pointers, so their strings must outlive the call.
    int run(char const* mode, std::vector<std::pair<std::string, char const*>> extra = {})
    {
        std::vector<std::pair<std::string, char const*>> changes = {
            {ChildVariable, mode},
            {RecordVariable, record.c_str()},
            {"HOME", home.c_str()},
            {"XDG_DATA_HOME", data.c_str()},
            {"XDG_CONFIG_HOME", config.c_str()},
            {"XDG_CACHE_HOME", cache.c_str()},
            {"XDG_RUNTIME_DIR", nullptr},
            {"TMPDIR", tmp.c_str()},
        };
        for (auto const& change : extra)
            for (auto& existing : changes)
                if (existing.first == change.first)
                    existing.second = change.second;
        return KALTO::Testing::RunSelf(changes);
    }

    /// The arguments the relaunched copy recorded; empty when none came within a few seconds.
    std::string relaunched() const
    {
        // The relaunched copy is a separate process that may still be starting when run() returns,
        // hence the polling: 200 rounds of 50 ms, about 10 seconds at most.
        for (int i = 0; i < 200 && !Exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The file can exist before its text is complete; this pause gives the writer time to
        // finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ReadText(record);
    }
    std::string log() const { return ReadText(record + ".log"); }
};

// The folder must end in a slash, as the file name is appended directly, and must hold no single
// quote, as it is quoted for the shell. A failed ASSERT leaves only this function, not the calling
// test.
void Fill(std::string const& folder)
{
    std::string command = "mkdir -p '" + folder + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    WriteText(folder + "file.txt", "x");
}

} // namespace

TEST(SingleInstance, SecondHolderOfANameIsRefused)
{
    ScratchFolder dir;
    ScopedVariable runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    // The slash and the space both turn into underscores in the file name: for process 4321,
    // "Instance Test/4321" gives kalto-Instance_Test_4321.lock.
    std::string const name = "Instance Test/" + std::to_string(getpid());
    EXPECT_TRUE(ApplicationResource::GlobalLock(String(name.c_str()), ApplicationResource::NAME_ONLY));
    std::string const file = dir / ("kalto-Instance_Test_" + std::to_string(getpid()) + ".lock");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The same process again, and another process, find the name in use; another name is free.
    EXPECT_FALSE(ApplicationResource::GlobalLock(String(name.c_str()), ApplicationResource::NAME_ONLY));
    EXPECT_EQ(KALTO::Testing::RunSelf({{ChildVariable, "lock"},
                                       {"KALTO_INSTANCE_TEST_LOCK", name.c_str()},
                                       {"XDG_RUNTIME_DIR", dir.path().c_str()}}),
              0);
    // The control for the check above: the same child with a free name returns 1, so the 0 came
    // from the held lock and not from a broken setup.
    EXPECT_EQ(KALTO::Testing::RunSelf({{ChildVariable, "lock"},
                                       {"KALTO_INSTANCE_TEST_LOCK", (name + "-other").c_str()},
                                       {"XDG_RUNTIME_DIR", dir.path().c_str()}}),
              1);
    EXPECT_TRUE(ApplicationResource::SetupAsConsole(true));
    EXPECT_TRUE(ApplicationResource::SetupAsConsole(false));
}

// Each scope adds its own suffix to the lock's file name. The names start with different letters
// because a lock taken earlier in the test is still held.
TEST(SingleInstance, ScopesNameTheLockFile)
{
    ScratchFolder dir;
    WriteText(dir / "not-a-folder", "");
    // The / binds tighter than +, so the scratch path is joined before the quotes are put around
    // it.
    ASSERT_EQ(std::system(("mkdir -p '" + dir / "root/proc/self" + "'").c_str()), 0);
    WriteText(dir / "root/proc/self/sessionid", "999");
    ScopedVariable runtime("XDG_RUNTIME_DIR", (dir / "run").c_str());
    // With both of these removed, DISPLAY alone decides the desktop. The later setenv and unsetenv
    // calls are undone too, since the destructors restore the values found here.
    ScopedVariable session("XDG_SESSION_ID", nullptr);
    ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    ScopedVariable display("DISPLAY", ":7");
    std::string const tag = std::to_string(getpid());
    auto take = [&](std::string const& name, ApplicationResource::InstanceType type)
    { return ApplicationResource::GlobalLock(String(name.c_str()), type); };

    // The colon of ":7" is replaced, which gives the suffix "-_7".
    EXPECT_TRUE(take("D" + tag, ApplicationResource::PER_DESKTOP));
    EXPECT_TRUE(Exists(dir / ("run/kalto-D" + tag + "-_7.lock")));
    unsetenv("DISPLAY");
    EXPECT_TRUE(take("N" + tag, ApplicationResource::PER_DESKTOP));
    EXPECT_TRUE(Exists(dir / ("run/kalto-N" + tag + "-Win9x.lock")));
    setenv("XDG_SESSION_ID", "c2", 1);
    EXPECT_TRUE(take("S" + tag, ApplicationResource::PER_DESKTOP));
    EXPECT_TRUE(Exists(dir / ("run/kalto-S" + tag + "-c2.lock")));

    // Redirects the read of /proc/self/sessionid to the file written above. Its 999 is 0x3E7,
    // padded to 16 hexadecimal digits and appended without a dash. The root is set back at once,
    // before anything else reads through it.
    Platform::SetSystemRoot(dir / "root/");
    EXPECT_TRUE(take("L" + tag, ApplicationResource::PER_LOGON_SESSION));
    Platform::SetSystemRoot("/");
    EXPECT_TRUE(Exists(dir / ("run/kalto-L" + tag + "00000000000003E7.lock")));

    std::string const user = Str(ApplicationResource::OSUserName());
    EXPECT_TRUE(take("U" + tag, ApplicationResource::PER_USER));
    EXPECT_TRUE(Exists(dir / ("run/kalto-U" + tag + user + ".lock"))) << user;

    // Without a runtime folder the lock lives in a private folder of the user's cache.
    unsetenv("XDG_RUNTIME_DIR");
    ScopedVariable cache("XDG_CACHE_HOME", (dir / "cache").c_str());
    EXPECT_TRUE(take("C" + tag, ApplicationResource::NAME_ONLY));
    // A refusal here shows that the fallback file really locks and does not merely exist.
    EXPECT_FALSE(take("C" + tag, ApplicationResource::NAME_ONLY));
    struct stat st;
    ASSERT_EQ(stat((dir / "cache/KALTO").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A lock that cannot be made lets the program start and says why.
    KALTO::Testing::RecordingPipe log;
    // The log lives on the stack, so the pointer is cleared again before the ASSERT below, which
    // could leave the test early.
    ApplicationResource::process_log = &log;
    setenv("XDG_RUNTIME_DIR", (dir / "not-a-folder").c_str(), 1);
    EXPECT_TRUE(take("F" + tag, ApplicationResource::NAME_ONLY));
    // Succeeds a second time because no lock was made the first time; each attempt logs one call,
    // hence the two expected.
    EXPECT_TRUE(take("F" + tag, ApplicationResource::NAME_ONLY));
    ApplicationResource::process_log = nullptr;
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_NE(log.calls[0].find("Could not take the single-instance lock"), std::string::npos) << log.calls[0];
}

TEST(SingleInstance, WithoutWritableFoldersOneInstancePerUserStays)
{
    // No runtime folder and a home that cannot be written: the lock goes to a folder of the user's own
    // in the temporary folder, where every later start finds it.
    ScratchFolder dir;
    // A path that leads through a regular file cannot be created whatever the permissions are, so
    // this blocks the cache even for root.
    WriteText(dir / "blocker", "a file where the cache folder should be");
    mkdir((dir / "tmp").c_str(), 0700);
    ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedVariable cache("XDG_CACHE_HOME", (dir / "blocker").c_str());
    ScopedVariable temporary("TMPDIR", (dir / "tmp").c_str());
    std::string const name = "Unwritable" + std::to_string(getpid());
    EXPECT_TRUE(ApplicationResource::GlobalLock(String(name.c_str()), ApplicationResource::NAME_ONLY));
    EXPECT_FALSE(ApplicationResource::GlobalLock(String(name.c_str()), ApplicationResource::NAME_ONLY));
    EXPECT_EQ(KALTO::Testing::RunSelf({{ChildVariable, "lock"},
                                       {"KALTO_INSTANCE_TEST_LOCK", name.c_str()},
                                       {"XDG_RUNTIME_DIR", nullptr},
                                       {"XDG_CACHE_HOME", (dir / "blocker").c_str()},
                                       {"TMPDIR", (dir / "tmp").c_str()}}),
              0)
        << "another start of the user finds the name in use";
    std::string const folder = dir / ("tmp/kalto-" + std::to_string(geteuid()));
    struct stat st;
    // lstat does not follow links, so a symbolic link in place of the folder would fail the next
    // check.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(Exists(folder + "/kalto-" + name + ".lock"));

    // A folder of that name that others may enter is not used.
    ScratchFolder other;
    mkdir((other / "tmp").c_str(), 0700);
    std::string const open_folder = other / ("tmp/kalto-" + std::to_string(geteuid()));
    mkdir(open_folder.c_str(), 0777);
    // mkdir's mode is cut by the umask, 0777 becoming 0755 under 022, so chmod sets the open
    // permissions for certain.
    chmod(open_folder.c_str(), 0777);
    setenv("TMPDIR", (other / "tmp").c_str(), 1);
    EXPECT_TRUE(ApplicationResource::GlobalLock(String((name + "-open").c_str()), ApplicationResource::NAME_ONLY));
    EXPECT_FALSE(Exists(open_folder + "/kalto-" + name + "-open.lock"));
}

TEST(SingleInstance, CloseDeletesOnlyOurTemporaryFolder)
{
    Sandbox box;
    // The nested folder makes the deletion prove that it is recursive.
    Fill(box.app + "temp/sub/");
    Fill(box.app + "user_settings/");
    EXPECT_EQ(box.run("close"), 0);
    EXPECT_FALSE(Exists(box.app + "temp"));
    EXPECT_TRUE(Exists(box.app + "user_settings/file.txt"));
    EXPECT_FALSE(Exists(box.record)) << "nothing was relaunched";
}

TEST(SingleInstance, CloseRemovesATemporarySessionFolder)
{
    Sandbox box;
    // A home whose data folder cannot be made: the session lives in a private folder of TMPDIR.
    WriteText(box.dir / "data-file", "x");
    std::string const blocked = box.dir / "data-file/";
    EXPECT_EQ(box.run("close-temporary", {{"XDG_DATA_HOME", blocked.c_str()}}), 0);
    std::string const user = ReadText(box.record + ".user");
    // rfind with position 0 tests only the start of the text. It is an ASSERT because the substr
    // below relies on this prefix.
    ASSERT_EQ(user.rfind(box.tmp + "kalto-", 0), 0u) << user;
    EXPECT_FALSE(Exists(user)) << "the session folder stayed after the exit";
    // Cuts the path at the first slash after TMPDIR: /s/tmp/kalto-x/a/ becomes /s/tmp/kalto-x.
    EXPECT_FALSE(Exists(user.substr(0, user.find('/', box.tmp.size())))) << "its private parent stayed";
}

TEST(SingleInstance, CloseEndsWithTheGivenStatus)
{
    Sandbox box;
    Fill(box.app + "temp/sub/");
    // 7 differs from the child's own statuses, so it can only come from the CloseApp argument.
    EXPECT_EQ(box.run("close-status"), 7);
    EXPECT_FALSE(Exists(box.app + "temp"));
}

TEST(SingleInstance, CloseWritesOutPendingConsoleLines)
{
    Sandbox box;
    EXPECT_EQ(box.run("close-buffered"), 7);
    EXPECT_EQ(ReadText(box.record + ".out"), "pending line\n");
}

TEST(SingleInstance, CloseRelaunchesWithTheArguments)
{
    Sandbox box;
    EXPECT_EQ(box.run("close-relaunch"), 0);
    // The quotes group "a b" into one argument and are not passed on themselves.
    EXPECT_EQ(box.relaunched(), "--open\na b\n");
}

TEST(SingleInstance, TemporaryFolderFallbackDeletesNothing)
{
    Sandbox box;
    // The user data folder cannot be made, so every program folder falls back to TMPDIR.
    WriteText(box.dir / "data-file", "x");
    std::string const blocked = box.dir / "data-file/";
    // These folders carry the names a reset would delete, but sit directly in TMPDIR, which other
    // programs share.
    Fill(box.tmp + "temp/");
    Fill(box.tmp + "user_settings/");
    Fill(box.tmp + "application_settings/");
    EXPECT_EQ(box.run("reset", {{"XDG_DATA_HOME", blocked.c_str()}}), 0);
    EXPECT_EQ(box.relaunched(), "--relaunch\n");
    for (char const* kept : {"temp/file.txt", "user_settings/file.txt", "application_settings/file.txt"})
        EXPECT_TRUE(Exists(box.tmp + kept)) << kept;
    EXPECT_NE(box.log().find("Not deleting " + box.tmp), std::string::npos) << box.log();
}

TEST(SingleInstance, FactoryResetRemovesOurTreeOnly)
{
    Sandbox box;
    Fill(box.app + "user_settings/");
    Fill(box.app + "application_settings/");
    Fill(box.app + "temp/");
    Fill(box.app + "Models/");
    Fill(box.data + "KALTO/Other_App/");
    Fill(box.dir / "outside/");
    // The reset has to remove the link itself without following it; outside/file.txt is checked
    // below for that.
    ASSERT_EQ(symlink((box.dir / "outside").c_str(), (box.app + "link").c_str()), 0);
    EXPECT_EQ(box.run("reset"), 0);
    EXPECT_EQ(box.relaunched(), "--relaunch\n");
    EXPECT_EQ(ReadText(box.record + ".hook"), "reset");
    EXPECT_FALSE(Exists(box.app));
    EXPECT_TRUE(Exists(box.data + "KALTO/Other_App/file.txt"));
    EXPECT_TRUE(Exists(box.dir / "outside/file.txt"));
}

TEST(SingleInstance, OwnTreeExcludesLinksAndTheTemporaryFolder)
{
    ScratchFolder dir;
    ScopedVariable data("XDG_DATA_HOME", (dir / "data").c_str());
    // Puts the temporary folder inside the application's own tree, so that lying below the tree is
    // not enough to count as inside.
    ScopedVariable tmp("TMPDIR", (dir / "data/KALTO/Tree_Test/tmp").c_str());
    TranslatedString const old_name = ApplicationResource::application_name.value;
    ApplicationResource::application_name.set(TranslatedString(String(), String("Tree Test")));
    std::string const app = dir / "data/KALTO/Tree_Test/";
    Fill(app + "real/");
    Fill(app + "tmp/");
    Fill(dir / "elsewhere/");
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (app + "link").c_str()), 0);
    // real/deeper/ does not exist and still counts as inside. Tree_Test_2 shares the leading text
    // but is another folder, and real/../../Other/ climbs out to KALTO/Other, so neither a plain
    // prefix comparison nor an unresolved path would do.
    struct Case
    {
        std::string path;
        bool inside;
    } const cases[] = {
        {app + "real/", true},
        {app + "real/deeper/", true},
        {app + "link/", false},
        {app + "link/below/", false},
        {app + "tmp/", false},
        {app, false}, // it holds the temporary folder
        {dir / "data/KALTO/Tree_Test_2/", false},
        {dir / "data/KALTO/", false},
        {app + "real/../../Other/", false},
        {"/", false},
    };
    // EXPECT rather than ASSERT, so a failing case does not skip the line that restores the name.
    for (Case const& c : cases)
        EXPECT_EQ(ApplicationResource::IsInsideOwnTree(File(String(c.path.c_str()))), c.inside) << c.path;
    ApplicationResource::application_name.set(old_name);
}
