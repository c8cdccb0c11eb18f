// The command line's build actions: how the arguments are read, and running the named actions.
#include "Modules/KALTOBuildTools/engine/StartupOptions.h"

#include "Base/Logging/Log.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Order and duplicates survive the copy, which the first-entry and repeated-kind cases depend on.
// Passing c_str() means a text would end at its first null character.
Buffer<String> Arguments(std::vector<std::string> const& texts)
{
    Buffer<String> arguments;
    for (std::string const& text : texts)
        arguments.add(String(text.c_str()));
    return arguments;
}

// A sorted std::map makes the comparison independent of the order in which options.values is
// walked, and a mismatch prints as plain strings.
std::map<std::string, std::string> Values(StartupOptions const& options)
{
    std::map<std::string, std::string> values;
    for (auto const& [key, value] : options.values)
        values[key.c_str()] = value.c_str();
    return values;
}

// Copied as a sequence and not as a set, because both the run order and a kind named twice are
// part of the result.
std::vector<BuildAction> Kinds(StartupOptions const& options)
{
    return std::vector<BuildAction>(options.actions.begin(), options.actions.end());
}

// One row of the parse table. Kinds and values are both compared whole, so a key that should not
// have been stored fails the row just as a missing one does.
struct ParseCase
{
    char const* name;
    std::vector<std::string> arguments;
    std::vector<BuildAction> kinds;
    std::map<std::string, std::string> values;
};

/// Restores the user's build profile.
struct ProfileGuard
{
    // Read when the guard is constructed, so the guard has to be declared before the test changes
    // the profile. The profile is static and would otherwise carry over into later tests of the
    // same process.
    String saved = BuildToolsOptions::build_profile.value.get();
    ~ProfileGuard() { BuildToolsOptions::build_profile.value.set(saved); }
};
} // namespace

// A key followed by another key, or by nothing, is a flag and reads as "T". That is why "-branch
// -5" gives branch=T and 5=T, and why "-branch -branch x" stays at T: the first entry is already
// stored when the one with x arrives. A kind name counts as a kind only while no value follows it.
TEST(StartupOptions, ParsesKeysValuesAndKinds)
{
    using A = BuildAction;
    std::vector<ParseCase> const cases = {
        {"kind and profile", {"-generate_api", "-profile", "Release"}, {A::generate_api}, {{"profile", "Release"}}},
        {"kind with a parameter", {"-git_clone", "-branch", "main"}, {A::git_clone}, {{"branch", "main"}}},
        {"kind in capitals, key case kept",
         {"-GENERATE_API", "-Profile", "Release"},
         {A::generate_api},
         {{"Profile", "Release"}}},
        {"a kind key with a value is a value", {"-generate_api", "value"}, {}, {{"generate_api", "value"}}},
        {"first entry wins", {"-branch", "a", "-branch", "b", "-git_clone"}, {A::git_clone}, {{"branch", "a"}}},
        {"extra values ignored", {"-branch", "a", "b", "c", "-git_clone"}, {A::git_clone}, {{"branch", "a"}}},
        {"a kind twice runs twice", {"-zip", "-zip"}, {A::zip, A::zip}, {}},
        {"leading text skipped", {"project.kto", "-generate_api"}, {A::generate_api}, {}},
        {"no kind at all", {"-open", "project.kto", "-verbose"}, {}, {{"open", "project.kto"}, {"verbose", "T"}}},
        {"a dash always starts a key", {"-git_clone", "-branch", "-5"}, {A::git_clone}, {{"branch", "T"}, {"5", "T"}}},
        {"every leading dash stripped",
         {"-generate_api", "--open", "project.kto"},
         {A::generate_api},
         {{"open", "project.kto"}}},
        {"a flag keeps its first entry", {"-branch", "-branch", "x"}, {}, {{"branch", "T"}}},
        {"the no-kind id is a flag", {"-invalid"}, {}, {{"invalid", "T"}}},
        {"a bare dash is an empty key", {"-", "-zip"}, {A::zip}, {{"", "T"}}},
        {"nothing", {}, {}, {}},
        {"a value keeps its text",
         {"-log_message", "-Message", "grüße  x"},
         {A::log_message},
         {{"Message", "grüße  x"}}},
    };
    for (ParseCase const& c : cases)
    {
        StartupOptions const options = ParseStartupOptions(Arguments(c.arguments));
        EXPECT_EQ(Kinds(options), c.kinds) << c.name;
        EXPECT_EQ(Values(options), c.values) << c.name;
    }
}

TEST(StartupOptions, RunsEveryActionInOrderAndReportsAnyFailure)
{
    BuildToolsSandbox const sandbox({});
    DesignObjectLookup lookup;
    Log log;
    // The folder is not created, so the zip action has no input and must fail.
    std::string const missing = sandbox.path("missing/");
    std::string const archive = sandbox.path("out.zip");
    // A failing zip first: the message after it still runs, and the status tells of the failure.
    StartupOptions const failing = ParseStartupOptions(
        Arguments({"-zip", "-Source", missing, "-Dest", archive, "-log_message", "-Message", "after the zip"}));
    // The 1 comes from the zip alone. The message action after it succeeds, and that must not turn
    // the status back to 0.
    EXPECT_EQ(RunBuildActions(failing, lookup, &log), 1) << LogText(log);
    EXPECT_TRUE(HasLine(log, "Input does not exist: " + missing, 150)) << LogText(log);
    EXPECT_TRUE(HasLine(log, "after the zip")) << LogText(log);
    // Two roots for two named actions, the failed zip among them. Where no kind is named, as in
    // NoKindMeansNoRun, the lookup stays empty.
    EXPECT_EQ(lookup.getRootObjectIDs(false).size(), 2u);

    // A log of its own keeps the first run's lines out of the count below.
    Log second;
    StartupOptions const passing =
        ParseStartupOptions(Arguments({"-log_message", "-Message", "grüße", "-LOG_MESSAGE", "-Unused", "x"}));
    // Values belong to the whole command line and not to the kind before them, so both log_message
    // actions print the one -Message text. The kind matches in capitals too, and the unknown key
    // -Unused does not change the status.
    EXPECT_EQ(RunBuildActions(passing, lookup, &second), 0) << LogText(second);
    int count = 0;
    // Compares the whole raw message, so a line that merely contains the word is not counted.
    for (LogMessage const& message : second.messages())
        count += std::string(message.rawMessage().c_str()) == "grüße" ? 1 : 0;
    EXPECT_EQ(count, 2) << LogText(second);
}

TEST(StartupOptions, OnlyTheExactProfileKeySetsTheBuildProfile)
{
    BuildToolsSandbox const sandbox({});
    ProfileGuard const guard;
    // A known start value, different from the "Release" on both command lines, shows which of them
    // changed the profile.
    BuildToolsOptions::build_profile.value.set(String("Debug"));
    DesignObjectLookup lookup;
    Log log;
    // Keys keep their case, so "Profile" is not "profile": the run succeeds and the profile stays
    // at Debug.
    EXPECT_EQ(RunBuildActions(ParseStartupOptions(Arguments({"-log_message", "-Profile", "Release"})), lookup, &log),
              0);
    EXPECT_EQ(std::string(BuildToolsOptions::build_profile.value.get().c_str()), "Debug");
    // The key stands before the kind here; its position does not matter, only its spelling.
    EXPECT_EQ(RunBuildActions(ParseStartupOptions(Arguments({"-profile", "Release", "-log_message"})), lookup, &log),
              0);
    EXPECT_EQ(std::string(BuildToolsOptions::build_profile.value.get().c_str()), "Release");
}

TEST(StartupOptions, NoKindMeansNoRun)
{
    DesignObjectLookup lookup;
    Log log;
    // The word after -generate_api makes it a value, so the action list is empty. That counts as
    // success with status 0, and no headless run is left active.
    EXPECT_EQ(RunBuildActions(ParseStartupOptions(Arguments({"-generate_api", "value"})), lookup, &log), 0);
    EXPECT_TRUE(lookup.getRootObjectIDs(false).isEmpty());
    EXPECT_FALSE(HeadlessRunActive());
}

// A key without a value where a parameter needs one, an unknown kind, and keys that no named kind takes.
TEST(StartupOptions, ChecksKeysAgainstTheNamedKinds)
{
    BuildToolsSandbox const sandbox({});
    // An empty error means the check passes. Warnings are compared as a whole list, so an extra
    // one fails the case.
    struct Case
    {
        char const* name;
        std::vector<std::string> arguments;
        std::string error;
        std::vector<std::string> warnings;
    };
    // In "-Dest -out.zip" the dash makes the file name a key of its own and leaves -Dest a bare
    // flag, which a text parameter cannot use. For a yes/no parameter such as search_sub_dirs the
    // bare flag is itself the value. Keys are checked against the kinds named on the same line, so
    // without a kind there is nothing to warn about.
    std::vector<Case> const cases = {
        {"a key where the value belongs",
         {"-zip", "-Source", "in/", "-Dest", "-out.zip"},
         "Parameter -Dest has no value",
         {}},
        {"a text parameter at the end", {"-git_clone", "-branch"}, "Parameter -branch has no value", {}},
        {"a yes/no parameter needs none", {"-zip", "-Source", "in/", "-search_sub_dirs"}, "", {}},
        {"an unknown kind alone", {"-frobnicate"}, "Unknown action kind: frobnicate", {}},
        {"an unknown kind among others", {"-log_message", "-frobnicate"}, "Unknown action kind: frobnicate", {}},
        {"the program's own flags", {"--new", "-T", "--relaunch"}, "", {}},
        {"a value no named kind takes",
         {"-log_message", "-Mesage", "x"},
         "",
         {"Parameter -Mesage is not one of log_message; ignored"}},
        {"a flag of another kind",
         {"-log_message", "-override"},
         "",
         {"Parameter -override is not one of log_message; ignored"}},
        {"profile is always taken", {"-log_message", "-profile", "Release"}, "", {}},
        {"without kinds only unknown kinds count", {"-Source", "x", "-override"}, "", {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartupOptionsCheck const check = CheckStartupOptions(ParseStartupOptions(Arguments(c.arguments)));
        EXPECT_EQ(check.error.c_str(), c.error);
        std::vector<std::string> warnings;
        for (String const& warning : check.warnings)
            warnings.emplace_back(warning.c_str());
        EXPECT_EQ(warnings, c.warnings);
    }
    // An error runs nothing.
    DesignObjectLookup lookup;
    Log log;
    // "-x" is read as a key, so -Message has no value. The check's error ends up in the log, the
    // status is 1, and log_message is not run although it is named correctly.
    EXPECT_EQ(RunBuildActions(ParseStartupOptions(Arguments({"-log_message", "-Message", "-x"})), lookup, &log), 1);
    EXPECT_TRUE(HasLine(log, "Parameter -Message has no value", 150)) << LogText(log);
    EXPECT_TRUE(lookup.getRootObjectIDs(false).isEmpty());
}
