/*
 * Covers the system's error texts, the reading and expansion of environment variables, and the
 * folder for user data. The tests set their own variables and point the data home at a scratch
 * folder. The folder test also changes two values shared by the whole process, the remembered
 * folder and the application name; at its end it clears the one and restores the other.
 */
#include "Base/Application/ApplicationResource.h"

#include "Base/Application/FileResource.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;

namespace
{
std::string Str(String const& s)
{
    return std::string(s.c_str(), s.size());
}

std::string Resolve(char const* text)
{
    return Str(ApplicationResource::ResolveEnvironmentalVariables(String(text)));
}

} // namespace

TEST(ApplicationResource, ErrorStringsComeFromTheSystem)
{
    EXPECT_EQ(Str(ApplicationResource::GetErrorString(ENOENT).translation()), "No such file or directory");
    EXPECT_FALSE(ApplicationResource::GetErrorString(ENOENT).isTranslatable());
    // strerror() would describe an unknown number, and even zero, with some text; here both give
    // an empty string.
    EXPECT_TRUE(ApplicationResource::GetErrorString(99999).isEmpty());
    EXPECT_TRUE(ApplicationResource::GetErrorString(0).isEmpty());
}

TEST(ApplicationResource, VariablesAndFolderNames)
{
    ScratchFolder dir;
    ScopedVariable tmp("TMPDIR", dir.path().c_str());
    ScopedVariable data("XDG_DATA_HOME", (dir / "data").c_str());
    ScopedVariable set("KALTO_TEST_VALUE", "v");
    ScopedVariable empty("KALTO_TEST_EMPTY", "");
    ScopedVariable unset("KALTO_TEST_UNSET", nullptr);

    EXPECT_EQ(Str(ApplicationResource::GetEnvironmentalVariable(String("KALTO_TEST_VALUE"))), "v");
    EXPECT_EQ(Str(ApplicationResource::GetEnvironmentalVariable(String("kalto_test_value"))), "");
    EXPECT_EQ(Str(ApplicationResource::GetEnvironmentalVariable(String(""))), "");
    // Aliases such as temp are matched without regard to case; an ordinary variable has to match
    // exactly, so kalto_test_value above gives nothing.
    EXPECT_EQ(Str(ApplicationResource::GetEnvironmentalVariable(String("TeMp"))), dir.path());
    EXPECT_EQ(Str(ApplicationResource::GetEnvironmentalVariable(String("appdata"))), dir / "data/");
    EXPECT_EQ(Str(ApplicationResource::GetEnvironmentalVariable(String("programdata"))), "/var/lib/");
    EXPECT_EQ(Str(FileResource::OSTempFolder().getPath()), dir.path());

    // An empty variable is replaced by nothing, but a reference to an unset one stays in the text
    // as it was written; so do marks that are not closed or enclose no name.
    struct Case
    {
        char const* in;
        std::string out;
    } const cases[] = {
        {"%KALTO_TEST_VALUE%/x", "v/x"},
        {"$(KALTO_TEST_VALUE)/x", "v/x"},
        {"%KALTO_TEST_VALUE%%KALTO_TEST_VALUE%", "vv"},
        {"a%KALTO_TEST_EMPTY%b", "ab"},
        {"%KALTO_TEST_UNSET%/$(KALTO_TEST_UNSET)", "%KALTO_TEST_UNSET%/$(KALTO_TEST_UNSET)"},
        {"50% done", "50% done"},
        {"$(KALTO_TEST_VALUE", "$(KALTO_TEST_VALUE"},
        {"cost $5 (net)", "cost $5 (net)"},
        {"%%", "%%"},
        {"%temp%f", dir.path() + "f"},
        {"$($(KALTO_TEST_VALUE))", "$($(KALTO_TEST_VALUE))"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Resolve(c.in), c.out) << c.in;

    // A value is not expanded a second time.
    ScopedVariable nested("KALTO_TEST_NESTED", "%KALTO_TEST_VALUE%");
    EXPECT_EQ(Resolve("%KALTO_TEST_NESTED%"), "%KALTO_TEST_VALUE%");
}

TEST(FileResource, UserDataFolderIsMadeOnceUnderTheDataHome)
{
    ScratchFolder dir;
    ScopedVariable data("XDG_DATA_HOME", dir.path().c_str());
    TranslatedString const old_name = ApplicationResource::application_name.value;

    // An empty File clears the remembered folder, so the next request works it out from
    // XDG_DATA_HOME and the application name.
    FileResource::SetPathToUserDynamicResources(File());
    ApplicationResource::application_name.set(TranslatedString(String(), String("My App")));
    File const folder = FileResource::PathToUserDynamicResources();
    EXPECT_EQ(Str(folder.getPath()), dir / "KALTO/My_App/");
    struct stat st;
    ASSERT_EQ(stat((dir / "KALTO/My_App").c_str(), &st), 0);
    // The mask drops the file type bits; what is left gives access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Removing the folder tells a remembered path from a fresh one: had the second call worked it
    // out again, the folder would be back.
    rmdir((dir / "KALTO/My_App").c_str());
    EXPECT_EQ(FileResource::PathToUserDynamicResources(), folder); // kept, not made again
    EXPECT_FALSE(folder.exists());

    FileResource::SetPathToUserDynamicResources(File());
    ApplicationResource::application_name.set(TranslatedString());
    EXPECT_EQ(Str(FileResource::PathToUserDynamicResources().getPath()), dir / "KALTO/Unnamed/");

    FileResource::SetPathToUserDynamicResources(File("/elsewhere/"));
    EXPECT_EQ(Str(FileResource::PathToUserDynamicResources().getPath()), "/elsewhere/");
    FileResource::SetPathToUserDynamicResources(File());
    ApplicationResource::application_name.set(old_name);
}
