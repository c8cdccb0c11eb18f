/*
 * Sets, looks up and substitutes environment variables through the static functions of
 * ApplicationResource and checks what reaches the program, the user's environment file and started
 * child programs. Variables set that way are not taken back when a test ends, so a test must use
 * names of its own; values set through ScopedVariable and files in a ScratchFolder are local to
 * one test. The one case that would disturb later tests runs in a second start of this program,
 * where a static object does the check and answers by exit status.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/EnvironmentalVariable.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/tests/ChildProcessSupport.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::RecordingPipe;
using KALTO::Testing::ScratchFolder;

namespace
{
std::string Str(String const& text)
{
    // The length is passed along, so a zero byte inside the text does not cut the copy short.
    return std::string(text.c_str(), text.size());
}

std::string Get(char const* name)
{
    return Str(ApplicationResource::GetEnvironmentalVariable(String(name)));
}

std::string Resolve(std::string const& text)
{
    return Str(ApplicationResource::ResolveEnvironmentalVariables(String(text.c_str())));
}

/// Keeps the shown text of every message, with its placeholders filled.
class TextPipe : public RecordingPipe
{
  public:
    using RecordingPipe::addMessage;
    // Records text and level as one string, so a message of level 50 ends in " @50". The
    // using-declaration is needed because this override would otherwise hide the base's other
    // addMessage overloads.
    void addMessage(TranslatedString const& text, unsigned char level) override
    {
        calls.push_back(Str(text.translation()) + " @" + std::to_string(level));
    }
};

// The presence of this variable is what counts; its value is not read.
constexpr char const* ShadowChildVariable = "KALTO_ENV_SHADOW_CHILD";

// A program variable cannot be taken back, and one named "temp" would hide the temporary folder from every test
// after it: a freshly started program defines it and reports in its exit status whether it stood for exactly
// its own spelling (10) or not (11).
struct ShadowingChild
{
    // Runs during static initialisation, before main and so before the first test. In a normal run
    // the switch variable is missing and the constructor returns at once.
    ShadowingChild()
    {
        char const* folder = std::getenv(ShadowChildVariable) ? std::getenv("TMPDIR") : nullptr;
        if (folder == nullptr)
            return;
        ApplicationResource::SetProgramEnvironmentalVariable(String("temp"), String("own temp"));
        // The lower-case spelling must give the program variable and the other two the temporary
        // folder. With TMPDIR=/tmp/x the expected text is "own temp|/tmp/x|/tmp/x".
        std::string const expected = "own temp|" + std::string(folder) + "|" + folder;
        // _exit ends the child here, so it does not go on to run the tests itself.
        _exit(Resolve("%temp%|%TEMP%|%Temp%") == expected ? 10 : 11);
    }
} const shadowingChild;

} // namespace

TEST(EnvironmentVariables, InvalidNamesAndValuesStoreNothing)
{
    ScratchFolder dir;
    // Turns the user's configuration folder to the scratch folder, so a name accepted by mistake
    // is written there and not in the real one.
    ScopedVariable config("XDG_CONFIG_HOME", dir.path().c_str());
    // Six names are bad by being empty, starting with a digit or holding a forbidden ASCII
    // character, and the last one by its non-ASCII bytes. The two KALTO_BAD names are well formed
    // and fail for the line break in their value, which would split the entry in a file of one
    // variable per line.
    struct Case
    {
        std::string name;
        std::string value;
    } const cases[] = {
        {"", "v"},
        {"1ABC", "v"},
        {"A-B", "v"},
        {"A B", "v"},
        {"A=B", "v"},
        {"A%B", "v"},
        {"KALTO_BAD_1", "a\nb"},
        {"KALTO_BAD_2", "a\rb"},
        {"KALTO_\xC3\xA9", "v"},
    };
    for (Case const& c : cases)
    {
        String const name(c.name.c_str(), static_cast<unsigned int>(c.name.size()));
        String const value(c.value.c_str(), static_cast<unsigned int>(c.value.size()));
        EXPECT_THROW(ApplicationResource::SetUserEnvironmentalVariable(name, value, true, nullptr), Exception)
            << c.name;
        EXPECT_THROW(ApplicationResource::SetSystemEnvironmentalVariable(name, value, true, nullptr), Exception);
        EXPECT_THROW(ApplicationResource::SetProgramEnvironmentalVariable(name, value), Exception);
        // Looked up after all three setters have refused, so a value kept by one of them in spite
        // of its exception shows here. Empty text means not found.
        EXPECT_EQ(Str(ApplicationResource::GetEnvironmentalVariable(name)), "") << c.name;
    }
    // Not even the folder of the environment file may have been created.
    EXPECT_FALSE(KALTO::Testing::Exists(dir / "environment.d"));
}

TEST(EnvironmentVariables, UserVariablesGoToTheEnvironmentFile)
{
    ScratchFolder dir;
    ScopedVariable config("XDG_CONFIG_HOME", (dir / "config").c_str());
    std::string const file = dir / "config/environment.d/90-kalto.conf";
    EXPECT_EQ(Str(ApplicationResource::UserEnvironmentFile().getPath()), file);

    TextPipe log;
    ApplicationResource::SetUserEnvironmentalVariable(String("KALTO_ENV_USER_A"), String("first"), true, &log);
    // The quote, dollar, backquote and backslash must be escaped inside the quoted value in the
    // file, while the lookup returns them bare: the file holds \$c and Get gives $c.
    ApplicationResource::SetUserEnvironmentalVariable(String("KALTO_ENV_USER_B"), String("a \"b\" $c `d` \\e"), false,
                                                      nullptr);
    ApplicationResource::SetUserEnvironmentalVariable(String("KALTO_ENV_USER_A"), String("second"), false, nullptr);
    // The second value of A takes the place of the first, so A stays ahead of B and appears once.
    EXPECT_EQ(ReadText(file), "KALTO_ENV_USER_A=\"second\"\n"
                              "KALTO_ENV_USER_B=\"a \\\"b\\\" \\$c \\`d\\` \\\\e\"\n");
    EXPECT_EQ(Get("KALTO_ENV_USER_A"), "second");
    EXPECT_EQ(Get("KALTO_ENV_USER_B"), "a \"b\" $c `d` \\e");
    // Only the first call was given a log, hence one message, and it names the file written to.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_NE(log.calls[0].find(file), std::string::npos) << log.calls[0];
    EXPECT_EQ(KALTO::Testing::CountTemporaries(dir / "config"), 0);

    // Lines of other programs stay as they are.
    KALTO::Testing::WriteText(file, "# mine\nOTHER=\"x\"\nKALTO_ENV_USER_A=\"old\"\n");
    // The file was just rewritten behind the library's back. The setter must work from the present
    // content, or it would bring back B and lose the foreign lines.
    ApplicationResource::SetUserEnvironmentalVariable(String("KALTO_ENV_USER_A"), String("third"), true, nullptr);
    EXPECT_EQ(ReadText(file), "# mine\nOTHER=\"x\"\nKALTO_ENV_USER_A=\"third\"\n");

    // The object form sets the user variable on every change.
    EnvironmentalVariable variable(String("KALTO_ENV_USER_A"));
    EXPECT_EQ(Str(variable.value.get()), "third");
    variable.value.set(String("fourth"));
    EXPECT_EQ(Get("KALTO_ENV_USER_A"), "fourth");
    EXPECT_NE(ReadText(file).find("KALTO_ENV_USER_A=\"fourth\"\n"), std::string::npos);
}

// A regular file stands where the configuration folder should be, so environment.d cannot be
// created below it. This fails for root too, which a missing permission would not.
TEST(EnvironmentVariables, UnwritableFileChangesNothing)
{
    ScratchFolder dir;
    KALTO::Testing::WriteText(dir / "not-a-folder", "x");
    ScopedVariable config("XDG_CONFIG_HOME", (dir / "not-a-folder").c_str());
    EXPECT_THROW(
        ApplicationResource::SetUserEnvironmentalVariable(String("KALTO_ENV_UNWRITTEN"), String("v"), true, nullptr),
        FileException);
    // The value must not be set for the running program when it could not be stored, or the two
    // would disagree.
    EXPECT_EQ(Get("KALTO_ENV_UNWRITTEN"), "");
}

// Gives one name three values in turn. The lookup returns the system value over the program one,
// and the program value over that of the process.
TEST(EnvironmentVariables, LookupOrderAndProgramVariablesInChildren)
{
    ScopedVariable process("KALTO_ENV_ORDER", "process");
    EXPECT_EQ(Get("KALTO_ENV_ORDER"), "process");
    ApplicationResource::SetProgramEnvironmentalVariable(String("KALTO_ENV_ORDER"), String("program"));
    EXPECT_EQ(Get("KALTO_ENV_ORDER"), "program");
    TextPipe log;
    ApplicationResource::SetSystemEnvironmentalVariable(String("KALTO_ENV_ORDER"), String("system"), true, &log);
    EXPECT_EQ(Get("KALTO_ENV_ORDER"), "system");
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], "System environment variable KALTO_ENV_ORDER is set for this session only @50");
    EXPECT_EQ(Str(ApplicationResource::GetRegistryVariable(String("SOFTWARE\\x"), String("y"))), "");

    // A started program sees the program variables over its inherited environment.
    ApplicationResource::SetProgramEnvironmentalVariable(String("KALTO_ENV_CHILD"), String("from program"));
    ScopedVariable inherited("KALTO_ENV_INHERITED", "kept");
    RecordingPipe output;
    // env prints its environment, which arrives in the pipe as one "string NAME=value @10" call
    // per line. KALTO_ENV_ORDER must read "program" there: the child gets neither the inherited
    // "process" nor the session's "system".
    LocalApplicationLauncher::CallApplication(String("env"), Buffer<String>(), true, true, &output);
    int found = 0;
    for (std::string const& call : output.calls)
        if (call == "string KALTO_ENV_CHILD=from program @10" || call == "string KALTO_ENV_ORDER=program @10" ||
            call == "string KALTO_ENV_INHERITED=kept @10")
            ++found;
    EXPECT_EQ(found, 3);
}

TEST(EnvironmentVariables, ReferencesResolveOnceAndUnknownOnesStay)
{
    ScratchFolder dir;
    ScopedVariable tmp("TMPDIR", dir.path().c_str());
    ApplicationResource::SetProgramEnvironmentalVariable(String("KALTO_ENV_V"), String("v"));
    // Each further round of substitution would double this text, so a result of exactly two
    // references proves that inserted text is not resolved again.
    ApplicationResource::SetProgramEnvironmentalVariable(String("KALTO_ENV_SELF"),
                                                         String("%KALTO_ENV_SELF%%KALTO_ENV_SELF%"));
    ApplicationResource::SetProgramEnvironmentalVariable(String("KALTO_ENV_PAREN"), String("$(KALTO_ENV_V)"));
    // An unknown %NAME% is kept together with its closing percent sign. In
    // "%KALTO_ENV_UNKNOWN%KALTO_ENV_V%" the known name is therefore left without an opening sign
    // and stays as text.
    struct Case
    {
        std::string in;
        std::string out;
    } const cases[] = {
        {"%KALTO_ENV_SELF%", "%KALTO_ENV_SELF%%KALTO_ENV_SELF%"},
        {"$(KALTO_ENV_SELF)/%KALTO_ENV_PAREN%", "%KALTO_ENV_SELF%%KALTO_ENV_SELF%/$(KALTO_ENV_V)"},
        // Text left by the first scan gets one %NAME% scan more.
        {"$(unclosed %KALTO_ENV_V%", "$(unclosed v"},
        {"$(KALTO_ENV_UNKNOWN%KALTO_ENV_V%)", "$(KALTO_ENV_UNKNOWNv)"},
        {"%KALTO_ENV_UNKNOWN%KALTO_ENV_V%", "%KALTO_ENV_UNKNOWN%KALTO_ENV_V%"},
        {"a%KALTO_ENV_V%b$(KALTO_ENV_V)c%", "avbvc%"},
        {"", ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Resolve(c.in), c.out) << c.in;

    // A program variable is found by its exact name only, ahead of the folder of the same name.
    EXPECT_EQ(KALTO::Testing::RunSelf({{ShadowChildVariable, "1"}, {"TMPDIR", dir.path().c_str()}}), 10);
}
