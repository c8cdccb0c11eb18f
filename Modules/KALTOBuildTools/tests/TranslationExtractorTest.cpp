/*
 * Checks the extractor that scans source trees for marked texts and writes translation tables from
 * them. Tests of build() run it on a Fixture, a scratch copy of a small source tree and its
 * translator files, and then compare the written files or make sure that nothing was written. A
 * run produces en_US.tr and en_US.hash, and turns a translator's .hash file into the .tr file of
 * the same name. In between, placeholders such as [file] are replaced by tokens and later restored
 * from the English table. The static text helpers are tested directly.
 */
#include "Modules/KALTOBuildTools/generators/TranslationExtractor.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Logging/Log.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Text/Translator.h"
#include "Base/tests/FileTestSupport.h"
#include "Modules/KALTOBuildTools/tests/support/GeneratorTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// The golden files are read from the test data folder, not from the scratch copy, so a run cannot
// overwrite what it is compared with.
std::string Expected(std::string const& name)
{
    return ReadText(std::string(KALTO_TEST_DATA_DIR) + "/translations/expected/" + name);
}

/// The fixture tree and translator files copied into a scratch folder, and an extractor pointed at them.
struct Fixture
{
    // Declared first because folder is built from it, and therefore destroyed last, after the
    // extractor that points into it.
    ScratchFolder scratch;
    // Ends with a slash, since the tests append file names to it directly.
    std::string const folder = scratch / "tr/";
    // Stands before the extractor, which keeps a plain pointer to it, so the log outlives its
    // user.
    Log log{0};
    TranslationExtractor extractor;

    Fixture()
    {
        CopyFixture("translations/tree", scratch / "src");
        CopyFixture("translations/translations", folder);
        // The second root names an undefined variable. The golden test passes with it in the list,
        // so such a root does not fail the run, whereas a plain path that does not exist does.
        extractor.source_roots = {String((scratch / "src/").c_str()), String("$(KALTO_NOT_DEFINED)/src/")};
        extractor.translation_folder = File(String(folder.c_str()));
        extractor.log = &log;
    }
};
} // namespace

TEST(TranslationExtractor, GoldenFilesFromTheFixtureTree)
{
    Fixture f;
    ASSERT_TRUE(f.extractor.build()) << MessagesOf(f.log).size();
    EXPECT_EQ(ReadText(f.folder + "en_US.tr"), Expected("en_US.tr"));
    EXPECT_EQ(ReadText(f.folder + "en_US.hash"), Expected("en_US.hash"));
    EXPECT_EQ(ReadText(f.folder + "de.tr"), Expected("de.tr"));
    EXPECT_EQ(ApplicationResource::application_name.get().translation(), String("Translator"));
}

// A copy of en_US.hash acts as a translation in which nothing was changed, so restoring its tokens
// must give the English table back exactly.
TEST(TranslationExtractor, UnchangedHashFileGivesTheEnglishTexts)
{
    Fixture f;
    ASSERT_TRUE(f.extractor.build());
    // Two runs are needed: the first writes the hash file that is copied here, the second finds
    // xx.hash and writes xx.tr from it.
    std::filesystem::copy_file(f.folder + "en_US.hash", f.folder + "xx.hash");
    ASSERT_TRUE(f.extractor.build());
    EXPECT_EQ(ReadText(f.folder + "xx.tr"), ReadText(f.folder + "en_US.tr"));
}

TEST(TranslationExtractor, PlaceholdersTravelAsTokens)
{
    INIFactory english;
    english.addManagedOption("saved", "Saved [file] to [folder], [file]", true);
    INIFactory hashed;
    hashed.addManagedOption("saved", "Saved [file] to [folder], [file]", true);
    // Works in place, so the same text was added to a second table beforehand; the restore step
    // needs the English one with its placeholders intact.
    HashPlaceholders(hashed);
    String const file = PlaceholderToken("[file]");
    String const folder = PlaceholderToken("[folder]");
    // The token depends only on the placeholder's text, so [file] gets the same one at both
    // places.
    EXPECT_EQ(hashed.getOption("saved", ""), String("Saved ") + file + " to " + folder + ", " + file);
    // The hash covers the brackets as well. A different hash function would give different tokens
    // and leave those in already translated files unmatched.
    EXPECT_EQ(PlaceholderToken("[file]"),
              String("{") + String(static_cast<unsigned long long>(String("[file]").hash())) + "}");

    INIFactory translation;
    // The translation names the folder before the file, the reverse of the English text: tokens
    // are matched by what they stand for and not by position.
    translation.addManagedOption("saved", String("Nach ") + folder + " gesichert: " + file, true);
    translation.addManagedOption("other", file, true);
    RestorePlaceholders(translation, english);
    EXPECT_EQ(translation.getOption("saved", ""), String("Nach [folder] gesichert: [file]"));
    // The English table has no "other" entry to look the token up in, so the token is left as it
    // is, although "saved" uses the same one.
    EXPECT_EQ(translation.getOption("other", ""), file);
}

TEST(TranslationExtractor, UnescapeAndClosingPair)
{
    struct Case
    {
        char const* text;
        char const* unescaped;
    };
    // The texts are raw strings, written as they stand in a source file. Escapes are consumed from
    // left to right: in Line\\nBreak the first backslash takes the second, so the n stays a letter
    // and no line break appears. An unknown escape such as \q and a lone backslash at the end are
    // kept.
    Case const cases[] = {{R"(Say \"hi\"\n)", "Say \"hi\"\n"},
                          {R"(Line\\nBreak)", "Line\\nBreak"},
                          {R"(C:\\)", "C:\\"},
                          {R"(tab\there\r)", "tab\there\r"},
                          {R"(keep \q and end \)", "keep \\q and end \\"}};
    for (Case const& c : cases)
    {
        String text(c.text);
        TranslationExtractor::unescape(text);
        EXPECT_EQ(text, String(c.unescaped)) << c.text;
    }
    // The result is the index of the quote before the bracket. Here two backslashes form a pair,
    // so the quote at 4 is a real one.
    EXPECT_EQ(TranslationExtractor::FindClosingPair(String(R"x(C:\\"))x"), 0), 4u);
    // The quote at 2 is escaped and skipped although a bracket follows it; the pair at 5 counts.
    EXPECT_EQ(TranslationExtractor::FindClosingPair(String(R"x(a\")b"))x"), 0), 5u);
    // Of three backslashes the last one escapes the quote, so no pair is left.
    EXPECT_EQ(TranslationExtractor::FindClosingPair(String(R"x(a\\\"))x"), 0), String::npos);
    // The search starts behind the only quote.
    EXPECT_EQ(TranslationExtractor::FindClosingPair(String("\")"), 1), String::npos);
}

TEST(TranslationExtractor, UnusableFolderIsRefusedAndNothingWritten)
{
    Fixture f;
    for (char const* folder : {"", "$(KALTO_NOT_DEFINED)/Translations/", "%KALTO_NOT_DEFINED%/Translations/"})
    {
        // The extractor holds just a pointer to this log, which ends with the loop pass, so each
        // pass must set its own before build().
        Log log(0);
        f.extractor.log = &log;
        f.extractor.translation_folder = File(String(folder));
        EXPECT_FALSE(f.extractor.build()) << folder;
        EXPECT_TRUE(HasMessage(log, "\"translation_folder\"", 150)) << folder;
    }
    EXPECT_FALSE(Exists(f.folder + "en_US.tr"));
    // An unresolved variable must not become a folder with that literal name in the working
    // directory.
    EXPECT_FALSE(Exists("$(KALTO_NOT_DEFINED)"));
}

// A mistyped root, or roots without any source file, must not empty the translation files.
TEST(TranslationExtractor, MissingRootOrNothingToReadWritesNothingAndCancelStops)
{
    Fixture f;
    // A line the source tree would not produce, so an overwritten file shows at once.
    WriteText(f.folder + "en_US.tr", "kept=Kept\n");
    std::string const missing = f.scratch / "missing/";
    // One good root does not make up for a bad one: the run is refused as a whole, since a table
    // built from half the sources would lose entries.
    f.extractor.source_roots = {String((f.scratch / "src/").c_str()), String(missing.c_str())};
    EXPECT_FALSE(f.extractor.build());
    EXPECT_TRUE(HasMessage(f.log, "Source root does not exist (parameter source_roots): " + missing, 150));
    EXPECT_EQ(ReadText(f.folder + "en_US.tr"), "kept=Kept\n");

    Log log(0);
    f.extractor.log = &log;
    // This root exists, so it passes the check above and fails only because it holds nothing to
    // read.
    std::string const empty = f.scratch / "empty/";
    std::filesystem::create_directories(empty);
    f.extractor.source_roots = {String(empty.c_str())};
    EXPECT_FALSE(f.extractor.build());
    EXPECT_TRUE(HasMessage(log, "No source files to read", 150));
    EXPECT_EQ(ReadText(f.folder + "en_US.tr"), "kept=Kept\n");
    EXPECT_FALSE(Exists(f.folder + "en_US.hash"));

    Fixture cancelled;
    // Requested before the run starts, and it must stop the run before the first file is written.
    RequestCancel(cancelled.log);
    EXPECT_FALSE(cancelled.extractor.build());
    EXPECT_TRUE(HasMessage(cancelled.log, "Cancel Requested", 150));
    EXPECT_FALSE(Exists(cancelled.folder + "en_US.tr"));
}

// A tree large enough to be read on several threads gives the table a one-by-one scan gives: entries in the
// order of the files, a later text of a repeated id winning, a text over two lines joined.
TEST(TranslationExtractor, ManyFilesKeepTheirOrder)
{
    Fixture f;
    std::string const root = f.scratch / "many/";
    std::vector<std::string> paths;
    // 3 libraries, 2 folders and 30 files give 180 files, numbered 0 to 179. Counting names from
    // 100 keeps them equally long, so their alphabetical order is also the order of paths.
    for (int library = 0; library < 3; ++library)
        for (char const* kind : {"Headers", "Source"})
            for (int file = 0; file < 30; ++file)
            {
                std::string const name = "File" + std::to_string(100 + file);
                std::string const path = root + "Lib" + std::to_string(library) + "/" + kind + "/" + name + ".cpp";
                std::string const n = std::to_string(paths.size());
                std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                // Each file adds a text of its own, a new text for the one shared id, and a text
                // split over two literals.
                WriteText(path, "x = _t(\"Text " + n + "\");\ny = _td(\"shared_id\", \"Shared " + n +
                                    "\");\nz = _to(\"Long \"\n       \"text " + n + "\");\n");
                paths.push_back(path);
            }
    f.extractor.source_roots = {String(root.c_str())};
    ASSERT_TRUE(f.extractor.build()) << (f.log.size() > 0 ? f.log[f.log.size() - 1].rawMessage().c_str() : "");
    // The reference table: the same files scanned one after another in the order of paths, with
    // insertion order kept for writing.
    INIFactory many;
    many.setPreserveOrder(true);
    for (std::string const& path : paths)
        f.extractor.scanFile(many, File(String(path.c_str())));
    std::string const table = ReadText(f.folder + "en_US.tr");
    File one_by_one(String((f.folder + "one_by_one.tr").c_str()));
    many.writeToAsciiFile(one_by_one, false);
    EXPECT_EQ(table, ReadText(f.folder + "one_by_one.tr"));
    EXPECT_NE(table.find("Long text 179"), std::string::npos);
    EXPECT_LT(table.find("Text 0"), table.find("Text 179"));
    // The last file scanned provides the text that stays under shared_id.
    EXPECT_NE(table.find("Shared 179"), std::string::npos);

    // A new fixture, because the folder of the first one already holds the files whose absence is
    // checked here.
    Fixture cancelled;
    cancelled.extractor.source_roots = {String(root.c_str())};
    RequestCancel(cancelled.log);
    EXPECT_FALSE(cancelled.extractor.build());
    EXPECT_TRUE(HasMessage(cancelled.log, "Cancel Requested", 150));
    EXPECT_FALSE(Exists(cancelled.folder + "en_US.tr"));
}
