/*
 * Runs the file operations of File against a real file system: opening, writing, replacing,
 * copying, moving, deleting and listing, along with the error texts and folder listings beneath
 * them. The fixture gives each of its tests an empty folder and makes it the user data folder, so
 * temporary files land inside it. Failures are checked by kind through KindOf or by their English
 * text. Several tests fork a child that is killed or limited in the middle of its work, and the
 * parent then checks what is left on disk. The rule behind most of them is that a target shows its
 * old content or the complete new one.
 */
#include "Base/Application/FileResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Files/FileErrorTexts.h"
#include "Base/Platform/CopyEngine.h"
#include "Base/Platform/FileSystem.h"
#include "Base/tests/FileTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace KALTO;
using KALTO::Testing::Exists;
using KALTO::Testing::ReadText;
using KALTO::Testing::RecordingPipe;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
std::string Str(String const& s)
{
    return std::string(s.c_str(), s.size());
}

File F(std::string const& path)
{
    return File(String(path.c_str()));
}

std::string English(Exception const& e)
{
    return Str(e.message().translation());
}

/// Every test works in a fresh folder that also serves as the user data folder.
class FileOperations : public ::testing::Test
{
  protected:
    // This setting is process-wide. The folder is built before SetUp and removed after TearDown,
    // which clears the setting in between, so it does not outlast the folder.
    void SetUp() override { FileResource::SetPathToUserDynamicResources(F(dir.path())); }
    void TearDown() override { FileResource::SetPathToUserDynamicResources(File()); }

    std::string path(std::string const& name) const { return dir / name; }

    ScratchFolder dir;
};

// Runs the action and gives the kind of FileException it threw, or -1 when it threw nothing.
// Exceptions of other types pass through and fail the test.
template <class F> FileException::ExceptionType KindOf(F&& action)
{
    try
    {
        action();
    }
    catch (FileException const& e)
    {
        return e.type();
    }
    return FileException::ExceptionType(-1);
}
} // namespace

TEST_F(FileOperations, OpeningChecksModesAndExistence)
{
    File missing = F(path("none.txt"));
    EXPECT_EQ(KindOf([&] { missing.open(File::READ_BINARY); }), FileException::FILE_DOES_NOT_EXIST);
    EXPECT_EQ(KindOf([&] { missing.open(File::READ_TEXT_SHARED); }), FileException::FILE_DOES_NOT_EXIST);
    EXPECT_EQ(KindOf([&] { missing.open(File::READ_TEXT_COPY); }), FileException::FILE_DOES_NOT_EXIST);
    // The file is missing as well, but the unknown mode decides the kind reported.
    EXPECT_EQ(KindOf([&] { missing.open(File::OpenMode(9)); }), FileException::FILE_CREATION_FAILED);

    // Opening for writing creates the missing folders a and a/b.
    File deep = F(path("a/b/c.txt"));
    deep.open(File::WRITE_TEXT);
    EXPECT_TRUE(deep << String("line\n"));
    // The refused second open must leave the first stream in working order, since its text is read
    // back after the close.
    EXPECT_EQ(KindOf([&] { deep.open(File::READ_TEXT); }), FileException::FILE_ALREADY_OPEN);
    deep.close();
    EXPECT_EQ(ReadText(path("a/b/c.txt")), "line\n");
    // Appending makes no sense for a reading mode and is refused, although the file exists.
    EXPECT_EQ(KindOf([&] { deep.open(File::READ_TEXT, true); }), FileException::FILE_CREATION_FAILED);

    deep.open(File::WRITE_TEXT, true);
    deep << String("more\n");
    deep.close();
    EXPECT_EQ(ReadText(path("a/b/c.txt")), "line\nmore\n");

    // Root passes permission checks, so the open would succeed there.
    if (geteuid() != 0)
    {
        chmod(path("a/b/c.txt").c_str(), 0);
        try
        {
            deep.open(File::READ_TEXT);
            FAIL();
        }
        catch (FileException const& e)
        {
            // A failure reported by the system has the generic kind; the reason is found in the
            // message.
            EXPECT_EQ(e.type(), FileException::GENERIC_FILE_EXCEPTION);
            EXPECT_NE(English(e).find("Permission denied"), std::string::npos);
        }
    }
}

TEST_F(FileOperations, StreamsWriteValuesAndReadWholeFiles)
{
    File file = F(path("values.bin"));
    file.open(File::WRITE_BINARY);
    // Values are written as raw bytes: 8 for the double, 4 for the float and 2 from the buffer,
    // which makes the 14 checked below.
    EXPECT_TRUE(file << 1.5);
    EXPECT_TRUE(file << 2.5f);
    Buffer<unsigned char> bytes;
    bytes.add(0);
    bytes.add(7);
    EXPECT_TRUE(file << bytes);
    file.close();
    // Writing to a closed file is reported by the result, not by an exception.
    EXPECT_FALSE(file << String("closed"));

    Buffer<unsigned char> const data = F(path("values.bin")).getData();
    ASSERT_EQ(data.size(), 14u);
    double d;
    // Copied out byte by byte, because the buffer need not be aligned for a double.
    std::memcpy(&d, data.data(), 8);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(data[13], 7);
    EXPECT_TRUE(F(path("values.bin")).hasNullBytes(100));
    WriteText(path("text"), "abc");
    EXPECT_FALSE(F(path("text")).hasNullBytes(100));
    WriteText(path("empty"), "");
    EXPECT_FALSE(F(path("empty")).hasNullBytes(100));
    EXPECT_EQ(F(path("empty")).getData().size(), 0u);

    // Byte counts are 32-bit: a file of 4 GiB is refused instead of read cut short.
    WriteText(path("huge"), "");
    // Extends the file to 4294967296 bytes, one more than a 32-bit count can hold. On file systems
    // with sparse files the gap takes up almost no space.
    ASSERT_EQ(truncate(path("huge").c_str(), off_t(1) << 32), 0);
    File huge = F(path("huge"));
    EXPECT_EQ(KindOf([&] { huge.getData(); }), FileException::FILE_NOT_SUPPORTED);
    // The refusal must also close the file that getData had opened.
    EXPECT_FALSE(huge.isOpen());
}

TEST_F(FileOperations, ReplacingModesChangeTheFileOnlyWhenComplete)
{
    WriteText(path("cfg.ini"), "old");
    // An unusual mode, to see that the new file takes over the permissions of the one it replaces.
    chmod(path("cfg.ini").c_str(), 0640);
    {
        File file = F(path("cfg.ini"));
        file.open(File::WRITE_TEXT_REPLACE);
        file << String("new content");
        // After the flush the text is in the temporary file, and the target must still show the
        // old content.
        file.flush();
        EXPECT_EQ(ReadText(path("cfg.ini")), "old");
        EXPECT_EQ(Testing::CountTemporaries(dir.path()), 1); // beside the target, hidden
        // Destroyed without close(): the destructor closes and replaces.
    }
    EXPECT_EQ(ReadText(path("cfg.ini")), "new content");
    EXPECT_EQ(Testing::CountTemporaries(dir.path()), 0);
    struct stat st;
    ASSERT_EQ(stat(path("cfg.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    File append = F(path("cfg.ini"));
    // Appending in a replacing mode has to begin with the old content, since the finished
    // temporary takes the place of the whole file.
    append.open(File::WRITE_BINARY_REPLACE, true);
    append << String(" + more");
    append.close();
    EXPECT_EQ(ReadText(path("cfg.ini")), "new content + more");

    File missing = F(path("missing.ini"));
    // With appending there must be a file to start from. Without it, as below, a missing file and
    // its folder are created.
    EXPECT_EQ(KindOf([&] { missing.open(File::WRITE_BINARY_REPLACE, true); }), FileException::FILE_DOES_NOT_EXIST);

    File fresh = F(path("sub/new.ini"));
    fresh.open(File::WRITE_TEXT_REPLACE);
    fresh << String("x");
    fresh.close();
    EXPECT_EQ(ReadText(path("sub/new.ini")), "x");
}

TEST_F(FileOperations, AFailedSyncAtCloseKeepsTheOriginal)
{
    WriteText(path("keep.txt"), "original bytes");
    File file = F(path("keep.txt"));
    file.open(File::WRITE_TEXT_REPLACE);
    file << String("replacement");
    // From here on each sync reports EIO, as a failing disk would. The hook is process-wide, so it
    // is removed right after the close.
    Platform::SetSyncHook([](int) { return EIO; });
    EXPECT_EQ(KindOf([&] { file.close(); }), FileException::GENERIC_FILE_EXCEPTION);
    Platform::SetSyncHook(nullptr);
    // A close that throws still leaves the file closed, and its temporary is removed.
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(ReadText(path("keep.txt")), "original bytes");
    EXPECT_EQ(Testing::CountTemporaries(dir.path()), 0);
}

TEST_F(FileOperations, AFailedWriteAtCloseKeepsTheOriginal)
{
    std::string const original(100, 'o');
    WriteText(path("keep.bin"), original);
    // The limit set below holds for a whole process and cannot be raised again without privilege,
    // so a child takes it on.
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The file-size limit makes the buffered writes fail when they reach the disk.
        signal(SIGXFSZ, SIG_IGN);
        // Writing past 4096 bytes now fails with EFBIG, because the signal that would end the
        // process is ignored. The 100000 bytes go well beyond that.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Stays 1 unless the expected exception arrives.
        int code = 1;
        try
        {
            File file = F(path("keep.bin"));
            file.open(File::WRITE_BINARY_REPLACE);
            file << String(std::string(100000, 'n').c_str());
            file.close();
        }
        catch (FileException const&)
        {
            code = 0;
        }
        // _exit keeps the child from returning into the test framework, where it would tear down
        // the fixture and delete the folder the parent still needs.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "close() did not throw";
    EXPECT_EQ(ReadText(path("keep.bin")), original);
    EXPECT_EQ(Testing::CountTemporaries(dir.path()), 0);
}

TEST_F(FileOperations, AKilledWriterLeavesTheOldContent)
{
    WriteText(path("state.txt"), "old state");
    // Over this pipe the child reports that its temporary file is written. Without it the kill
    // could come before there is anything to leave behind.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        File file = F(path("state.txt"));
        file.open(File::WRITE_TEXT_REPLACE);
        file << String("half of the new st");
        file.flush();
        char const c = 'x';
        if (write(ready[1], &c, 1) != 1)
            _exit(2);
        // Holds the file open and unfinished until the signal comes.
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    // Waits until the child is really gone before the files are examined.
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(ReadText(path("state.txt")), "old state");
}

TEST_F(FileOperations, LeftoversOfKilledWritersGoWhenTheTargetIsReplacedAgain)
{
    WriteText(path("state.txt"), "old state");
    WriteText(path("other.txt"), "other");
    // Writers still alive when the test ends early are stopped all the same.
    struct Writers
    {
        // An ASSERT that fails returns from the test at once, so stopping the children is left to
        // this destructor. Those stopped earlier have been taken off the list.
        std::vector<pid_t> alive;
        ~Writers()
        {
            for (pid_t child : alive)
            {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
    } writers;
    // A writer that has its temporary open and waits to be killed.
    auto startWriter = [&](std::string const& name)
    {
        int ready[2];
        // ASSERT macros return without a value and cannot be used in a lambda that returns one,
        // hence EXPECT.
        EXPECT_EQ(pipe(ready), 0);
        pid_t const child = fork();
        if (child == 0)
        {
            File file = F(path(name));
            file.open(File::WRITE_TEXT_REPLACE);
            file << String("half of the new st");
            file.flush();
            char const c = 'x';
            if (write(ready[1], &c, 1) != 1)
                _exit(2);
            pause();
            _exit(0);
        }
        writers.alive.push_back(child);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        close(ready[1]);
        return child;
    };
    // The wait is part of stopping: a killed process keeps its process id until its parent has
    // collected it, and could still pass for a running writer.
    auto stop = [&](pid_t child)
    {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        writers.alive.erase(std::find(writers.alive.begin(), writers.alive.end(), child));
    };
    // Lists the temporaries of one target. For state.txt these are names that begin with
    // ".state.txt." and end in ".tmp"; they start with a dot, so the listing is asked for hidden
    // entries.
    auto temporaries = [&](std::string const& name)
    {
        std::vector<std::string> found;
        std::vector<Platform::DirectoryEntry> entries;
        Platform::ListFolder(dir.path().c_str(), entries, true);
        for (Platform::DirectoryEntry const& entry : entries)
            if (entry.name.rfind("." + name + ".", 0) == 0 && entry.name.size() > 4 &&
                entry.name.compare(entry.name.size() - 4, 4, ".tmp") == 0)
                found.push_back(entry.name);
        return found;
    };
    // One complete replacing write, which is what clears away leftovers.
    auto replace = [&](std::string const& name, char const* text)
    {
        File file = F(path(name));
        file.open(File::WRITE_TEXT_REPLACE);
        file << String(text);
        file.close();
    };

    // A writer still at work, then one killed while it works.
    pid_t const running = startWriter("state.txt");
    pid_t const killed = startWriter("state.txt");
    std::vector<std::string> const both = temporaries("state.txt");
    ASSERT_EQ(both.size(), 2u);
    stop(killed);
    // The name of a temporary contains its writer's process id between dots, so writer 1234 is
    // found by ".1234.". This tells the killed writer's file from the running one's.
    std::string left;
    for (std::string const& name : both)
        if (name.find("." + std::to_string(killed) + ".") != std::string::npos) // the writer is named
            left = name;
    ASSERT_FALSE(left.empty());
    // Leaves a dead writer's file beside another target, to see that replacing state.txt does not
    // touch it.
    pid_t const killedOther = startWriter("other.txt");
    stop(killedOther);
    // One of an older form, which tells no writer, stays as well.
    WriteText(path(".state.txt.0123456789abcdef0123456789abcdef.tmp"), "old form");

    replace("state.txt", "new state");
    EXPECT_EQ(ReadText(path("state.txt")), "new state");
    std::vector<std::string> const after = temporaries("state.txt");
    // The two left are the running writer's file and the old form. Removing the first would take
    // the file away from under a writer still at work.
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(std::count(after.begin(), after.end(), left), 0); // the killed writer's is gone
    EXPECT_TRUE(Testing::Exists(path(".state.txt.0123456789abcdef0123456789abcdef.tmp")));
    EXPECT_EQ(temporaries("other.txt").size(), 1u); // another target's stays until it is replaced

    // With its writer dead, the second temporary has become a leftover too, and the next
    // replacement removes it.
    stop(running);
    replace("state.txt", "newer state");
    EXPECT_EQ(temporaries("state.txt"), std::vector<std::string>{".state.txt.0123456789abcdef0123456789abcdef.tmp"});
    replace("other.txt", "other again");
    EXPECT_TRUE(temporaries("other.txt").empty());
}

TEST_F(FileOperations, CopyModesReadAPrivateCopy)
{
    WriteText(path("log.txt"), "line 1\n");
    File file = F(path("log.txt"));
    // The file is copied and the copy opened, so the rewriting below does not show in this stream.
    std::FILE* stream = file.open(File::READ_TEXT_COPY);
    WriteText(path("log.txt"), "rewritten\n");
    char buffer[32] = {};
    ASSERT_NE(std::fgets(buffer, sizeof buffer, stream), nullptr);
    EXPECT_STREQ(buffer, "line 1\n");
    Buffer<File> const copies = File::TempFileFolder().getChildren();
    ASSERT_EQ(copies.size(), 1u);
    // The copy keeps the ending of the original name; this form of getPath returns it with its
    // dot.
    EXPECT_EQ(Str(copies[0].getPath(8)), ".txt");
    file.close();
    // Closing also deletes the private copy.
    EXPECT_EQ(File::TempFileFolder().getChildren().size(), 0u);
    EXPECT_EQ(Str(File::TempFileFolder().getPath()), dir.path() + "temp/files/");
}

TEST_F(FileOperations, CreatingFilesAndFolderChains)
{
    File file = F(path("x/y/z.txt"));
    file.create();
    EXPECT_EQ(ReadText(path("x/y/z.txt")), "");
    WriteText(path("x/y/z.txt"), "kept");
    // On an existing file create changes nothing, whether or not the flag is given.
    file.create();
    file.create(true);
    EXPECT_EQ(ReadText(path("x/y/z.txt")), "kept");
    // The closing slash is what makes this a folder and not a file named q.
    F(path("p/q/")).create();
    EXPECT_TRUE(F(path("p/q/")).exists());
    // A relative path is refused, while the root folder below exists already and needs no work.
    EXPECT_EQ(KindOf([] { File("relative.txt").create(); }), FileException::FILE_CREATION_FAILED);
    EXPECT_NO_THROW(File("/").create());
    EXPECT_EQ(KindOf([&] { F(path("none")).throwIfNotExist(); }), FileException::FILE_DOES_NOT_EXIST);
}

TEST_F(FileOperations, DeletingATreeTakesDotEntriesButNeverFollowsLinks)
{
    // Stands for data reached through a link. It lies outside the tree and must survive both
    // deletions.
    ScratchFolder outside;
    WriteText(outside / "precious", "keep");
    mkdir(path("tree").c_str(), 0755);
    mkdir(path("tree/.git").c_str(), 0755);
    WriteText(path("tree/.git/config"), "x");
    WriteText(path("tree/.hidden"), "x");
    mkdir(path("tree/sub").c_str(), 0755);
    WriteText(path("tree/sub/f"), "x");
    ASSERT_EQ(symlink(outside.path().c_str(), path("tree/link").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), path("toplink").c_str()), 0);

    // Removes .git and .hidden along with the visible entries. If dot entries were passed over,
    // the folder could not be removed for not being empty.
    F(path("tree/")).deleteFile();
    EXPECT_FALSE(Exists(path("tree")));
    EXPECT_EQ(ReadText(outside / "precious"), "keep");

    F(path("toplink/")).deleteFile(); // a link named as a folder: the link goes
    EXPECT_FALSE(Exists(path("toplink")));
    EXPECT_EQ(ReadText(outside / "precious"), "keep");

    // A missing file counts as deleted, whereas a missing folder is an error.
    EXPECT_NO_THROW(F(path("none.txt")).deleteFile());
    EXPECT_EQ(KindOf([&] { F(path("none/")).deleteFile(); }), FileException::FILE_DOES_NOT_EXIST);
}

TEST_F(FileOperations, CopyingFilesAndFolders)
{
    WriteText(path("a.txt"), "alpha");
    WriteText(path("b.txt"), "beta");
    File a = F(path("a.txt"));
    // Copying a file onto itself succeeds and leaves it alone.
    EXPECT_TRUE(a.copyTo(a, true));
    // Without overwriting, an existing target is kept and the result is still true, so true does
    // not mean that anything was copied.
    EXPECT_TRUE(a.copyTo(F(path("b.txt")), false));
    EXPECT_EQ(ReadText(path("b.txt")), "beta");
    EXPECT_TRUE(a.copyTo(F(path("b.txt")), true));
    EXPECT_EQ(ReadText(path("b.txt")), "alpha");
    EXPECT_TRUE(a.copyTo(F(path("new/dir/c.txt")), false));
    EXPECT_EQ(ReadText(path("new/dir/c.txt")), "alpha");

    // The content of the source goes straight into the destination: new/dir/c.txt arrives as
    // copy/dir/c.txt.
    EXPECT_TRUE(F(path("new/")).copyTo(F(path("copy/")), true));
    EXPECT_EQ(ReadText(path("copy/dir/c.txt")), "alpha");

    EXPECT_EQ(KindOf([&] { F(path("missing")).copyTo(F(path("x")), true); }), FileException::FILE_DOES_NOT_EXIST);
    try
    {
        // The destination lies inside the source, so a copy would keep finding its own output.
        F(path("new/")).copyTo(F(path("new/dir/inner/")), true);
        FAIL();
    }
    catch (FileException const& e)
    {
        EXPECT_NE(English(e).find("File could not be copied: The destination is a sub-tree of the source"),
                  std::string::npos);
        // The exception names the destination, not the source.
        EXPECT_EQ(Str(e.file().getPath()), path("new/dir/inner/"));
    }
}

TEST_F(FileOperations, CopyProgressAndCancel)
{
    WriteText(path("small"), "data");
    RecordingPipe pipe;
    EXPECT_TRUE(F(path("small")).copyTo(F(path("small2")), true, LogPtr(&pipe)));
    // Four bytes are copied without a progress report in between; the log still gets its opening
    // calls and the message.
    EXPECT_TRUE(pipe.progress_values.empty());
    EXPECT_TRUE(pipe.cancels.empty());
    EXPECT_NE(std::find(pipe.calls.begin(), pipe.calls.end(), "message Copying File Item @10"), pipe.calls.end());
    EXPECT_EQ(pipe.calls.front(), "add progress 1.000000");
    EXPECT_EQ(pipe.calls[1], "set 0.000000");

    // 10485760 bytes, enough for progress to be reported during the copy, which is the moment the
    // pipe asks to cancel.
    WriteText(path("big"), std::string(10u << 20, 'b'));
    WriteText(path("target"), "old");
    RecordingPipe cancelling;
    cancelling.cancel_on_progress = true;
    try
    {
        F(path("big")).copyTo(F(path("target")), true, LogPtr(&cancelling));
        FAIL();
    }
    catch (FileException const& e)
    {
        EXPECT_NE(English(e).find("File could not be copied: User cancelled job"), std::string::npos);
    }
    // A cancelled copy leaves the existing target as it was and no temporary beside it.
    EXPECT_EQ(ReadText(path("target")), "old");
    EXPECT_EQ(Testing::CountTemporaries(dir.path()), 0);
}

TEST_F(FileOperations, MovingFilesAndFolders)
{
    WriteText(path("a.txt"), "alpha");
    WriteText(path("b.txt"), "beta");
    File a = F(path("a.txt"));
    File b = F(path("b.txt"));
    EXPECT_TRUE(a.moveTo(a, true));
    // As with copying, the result is true although the target exists and nothing is moved.
    EXPECT_TRUE(a.moveTo(b, false));
    EXPECT_EQ(ReadText(path("a.txt")), "alpha");
    RecordingPipe pipe;
    EXPECT_TRUE(a.moveTo(b, true, LogPtr(&pipe)));
    EXPECT_FALSE(Exists(path("a.txt")));
    EXPECT_EQ(ReadText(path("b.txt")), "alpha");
    // Moving a file within one file system is logged as a single message, without the progress
    // calls of a copy.
    ASSERT_EQ(pipe.calls.size(), 1u);
    EXPECT_EQ(pipe.calls[0], "string Moving " + path("a.txt") + " to " + path("b.txt") + " @10");

    mkdir(path("src").c_str(), 0755);
    // A folder beginning with a dot has to move with the rest.
    mkdir(path("src/.git").c_str(), 0755);
    WriteText(path("src/.git/HEAD"), "ref");
    WriteText(path("src/f"), "f");
    File src = F(path("src/"));
    File dst = F(path("dst/"));
    EXPECT_TRUE(src.moveTo(dst, true));
    EXPECT_FALSE(Exists(path("src")));
    EXPECT_EQ(ReadText(path("dst/.git/HEAD")), "ref");
    EXPECT_EQ(ReadText(path("dst/f")), "f");

    File missing = F(path("missing"));
    File target = F(path("t"));
    EXPECT_EQ(KindOf([&] { missing.moveTo(target, true); }), FileException::FILE_DOES_NOT_EXIST);
}

TEST_F(FileOperations, MovingBetweenFileSystems)
{
    // Two folders that are likely to be on different file systems. A rename cannot cross from one
    // to the other, so the move has to copy and then delete.
    ScratchFolder here(".");
    ScratchFolder shm("/dev/shm");
    struct stat a, b;
    ASSERT_EQ(stat(here.path().c_str(), &a), 0);
    ASSERT_EQ(stat(shm.path().c_str(), &b), 0);
    // Equal device numbers mean one file system, where a rename would do and the copying path
    // would go untested.
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "the build folder and /dev/shm are on one file system";
    WriteText(here / "f.txt", "moving");
    WriteText(shm / "f.txt", "replaced");
    File source = F(here / "f.txt");
    File destination = F(shm / "f.txt");
    EXPECT_TRUE(source.moveTo(destination, true));
    EXPECT_FALSE(Exists(here / "f.txt"));
    EXPECT_EQ(ReadText(shm / "f.txt"), "moving");

    mkdir((here / "tree").c_str(), 0755);
    WriteText(here / "tree/.dot", "d");
    // No closing slash here: what is on disk decides that this is a folder.
    File tree = F(here / "tree");
    File moved = F(shm / "tree");
    EXPECT_TRUE(tree.moveTo(moved, true));
    EXPECT_FALSE(Exists(here / "tree"));
    EXPECT_EQ(ReadText(shm / "tree/.dot"), "d");
    EXPECT_EQ(Testing::CountTemporaries(shm.path()), 0);
}

TEST_F(FileOperations, ListingChildren)
{
    mkdir(path("d").c_str(), 0755);
    WriteText(path("d/b.txt"), "bb");
    WriteText(path("d/a.csv"), "a");
    WriteText(path("d/.hidden"), "");
    mkdir(path("d/.git").c_str(), 0755);
    mkdir(path("d/sub").c_str(), 0755);
    WriteText(path("d/sub/c.txt"), "");
    ASSERT_EQ(symlink(path("d/sub").c_str(), path("d/link").c_str()), 0);

    Buffer<File> children = F(path("d/")).getChildren();
    // Six entries exist, but .hidden and .git are left out. The rest come sorted by name.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(Str(children[0].getPath()), path("d/a.csv"));
    EXPECT_EQ(Str(children[1].getPath()), path("d/b.txt"));
    EXPECT_EQ(Str(children[2].getPath()), path("d/link")); // a link is listed as a file
    EXPECT_EQ(Str(children[3].getPath()), path("d/sub/"));
    // Size and flags are taken from the cache that the listing has filled.
    EXPECT_EQ(children[1].currentCache().size, 2u);
    EXPECT_EQ(children[1].currentCache().flags, FileCachedData::CACHED | FileCachedData::EXISTS);
    EXPECT_EQ(children[3].currentCache().flags & FileCachedData::DIRECTORY, FileCachedData::DIRECTORY);

    try
    {
        F(path("d/b.txt")).getChildren();
        FAIL();
    }
    catch (FileException const& e)
    {
        EXPECT_NE(English(e).find("Tried to get children from non-directory file"), std::string::npos);
    }
    EXPECT_EQ(File().getChildren().size(), 1u);

    // The last argument limits the number of results: two files match, and a limit of 1 returns
    // one.
    EXPECT_EQ(F(path("d/")).getChildrenMatching(String("*.txt,*.csv"), false, 1).size(), 1u);
    EXPECT_EQ(F(path("d/")).getChildrenMatching(String("*.txt,*.csv"), false, 4294967294u).size(), 2u);
    Buffer<File> const deep = F(path("d/")).getChildrenMatching(String("*.txt"), true, 4294967294u);
    // The search goes down into sub but not through the link to it; otherwise c.txt would be found
    // a second time under d/link.
    ASSERT_EQ(deep.size(), 2u);
    EXPECT_EQ(Str(deep[1].getPath()), path("d/sub/c.txt"));
    Buffer<String> include;
    Buffer<String> exclude;
    // The empty include list lets everything in. Of a.csv, b.txt, link, sub/ and sub/c.txt the
    // pattern takes out the last two, which leaves 3.
    exclude.add(String("*/sub/*"));
    EXPECT_EQ(F(path("d/")).getChildrenMatching(include, exclude, true, 4294967294u).size(),
              3u); // sub/ and its file go
}

TEST_F(FileOperations, NamesAndTimes)
{
    WriteText(path("a.txt"), "");
    // Numbering starts at 2 and goes up to the first free name. A name that is not taken, such as
    // b.txt below, comes back unchanged.
    File const first = F(path("a.txt")).findNonExistingSuitableName();
    EXPECT_EQ(Str(first.getPath()), path("a(2).txt"));
    WriteText(path("a(2).txt"), "");
    EXPECT_EQ(Str(F(path("a.txt")).findNonExistingSuitableName().getPath()), path("a(3).txt"));
    EXPECT_EQ(Str(F(path("b.txt")).findNonExistingSuitableName().getPath()), path("b.txt"));

    // The result is just a name in the temporary folder with the original ending; no file is
    // created for it.
    File const temp = F(path("x.dat")).generateTempFile();
    EXPECT_EQ(Str(temp.getPath(2)), dir.path() + "temp/files/");
    EXPECT_EQ(Str(temp.getPath(8)), ".dat");
    EXPECT_FALSE(temp.exists());

    File file = F(path("a.txt"));
    Time const when(1234567890123000000ull);
    EXPECT_TRUE(file.updateAccessedTime(when));
    // A new object, so that the time does not come from anything the first one may remember.
    File fresh = F(path("a.txt"));
    EXPECT_EQ(fresh.getAccessTime(), when);
    EXPECT_EQ(KindOf([&] { F(path("none")).updateAccessedTime(); }), FileException::FILE_DOES_NOT_EXIST);

    file.makeReadOnly(true);
    struct stat st;
    ASSERT_EQ(stat(path("a.txt").c_str(), &st), 0);
    // Read-only clears the write bits of owner, group and others. After the way back only the
    // owner's bit is required.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    file.makeReadOnly(false);
    ASSERT_EQ(stat(path("a.txt").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

TEST(FileErrorTexts, TablesGiveTheirTexts)
{
    EXPECT_EQ(Str(CopyErrorText(0x80270000u).englishTranslation()), "User cancelled job");
    // A code without a text of its own is shown as an unsigned decimal number: 0x80270039 is
    // 2150039609.
    EXPECT_EQ(Str(CopyErrorText(0x80270039u).translation()),
              "Unknown Error Occurred while transferring file with code 2150039609");
    EXPECT_EQ(Str(CopyErrorText(5).translation()), "Unknown Error Occurred while transferring file with code 5");

    File const file("/some/file");
    // Error 0 means success and must not throw, so callers can pass a result on unchecked.
    EXPECT_NO_THROW(ThrowOnErrorNumber(file, 0));
    EXPECT_NO_THROW(ThrowOnErrorCode(file, 0));
    // Gives the kind and text of the exception that a thrower raises for an error, or -1 and empty
    // text when it raises none.
    auto message = [&](auto thrower, int error)
    {
        try
        {
            thrower(file, error);
        }
        catch (FileException const& e)
        {
            return std::make_pair(int(e.type()), English(e));
        }
        return std::make_pair(-1, std::string());
    };
    EXPECT_EQ(message(ThrowOnErrorNumber, ENOSPC).second, "File Error:\nNo space left on device\nFile:\n/some/file");
    EXPECT_EQ(message(ThrowOnErrorNumber, EDEADLK).second,
              "File Error:\nResource deadlock would occur\nFile:\n/some/file");
    // No row: the system's own text.
    EXPECT_EQ(message(ThrowOnErrorNumber, ETXTBSY).second, "File Error:\nText file busy\nFile:\n/some/file");
    // The two functions have different tables. ThrowOnErrorCode turns ENOENT into the kind for a
    // missing file, and its texts can differ from the system's, as those for ENOTDIR and EBUSY do.
    EXPECT_EQ(message(ThrowOnErrorCode, ENOENT).first, int(FileException::FILE_DOES_NOT_EXIST));
    EXPECT_EQ(message(ThrowOnErrorCode, ENOTDIR).second,
              "File Error:\nThe specified path was not found.\nFile:\n/some/file");
    EXPECT_EQ(message(ThrowOnErrorCode, EBUSY).second, "File Error:\nOperation not permitted\nFile:\n/some/file");
    EXPECT_EQ(message(ThrowOnErrorCode, ENOTEMPTY).second, "File Error:\nDirectory not empty\nFile:\n/some/file");
    EXPECT_EQ(message(ThrowOnErrorCode, EIO).second, "File Error:\nInput/output error\nFile:\n/some/file");
}

// --- Folder moves: whole, never into themselves, never through links -----------------------------------------

namespace
{
/// The names of every entry below a folder (links not followed), sorted; empty when it does not exist.
std::vector<std::string> TreeNames(std::string const& folder)
{
    // A list of folders still to visit takes the place of recursion. A folder that cannot be
    // listed adds no names.
    std::vector<std::string> names;
    std::vector<std::string> work{folder};
    while (!work.empty())
    {
        std::string const current = work.back();
        work.pop_back();
        std::vector<Platform::DirectoryEntry> entries;
        Platform::ListFolder(current.c_str(), entries, true);
        for (auto const& entry : entries)
        {
            std::string const full = current + "/" + entry.name;
            // Names are kept relative to the start, such as "/f0/3", so trees in different places
            // can be compared.
            names.push_back(full.substr(folder.size()));
            // A link is named but not entered, which keeps out content from elsewhere and prevents
            // endless loops.
            if (entry.status.is_directory && !entry.status.is_symlink)
                work.push_back(full);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Kills: the full count in the normal build, fewer under the sanitizers, which slow every move.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int FolderMoveKills = 30;
#else
constexpr int FolderMoveKills = 100;
#endif
} // namespace

TEST_F(FileOperations, KilledFolderMovesLeaveTheWholeTreeOnOneSide)
{
    // A child moves a tree of a few hundred small files between two places until it is killed, at random
    // moments; after every kill the whole tree is in exactly one place.
    mkdir(path("a").c_str(), 0755);
    mkdir(path("b").c_str(), 0755);
    for (int folder = 0; folder < 10; ++folder)
    {
        std::string const sub = path("a/tree/f" + std::to_string(folder));
        std::filesystem::create_directories(sub);
        for (int file = 0; file < 40; ++file)
            WriteText(sub + "/" + std::to_string(file), "x");
    }
    std::vector<std::string> const whole = TreeNames(path("a/tree"));
    // 10 folders with 40 files each give 10 + 400 = 410 names.
    ASSERT_EQ(whole.size(), 410u);
    // The fixed seed repeats the same delays in each run, though where in a move the kill lands
    // still varies.
    std::srand(58);
    int split = 0;
    for (int round = 0; round < FolderMoveKills; ++round)
    {
        // The last child may have been killed with the tree on either side, so each round starts
        // from where it is now.
        bool const at_a = Exists(path("a/tree"));
        std::string const here = path(at_a ? "a/tree/" : "b/tree/");
        std::string const there = path(at_a ? "b/tree/" : "a/tree/");
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Moves back and forth without end; only the kill stops it.
            for (bool forth = true;; forth = !forth)
            {
                File from = F(forth ? here : there);
                File to = F(forth ? there : here);
                from.moveTo(to, true);
            }
        }
        // Waits between 0 and 2999 microseconds, so the kill can fall before, during or between
        // moves.
        usleep(static_cast<useconds_t>(std::rand() % 3000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::vector<std::string> const in_a = TreeNames(path("a/tree"));
        std::vector<std::string> const in_b = TreeNames(path("b/tree"));
        // The full list of names must be on one side and nothing at all on the other; even an
        // empty folder left there counts as split.
        bool const whole_in_one =
            (in_a == whole && !Exists(path("b/tree"))) || (in_b == whole && !Exists(path("a/tree")));
        if (!whole_in_one)
        {
            ++split;
            // Put the tree back together for the next round.
            std::filesystem::remove_all(path("a/tree"));
            std::filesystem::remove_all(path("b/tree"));
            // Each name begins with a slash, so the search starts behind it. A second slash marks
            // a file such as "/f0/3"; "/f0" is skipped because its folder is created along with
            // its files.
            for (std::string const& name : whole)
                if (name.find('/', 1) != std::string::npos)
                {
                    std::filesystem::create_directories(path("a/tree") + name.substr(0, name.rfind('/')));
                    WriteText(path("a/tree") + name, "x");
                }
        }
    }
    EXPECT_EQ(split, 0) << "of " << FolderMoveKills << " kills";
}

TEST_F(FileOperations, FolderMovesIntoThemselvesOrThroughLinksAreRefused)
{
    std::filesystem::create_directories(path("d/x"));
    WriteText(path("d/f.txt"), "f");
    std::filesystem::create_directories(path("outside"));
    // Another path to the source. A comparison of path texts alone would not notice that
    // to_d/Inner lies inside d.
    ASSERT_EQ(symlink(path("d").c_str(), path("to_d").c_str()), 0);
    // A link in the target's place, and an existing target with a link where a folder of the source goes.
    std::filesystem::create_directories(path("u"));
    ASSERT_EQ(symlink(path("outside").c_str(), path("u/d").c_str()), 0);
    // This target is a real folder, but its x is a link where the source has a folder x. Merging
    // the two would write into outside.
    std::filesystem::create_directories(path("v/d"));
    ASSERT_EQ(symlink(path("outside").c_str(), path("v/d/x").c_str()), 0);
    WriteText(path("v/d/keep.txt"), "k");

    struct Case
    {
        char const* target;
        std::uint32_t code;
    };
    // The first four targets lead into the source itself. In the last two a link stands where a
    // folder has to go, and it is treated as a file, not followed.
    for (Case const& c :
         {Case{"d/Inner/", Platform::CopyEngine::DestinationSubtree},
          Case{"d/x/../Inner/", Platform::CopyEngine::DestinationSubtree},
          Case{"to_d/Inner/", Platform::CopyEngine::DestinationSubtree},
          Case{"d/x/", Platform::CopyEngine::DestinationSubtree}, Case{"u/d/", Platform::CopyEngine::FolderOntoFile},
          Case{"v/d/", Platform::CopyEngine::FolderOntoFile}})
    {
        // A refusal must come before anything is changed. The listing of the whole scratch folder
        // is compared afterwards, and the next case needs d intact.
        std::vector<std::string> const before = TreeNames(dir.path());
        File source = F(path("d/"));
        File target = F(path(c.target));
        try
        {
            source.moveTo(target, true);
            ADD_FAILURE() << c.target << " was not refused";
        }
        catch (FileException const& e)
        {
            EXPECT_NE(English(e).find("File could not be moved: " + Str(CopyErrorText(c.code).translation())),
                      std::string::npos)
                << English(e);
        }
        EXPECT_EQ(TreeNames(dir.path()), before) << c.target;
    }
    // Nothing may have been written through either link.
    EXPECT_TRUE(TreeNames(path("outside")).empty());

    // The same folder under another spelling: nothing to do.
    File source = F(path("d/"));
    // Resolves to d itself, so the move succeeds without doing anything and d is still there for
    // the next step.
    File same = F(path("d/x/../"));
    EXPECT_TRUE(source.moveTo(same, true));
    EXPECT_EQ(ReadText(path("d/f.txt")), "f");

    // Onto an empty folder: one rename, the folder is replaced.
    std::filesystem::create_directories(path("empty"));
    File empty = F(path("empty/"));
    EXPECT_TRUE(source.moveTo(empty, true));
    EXPECT_EQ(ReadText(path("empty/f.txt")), "f");
    EXPECT_FALSE(Exists(path("d")));
}

TEST_F(FileOperations, FolderMovesBetweenFileSystemsCopyWholeThenRemoveTheSource)
{
    ScratchFolder here(".");
    ScratchFolder shm("/dev/shm");
    struct stat a, b;
    ASSERT_EQ(stat(here.path().c_str(), &a), 0);
    ASSERT_EQ(stat(shm.path().c_str(), &b), 0);
    // On a single file system this would test a rename instead of the copy.
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "the build folder and /dev/shm are on one file system";
    std::filesystem::create_directories(here / "tree/sub");
    WriteText(here / "tree/sub/f", "f");
    // A relative link within the tree. It must arrive as a link and not as a copy of the file it
    // points to.
    ASSERT_EQ(symlink("sub/f", (here / "tree/link").c_str()), 0);
    File tree = F(here / "tree/");
    File moved = F(shm / "tree/");
    EXPECT_TRUE(tree.moveTo(moved, true));
    EXPECT_FALSE(Exists(here / "tree"));
    EXPECT_EQ(ReadText(shm / "tree/sub/f"), "f");
    EXPECT_TRUE(std::filesystem::is_symlink(shm / "tree/link"));
    // Checked on the receiving side, where an unfinished copy would have been left.
    EXPECT_EQ(Testing::CountTemporaries(shm.path()), 0);
}

// The names listing gives what the full listing gives, in the same order, with a linked folder as no folder.
TEST(FolderNamesTest, MatchListingWithoutQueries)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "b_folder/inner");
    WriteText(dir / "a_file.h", "a");
    WriteText(dir / ".hidden", "h");
    // One link leads to a folder and one to nothing. Neither counts as a folder, and the dangling
    // one must be listed without an error.
    std::filesystem::create_symlink("b_folder", dir / "c_link");
    std::filesystem::create_symlink("missing", dir / "d_dangling");
    for (bool const dots : {false, true})
    {
        SCOPED_TRACE(dots);
        std::vector<Platform::DirectoryEntry> full;
        std::vector<Platform::FolderName> names;
        ASSERT_EQ(Platform::ListFolder(dir.path().c_str(), full, dots), 0);
        ASSERT_EQ(Platform::ListFolderNames(dir.path().c_str(), names, dots), 0);
        // Has to hold before the loop, which uses one index for both lists.
        ASSERT_EQ(names.size(), full.size());
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            EXPECT_EQ(names[i].name, full[i].name);
            EXPECT_EQ(names[i].is_directory, full[i].status.is_directory) << names[i].name;
        }
        // With hidden entries there are .hidden, a_file.h, b_folder, c_link and d_dangling,
        // without them one fewer. The listing does not go down to inner, and the entries "." and
        // ".." are not reported.
        EXPECT_EQ(names.size(), dots ? 5u : 4u);
    }
    std::vector<Platform::FolderName> none;
    // A failure comes back as the error number, not as an exception, and the list stays empty.
    EXPECT_EQ(Platform::ListFolderNames((dir.path() + "/missing").c_str(), none, false), ENOENT);
    EXPECT_TRUE(none.empty());
}
