/*
 * Pins the text, title, category and id of a FileException for both ways of building one. From a
 * kind alone, the kind selects the text; from a ready message, that message is wrapped with the
 * file's path and the kind is merely stored.
 */
#include "Base/Errors/FileException.h"

#include "Base/Text/Translator.h"
#include "Base/Text/UUID.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
std::string Text(TranslatedString const& t)
{
    return std::string(t.translation().c_str());
}
} // namespace

TEST(FileException, EveryKindHasItsText)
{
    File const file("/data/x.txt");
    // The last row uses a number that is no named kind: it gets the generic text, while type()
    // still returns 42.
    struct Case
    {
        FileException::ExceptionType type;
        char const* text;
    } const cases[] = {
        {FileException::GENERIC_FILE_EXCEPTION, "Generic file message for file:\n/data/x.txt"},
        {FileException::FILE_NOT_OPEN, "File not open:\n/data/x.txt"},
        {FileException::FILE_ALREADY_OPEN, "File already open:\n/data/x.txt"},
        {FileException::FILE_DOES_NOT_EXIST, "File does not exist:\n/data/x.txt"},
        {FileException::FILE_EXISTS, "File exists:\n/data/x.txt"},
        {FileException::INVALID_FILE, "Invalid File:\n/data/x.txt"},
        {FileException::GENERIC_FILE_MESSAGE, "Generic file message for file:\n/data/x.txt"},
        {FileException::FILE_NOT_SUPPORTED, "File not supported:\n/data/x.txt"},
        {FileException::FILE_CREATION_FAILED, "Could not create file:\n/data/x.txt"},
        {FileException::ExceptionType(42), "Generic file message for file:\n/data/x.txt"},
    };
    for (Case const& c : cases)
    {
        FileException const e(file, c.type);
        EXPECT_EQ(Text(e.message()), c.text) << int(c.type);
        EXPECT_EQ(Text(e.title()), "File Exception");
        EXPECT_EQ(Text(e.category()), "File Error");
        EXPECT_EQ(e.type(), c.type);
        EXPECT_EQ(e.file(), file);
        EXPECT_TRUE(e.stackTrace().isEmpty());
    }
    // The label is compared as spelled here. It identifies the text to the translator, so it is
    // independent of the English wording.
    EXPECT_EQ(FileException(file, FileException::FILE_DOES_NOT_EXIST).message().translationID(),
              Translator::DefaultLabel(String("file_does_not_exit_exception")));
}

TEST(FileException, AMessageIsWrappedWithTheFileAndTheKindOnlyStored)
{
    // The braces look like a placeholder but belong to the path, and must come out unchanged after
    // the path has been filled into the message.
    File const file("/data/{x}.txt");
    FileException const e(file, TranslatedString(String("disk_full"), String("Disk full")),
                          FileException::FILE_DOES_NOT_EXIST);
    EXPECT_EQ(Text(e.message()), "File Error:\nDisk full\nFile:\n/data/{x}.txt");
    EXPECT_EQ(Text(e.title()), "File Error");
    EXPECT_EQ(e.type(), FileException::FILE_DOES_NOT_EXIST);
    // Same kind of failure, same id; the message does not take part.
    FileException const other(File("/b"), TranslatedString(String("x"), String("X")), FileException::FILE_EXISTS);
    // File, message and kind all differ, yet the ids agree because both titles are "File Error".
    // The exception below has the title "File Exception" and so another id.
    EXPECT_EQ(e.id(), other.id());
    EXPECT_NE(e.id(), FileException(file, FileException::FILE_EXISTS).id());
}
