/*
 * Pins down how File cleans up, splits, edits and compares paths, and how it reports on what is on
 * disk. The path tests work on text alone, comparing the File result with a literal after
 * converting it to std::string. The disk tests each create a ScratchFolder and build File objects
 * from paths inside it. Several tests reuse one object through a series of steps, so their checks
 * depend on the order in which they stand.
 */
#include "Base/Application/FileResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Files/FileOptions.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/UUID.h"
#include "Base/tests/FileTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
std::string Str(String const& s)
{
    // Passing the size keeps bytes after an embedded zero, so a comparison cannot succeed on a
    // shortened string.
    return std::string(s.c_str(), s.size());
}

std::string PathOf(char const* text)
{
    return Str(File(text).getPath());
}
} // namespace

TEST(FilePath, NormalisationTable)
{
    // Backslashes become slashes and repeated slashes collapse, even at the start, so a share path
    // keeps just one. Control characters and reserved characters each become one underscore. Text
    // that begins with a device form such as <dev|x> is exempt and keeps even its trailing * and
    // ?.
    struct Case
    {
        std::string in;
        std::string out;
    } const cases[] = {
        {"C:/data//x.txt", "C:/data/x.txt"},
        {"C:\\data\\\\x.txt", "C:/data/x.txt"},
        {"\\\\server\\share\\f", "/server/share/f"},
        {"a<b>?.txt", "a_b__.txt"},
        {"a\"*|b", "a___b"},
        {"<dev|x>*?", "<dev|x>*?"},
        {"tab\there", "tab_here"},
        {std::string("nul\0in", 6), "nul_in"},
        {"/home//user///f", "/home/user/f"},
        {"caf\xC3\xA9/\xE2\x82\xAC.txt", "caf\xC3\xA9/\xE2\x82\xAC.txt"},
        {"cut\xE2\x82", "cut\xE2\x82"}, // a sequence cut by the end stays as it is
        {"x\x80y", "x\x80y"},
        {std::string("\xE0\\\0z", 4), "\xE0/_z"}, // a broken sequence never hides a separator or a zero
    };
    for (Case const& c : cases)
    {
        // The length is given explicitly because one input holds a zero byte; building from the
        // pointer alone would test only "nul".
        File const file(String(c.in.data(), unsigned(c.in.size())));
        EXPECT_EQ(Str(file.getPath()), c.out) << c.in;
    }
}

TEST(FilePath, PartsOfAPath)
{
    File const file("C:/data/report.final.txt");
    struct Case
    {
        // A bit mask: 1 drive, 2 folders with their slashes, 4 name, 8 extension, 16 last folder
        // name. Bits add up, so 12 is 4 + 8 and gives name plus extension. With 16, a slash is put
        // before a name (20 gives "data/report.final") but not before an extension alone (24 gives
        // "data.txt").
        unsigned char selection;
        char const* part;
    } const cases[] = {
        {1, "C:"},
        {2, "/data/"},
        {4, "report.final"},
        {8, ".txt"},
        {12, "report.final.txt"},
        {15, "C:/data/report.final.txt"},
        {16, "data"},
        {20, "data/report.final"},
        {24, "data.txt"},
        {3, "C:/data/"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Str(file.getPath(c.selection)), c.part) << int(c.selection);

    EXPECT_EQ(PathOf(""), "");
    EXPECT_EQ(Str(File("").getPath(16)), "");
    // With no folder between drive and file, the drive stands in for the folder name. A bare "C:/"
    // instead comes back whole, slash included.
    EXPECT_EQ(Str(File("C:/x.txt").getPath(16)), "C:");
    EXPECT_EQ(Str(File("dir/x.txt").getPath(16)), "dir");
    EXPECT_EQ(Str(File("x.txt").getPath(16)), "");
    EXPECT_EQ(Str(File("C:/a/b/").getPath(16)), "b");
    EXPECT_EQ(Str(File("C:/").getPath(16)), "C:/");
    EXPECT_EQ(Str(File("/home/user/").getPath(16)), "user");
    // The last dot of the file name starts the extension even when it is the first character, so
    // ".profile" is all extension and its name part is empty.
    EXPECT_EQ(Str(File("/home/.profile").getPath(8)), ".profile");
    EXPECT_EQ(Str(File("/home/.profile").getPath(4)), "");
    // A dot inside a folder name does not start an extension.
    EXPECT_EQ(Str(File("/a.b/c").getPath(8)), "");
}

TEST(FilePath, SettingParts)
{
    // Each call changes the result of the one before; parts not selected must survive unchanged.
    File file("C:/d/f.txt");
    file.setPath(".bak", 8);
    EXPECT_EQ(Str(file.getPath()), "C:/d/f.bak");
    file.setPath("g.csv", 12);
    EXPECT_EQ(Str(file.getPath()), "C:/d/g.csv");
    file.setPath("/e/", 2);
    EXPECT_EQ(Str(file.getPath()), "C:/e/g.csv");
    file.setPath("D:", 1);
    EXPECT_EQ(Str(file.getPath()), "D:/e/g.csv");

    File folder("/a/b/");
    folder.setPath("c", 16);
    EXPECT_EQ(Str(folder.getPath()), "/a/c/");
    // Setting part 16 on a path that ends in a file name replaces that file name and makes the
    // result a folder. This differs from reading part 16, which would give "a" here.
    File beside("/a/f.txt");
    beside.setPath("sub", 16);
    EXPECT_EQ(Str(beside.getPath()), "/a/sub/");
}

TEST(FilePath, ParentsFolderNamesAndAppending)
{
    EXPECT_EQ(Str(File("C:/a/b/").getParentDirectory().getPath()), "C:/a/");
    EXPECT_EQ(Str(File("C:/a/f.txt").getParentDirectory().getPath()), "C:/a/");
    // A path with nothing above it, whether a bare name or a root, gives an empty parent, so a
    // loop climbing upwards can stop there.
    EXPECT_EQ(Str(File("f.txt").getParentDirectory().getPath()), "");
    EXPECT_EQ(Str(File("C:/").getParentDirectory().getPath()), "");
    EXPECT_EQ(Str(File("/").getParentDirectory().getPath()), "");

    EXPECT_EQ(Str(File("C:/a/b/").getFolderName()), "b");
    // The last element is returned even when it is a file, whereas getPath(16) would give "a".
    EXPECT_EQ(Str(File("C:/a/f.txt").getFolderName()), "f.txt");
    EXPECT_EQ(Str(File("").getFolderName()), "");

    File file("/a");
    file.appendPath("b"); // no separator is added
    EXPECT_EQ(Str(file.getPath()), "/ab");
    file += File::PathSepS;
    file.append('c');
    EXPECT_EQ(Str(file.getPath()), "/ab/c");
    EXPECT_EQ(std::string(file.c_str()), "/ab/c");
    EXPECT_EQ(File("/x//y"), File("/x/y"));

    EXPECT_EQ(Str(File("/a/b/c.txt").relativePathTo(File("/a/"))), "b/c.txt");
}

TEST(FilePath, DirectoriesAndDrives)
{
    EXPECT_TRUE(File("C:/").isDrive());
    EXPECT_TRUE(File("C:").isDrive());
    EXPECT_TRUE(File("/").isDrive());
    EXPECT_FALSE(File("C:/a/").isDrive());
    EXPECT_FALSE(File("C:/f.txt").isDrive());
    // The trailing slash in the text decides this; neither path has to exist on disk.
    EXPECT_TRUE(File("/a/").isDirectory());
    EXPECT_FALSE(File("/a").isDirectory());
    EXPECT_FALSE(File("/a/.profile").isDirectory());

    File device("<dev|x>");
    EXPECT_TRUE(device.isMTP());
    EXPECT_TRUE(device.isDrive()); // unresolved
    EXPECT_FALSE(device.exists());
    EXPECT_FALSE(device.resolveMTPPath());
    // With the longer device path and a second string, the object counts as existing and is no
    // longer taken for a drive.
    File resolved(String("<dev|x|y>"), String("a|b|c"));
    EXPECT_TRUE(resolved.exists());
    EXPECT_FALSE(resolved.isDrive());
    EXPECT_TRUE(resolved.parentDirectoryExists());

    Buffer<File> const drives = File::SystemDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(Str(drives[0].getPath()), "/");
    EXPECT_EQ(Str(File("/home/x").getDriveDescription()), "/");
}

TEST(FilePath, PathLengthLimit)
{
    // The limit is exclusive: MaxPathLength - 1 bytes are accepted, and one more throws from the
    // constructor.
    std::string const longest(File::MaxPathLength - 1, 'a');
    EXPECT_NO_THROW(File(String(longest.c_str())));
    std::string const too_long(File::MaxPathLength, 'a');
    try
    {
        File file{String(too_long.c_str())};
        FAIL() << "no exception";
    }
    catch (FileException const& e)
    {
        EXPECT_EQ(e.type(), FileException::GENERIC_FILE_EXCEPTION);
        EXPECT_NE(std::string(e.message().translation().c_str()).find("Path is too long"), std::string::npos);
    }
    // Parts of a path longer than 255 bytes are located correctly.
    std::string const deep = "/" + std::string(300, 'd') + "/name.ext";
    // The name starts at offset 302 (1 + 300 + 1), so an offset kept in a single byte would wrap
    // and select the wrong part.
    File const file{String(deep.c_str())};
    EXPECT_EQ(Str(file.getPath(12)), "name.ext");
    EXPECT_EQ(Str(file.getPath(16)), std::string(300, 'd'));
}

TEST(FilePath, CopiesShareNoStream)
{
    ScratchFolder dir;
    WriteText(dir / "f", "x");
    File open_file(String((dir / "f").c_str()));
    open_file.open(File::READ_BINARY);
    // Copying and assigning carry no open stream over, while moving hands the stream on and leaves
    // the source closed.
    File const copy(open_file);
    EXPECT_FALSE(copy.isOpen());
    File assigned;
    assigned = open_file;
    EXPECT_FALSE(assigned.isOpen());
    EXPECT_TRUE(open_file.isOpen());
    File moved(std::move(open_file));
    EXPECT_TRUE(moved.isOpen());
    EXPECT_FALSE(open_file.isOpen());
    File target;
    target = std::move(moved);
    EXPECT_TRUE(target.isOpen());
    EXPECT_FALSE(moved.isOpen());
    target.close();
}

TEST(FilePath, CachedDataFollowsTheDisk)
{
    ScratchFolder dir;
    // The object is created and queried before the file exists, then queried again after the
    // write. A remembered "missing" answer would make the second check fail.
    File file(String((dir / "data.bin").c_str()));
    EXPECT_FALSE(file.cachedExist());
    EXPECT_FALSE(file.currentCache().flags & FileCachedData::CACHED); // missing files are asked again
    WriteText(dir / "data.bin", "12345");
    EXPECT_TRUE(file.cachedExist());
    EXPECT_EQ(file.fileSize(), 5u);
    EXPECT_FALSE(file.isHidden());
    Time const modified = file.getModifiedTime();
    EXPECT_NE(modified, Time());
    EXPECT_EQ(modified.time() % 1000000, 0u); // whole milliseconds

    File hidden(String((dir / ".hidden").c_str()));
    WriteText(dir / ".hidden", "");
    EXPECT_TRUE(hidden.isHidden());

    File folder(String(dir.path().c_str()));
    folder.updateCache();
    EXPECT_EQ(folder.currentCache().flags, FileCachedData::CACHED | FileCachedData::EXISTS | FileCachedData::DIRECTORY);

    File drive("/");
    drive.updateCache();
    // A root never gets the CACHED flag, unlike the ordinary folder above.
    EXPECT_EQ(drive.currentCache().flags, FileCachedData::EXISTS | FileCachedData::DIRECTORY);

    EXPECT_TRUE(File::doesFileExist(String(dir.path().c_str())));
    // The trailing slash asks for a folder, so an existing regular file does not match.
    EXPECT_FALSE(File::doesFileExist(String((dir / "data.bin/").c_str())));
    EXPECT_FALSE(File::doesFileExist(String()));
}

TEST(FilePath, IdentifiersFollowTheFileAcrossRenames)
{
    ScratchFolder dir;
    WriteText(dir / "a", "x");
    // The identifier belongs to the file and not to its path: it moves to the new name, and the
    // old name then yields the empty UUID.
    UUID const id = File(String((dir / "a").c_str())).getUUID();
    EXPECT_NE(id, UUID());
    ASSERT_EQ(rename((dir / "a").c_str(), (dir / "b").c_str()), 0);
    EXPECT_EQ(File(String((dir / "b").c_str())).getUUID(), id);
    EXPECT_EQ(File(String((dir / "a").c_str())).getUUID(), UUID());
}

TEST(FilePath, SortingOrders)
{
    File const a("/x/b.txt");
    File const b("/x/a.csv");
    File const c("/y/a.txt");
    EXPECT_TRUE(File::typeSort(b, a)); // .csv before .txt
    EXPECT_TRUE(File::typeSort(c, a)); // same extension: by name
    EXPECT_TRUE(File::nameSort(b, c)); // by name with extension
    EXPECT_FALSE(File::nameSort(c, b));
    EXPECT_TRUE(File::nameSort(File("/x/a.txt"), c)); // same name and extension: by path
    // The first byte, 0xC3, is -61 as a signed char and so sorts before 'b', which is 98.
    File const high("/x/\xC3\xA9.txt");
    EXPECT_TRUE(File::nameSort(high, a)); // bytes above 0x7F count as negative

    ScratchFolder dir;
    WriteText(dir / "old", "");
    WriteText(dir / "new", "");
    File older(String((dir / "old").c_str()));
    File newer(String((dir / "new").c_str()));
    // Access times are set explicitly, in nanoseconds, because two files written back to back
    // could be too close to order reliably.
    older.updateAccessedTime(Time(1000000000ull * 1000000000ull));
    newer.updateAccessedTime(Time(1100000000ull * 1000000000ull));
    File const missing(String((dir / "none").c_str()));
    // Missing files come first, then the most recently accessed.
    EXPECT_TRUE(File::accessSort(missing, older));
    EXPECT_FALSE(File::accessSort(older, missing));
    EXPECT_TRUE(File::accessSort(newer, older));
    EXPECT_FALSE(File::accessSort(older, newer));
    // An element must not sort before itself, since std::sort requires a strict ordering.
    EXPECT_FALSE(File::accessSort(missing, missing));
}

TEST(FilePath, ExpandingVariablesMakesAbsoluteFolderPaths)
{
    ScratchFolder dir;
    // The folder has to exist for the expanded path to end in a slash; "some/file.txt" below gets
    // none.
    mkdir((dir / "sub").c_str(), 0755);
    // The key includes the ${ and } marks. No separator follows the variable in the path below,
    // yet the result has one before "sub".
    FileResource::FileEnvVariables[String("${KALTO_PROJECT_FOLDER}")] = String(dir.path().c_str());
    File file("${KALTO_PROJECT_FOLDER}sub");
    file.expandEnvironmentalVars();
    EXPECT_EQ(Str(file.getPath()), dir / "sub/");
    // The map is shared by the whole program, so the entry is removed before other tests run.
    FileResource::FileEnvVariables.clear();

    setenv("KALTO_TEST_FOLDER", dir.path().c_str(), 1);
    // The test never creates "x", so "x/.." has to cancel out in the text.
    File env("%KALTO_TEST_FOLDER%x/../sub");
    env.expandEnvironmentalVars();
    EXPECT_EQ(Str(env.getPath()), dir / "sub/");
    unsetenv("KALTO_TEST_FOLDER");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    File relative("some/file.txt");
    relative.expandEnvironmentalVars();
    EXPECT_EQ(Str(relative.getPath()), std::string(cwd) + "/some/file.txt");
}

TEST(FilePath, CachedDataTextForm)
{
    FileCachedData data;
    data.flags = 11;
    data.size = 1234;
    data.modified = Time(2024, 2, 29, 12, 0, 0, false);
    data.accessed = Time(2024, 3, 1, 8, 30, 15, false);
    data.created = Time(2023, 12, 31, 23, 59, 59, false);
    String text;
    StringStream<FileCachedData>::toString(data, text);
    // Five fields joined by asterisks: flags, size, then modified, accessed and created times.
    EXPECT_EQ(Str(text), "11*1234*2024/02/29 12:00:00*2024/03/01 08:30:15*2023/12/31 23:59:59");
    FileCachedData read;
    StringStream<FileCachedData>::fromString(text, read);
    EXPECT_EQ(read, data);

    FileCachedData unchanged = data;
    // Four fields instead of five: the text is rejected as a whole and the target keeps its old
    // values.
    StringStream<FileCachedData>::fromString(String("1*2*x*y"), unchanged);
    EXPECT_EQ(unchanged, data);
    // With the right field count, each unreadable field falls back separately: flags to 255, a
    // size too large for 64 bits to Unknown, and a bad date to the default Time.
    StringStream<FileCachedData>::fromString(String("x*+99999999999999999999*a*b*c"), unchanged);
    EXPECT_EQ(unchanged.flags, 255);
    EXPECT_EQ(unchanged.size, FileCachedData::Unknown);
    EXPECT_EQ(unchanged.modified, Time());
}

TEST(FilePath, FileOptionsStartValues)
{
    // These options are shared state, so the test holds only while no earlier test in the same
    // process has changed them.
    EXPECT_TRUE(FileOptions::has_file_create_access.value);
    EXPECT_FALSE(FileOptions::remote_resource_fetch.value);
    EXPECT_FALSE(FileOptions::has_mtp_support.value);
    EXPECT_TRUE(FileOptions::has_persistant_storage.value);
}
