/*
 * Checks BuildActionDefinition as a thin wrapper whose state lives in the wrapped Model: kind,
 * name, icon and status colour as properties, the rest as metadata entries. The tests write
 * through the setters, through raw metadata or through the presets, then read back through the
 * getters. Project supplies models in a scene, while MetaText and Reread turn metadata into JSON
 * text and back. The remaining tests cover masked passwords, echoing an output file into a log,
 * and wrappers whose model is deleted or empty.
 */
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Files/Scanner.h"
#include "Base/Logging/Log.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Settings/PasswordINIOption.h"
#include "Base/Text/PasswordString.h"
#include "Base/Text/Translator.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::BuildToolsSandbox;

namespace
{
/// A project lookup with one scene to hold workflows.
struct Project
{
    // Declared before the scene, so it is built first and destroyed last; the constructor body can
    // then register a scene that already exists.
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("Project")};
    Project() { lookup.addScene(scene, false); }

    // Creating a child changes the scene, so the write lock is held for it. The lock ends on
    // return, which leaves callers free to take it again themselves, as the deletion test does.
    Model newModel() const
    {
        WLock lock(lookup.lockPtr());
        return scene.createChild();
    }
};

// Gives the whole metadata as one JSON text, so a test can compare it exactly or search it for a
// value that must not appear in any entry.
String MetaText(Model const& model)
{
    String text;
    model.metaData().write(text);
    return text;
}

/// A fresh model whose metadata is read back from the JSON text of another's, with the same properties.
Model Reread(Model const& original)
{
    Model copy = Model::Create(BuildActionDefinition::TypeName());
    // Category and name are properties, not metadata, so the JSON text does not carry them and
    // they are copied by hand. Without the category the copy would lose its kind, because action()
    // goes by it.
    copy.setProperty(DesignProperty::CATEGORY, original.getProperty<String>(DesignProperty::CATEGORY));
    copy.setProperty(DesignProperty::NAME, original.getProperty<TranslatedString>(DesignProperty::NAME));
    Scanner scanner(MetaText(original), '|');
    JSONNode const meta(scanner);
    // Each top-level member goes back under its own key, so the getters of the copy work from
    // parsed text alone and not from values held in memory by the original.
    for (auto const member : meta)
        copy.setMetaData(member.first, *member.second);
    return copy;
}

// The id that onFailureExecute() answers when no target is stored: every bit set, not zero.
UUID AllOnes()
{
    UUID id;
    for (unsigned char& byte : id.bytes)
        byte = 0xFF;
    return id;
}
} // namespace

// Wrapping has side effects on a fresh model: it gets the type, the name "Action", the pending
// colour and one child. That child is kept out of trees and is not an action itself.
TEST(BuildActionDefinition, WrappingAFreshModelMakesAnAction)
{
    Project project;
    Model const model = project.newModel();
    BuildActionDefinition const action(model);
    EXPECT_TRUE(model.isOfType("build_action_definition"));
    EXPECT_EQ(model.getProperty<TranslatedString>(DesignProperty::NAME).englishTranslation(), String("Action"));
    EXPECT_EQ(model.getProperty<RGBColor>(ModelProperty::STATUS_COLOR), BuildActionDefinition::PendingColor());
    // Pinned as an exact number because the run state is told by the status colour, so changing
    // the colour changes what counts as pending.
    EXPECT_EQ(BuildActionDefinition::PendingColor().convertToRGBA32BitColor(), 0xFFFFFE00u);
    ASSERT_EQ(model.childCount(), 1u);
    EXPECT_FALSE(model.getChild(0).getProperty<bool>(DesignProperty::LISTED_IN_TREES));
    EXPECT_FALSE(model.getChild(0).isOfType("build_action_definition"));
    EXPECT_EQ(action.action(), BuildAction::invalid);
    EXPECT_TRUE(action.isPending());

    // Wrapping it again changes nothing.
    model.setProperty(DesignProperty::NAME, TranslatedString("Renamed"));
    // No action runs here. Writing the colour alone is enough for the second wrapper to report
    // success, which shows that the state is read from the model and not kept in the wrapper.
    model.setProperty(ModelProperty::STATUS_COLOR, ColorOptions::valid_color.get());
    BuildActionDefinition const again(model);
    EXPECT_EQ(model.childCount(), 1u);
    EXPECT_EQ(model.getProperty<TranslatedString>(DesignProperty::NAME).englishTranslation(), String("Renamed"));
    EXPECT_TRUE(again.hasSucceeded());
    EXPECT_FALSE(again.hasFailed());
}

// setAction() does more than store the kind: it sets category, icon and name, replaces the failure
// keywords with those of the new kind, and writes a metadata entry named after the kind.
TEST(BuildActionDefinition, SettingTheKind)
{
    BuildToolsSandbox sandbox({});
    Project project;
    BuildActionDefinition const action(project.newModel());
    // Set before the kind on purpose: "run" brings no failure keywords, so the empty result below
    // shows that setAction() cleared "boom" and removed the entry instead of storing an empty
    // text.
    action.setFailureKeywords("boom");
    action.setAction(BuildAction::run);
    EXPECT_EQ(action.action(), BuildAction::run);
    EXPECT_EQ(action.getProperty<String>(DesignProperty::CATEGORY), String("run"));
    EXPECT_EQ(action.getProperty<String>(DesignProperty::ICON), String("play"));
    EXPECT_EQ(action.getProperty<TranslatedString>(DesignProperty::NAME).englishTranslation(), String("Run"));
    EXPECT_TRUE(action.failureKeywords().isEmpty());
    EXPECT_FALSE(action.hasMetaData("failure_keywords"));
    EXPECT_TRUE(action.hasMetaData("run"));

    // Unlike "run", these two kinds bring their own keywords, and the second call replaces
    // "fatal:" with "FAILED." instead of adding to it.
    action.setAction(BuildAction::git_action);
    EXPECT_EQ(action.failureKeywords(), String("fatal:"));
    action.setAction(BuildAction::visual_studio_action);
    EXPECT_EQ(action.failureKeywords(), String("FAILED."));

    // Setting the kind again replaces its stored values; other kinds' entries stay.
    GenericOptionGroup group = action.parameters();
    // The edit is made on a local group and written back with setParameters(), so the stored value
    // differs from the default before the kind is set again. Otherwise the check for "release|x64"
    // would pass without any reset.
    group.getOption("Config").set("debug|x64");
    action.setParameters(group);
    action.setAction(BuildAction::visual_studio_action);
    EXPECT_EQ(action.parameters().getOption("Config").value.get(), String("release|x64"));
    EXPECT_TRUE(action.hasMetaData("run"));
    EXPECT_TRUE(action.hasMetaData("git_action"));
}

// Reads a model without entries first, then one whose entries hold text that does not parse.
// Numbers and times show that they are unreadable, while the two enumerations fall back to the
// same defaults as a missing entry.
TEST(BuildActionDefinition, MetadataDefaultsAndUnreadableTexts)
{
    Project project;
    BuildActionDefinition const action(project.newModel());
    EXPECT_EQ(action.retryCount(), 0u);
    EXPECT_EQ(action.retryWait().duration, 0);
    EXPECT_TRUE(action.buildProfile().isEmpty());
    EXPECT_EQ(action.failureAction(), FailureAction::stop_workflow);
    EXPECT_EQ(action.onFailureExecute(), AllOnes());
    EXPECT_EQ(action.startupCriteriaType(), StartupCriteriaType::is_true);
    EXPECT_EQ(action.startDelay().duration, 0);
    EXPECT_TRUE(action.outputFile().getPath().isEmpty());

    struct Case
    {
        char const* key;
        char const* text;
    } const unreadable[] = {{"retry_count", "x12"}, {"retry_count", "99999999999"}, {"retry_wait", "soon"},
                            {"retry_wait", "inf"},  {"retry_wait", "1e300"},        {"delay", "later"},
                            {"delay", "-Infinity"}, {"failure_action", "explode"},  {"startup_criteria_type", "maybe"}};
    // A write replaces the previous text under the same key. After the loop "explode" and "maybe"
    // are still stored, and the two checks at the end of the test rely on that; the number keys
    // are written again below with checks of their own.
    for (Case const& c : unreadable)
        action.setMetaData(c.key, String(c.text));
    // Too large for 32 bits, so the count is held at 4294967295, which is 2^32 - 1, instead of
    // wrapping round to some small number of retries.
    action.setMetaData("retry_count", String("99999999999"));
    EXPECT_EQ(action.retryCount(), 4294967295u);
    action.setMetaData("retry_count", String("+7"));
    EXPECT_EQ(action.retryCount(), 7u);
    // Infinite and NaN texts must not pass as times although they are floating-point words. 1e300
    // is finite, but it is far more nanoseconds than a 64-bit count can hold, so it is invalid
    // too.
    for (char const* text : {"soon", "inf", "-inf", "1e300", "NaN"})
    {
        action.setMetaData("retry_wait", String(text));
        EXPECT_FALSE(action.retryWait().isValid()) << text;
    }
    // Seconds in the text become nanoseconds: -2.5 * 1,000,000,000 = -2,500,000,000. The sign is
    // kept, so a reader of the wait has to expect negative values.
    action.setMetaData("retry_wait", String("-2.5"));
    EXPECT_EQ(action.retryWait().duration, -2'500'000'000);
    for (char const* text : {"later", "-Infinity", "1e300"})
    {
        action.setMetaData("delay", String(text));
        EXPECT_FALSE(action.startDelay().isValid()) << text;
    }
    action.setMetaData("delay", String("1.5"));
    EXPECT_EQ(action.startDelay().duration, 1'500'000'000);
    EXPECT_EQ(action.failureAction(), FailureAction::stop_workflow);
    EXPECT_EQ(action.startupCriteriaType(), StartupCriteriaType::is_true);
}

// Every value set here differs from the default that the getter gives for a missing entry, so a
// setter that stored nothing would be noticed.
TEST(BuildActionDefinition, SettersStoreTheirKeys)
{
    Project project;
    BuildActionDefinition const action(project.newModel());
    action.setRetryCount(3);
    action.setRetryWait(TimeSpan(2.25));
    action.setBuildProfile("release");
    action.setSuccessKeywords("BUILD SUCCEEDED");
    action.setFailureAction(FailureAction::prompt_user);
    UUID const target = UUID::CreateUUID();
    action.setOnFailureExecute(target);
    // The label comes back as "$(X)", so the text is stored as typed. Variables are resolved
    // later, when the condition is evaluated, and X is not even set at this point.
    action.setStartupCriteria("$(X)", StartupCriteriaType::contains, "abc");
    EXPECT_EQ(action.retryCount(), 3u);
    EXPECT_EQ(action.retryWait().duration, 2'250'000'000);
    EXPECT_EQ(action.buildProfile(), String("release"));
    EXPECT_EQ(action.successKeywords(), String("BUILD SUCCEEDED"));
    EXPECT_EQ(action.failureAction(), FailureAction::prompt_user);
    EXPECT_EQ(action.onFailureExecute(), target);
    EXPECT_EQ(action.startupCriteriaLabel(), String("$(X)"));
    EXPECT_EQ(action.startupCriteriaType(), StartupCriteriaType::contains);
    EXPECT_EQ(action.startupCriteriaValue(), String("abc"));

    // Empty keywords remove the entry; an outside failure action stores nothing.
    action.setSuccessKeywords("");
    EXPECT_FALSE(action.hasMetaData("success_keywords"));
    // 17 lies outside the enumeration. As prompt_user was stored above, the missing key shows that
    // the earlier entry is removed as well, and failureAction() is back to its default.
    action.setFailureAction(static_cast<FailureAction>(17));
    EXPECT_FALSE(action.hasMetaData("failure_action"));

    // NaN has to stay recognisable: it reads back as an invalid time and not as the default wait
    // of 0.
    action.setRetryWait(TimeSpan(std::nan("")));
    EXPECT_FALSE(action.retryWait().isValid());

    // The second value for X replaces the first, so three calls leave two entries: X with "c" and
    // Y with "b".
    action.setVariable("X", "a");
    action.setVariable("Y", "b");
    action.setVariable("X", "c");
    JSONNode const variables = action.metaData("environmant_vars");
    EXPECT_EQ(variables.size(), 2u);
    EXPECT_EQ(variables["X"].value(), String("c"));
    EXPECT_EQ(variables["Y"].value(), String("b"));
}

// Saves an action as JSON text, rebuilds it with Reread() and expects the same answers, including
// values that are awkward in text: a NaN wait, a '|' inside keywords and an option that the kind
// does not know.
TEST(BuildActionDefinition, RoundTripThroughTheProjectText)
{
    BuildToolsSandbox sandbox({});
    Project project;
    BuildActionDefinition const loop(project.newModel());
    loop.setAction(BuildAction::index_loop);
    // Pins the stored form exactly. Only the value of an option is written; its title, type and
    // default are absent, so parameters() has to add them from the kind when it reads the entry.
    EXPECT_EQ(MetaText(loop), String(R"({"index_loop":{"name":"","id":"","options":{"Value":"1"}}})"));

    loop.setRetryCount(2);
    // JSON has no number for NaN, so the stored form must be one that reads back as invalid.
    loop.setRetryWait(TimeSpan(std::nan("")));
    loop.setBuildProfile("debug");
    loop.setSuccessKeywords("done|ok");
    loop.setFailureAction(FailureAction::ignore);
    loop.setStartupCriteria("%FLAG%", StartupCriteriaType::is_false, "");
    loop.setVariable("FLAG", "T");
    GenericOptionGroup group = loop.parameters();
    group.getOption("Value").set("5");
    // This key is not among the options of the kind. It must survive storing and reading, and it
    // comes after the known option in the order.
    group.setValue("extra_key", String("kept"));
    loop.setParameters(group);

    BuildActionDefinition const read(Reread(loop));
    EXPECT_EQ(read.action(), BuildAction::index_loop);
    EXPECT_EQ(read.retryCount(), 2u);
    EXPECT_FALSE(read.retryWait().isValid());
    EXPECT_EQ(read.buildProfile(), String("debug"));
    EXPECT_EQ(read.successKeywords(), String("done|ok"));
    EXPECT_EQ(read.failureAction(), FailureAction::ignore);
    EXPECT_EQ(read.startupCriteriaType(), StartupCriteriaType::is_false);
    // The variable was set on the original action, so the answer "T" shows that the variables
    // travelled through the text along with the other entries.
    EXPECT_EQ(read.resolveVariables("%FLAG%", false, false), String("T"));
    GenericOptionGroup const parameters = read.parameters();
    GenericOption const& count = parameters.getOption("Value");
    EXPECT_EQ(count.value.get(), String("5"));
    // The value is 5 but the default is still 1: the text held only "5", and the default, the
    // title and the number type come from the kind.
    EXPECT_EQ(count.default_value, String("1"));
    EXPECT_EQ(count.title.englishTranslation(), String("Count"));
    EXPECT_TRUE(count.type.isNumber && count.type.isUnsigned);
    ASSERT_EQ(parameters.order().size(), 2u);
    EXPECT_EQ(parameters.order()[1], String("extra_key"));
    EXPECT_EQ(parameters.getOption("extra_key").value.get(), String("kept"));
    // Options are found by key and not by title: "Count" is the title of the option "Value". On
    // this const group an unknown key throws instead of adding an option.
    EXPECT_THROW((void)parameters.getOption("Count"), std::out_of_range);
}

// Follows a password through setParameters() and parameters() in its possible starting forms:
// clear text in a flagged option, encoded text without the mark, clear text in an unflagged
// option, and text that is already masked.
TEST(BuildActionDefinition, PasswordsAreNeverStoredInClear)
{
    BuildToolsSandbox sandbox({});
    Project project;
    BuildActionDefinition const zip(project.newModel());
    zip.setAction(BuildAction::zip);
    GenericOptionGroup group = zip.parameters();
    EXPECT_TRUE(group.getOption("password").is_password);
    EXPECT_EQ(group.getOption("password").password_key, String("pak_lockcode"));
    group.getOption("password").set("s3cret-value");
    zip.setParameters(group);
    // The whole metadata text is searched, so a clear copy in any other entry would be caught too.
    EXPECT_FALSE(MetaText(zip).hasSubString("s3cret-value"));
    GenericOptionGroup const masked = zip.parameters();
    // parameters() hands out the masked form, recognised by its leading mark. Code that needs the
    // real text has to ask ClearPassword(), which takes the option because the option carries the
    // key for decoding.
    EXPECT_TRUE(masked.getOption("password").value.get().beginsWith(PasswordINIOption::Mark));
    EXPECT_EQ(BuildActionDefinition::ClearPassword(masked.getOption("password")), String("s3cret-value"));

    // A file of an older version holds the value key-encoded without the mark: read as the same password.
    BuildActionDefinition const legacy(project.newModel());
    legacy.setAction(BuildAction::zip);
    String const encoded = PasswordString::Encode("s3cret-value", "pak_lockcode");
    JSONNode stored = legacy.metaData("zip");
    // Written straight into the stored JSON to bypass setParameters(), which would mask the value
    // and so hide the case being tested.
    stored["options"]["password"] = encoded;
    legacy.setMetaData("zip", stored);
    GenericOptionGroup const read = legacy.parameters();
    EXPECT_TRUE(read.getOption("password").value.get().beginsWith(PasswordINIOption::Mark));
    EXPECT_EQ(BuildActionDefinition::ClearPassword(read.getOption("password")), String("s3cret-value"));
    // A group without the password flag (built from values only) is still stored masked.
    GenericOptionGroup plain;
    plain.setValue("password", String("other-secret"));
    legacy.setParameters(plain);
    EXPECT_FALSE(MetaText(legacy).hasSubString("other-secret"));
    EXPECT_EQ(BuildActionDefinition::ClearPassword(legacy.parameters().getOption("password")), String("other-secret"));
    // Storing what was read keeps it masked, never clear.
    legacy.setParameters(read);
    EXPECT_FALSE(MetaText(legacy).hasSubString("s3cret-value"));
    EXPECT_EQ(BuildActionDefinition::ClearPassword(legacy.parameters().getOption("password")), String("s3cret-value"));
}

// A preset sets kind, name and parameters in one call, so the checks look at all three for each
// preset.
TEST(BuildActionDefinition, Presets)
{
    BuildToolsSandbox sandbox({});
    Project project;
    BuildActionDefinition const clone(project.newModel());
    clone.setupAsGitClone(File("/work/src/"), "https://example.invalid/repo.git", "main");
    EXPECT_EQ(clone.action(), BuildAction::git_clone);
    EXPECT_EQ(clone.getProperty<TranslatedString>(DesignProperty::NAME).englishTranslation(), String("Git Clone"));
    GenericOptionGroup const cloned = clone.parameters();
    EXPECT_EQ(cloned.getOption("WorkDir").value.get(), String("/work/src/"));
    EXPECT_EQ(cloned.getOption("address").value.get(), String("https://example.invalid/repo.git"));
    EXPECT_EQ(cloned.getOption("branch").value.get(), String("main"));

    BuildActionDefinition const pull(project.newModel());
    pull.setupAsGitPull(File("/work/src/"));
    EXPECT_EQ(pull.action(), BuildAction::git_action);
    EXPECT_EQ(pull.getProperty<TranslatedString>(DesignProperty::NAME).englishTranslation(), String("Git Pull"));
    EXPECT_EQ(pull.parameters().getOption("Command").value.get(), String("pull"));
    // The pull preset is a git_action with the command "pull", so it also gets the failure
    // keywords of that kind.
    EXPECT_EQ(pull.failureKeywords(), String("fatal:"));

    BuildActionDefinition const run(project.newModel());
    run.setupAsRun(File("/usr/bin/tool.sh"), "--all");
    EXPECT_EQ(run.action(), BuildAction::run);
    TranslatedString const label = run.getProperty<TranslatedString>(DesignProperty::NAME);
    // The label id comes from a fixed text and not from the shown one, so it does not vary with
    // the file. The shown text takes just the last part of the path: /usr/bin/tool.sh gives "Run
    // tool.sh".
    EXPECT_EQ(label.translationID(), Translator::DefaultLabel("buildActionDefinition_setupAsRun"));
    EXPECT_EQ(label.translation(), String("Run tool.sh"));
    EXPECT_EQ(run.parameters().getOption("command").value.get(), String("/usr/bin/tool.sh"));
    EXPECT_EQ(run.parameters().getOption("args").value.get(), String("--all"));
}

// Uses one log throughout, so the expected sizes add up: 0 after the empty file, 1 after the
// missing one, 3 after the two lines of the present one.
TEST(BuildActionDefinition, EchoOutputFile)
{
    BuildToolsSandbox sandbox({});
    Project project;
    BuildActionDefinition const action(project.newModel());
    Log log(0);
    // Having no output file is not a failure: the call succeeds and logs nothing. A named file
    // that does not exist fails and leaves one record at level 150.
    EXPECT_TRUE(action.echoOutputFile(File(), &log));
    EXPECT_EQ(log.size(), 0u);
    std::string const missing = sandbox.path("missing.txt");
    EXPECT_FALSE(action.echoOutputFile(File(String(missing.c_str())), &log));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].logRecordLevel(), 150);
    EXPECT_EQ(log[0].rawMessage(), String(("Cannot find output file: " + missing).c_str()));

    std::string const present = sandbox.path("out.txt");
    Testing::WriteText(present, "one\ntwo");
    action.setVariable("OUT", present.c_str());
    // The path is itself a variable and is resolved from those of the action. The text has one
    // line break and none at its end, and it becomes two records at level 10.
    EXPECT_TRUE(action.echoOutputFile(File("%OUT%"), &log));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].rawMessage(), String("one"));
    EXPECT_EQ(log[1].logRecordLevel(), 10);
    EXPECT_EQ(log[2].rawMessage(), String("two"));
    // A null log is accepted, and the result still tells that the file was found.
    EXPECT_TRUE(action.echoOutputFile(File(String(present.c_str())), nullptr));
}

// Both wrapper and Model outlive the object here. Getters then have to answer as for a missing
// entry, and setters must return without effect.
TEST(BuildActionDefinition, DeletedObjectAnswersDefaults)
{
    BuildToolsSandbox sandbox({});
    Project project;
    Model const model = project.newModel();
    BuildActionDefinition const action(model);
    action.setAction(BuildAction::git_clone);
    action.setRetryCount(4);
    {
        // Deleting changes the lookup and needs its write lock. The inner block gives the lock
        // back before the wrapper is used again.
        WLock lock(project.lookup.lockPtr());
        project.lookup.deleteObject(model.uuid());
    }
    EXPECT_EQ(action.action(), BuildAction::invalid);
    EXPECT_EQ(action.retryCount(), 0u);
    EXPECT_FALSE(action.isRunning());
    // Neither call may crash or bring the object back: after setting the kind to zip, parameters()
    // still has no options.
    action.setRetryCount(9);
    action.setAction(BuildAction::zip);
    EXPECT_TRUE(action.parameters().options().empty());
    EXPECT_FALSE(action.shouldRun(false));

    BuildActionDefinition const empty{Model()};
    EXPECT_EQ(empty.action(), BuildAction::invalid);
    // There is no model to hold the variable, so nothing is stored, and a name that cannot be
    // resolved stays in the text as "%A%".
    empty.setVariable("A", "b");
    EXPECT_EQ(empty.resolveVariables("%A%", false, false), String("%A%"));
}
