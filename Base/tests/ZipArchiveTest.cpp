/*
 * Checks that folders and single files survive being packed into a zip archive and unpacked again,
 * with and without a password, and that unpacking never writes outside its destination. Most tests
 * build a source tree in a scratch folder, pack it, unpack it elsewhere and compare both trees as
 * maps from relative path to content. The command line tools zip, unzip and python3 serve as
 * independent readers and writers. Unpacking returns 0 when everything was written, a positive
 * count of skipped entries, or -1 for an archive it cannot read, while a wrong password throws.
 * Refused entries are also reported to a pipe, whose recorded messages the tests compare.
 */
#include "Base/Compression/Compressor.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Text/PasswordString.h"
#include "Base/Text/TranslatedString.h"
#include "FileTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace KALTO;
using KALTO::Testing::Exists;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
namespace fs = std::filesystem;

/// Every entry below the folder: files with their content, folders with a trailing "/" and no content,
/// links as "-> target".
std::map<std::string, std::string> Tree(std::string const& folder)
{
    // A sorted map makes the comparison independent of the order in which the file system lists
    // entries.
    std::map<std::string, std::string> tree;
    for (auto const& entry : fs::recursive_directory_iterator(folder))
    {
        // Lexically: resolving would name a link by where it points.
        std::string const relative = entry.path().lexically_relative(fs::path(folder).lexically_normal()).string();
        // Links must be tested first: is_directory follows them, so a link to a folder would
        // otherwise be listed as a folder, and a dangling one would be read as a file.
        if (entry.is_symlink())
            tree[relative] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = ReadText(entry.path().string());
    }
    return tree;
}

/// A source tree with nested folders, an empty folder, an empty file, binary content and a long name.
void MakeSource(std::string const& root)
{
    // Names are appended directly to the root, so it must end with "/".
    fs::create_directories(root + "sub/deeper");
    fs::create_directories(root + "empty");
    WriteText(root + "a.txt", "first file\n");
    // The explicit length is needed because the first byte is zero. The literal has 11 characters,
    // and 12 takes in its terminating zero too, so the file has 100012 bytes, most of them a run
    // that compresses well.
    WriteText(root + "sub/b.bin", std::string("\0\1\2\xFF binary", 12) + std::string(100000, 'z'));
    WriteText(root + "sub/deeper/zero.dat", "");
    // 154 characters, long but still within the usual limit of 255 bytes for a name.
    WriteText(root + "sub/" + std::string(150, 'n') + ".txt", "long name");
}

// Turns the tree of a source into what is expected after our own packing, which drops empty
// folders. The map is passed by value, so the caller's tree is not changed.
std::map<std::string, std::string> WithoutEmptyFolder(std::map<std::string, std::string> tree)
{
    tree.erase("empty/");
    return tree;
}

// Returns the status of std::system, which the tests only compare with 0 for success. The
// redirection is appended to the text, so in a chain with "&&" it silences the last command only.
int Shell(std::string const& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

/// Records messages with their placeholders filled in, as a log shows them.
class MessagePipe : public Testing::RecordingPipe
{
  public:
    using Testing::RecordingPipe::addMessage;
    // Always translates to en_US, so the expected texts do not depend on the language of the
    // machine. A message of level 50 is recorded as "message <text> @50".
    void addMessage(TranslatedString const& text, unsigned char level) override
    {
        calls.push_back(std::string("message ") + text.translation(String("en_US")).c_str() + " @" +
                        std::to_string(level));
    }
};

// The tests pass an empty text to mean no password.
PasswordString Password(char const* text)
{
    return PasswordString::Encode(String(text));
}
} // namespace

TEST(ZipArchive, FolderRoundTripsWithAndWithoutPassword)
{
    for (char const* password : {"", "pw"})
    {
        SCOPED_TRACE(password);
        ScratchFolder scratch;
        std::string const source = scratch / "source/";
        MakeSource(source);
        // The folder "out" does not exist yet, so packing has to create it.
        std::string const archive = scratch / "out/archive.zip";
        EXPECT_EQ(Compressor::ZLibCompressFile(File(source.c_str()), File(archive.c_str()), Password(password)), 0);

        // Other zip tools read it with the same password.
        EXPECT_EQ(Shell("unzip -P '" + std::string(password) + "' -t '" + archive + "'"), 0);
        // An unencrypted archive would pass with any password, so the wrong one is tried only when
        // a password was set.
        if (*password)
        {
            EXPECT_NE(Shell("unzip -P wrong -t '" + archive + "'"), 0);
        }

        std::string const target = scratch / "target/";
        // The target folder does not exist either and is made by the unpacking.
        EXPECT_EQ(Compressor::ZLibDecompressFile(File(archive.c_str()), File(target.c_str()), Password(password)), 0);
        // Folders are not entries: the empty one is lost.
        EXPECT_EQ(Tree(target), WithoutEmptyFolder(Tree(source)));
        // Counts over the whole scratch folder, so a temporary file left beside the archive is
        // found as well as one in the target.
        EXPECT_EQ(Testing::CountTemporaries(scratch.path()), 0);
    }
}

TEST(ZipArchive, SingleFileIsStoredUnderItsName)
{
    ScratchFolder scratch;
    // Two dots in the name show that nothing is cut off at the first or the last of them.
    WriteText(scratch / "report.final.txt", "content");
    std::string const archive = scratch / "one.zip";
    Compressor::ZLibCompressFile(File((scratch / "report.final.txt").c_str()), File(archive.c_str()), Password(""));
    // Lists the bare entry names, one on each line. The first line must be the file name alone,
    // without the folder it came from.
    FILE* listing = popen(("unzip -Z1 '" + archive + "'").c_str(), "r");
    ASSERT_NE(listing, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, listing), nullptr);
    pclose(listing);
    EXPECT_STREQ(line, "report.final.txt\n");
}

TEST(ZipArchive, ArchivesOfOtherToolsExtractIdentically)
{
    for (char const* password : {"", "secret"})
    {
        SCOPED_TRACE(password);
        ScratchFolder scratch;
        std::string const source = scratch / "source/";
        MakeSource(source);
        std::string const archive = scratch / "tool.zip";
        // Without a password the option is left out altogether, since -P needs an argument.
        std::string const options = *password ? std::string("-P ") + password + " " : "";
        // Changing into the source first makes the stored names relative to it. The rest of the
        // test needs this archive, hence the ASSERT.
        ASSERT_EQ(Shell("cd '" + source + "' && zip -qr " + options + "'" + archive + "' ."), 0);
        std::string const target = scratch / "target/";
        EXPECT_EQ(Compressor::ZLibDecompressFile(File(archive.c_str()), File(target.c_str()), Password(password)), 0);
        // zip -r stores folder entries, so even the empty folder comes back.
        EXPECT_EQ(Tree(target), Tree(source));
        // A second comparison by an outside tool, which does not rely on the Tree function.
        EXPECT_EQ(Shell("diff -r '" + source + "' '" + target + "'"), 0);
    }
}

TEST(ZipArchive, EntriesThatCouldLeaveTheDestinationAreSkipped)
{
    ScratchFolder scratch;
    // The target lies three levels deep so that an entry climbing out would still land inside the
    // scratch folder and be seen. From here "../evil" would become "deep/inside/evil", and
    // "a/../../b" would become "deep/inside/b".
    std::string const target = scratch / "deep/inside/target/";
    MessagePipe pipe;
    int const result = Compressor::ZLibDecompressFile(File(KALTO_TEST_DATA_DIR "/zip/unsafe_names.zip"),
                                                      File(target.c_str()), Password(""), &pipe);
    EXPECT_EQ(result, 4); // every refused entry is counted and named
    EXPECT_EQ(pipe.calls.size(), 4u);
    // Each name must be reported exactly once. Together with the total of 4 this leaves no room
    // for any other message.
    for (char const* name : {"../evil", "/abs", "C:\\x", "a/../../b"})
        EXPECT_EQ(std::count(pipe.calls.begin(), pipe.calls.end(),
                             std::string("message Skipped the archive entry \"") + name +
                                 "\": it could be written outside the destination folder. @50"),
                  1)
            << name;
    // Lists the whole scratch folder rather than the target, so that a file written beside or
    // above the target fails the comparison.
    EXPECT_EQ(Tree(scratch.path()),
              (std::map<std::string, std::string>{{"deep/", ""},
                                                  {"deep/inside/", ""},
                                                  {"deep/inside/target/", ""},
                                                  {"deep/inside/target/ok.txt", "content of ok.txt\n"}}));
}

TEST(ZipArchive, NamesTooLongForTheFileSystemAreSkippedAndTheRestUnpacked)
{
    ScratchFolder scratch;
    std::string const target = scratch / "target/";
    MessagePipe pipe;
    // A 304-byte name and a 6012-byte path between two ordinary entries.
    int const result = Compressor::ZLibDecompressFile(File(KALTO_TEST_DATA_DIR "/zip/long_names.zip"),
                                                      File(target.c_str()), Password(""), &pipe);
    // Both long entries are counted, and "last.txt" in the tree shows that unpacking went on after
    // them.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(Tree(target), (std::map<std::string, std::string>{{"first.txt", "first\n"}, {"last.txt", "last\n"}}));
    ASSERT_EQ(pipe.calls.size(), 2u);
    std::string const tooLong = "\": its name is too long for the file system. @50";
    // 300 letters and ".txt" make the 304 bytes of the first refused name.
    EXPECT_EQ(pipe.calls[0], "message Skipped the archive entry \"" + std::string(300, 'n') + ".txt" + tooLong);
    // rfind with position 0 matches only at the start, so a result of 0 means that the message
    // begins with this text. The next line checks the end of the same long path.
    EXPECT_EQ(pipe.calls[1].rfind("message Skipped the archive entry \"deep/" + std::string(199, 'p') + "/", 0), 0u);
    EXPECT_NE(pipe.calls[1].find("/end.txt" + tooLong), std::string::npos);
    // Without a pipe the count still tells.
    ScratchFolder quiet;
    // Uses a fresh folder, so that files from the first unpacking cannot influence the result.
    EXPECT_EQ(Compressor::ZLibDecompressFile(File(KALTO_TEST_DATA_DIR "/zip/long_names.zip"),
                                             File((quiet / "t/").c_str()), Password("")),
              2);
}

TEST(ZipArchive, NamesBeyondASCIIAreMarkedAsUTF8)
{
    ScratchFolder scratch;
    std::string const source = scratch / "source/";
    std::string const name = "Gr\u00fc\u00dfe/na\u00efve \u20ac.txt";
    fs::create_directories(source + "Gr\u00fc\u00dfe");
    WriteText(source + name, "umlauts");
    WriteText(source + "plain.txt", "ascii");
    std::string const archive = scratch / "names.zip";
    Compressor::ZLibCompressFile(File(source.c_str()), File(archive.c_str()), Password(""));

    // Our own reader takes the names back as they were.
    std::string const target = scratch / "target/";
    EXPECT_EQ(Compressor::ZLibDecompressFile(File(archive.c_str()), File(target.c_str()), Password("")), 0);
    // Compares the names byte for byte, as they are the keys of the maps.
    EXPECT_EQ(Tree(target), Tree(source));

    // Other readers see the flag: the UTF-8 name, and the flag only where a name needs it.
    auto run = [](std::string const& command)
    {
        // Collects everything the command prints. The text stays empty when the command cannot be
        // started, and the comparison that follows then fails.
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return output;
        char buffer[512];
        while (std::size_t const got = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        pclose(pipe);
        return output;
    };
    // A missing tool leaves out its check instead of failing the test, and a note goes to stderr.
    if (Shell("python3 -c 'import zipfile'") == 0)
    {
        std::string const listing =
            run("PYTHONIOENCODING=utf-8 python3 -c 'import sys, zipfile\n"
                "for i in sorted(zipfile.ZipFile(sys.argv[1]).infolist(), key=lambda i: i.filename):\n"
                "    print(i.filename, i.flag_bits & 0x800)' '" +
                archive + "'");
        // 0x800 is 2048, so the entry with umlauts has the flag and the plain one prints 0. The
        // sorting puts "G" before "p".
        EXPECT_EQ(listing, name + " 2048\nplain.txt 0\n");
    }
    else
        std::fputs("python3 not found: the zipfile check is left out\n", stderr);
    if (Shell("unzip -v") == 0)
    {
        std::string listing = run("LC_ALL=C.UTF-8 unzip -Z1 '" + archive + "' | sort");
        EXPECT_EQ(listing, name + "\nplain.txt\n");
    }
    else
        std::fputs("unzip not found: its check is left out\n", stderr);
}

TEST(ZipArchive, NothingIsWrittenThroughLinksInTheDestination)
{
    ScratchFolder scratch;
    std::string const source = scratch / "source/";
    // In the source "link" is a real folder, while in the destination the same name is a link that
    // leads outside.
    fs::create_directories(source + "link");
    WriteText(source + "link/inside.txt", "would land outside");
    WriteText(source + "ok.txt", "new content");
    std::string const archive = scratch / "links.zip";
    Compressor::ZLibCompressFile(File(source.c_str()), File(archive.c_str()), Password(""));

    std::string const outside = scratch / "outside/";
    fs::create_directories(outside);
    WriteText(outside + "victim.txt", "keep me");
    std::string const target = scratch / "target/";
    fs::create_directories(target);
    fs::create_directory_symlink(outside, target + "link");
    // The second trap: a link to an outside file stands where "ok.txt" has to be written.
    fs::create_symlink(outside + "victim.txt", target + "ok.txt");

    // Only "link/inside.txt" is refused, which gives 1. "ok.txt" can still be written because its
    // link is replaced.
    EXPECT_EQ(Compressor::ZLibDecompressFile(File(archive.c_str()), File(target.c_str()), Password("")), 1);
    // Shows both that no file was added outside and that the victim was not overwritten through
    // the link.
    EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"victim.txt", "keep me"}}));
    // The link at the file's place is replaced, not followed.
    EXPECT_FALSE(fs::is_symlink(target + "ok.txt"));
    EXPECT_EQ(ReadText(target + "ok.txt"), "new content");
}

TEST(ZipArchive, LinksArePackedAsLinksAndUnpackedOnlyWhenTheyStayInside)
{
    ScratchFolder scratch;
    std::string const outside = scratch / "outside/";
    fs::create_directories(outside);
    WriteText(outside + "keep.txt", "outside bytes");
    std::string const source = scratch / "source/";
    fs::create_directories(source + "sub/deeper");
    fs::create_directories(source + "s/t/u");
    fs::create_directories(source + "q");
    WriteText(source + "real.txt", "real");
    WriteText(source + "sub/inner.txt", "inner");
    // Link name and target: those that stay inside are made again, the others are skipped.
    std::vector<std::pair<std::string, std::string>> const kept = {
        {"to_file", "real.txt"},         {"to_sub", "sub"},         {"sub/up", "../real.txt"},
        {"sub/deeper/up2", "../../sub"}, {"s/t/u/a", "../../../q"}, {"dangling", "missing"}};
    // "sub/too_high" fails by one step: the first ".." reaches the top of the tree and the second
    // leaves it. For "s/t/u/x", counting the names alone ends at "s", but "a" leads to "q", from
    // where the first ".." reaches the top and the next one is already outside.
    std::vector<std::pair<std::string, std::string>> const refused = {
        {"out_file", "../outside/keep.txt"},
        {"out_dir", "../outside"},
        {"absolute", outside + "keep.txt"},
        {"sub/too_high", "../../outside"},
        // Lexically inside, but "a" is a link: the kernel climbs from where it points, out of the folder.
        {"s/t/u/x", "a/../../.."}};
    // The links are made last, as the folders that hold them must exist.
    for (auto const& [name, target] : kept)
        fs::create_symlink(target, source + name);
    for (auto const& [name, target] : refused)
        fs::create_symlink(target, source + name);

    for (char const* password : {"", "pw"})
    {
        // Both rounds use the same path, so the second archive replaces the first.
        std::string const archive = scratch / "links.zip";
        Compressor::ZLibCompressFile(File(source.c_str()), File(archive.c_str()), Password(password));
        if (Shell("unzip -v") == 0)
        {
            EXPECT_EQ(Shell("unzip -P '" + std::string(password) + "' -t '" + archive + "'"), 0) << password;
        }
        // None carries the outside file's bytes, and every entry is named by its path inside the folder.
        EXPECT_EQ(ReadText(archive).find("outside bytes"), std::string::npos);
        // Sorting in the C locale gives plain byte order, so the expected list is the same on
        // every machine. Without unzip the pointer stays null and the listing is not checked.
        FILE* listing =
            Shell("unzip -v") == 0 ? popen(("unzip -Z1 '" + archive + "' | LC_ALL=C sort").c_str(), "r") : nullptr;
        if (listing != nullptr)
        {
            std::string names;
            char line[512];
            while (fgets(line, sizeof line, listing) != nullptr)
                names += line;
            pclose(listing);
            // 13 names: the two files, the six links that will be kept and the five that will be
            // refused. Packing takes in every link, and the choice is made only when unpacking.
            EXPECT_EQ(names, "absolute\ndangling\nout_dir\nout_file\nreal.txt\ns/t/u/a\ns/t/u/x\nsub/deeper/up2\n"
                             "sub/inner.txt\nsub/too_high\nsub/up\nto_file\nto_sub\n");
        }

        ScratchFolder target;
        MessagePipe pipe;
        // The result must equal the number of refused links, here 5.
        EXPECT_EQ(Compressor::ZLibDecompressFile(File(archive.c_str()), File(target.path().c_str()), Password(password),
                                                 &pipe),
                  static_cast<int>(refused.size()))
            << password;
        std::map<std::string, std::string> tree = Tree(target.path());
        // Folders are listed because an entry below them was unpacked. "sub/deeper/" holds nothing
        // but the link "up2", and "s/t/u/" nothing but "a".
        std::map<std::string, std::string> expected = {{"real.txt", "real"}, {"sub/", ""}, {"sub/inner.txt", "inner"},
                                                       {"sub/deeper/", ""},  {"s/", ""},   {"s/t/", ""},
                                                       {"s/t/u/", ""},       {"q/", ""}};
        // Empty folders are not packed; "q" is reached only by a link.
        expected.erase("q/");
        for (auto const& [name, link] : kept)
            expected[name] = "-> " + link;
        EXPECT_EQ(tree, expected) << password;
        // Nothing was created or changed through the links that lead outside.
        EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"keep.txt", "outside bytes"}}));
        EXPECT_EQ(Testing::CountTemporaries(target.path()), 0);
    }

    // Info-ZIP reads the links as links too.
    if (Shell("unzip -v") == 0)
    {
        std::string const archive = scratch / "links.zip";
        // Packs again without a password, because the last round of the loop left an encrypted
        // archive at this path.
        Compressor::ZLibCompressFile(File(source.c_str()), File(archive.c_str()), Password(""));
        ScratchFolder target;
        // The five links that our own reader refuses are excluded by name, so that unzip does not
        // create them.
        ASSERT_EQ(Shell("cd '" + target.path() + "' && unzip -q '" + archive +
                        "' -x out_file out_dir absolute "
                        "sub/too_high s/t/u/x"),
                  0);
        EXPECT_EQ(fs::read_symlink(target / "to_sub").string(), "sub");
        EXPECT_EQ(fs::read_symlink(target / "sub/up").string(), "../real.txt");
        // Reads through the link, so its target must have been unpacked too.
        EXPECT_EQ(ReadText(target / "to_file"), "real");
    }
}

// A link is placed only where every link it goes through stays inside as well, the destination's own ones
// included; the refused one is named.
TEST(ZipArchive, LinksThroughLinksOfTheDestinationStayInside)
{
    ScratchFolder scratch;
    std::string const outside = scratch / "outside/";
    fs::create_directories(outside);
    WriteText(outside + "keep.txt", "outside bytes");
    std::string const source = scratch / "source/";
    fs::create_directories(source);
    WriteText(source + "plain.txt", "plain");
    // In the source all three links dangle. Whether they stay inside is decided only by what
    // "door", "room" and "hall" are in the destination.
    fs::create_symlink("door/keep.txt", source + "via_door");
    fs::create_symlink("room/inner.txt", source + "via_room");
    fs::create_symlink("hall/keep.txt", source + "via_hall");
    std::string const archive = scratch / "links.zip";
    Compressor::ZLibCompressFile(File(source.c_str()), File(archive.c_str()), Password(""));

    ScratchFolder target;
    fs::create_directories(target / "real");
    WriteText(target / "real/inner.txt", "inner");
    // The destination is prepared before unpacking: "door" leads outside, while "room" leads to a
    // folder within.
    fs::create_directory_symlink(outside, target / "door");
    fs::create_directory_symlink("real", target / "room");
    // Inside at first, then out through the second link.
    fs::create_directory_symlink("door", target / "hall");
    MessagePipe pipe;
    // "via_door" and "via_hall" are refused. "via_room" resolves to "real/inner.txt" inside the
    // destination and is made.
    EXPECT_EQ(Compressor::ZLibDecompressFile(File(archive.c_str()), File(target.path().c_str()), Password(""), &pipe),
              2);
    // symlink_status looks at the link itself. A plain exists would follow it and so would answer
    // for the target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / "via_door")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / "via_hall")));
    EXPECT_EQ(fs::read_symlink(target / "via_room").string(), "room/inner.txt");
    EXPECT_EQ(ReadText(target / "plain.txt"), "plain");
    std::string messages;
    for (std::string const& call : pipe.calls)
        messages += call + "\n";
    EXPECT_NE(messages.find("\"via_door\""), std::string::npos) << messages;
    EXPECT_NE(messages.find("\"via_hall\""), std::string::npos) << messages;
    // The accepted link must not be reported.
    EXPECT_EQ(messages.find("via_room"), std::string::npos) << messages;
}

TEST(ZipArchive, WrongPasswordThrowsAndLeavesNothing)
{
    ScratchFolder scratch;
    std::string const source = scratch / "source/";
    MakeSource(source);
    std::string const archive = scratch / "locked.zip";
    Compressor::ZLibCompressFile(File(source.c_str()), File(archive.c_str()), Password("pw"));
    // Many passwords, so that some of them pass the one-byte check of the encryption header.
    for (int i = 0; i < 40; ++i)
    {
        std::string const password = "guess" + std::to_string(i);
        // A new folder for each guess, so that leftovers can be traced to the password that caused
        // them.
        ScratchFolder target;
        // A flag and a catch block are used instead of EXPECT_THROW because the message is
        // examined too.
        bool thrown = false;
        try
        {
            Compressor::ZLibDecompressFile(File(archive.c_str()), File(target.path().c_str()),
                                           Password(password.c_str()));
        }
        catch (Exception const& e)
        {
            thrown = true;
            EXPECT_EQ(std::string(e.message().englishTranslation().c_str()).rfind("Error code [err]", 0), 0u);
        }
        EXPECT_TRUE(thrown) << password;
        // Folders may remain after the failure, but no files. Tree ends only the names of folders
        // with "/", so any other last character means that a file or link was left behind.
        for (auto const& [name, content] : Tree(target.path()))
            EXPECT_EQ(name.back(), '/') << "garbage file " << name;
    }
}

TEST(ZipArchive, FailuresKeepThePreviousArchive)
{
    ScratchFolder scratch;
    std::string const archive = scratch / "keep.zip";
    // Not a real archive, only a text that shows whether the file was touched.
    WriteText(archive, "previous archive");

    // A file named as the source through a link whose target is gone cannot be read.
    std::string const source = scratch / "source/";
    MakeSource(source);
    // The link itself is given as the source here. Links found inside a packed folder are stored
    // as links instead, even when they dangle.
    fs::create_symlink(scratch / "missing", scratch / "dangling");
    EXPECT_THROW(
        Compressor::ZLibCompressFile(File((scratch / "dangling").c_str()), File(archive.c_str()), Password("")),
        FileException);
    EXPECT_EQ(ReadText(archive), "previous archive");

    // 4 GiB and more cannot be described by the 32-bit interface (the file is sparse).
    std::string const huge = scratch / "huge.bin";
    WriteText(huge, "");
    // 0x100000000 is 4294967296, one more than the largest 32-bit number, so this is the smallest
    // size that must be refused.
    fs::resize_file(huge, 0x100000000ull);
    try
    {
        Compressor::ZLibCompressFile(File(huge.c_str()), File(archive.c_str()), Password(""));
        // Reached only when nothing was thrown. The catch block checks the error type, which
        // EXPECT_THROW could not do.
        ADD_FAILURE() << "no exception";
    }
    catch (FileException const& e)
    {
        EXPECT_EQ(e.type(), FileException::FILE_NOT_SUPPORTED);
    }
    EXPECT_EQ(ReadText(archive), "previous archive");
    // Neither of the two failures may leave a partly written archive behind.
    EXPECT_EQ(Testing::CountTemporaries(scratch.path()), 0);

    // The place of the archive is a file: it cannot be made.
    WriteText(scratch / "blocked", "");
    // "blocked" is a file, so no folder of that name can be made to hold "a.zip". The source
    // itself is readable, which leaves the destination as the only cause of the exception.
    EXPECT_THROW(Compressor::ZLibCompressFile(File((scratch / "source/a.txt").c_str()),
                                              File((scratch / "blocked/a.zip").c_str()), Password("")),
                 FileException);
}

TEST(ZipArchive, UnreadableArchivesGiveMinusOne)
{
    ScratchFolder scratch;
    WriteText(scratch / "not.zip", "this is no zip archive at all");
    // A missing file and a file with other content are treated alike: both are reported by the
    // return value and not by an exception.
    for (std::string const& archive : {scratch / "missing.zip", scratch / "not.zip"})
        EXPECT_EQ(Compressor::ZLibDecompressFile(File(archive.c_str()), File((scratch / "t/").c_str()), Password("")),
                  -1)
            << archive;
}
