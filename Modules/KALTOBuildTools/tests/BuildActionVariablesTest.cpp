#include "Base/Logging/LogMessage.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Outside/Design/Objects/Scene.h"

#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::BuildToolsSandbox;
using Outcome = BuildActionDefinition::KeywordOutcome;

namespace
{
/// A workflow with two child actions.
struct Workflow
{
    Scene scene{TranslatedString("Project")};
    Model workflow = scene.createChild();
    Model first;
    Model second;
    Workflow()
    {
        BuildActionDefinition(workflow).setAction(BuildAction::workflow);
        first = workflow.createChild();
        second = workflow.createChild();
        BuildActionDefinition(first).setAction(BuildAction::run);
        BuildActionDefinition(second).setAction(BuildAction::run);
    }
};

/// Restores the build profile option.
struct ProfileOption
{
    String saved = BuildToolsOptions::build_profile.value.get();
    explicit ProfileOption(char const* profile) { BuildToolsOptions::build_profile.value.set(String(profile)); }
    ~ProfileOption() { BuildToolsOptions::build_profile.value.set(saved); }
};
} // namespace

TEST(BuildActionVariables, NearestDefinitionWins)
{
    BuildToolsSandbox sandbox({});
    Workflow tree;
    BuildActionDefinition const workflow(tree.workflow);
    BuildActionDefinition const first(tree.first);
    BuildActionDefinition const second(tree.second);
    workflow.setVariable("X", "b");
    first.setVariable("X", "a");
    EXPECT_EQ(first.resolveVariables("%X%-$(X)", false, false), String("a-a"));
    EXPECT_EQ(second.resolveVariables("%X%-$(X)", false, false), String("b-b"));
    // Names are case-sensitive; leave-unchanged returns the text as it is.
    EXPECT_EQ(first.resolveVariables("%x%", false, false), String("%x%"));
    EXPECT_EQ(first.resolveVariables("%X%", false, true), String("%X%"));
    // Each form is replaced once per definition: a value that refers to itself does not grow without end.
    first.setVariable("SELF", "%SELF%$(SELF)");
    EXPECT_EQ(first.resolveVariables("%SELF%", false, false), String("%SELF%%SELF%$(SELF)"));
    EXPECT_EQ(first.resolveVariables("$(NOT_DEFINED_ANYWHERE_29)", false, false), String("$(NOT_DEFINED_ANYWHERE_29)"));
    // The scene above the workflow is no action: the chain stops there.
    tree.scene.setMetaData("environmant_vars", String("{}"));
    EXPECT_EQ(second.resolveVariables("%X%", false, false), String("b"));
}

TEST(BuildActionVariables, BuildProfileAndEnvironment)
{
    BuildToolsSandbox sandbox({.source_present = true});
    Workflow tree;
    BuildActionDefinition const first(tree.first);
    ProfileOption profile("debug");
    EXPECT_EQ(first.resolveVariables("$(_BUILD_PROFILE_)", false, false), String("debug"));
    first.setVariable("_BUILD_PROFILE_", "custom");
    EXPECT_EQ(first.resolveVariables("$(_BUILD_PROFILE_)", false, false), String("custom"));
    EXPECT_EQ(first.resolveVariables("$(KALTO_SOURCE_DIR)", false, false), String(sandbox.path("source/").c_str()));
    EXPECT_EQ(first.resolveVariables("$(KALTO_SOURCE_DIR)x.txt", true, false),
              String(sandbox.path("source/x.txt").c_str()));
}

TEST(BuildActionVariables, BuildProfileDecidesTheStart)
{
    BuildToolsSandbox sandbox({});
    Workflow tree;
    BuildActionDefinition const first(tree.first);
    first.setBuildProfile("release");
    struct Case
    {
        char const* option;
        bool runs;
    } const cases[] = {{"", true}, {"debug", false}, {"release", true}, {"Release", false}};
    for (Case const& c : cases)
    {
        ProfileOption profile(c.option);
        EXPECT_EQ(first.shouldRun(false), c.runs) << c.option;
    }
    ProfileOption profile("debug");
    BuildActionDefinition const second(tree.second);
    EXPECT_TRUE(second.shouldRun(false));
    // A disabled action is skipped whatever its condition says.
    second.updateVisible(false);
    second.setStartupCriteria("T", StartupCriteriaType::is_true, "");
    EXPECT_FALSE(second.shouldRun(false));
}

TEST(BuildActionVariables, StartConditions)
{
    BuildToolsSandbox sandbox({.source_present = true});
    Testing::WriteText(sandbox.path("source/here.txt"), "x");
    Workflow tree;
    BuildActionDefinition const action(tree.first);
    action.setVariable("FILE", "main.cpp");
    action.setVariable("FLAG", "true");
    action.setVariable("HERE", sandbox.path("source/here.txt").c_str());
    struct Case
    {
        char const* label;
        StartupCriteriaType type;
        char const* value;
        bool runs;
    } const cases[] = {
        {"$(MISSING_VARIABLE_29)", StartupCriteriaType::is_undefined, "", true},
        {"$(MISSING_VARIABLE_29)", StartupCriteriaType::is_defined, "", false},
        {"%FILE%", StartupCriteriaType::is_defined, "", true},
        {"%FILE%", StartupCriteriaType::contains, "ain", true},
        {"%FILE%", StartupCriteriaType::contains, "AIN", false},
        {"%FILE%", StartupCriteriaType::does_not_contain, "xyz", true},
        {"%FILE%", StartupCriteriaType::is_equal_to, "*.cpp", true},
        {"%FILE%", StartupCriteriaType::is_equal_to, "*.h", false},
        {"%FILE%", StartupCriteriaType::is_not_equal_to, "*.h", true},
        {"%FLAG%", StartupCriteriaType::is_true, "", true},
        {"%FLAG%", StartupCriteriaType::is_false, "", false},
        {"no", StartupCriteriaType::is_true, "", false},
        {"%HERE%", StartupCriteriaType::file_exists, "", true},
        {"%HERE%.gone", StartupCriteriaType::file_exists, "", false},
        {"%HERE%.gone", StartupCriteriaType::file_not_exists, "", true},
        {"$(KALTO_SOURCE_DIR)here.txt", StartupCriteriaType::file_exists, "", true},
    };
    for (Case const& c : cases)
    {
        action.setStartupCriteria(c.label, c.type, c.value);
        EXPECT_EQ(action.shouldRun(false), c.runs) << c.label << " " << static_cast<int>(c.type) << " " << c.value;
    }
    // Once such an environment variable exists, the reference is defined.
    ScopedVariable defined("MISSING_VARIABLE_29", "now");
    action.setStartupCriteria("$(MISSING_VARIABLE_29)", StartupCriteriaType::is_undefined, "");
    EXPECT_FALSE(action.shouldRun(false));
    // An unrecognised stored type counts as is_true; no label means run.
    action.setMetaData("startup_criteria_type", String("sometimes"));
    action.setMetaData("startup_criteria_label", String("1"));
    EXPECT_TRUE(action.shouldRun(false));
    action.setMetaData("startup_criteria_label", String(""));
    EXPECT_TRUE(action.shouldRun(false));
}

namespace
{
Outcome Match(char const* success, char const* failure, std::initializer_list<char const*> lines)
{
    Model const model = Model::Create();
    BuildActionDefinition action(model);
    action.setSuccessKeywords(success);
    action.setFailureKeywords(failure);
    action.startKeywordMatching();
    for (char const* line : lines)
        action.addMessage(LogMessage(line, 10));
    return action.keywordOutcome();
}
} // namespace

TEST(BuildActionVariables, KeywordLines)
{
    struct Case
    {
        char const* success;
        char const* failure;
        std::initializer_list<char const*> lines;
        Outcome outcome;
    } const cases[] = {
        {"BUILD SUCCEEDED", "error|FAILED.", {"1 error, build failed."}, Outcome::failed},
        {"BUILD SUCCEEDED", "error|FAILED.", {"Build succeeded", "error later"}, Outcome::succeeded},
        {"done", "oops", {"done and oops"}, Outcome::failed},
        {"", "error|", {"first line"}, Outcome::failed},
        {"ok|", "", {"anything"}, Outcome::succeeded},
        {"", "", {"error", "FAILED."}, Outcome::pending},
        {"done", "fatal:", {"working", "still working"}, Outcome::pending},
        {"", "fatal:", {"\033[31mfat\033[1;31mal:\033[0m not a repository"}, Outcome::failed},
        {"", "FAILED.", {"Build \033[31mFAILED\033[0m."}, Outcome::failed},
        {"", "fatal:", {"\033[31m"}, Outcome::pending},
        {"", "fatal:", {"\033[3"}, Outcome::pending},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Match(c.success, c.failure, c.lines), c.outcome) << c.success << " / " << c.failure;
}

TEST(BuildActionVariables, KeywordMatchingResetsPerAttempt)
{
    Model const model = Model::Create();
    BuildActionDefinition action(model);
    action.setFailureKeywords("fatal:");
    // Without a start nothing is read, nothing decided.
    action.addMessage(LogMessage("fatal: x", 10));
    EXPECT_EQ(action.keywordOutcome(), Outcome::pending);
    action.startKeywordMatching();
    EXPECT_TRUE(action.hasKeywords());
    action.addMessage(LogMessage("fatal: x", 10));
    EXPECT_EQ(action.keywordOutcome(), Outcome::failed);
    action.startKeywordMatching();
    EXPECT_EQ(action.keywordOutcome(), Outcome::pending);
    // The model is never touched by matching.
    EXPECT_TRUE(action.isPending());
    action.setFailureKeywords("");
    action.startKeywordMatching();
    EXPECT_FALSE(action.hasKeywords());
}

TEST(BuildActionVariables, ChainedValuesStayBounded)
{
    BuildToolsSandbox sandbox({});
    Workflow tree;
    BuildActionDefinition const action(tree.first);
    // Each value names the next variable twice: the text would double 40 times.
    for (int i = 0; i < 40; ++i)
    {
        String const next = String("%V").append(i + 1).append('%');
        action.setVariable(String("V").append(i), String(next).append(next));
    }
    String const expanded = action.resolveVariables("%V0%", false, false);
    EXPECT_LE(expanded.size(), 1u << 16);
    EXPECT_GT(expanded.size(), 1u << 12);
    EXPECT_TRUE(expanded.hasSubString("%V"));
}

TEST(BuildActionVariables, TextsThatAreNoPossiblePathNeverThrow)
{
    BuildToolsSandbox sandbox({});
    Workflow tree;
    BuildActionDefinition const action(tree.first);
    String const long_text(70000u, 'a');
    EXPECT_NO_THROW((void)action.resolveVariables(long_text, true, false));
    action.setMetaData("output_file", long_text);
    EXPECT_TRUE(action.outputFile().getPath().isEmpty());
    action.setStartupCriteria(long_text, StartupCriteriaType::file_exists, "");
    EXPECT_FALSE(action.shouldRun(false));
}
