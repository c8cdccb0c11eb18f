/*
 * Runs a small options class through reading, saving and logging against files in a scratch
 * folder. The class registers its fields with a factory in getINI, and INIInterface uses that
 * registration to fill the fields from a file or to write them out. The steps on one object build
 * on each other, so values left by an earlier read are part of what a later step expects.
 */
#include "Base/Settings/INIInterface.h"

#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIObject.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::Exists;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
String S(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

class Settings : public INIInterface
{
  public:
    using INIInterface::INIInterface;
    void getINI(INIFactory& factory) override
    {
        // Registration order is also the order of the saved lines and of the log entries: name,
        // flag, password.
        factory.addINIOption("name", new INIFactory::INIObject<String>(name));
        factory.addINIOption("flag", new INIFactory::INIObject<bool>(flag));
        // The secret mark affects the log, which shows ****; a saved file still holds the real
        // value, as in password=pw.
        INIOption* secret = new INIFactory::INIObject<String>(password);
        secret->setSecret(true);
        factory.addINIOption("password", secret);
    }
    void prepareForINI(INIFactory&) override { ++prepared; }
    void finishReadingINI(INIFactory&) override { ++finished; }

    String name{"default"};
    bool flag = false;
    String password{"pw"};
    int prepared = 0;
    int finished = 0;
};
} // namespace

TEST(INIInterfaceTest, ReadsTheFileOrItsBinaryTwin)
{
    ScratchFolder folder;
    Settings settings(File(S(folder / "s.ini")));
    EXPECT_FALSE(settings.readINIOptions());
    EXPECT_EQ(settings.name, S("default"));

    // Only the twin: it is read.
    Settings writer;
    writer.name = S("from twin");
    writer.flag = true;
    {
        INIFactory factory;
        writer.getINI(factory);
        File twin(S(folder / "s.inib"));
        factory.writeToBinaryFile(twin);
    }
    EXPECT_TRUE(settings.readINIOptions());
    EXPECT_EQ(settings.name, S("from twin"));
    EXPECT_EQ(settings.finished, 1);

    // Both: only the text file.
    WriteText(folder / "s.ini", "name=from text\nunbound=x\n");
    EXPECT_TRUE(settings.readINIOptions());
    EXPECT_EQ(settings.name, S("from text"));
    // The text file has no flag line, and an option the file does not mention keeps its value,
    // here true.
    EXPECT_TRUE(settings.flag);

    // Saving writes no end marker and drops the unbound key.
    EXPECT_TRUE(settings.saveINIOptions(false));
    EXPECT_EQ(ReadText(folder / "s.ini"), "name=from text\nflag=T\npassword=pw\n");
    // Four read and save calls were made on settings, so a count of 3 means that not all of them
    // prepare.
    EXPECT_EQ(settings.prepared, 3);
}

TEST(INIInterfaceTest, FailuresGiveFalse)
{
    ScratchFolder folder;
    Settings settings;
    EXPECT_FALSE(settings.saveINIOptions(false)); // no default file
    EXPECT_FALSE(settings.readINIOptions());

    // A folder cannot be written as a file; the folder stays.
    File blocked(S(folder / "sub/"));
    blocked.create();
    File target(S(folder / "sub"));
    EXPECT_FALSE(settings.saveINIOptions(target, false));
    EXPECT_TRUE(Exists(folder / "sub"));
    EXPECT_EQ(Testing::CountTemporaries(folder.path()), 0);
}

TEST(INIInterfaceTest, LogUsesTheFileNameAndMasksSecrets)
{
    ScratchFolder folder;
    Settings settings(File(S(folder / "viewer.ini")));
    Testing::RecordingPipe pipe;
    settings.writeToLog(&pipe, 5);
    ASSERT_EQ(pipe.calls.size(), 4u);
    // The heading is the file name without folder and extension, logged at 2 and not at the 5
    // passed in.
    EXPECT_EQ(pipe.calls[0], "string viewer @2");
    EXPECT_EQ(pipe.calls[3], "string   password = **** @5");
}
