/*
 * Runs the file copy engine and the path helpers below it against real files in scratch folders. A
 * copy test lays out a source, calls Copy with the source path, the destination folder, a new name
 * and an optional sink, then checks the returned code, what is on disk and whether temporaries
 * stayed behind. RecordingSink stores the engine's callbacks in order, so a test can look at the
 * progress afterwards or have the copy cancelled midway. The FileSystem tests cover temporary
 * names, the removal of stale ones, path resolution, folder listing and a close that reports sync
 * errors.
 */
#include "Base/Platform/CopyEngine.h"

#include "Base/Platform/FileSystem.h"
#include "Base/tests/FileTestSupport.h"

#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace KALTO;
using namespace KALTO::Platform;
using KALTO::Testing::Exists;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
// The first progress entry comes from start() and the last from finish(), so the number of entries
// is larger than the number of updateProgress calls.
struct RecordingSink : CopySink
{
    std::vector<double> progress;
    std::vector<unsigned int> actions;
    int cancel_after = -1; // cancel once this many progress reports were seen
    bool finished = false;

    void start() override { progress.push_back(0.0); }
    void setOperation(unsigned int action) override { actions.push_back(action); }
    void updateProgress(std::uint64_t total, std::uint64_t done) override
    {
        // A total of zero is stored as NaN, which compares unequal to every number and so cannot
        // pass for a real fraction.
        progress.push_back(total == 0 ? NAN : double(done) / double(total));
    }
    void finish() override
    {
        finished = true;
        progress.push_back(1.0);
    }
    // The sign is tested first, so the default of -1 never cancels. The count includes the entry
    // from start(): with cancel_after at 2 the answer turns true once a third entry is stored.
    bool cancelRequested() override { return cancel_after >= 0 && int(progress.size()) > cancel_after; }
};

std::string Big(std::size_t size)
{
    std::string text(size, 0);
    // The term i * 7 runs through all 256 byte values before it repeats, and i / 4096 shifts the
    // pattern by one on each page. Byte 0 is 0 and byte 4096 is 1, so neighbouring pages differ
    // and a page copied twice or left out shows up in the comparison.
    for (std::size_t i = 0; i < size; ++i)
        text[i] = char(i * 7 + i / 4096);
    return text;
}
} // namespace

TEST(CopyEngine, CopiesAFileUnderANewNameAndReplacesTheTarget)
{
    ScratchFolder dir;
    WriteText(dir / "a.txt", "alpha");
    // chmod is not subject to the umask, so the source has exactly this mode, and the check on
    // b.txt below shows that the copy took it over.
    chmod((dir / "a.txt").c_str(), 0640);
    // The old text has 26 characters and the new one 5, so writing over it without truncation
    // would leave a visible tail.
    WriteText(dir / "b.txt", "old content that is longer");
    RecordingSink sink;
    EXPECT_EQ(CopyEngine::Copy(dir / "a.txt", dir.path(), "b.txt", &sink), CopyEngine::Success);
    EXPECT_EQ(ReadText(dir / "b.txt"), "alpha");
    struct stat st;
    ASSERT_EQ(stat((dir / "b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(sink.actions, std::vector<unsigned int>{CopyEngine::ActionCopying});
    // front() and back() are undefined on an empty vector, so the size is asserted first.
    ASSERT_GE(sink.progress.size(), 2u);
    EXPECT_EQ(sink.progress.front(), 0.0);
    EXPECT_EQ(sink.progress.back(), 1.0);
    EXPECT_TRUE(sink.finished);
    EXPECT_EQ(Testing::CountTemporaries(dir.path()), 0);
}

TEST(CopyEngine, CopiesEmptyFilesAndFoldersWithAndWithoutASink)
{
    ScratchFolder dir;
    WriteText(dir / "empty", "");
    mkdir((dir / "out").c_str(), 0755);
    // An empty new name keeps the name of the source, here out/empty, and a null sink is accepted.
    EXPECT_EQ(CopyEngine::Copy(dir / "empty", dir / "out", "", nullptr), CopyEngine::Success);
    EXPECT_TRUE(Exists(dir / "out/empty"));

    RecordingSink sink;
    mkdir((dir / "tree").c_str(), 0755);
    EXPECT_EQ(CopyEngine::Copy(dir / "tree", dir / "out", "", &sink), CopyEngine::Success);
    EXPECT_TRUE(Exists(dir / "out/tree"));
}

TEST(CopyEngine, CopiesTreesWithDotEntriesAndKeepsLinksAsLinks)
{
    ScratchFolder dir;
    ScratchFolder outside;
    WriteText(outside / "keep.txt", "outside");
    mkdir((dir / "src").c_str(), 0755);
    mkdir((dir / "src/.git").c_str(), 0755);
    WriteText(dir / "src/.git/HEAD", "ref");
    mkdir((dir / "src/sub").c_str(), 0700);
    WriteText(dir / "src/sub/f.bin", Big(5000));
    // The link leads to a folder outside the source. Following it would turn the link into a real
    // folder in the copy, with keep.txt inside.
    ASSERT_EQ(symlink(outside.path().c_str(), (dir / "src/link").c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer comes. The copy has to pass over
    // it, and still counts as a success.
    ASSERT_EQ(mkfifo((dir / "src/fifo").c_str(), 0600), 0);

    EXPECT_EQ(CopyEngine::Copy(dir / "src/", dir.path(), "dst", nullptr), CopyEngine::Success);
    EXPECT_EQ(ReadText(dir / "dst/.git/HEAD"), "ref");
    EXPECT_EQ(ReadText(dir / "dst/sub/f.bin"), Big(5000));
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the folder behind it.
    ASSERT_EQ(lstat((dir / "dst/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((dir / "dst/sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(Exists(dir / "dst/fifo"));
    EXPECT_FALSE(Exists(outside / "keep.txt/x"));
    EXPECT_EQ(Testing::CountTemporaries(dir.path()), 0);
}

TEST(CopyEngine, ReportsTheErrorsOfTheCopyTable)
{
    ScratchFolder dir;
    mkdir((dir / "src").c_str(), 0755);
    WriteText(dir / "src/a", "a");
    WriteText(dir / "file", "f");
    mkdir((dir / "folder").c_str(), 0755);

    EXPECT_EQ(CopyEngine::Copy(dir / "missing", dir.path(), "x", nullptr), CopyEngine::SourceNotFound);
    // A folder copied into itself would meet its own copy while it is being walked, so this has a
    // code of its own. It differs from the next case, where source and target are the same path.
    EXPECT_EQ(CopyEngine::Copy(dir / "src", dir / "src", "inner", nullptr), CopyEngine::DestinationSubtree);
    EXPECT_EQ(CopyEngine::Copy(dir / "src", dir.path(), "src", nullptr), CopyEngine::SameFile);
    EXPECT_EQ(CopyEngine::Copy(dir / "src", dir.path(), "file", nullptr), CopyEngine::FolderOntoFile);
    EXPECT_EQ(CopyEngine::Copy(dir / "file", dir.path(), "folder", nullptr), CopyEngine::FileOntoFolder);
    EXPECT_EQ(CopyEngine::Copy(dir / "file", dir / "nowhere", "x", nullptr), CopyEngine::DestinationNotFound);
    // A name of 300 characters is above the usual limit of 255 bytes for one path component.
    EXPECT_EQ(CopyEngine::Copy(dir / "file", dir.path(), std::string(300, 'n'), nullptr), CopyEngine::PathTooDeep);
    // The source of the failed copies above must come through them unchanged.
    EXPECT_EQ(ReadText(dir / "file"), "f");

    // Root passes over permission bits, so these two failures can only be provoked as an ordinary
    // user.
    if (geteuid() != 0)
    {
        chmod((dir / "src/a").c_str(), 0);
        EXPECT_EQ(CopyEngine::Copy(dir / "src/a", dir.path(), "b", nullptr), CopyEngine::AccessDeniedSource);
        // Mode 0500 still lets the folder be listed and entered, but no new entry can be created
        // in it.
        chmod((dir / "folder").c_str(), 0500);
        EXPECT_EQ(CopyEngine::Copy(dir / "file", dir / "folder", "b", nullptr), CopyEngine::AccessDeniedDestination);
        chmod((dir / "folder").c_str(), 0755);
    }

    EXPECT_EQ(CopyEngine::CodeOfError(ENOSPC, false), CopyEngine::DiskFull);
    EXPECT_EQ(CopyEngine::CodeOfError(EFBIG, false), CopyEngine::FileTooLarge);
    // EIO comes back as its own number and not as one of the named codes, so callers must expect
    // plain errno values too.
    EXPECT_EQ(CopyEngine::CodeOfError(EIO, true), std::uint32_t(EIO));
}

TEST(CopyEngine, ACancelStopsBetweenBlocksAndLeavesTheOldTarget)
{
    ScratchFolder dir;
    // The size has to span several blocks. If the engine's blocks grew until the file fitted into
    // one, the copy could be over before the cancel is seen.
    WriteText(dir / "big", Big(9u << 20)); // three blocks
    WriteText(dir / "target", "previous");
    RecordingSink sink;
    sink.cancel_after = 2; // after the start and the first block
    EXPECT_EQ(CopyEngine::Copy(dir / "big", dir.path(), "target", &sink), CopyEngine::UserCancelled);
    // The target keeps its old content and no temporary remains, so a cancelled copy leaves the
    // folder as it was.
    EXPECT_EQ(ReadText(dir / "target"), "previous");
    EXPECT_EQ(Testing::CountTemporaries(dir.path()), 0);
    // finish() is called after a cancel as well, so a sink can rely on it to end what start()
    // began.
    EXPECT_TRUE(sink.finished);
}

TEST(CopyEngine, CopiesBetweenFileSystems)
{
    ScratchFolder here(".");
    ScratchFolder shm("/dev/shm");
    struct stat a, b;
    ASSERT_EQ(stat(here.path().c_str(), &a), 0);
    ASSERT_EQ(stat(shm.path().c_str(), &b), 0);
    // Equal device numbers mean that nothing would cross a file system boundary, and the test
    // would prove nothing.
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "the build folder and /dev/shm are on one file system";
    WriteText(here / "f", Big(6u << 20));
    RecordingSink sink;
    EXPECT_EQ(CopyEngine::Copy(here / "f", shm.path(), "g", &sink, true), CopyEngine::Success);
    EXPECT_EQ(ReadText(shm / "g"), Big(6u << 20));
    EXPECT_GE(sink.progress.size(), 4u); // start, two blocks, finish
}

TEST(FileSystem, TemporaryNamesAreHiddenBesideTheTargetAndFitTheNameLimit)
{
    std::string const name = TemporaryNameBeside("/a/b/report.txt");
    // rfind with position 0 can only match at the start, which makes it a prefix test.
    EXPECT_EQ(name.rfind("/a/b/.report.txt.", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_NE(name, TemporaryNameBeside("/a/b/report.txt"));
    // The file name alone already uses all 255 bytes, so the helper must shorten it to make room
    // for the dot and the suffix. Taking off 3 removes "/x/" from the count.
    std::string const long_name = TemporaryNameBeside("/x/" + std::string(255, 'z'));
    EXPECT_LE(long_name.size() - 3, 255u);
}

TEST(FileSystem, StaleTemporariesOfAnyNameGoWhenTheirWriterIsGone)
{
    ScratchFolder dir;
    pid_t const gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is reaped, an ended child still holds its process id. Only after this wait does the
    // id stand for no process.
    waitpid(gone, nullptr, 0);
    std::string const hex(32, 'a');
    std::string const dead = "." + std::to_string(gone) + "." + hex + ".tmp";
    std::string const alive = "." + std::to_string(getpid()) + "." + hex + ".tmp";
    // Only the two names with the dead id go. The others stay for different reasons: a living
    // writer, no leading dot, no process id, or 33 characters ending in a z where 32 hex digits
    // belong.
    for (std::string const& name : {".most_recent_1.kto" + dead, ".most_recent_2.kto" + dead, ".x" + alive,
                                    std::string("plain.kto"), ".no_pid." + hex + ".tmp", ".bad.12." + hex + "z.tmp"})
        WriteText(dir / name, "t");
    // The name has the stale form, but this is a folder, and the cleanup leaves folders alone.
    mkdir((dir / (".folder" + dead)).c_str(), 0755);
    RemoveStaleTemporariesIn(dir.path());
    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(ListFolder(dir.path().c_str(), entries, true), 0);
    std::vector<std::string> left;
    for (auto const& entry : entries)
        left.push_back(entry.name);
    // The listing is sorted by byte value, so the names that begin with a dot come before
    // plain.kto.
    EXPECT_EQ(left, (std::vector<std::string>{".bad.12." + hex + "z.tmp", ".folder" + dead, ".no_pid." + hex + ".tmp",
                                              ".x" + alive, "plain.kto"}));
}

TEST(FileSystem, ResolvedPathsFollowLinksDotsAndMissingParts)
{
    ScratchFolder dir;
    mkdir((dir / "d").c_str(), 0755);
    ASSERT_EQ(symlink((dir / "d").c_str(), (dir / "to_d").c_str()), 0);
    // The scratch folder may itself lie behind a link, so the expected value is resolved too.
    std::string const real = ResolvedPath(dir / "d");
    EXPECT_EQ(ResolvedPath(dir / "to_d/"), real);
    // The part x does not exist, yet the dots after it still cancel it. The next check keeps
    // missing parts and drops the trailing slash.
    EXPECT_EQ(ResolvedPath(dir / "d/x/.."), real);
    EXPECT_EQ(ResolvedPath(dir / "to_d/missing/deeper/"), real + "/missing/deeper");
    EXPECT_EQ(ResolvedPath("/"), "/");
    // With a trailing slash the system would follow the link and see a folder, so IsLink has to
    // look past the slash.
    EXPECT_TRUE(IsLink((dir / "to_d/").c_str()));
    EXPECT_FALSE(IsLink((dir / "d").c_str()));
}

TEST(FileSystem, ListsFoldersSortedWithOrWithoutDotNames)
{
    ScratchFolder dir;
    WriteText(dir / "b", "");
    WriteText(dir / "a", "xy");
    WriteText(dir / ".hidden", "");
    mkdir((dir / "c").c_str(), 0755);
    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(ListFolder(dir.path().c_str(), entries, false), 0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[0].status.size, 2u);
    EXPECT_TRUE(entries[2].status.is_directory);
    // Emptied so that the count of 4 can only come from the second listing.
    entries.clear();
    ASSERT_EQ(ListFolder(dir.path().c_str(), entries, true), 0);
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_EQ(ListFolder((dir / "none").c_str(), entries, true), ENOENT);
}

TEST(FileSystem, DurableCloseReportsAFailedSync)
{
    ScratchFolder dir;
    int error = 0;
    std::FILE* stream = CreateExclusiveStream((dir / "f").c_str(), "wb", nullptr, error);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(CreateExclusiveStream((dir / "f").c_str(), "wb", nullptr, error), nullptr);
    EXPECT_EQ(error, EEXIST);
    std::fputs("data", stream);
    // The hook stands in for the real sync and its return value is taken as the error number. It
    // is not tied to a stream, so it must be reset below or later tests would see failing syncs as
    // well.
    SetSyncHook([](int) { return EIO; });
    EXPECT_EQ(CloseStreamDurably(stream), EIO);
    SetSyncHook(nullptr);
}
