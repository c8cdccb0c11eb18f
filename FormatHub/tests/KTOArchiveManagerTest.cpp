/*
 * Packs files and folders into an archive with KTOArchiveManager, pulls them out again, and checks
 * both the bytes and the order of the returned files. Most tests make a fresh folder, write the
 * archive there, and pull into a second fresh folder, so that what lies in the second one came
 * from the pull. Archives that AddFilesToArchive would not produce are written record by record
 * with WriteRecords, or made by cutting a good one short. For those the pull must end with a
 * FileException of type INVALID_FILE.
 */
#include "FormatHub/Project/KTOArchiveManager.h"

#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "KTOTestSupport.h"
#include "TestFolders.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::FormatHubTest;

namespace
{
/// A fresh folder for one test, ending with "/".
std::string Fresh(char const* name)
{
    // Removing the folder first matters because tests call this in loops with the same name: files
    // of an earlier pass would otherwise pass for pulled ones or upset the count of entries.
    std::string const path = Root() + "lkto/" + name + "/";
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

Buffer<File> Files(std::initializer_list<std::string> paths)
{
    Buffer<File> files;
    for (std::string const& path : paths)
        files.add(File(path.c_str()));
    return files;
}

/// An archive of name and data records written by hand: a null data entry is a bare name record.
void WriteRecords(std::string const& path, std::vector<std::pair<std::string, char const*>> const& records)
{
    BinaryFile file(File(path.c_str()));
    // This is set before the first record, so the whole archive is written with one setting.
    file.setUseLargeCompression(true);
    file.cachedOpen(false);
    for (auto const& [name, data] : records)
    {
        // The name is passed with its length, so an empty name and one of 300 characters are
        // written just as given.
        file.writeCompressed(String(name.data(), unsigned(name.size())), CompressionMode::NO_COMPRESSION);
        if (data != nullptr)
            file.writeCompressed(String(data), CompressionMode::NO_COMPRESSION);
    }
    file.close();
}
} // namespace

TEST(KTOArchive, FolderArchiveIsExactlyTheGoldenBytes)
{
    std::string const folder = Fresh("golden");
    std::filesystem::create_directories(folder + "d");
    WriteBytes(folder + "d/f.txt", "hi");
    File archive((folder + "folder.lkto").c_str());
    // The folder is given with a closing "/" and is archived under its last name, so its file
    // appears as "d/f.txt" without the path above it.
    KTOArchiveManager::AddFilesToArchive(Files({folder + "d/"}), archive, CompressionMode::NO_COMPRESSION);
    std::string const golden = ReadBytes(std::string(FORMATHUB_TEST_DATA) + "/kto/folder.lkto");
    // The size is checked on its own so that a missing or damaged golden file is not mistaken for
    // a match with an equally empty archive.
    EXPECT_EQ(golden.size(), 98u);
    EXPECT_EQ(ReadBytes(folder + "folder.lkto"), golden);

    std::string const out = Fresh("golden_out");
    Buffer<File> const pulled = KTOArchiveManager::PullFilesFromArchive(File(out.c_str()), archive);
    ASSERT_EQ(pulled.size(), 2u);
    // A folder is reported after its contents: first "d/f.txt", then "d/".
    EXPECT_EQ(pulled[0].getPath(), String((out + "d/f.txt").c_str()));
    EXPECT_EQ(pulled[1].getPath(), String((out + "d/").c_str()));
    EXPECT_EQ(ReadBytes(out + "d/f.txt"), "hi");

    FileFormat const format = KTOArchiveManager::ArchiveFormat();
    EXPECT_EQ(format.extension, ".lkto");
    EXPECT_EQ(format.id, UUID::CreateUUID("archive_format"));
}

TEST(KTOArchive, FilesPullBackIdenticalInOrder)
{
    std::string const folder = Fresh("files");
    std::string big(200000, '\0');
    // The values run 0, 7, 1, 8 and so on and repeat every 13 bytes. They include zero bytes, so
    // content cut at the first zero would be noticed, and the repetition gives the compression
    // something to work on.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 7) % 13);
    WriteBytes(folder + "b.bin", big);
    WriteBytes(folder + "a.txt", "first");
    // An empty file must come back as a file of its own and not be dropped.
    WriteBytes(folder + "empty", "");
    File archive((folder + "two.lkto").c_str());
    // The second pass writes one file to the same archive path. Pulling exactly one file then
    // proves that the archive was replaced and not added to. The first list is not alphabetical,
    // so sorted output would fail.
    for (auto const& set : {std::vector<std::string>{"b.bin", "a.txt", "empty"}, std::vector<std::string>{"a.txt"}})
    {
        Buffer<File> files;
        for (std::string const& name : set)
            files.add(File((folder + name).c_str()));
        KTOArchiveManager::AddFilesToArchive(files, archive, CompressionMode::DEFAULT_COMPRESSION);
        std::string const out = Fresh("files_out");
        Buffer<File> const pulled = KTOArchiveManager::PullFilesFromArchive(File(out.c_str()), archive);
        ASSERT_EQ(pulled.size(), set.size());
        for (std::uint32_t i = 0; i < pulled.size(); ++i)
        {
            EXPECT_EQ(pulled[i].getPath(), String((out + set[i]).c_str()));
            EXPECT_EQ(ReadBytes(out + set[i]), ReadBytes(folder + set[i]));
        }
    }
    // Nothing to archive makes no file.
    File none((folder + "none.lkto").c_str());
    KTOArchiveManager::AddFilesToArchive(Buffer<File>(), none, CompressionMode::DEFAULT_COMPRESSION);
    EXPECT_FALSE(none.exists());
}

TEST(KTOArchive, ProjectFileInPlaceOfAnArchivePullsAsOneProject)
{
    std::string const folder = Fresh("project");
    std::string const project = ReadBytes(std::string(FORMATHUB_TEST_DATA) + "/kto/minimal.kto");
    // The content is a project file, and just the name says it is an archive, so the pull has to
    // go by the bytes.
    WriteBytes(folder + "Site.lkto", project);
    std::string const out = Fresh("project_out");
    Buffer<File> const pulled =
        KTOArchiveManager::PullFilesFromArchive(File(out.c_str()), File((folder + "Site.lkto").c_str()));
    ASSERT_EQ(pulled.size(), 1u);
    // The pulled file takes the name of the archive with the project's extension: "Site.lkto"
    // becomes "Site.kto".
    EXPECT_EQ(pulled[0].getPath(), String((out + "Site.kto").c_str()));
    EXPECT_EQ(ReadBytes(out + "Site.kto"), project);
}

TEST(KTOArchive, HostileNamesWriteNothingAndThrow)
{
    std::string const folder = Fresh("hostile");
    // These names climb out of the folder, are absolute or carry a drive, hide ".." behind
    // backslashes, are too long or empty, or contain a line break.
    for (std::string const& name : {std::string(".."), std::string("/abs"), std::string("C:x"), std::string("a\\..\\b"),
                                    std::string(300, 'n'), std::string("..\\"), std::string(""), std::string("x\ny")})
    {
        // The name is shortened for the trace, since one of them has 300 characters.
        SCOPED_TRACE(name.substr(0, 20));
        std::string const archive = folder + "hostile.lkto";
        // A good record comes first, so the test also shows what remains of the records before the
        // refused one.
        WriteRecords(archive, {{"ok.txt", "fine"}, {name, "bad"}, {"./", nullptr}});
        std::string const out = Fresh("hostile_out");
        try
        {
            KTOArchiveManager::PullFilesFromArchive(File(out.c_str()), File(archive.c_str()));
            ADD_FAILURE() << "pulled";
        }
        catch (FileException const& error)
        {
            EXPECT_EQ(error.type(), FileException::INVALID_FILE);
        }
        EXPECT_EQ(ReadBytes(out + "ok.txt"), "fine");
        // One entry in the folder, "ok.txt", means that the refused name left neither a file nor a
        // folder behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
    }
}

TEST(KTOArchive, DamagedArchivesEndWithInvalidFile)
{
    std::string const folder = Fresh("damaged");
    std::string const archive = folder + "cut.lkto";
    WriteRecords(archive, {{"a.txt", "data"}, {"./", nullptr}});
    std::string const whole = ReadBytes(archive);
    // Every proper prefix is tried, from the empty file to one byte short, so the cut falls inside
    // names, inside data and between records.
    for (std::size_t size = 0; size < whole.size(); ++size)
    {
        WriteBytes(archive, whole.substr(0, size));
        std::string const out = Fresh("damaged_out");
        try
        {
            KTOArchiveManager::PullFilesFromArchive(File(out.c_str()), File(archive.c_str()));
            ADD_FAILURE() << "a prefix of " << size << " bytes pulled";
        }
        catch (FileException const& error)
        {
            EXPECT_EQ(error.type(), FileException::INVALID_FILE) << size;
        }
    }

    // Folders nested deeper than any template stop the pull.
    std::vector<std::pair<std::string, char const*>> deep;
    // The loop runs from 0 to MaxNesting + 1 inclusive and so writes MaxNesting + 2 folder
    // records, none of which is closed again.
    for (unsigned i = 0; i <= KTOArchiveManager::MaxNesting + 1; ++i)
        deep.push_back({"d\\", nullptr});
    WriteRecords(archive, deep);
    std::string const out = Fresh("deep_out");
    try
    {
        KTOArchiveManager::PullFilesFromArchive(File(out.c_str()), File(archive.c_str()));
        ADD_FAILURE() << "pulled";
    }
    catch (FileException const& error)
    {
        EXPECT_EQ(error.type(), FileException::INVALID_FILE);
    }
}

TEST(KTOArchive, SymbolicLinksAreNeitherFollowedNorWrittenThrough)
{
    std::string const folder = Fresh("links");
    std::string const outside = Fresh("links_outside");
    std::filesystem::create_directories(folder + "d");
    WriteBytes(folder + "d/f.txt", "hi");
    // The link lies inside the folder being archived and points to a folder that holds a file.
    // Following it would bring "secret.txt" into the archive.
    std::filesystem::create_directory_symlink(outside, folder + "d/linked");
    WriteBytes(outside + "secret.txt", "kept");
    File archive((folder + "links.lkto").c_str());
    KTOArchiveManager::AddFilesToArchive(Files({folder + "d/"}), archive, CompressionMode::NO_COMPRESSION);
    // The golden archive was made from the same folder without a link, so equal bytes show that
    // the link left no trace.
    EXPECT_EQ(ReadBytes(folder + "links.lkto"), ReadBytes(std::string(FORMATHUB_TEST_DATA) + "/kto/folder.lkto"));

    // A destination whose folder "d" is a link elsewhere is refused.
    std::string const out = Fresh("links_out");
    std::filesystem::create_directory_symlink(outside, out + "d");
    EXPECT_THROW(KTOArchiveManager::PullFilesFromArchive(File(out.c_str()), archive), FileException);
    // The exception alone is not enough: the file must not have been written through the link
    // before it was thrown.
    EXPECT_FALSE(std::filesystem::exists(outside + "f.txt"));
}
