/*
 * Pins the fixed texts of the enumerations: the ids that are stored, and the labels, icons and
 * categories that are shown. Ids go through StringStream in both directions and are read without
 * regard to case. Unknown text is treated in two ways: for BuildAction it becomes invalid, while
 * the start conditions and failure actions leave the target as it was. Several loops cast a
 * running number to the enumeration, so they rely on its values being consecutive from 0.
 */
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Modules/KALTOBuildTools/engine/BuildAction.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// The text starts empty, so an empty result means that toString() wrote nothing.
String IdOf(BuildAction kind)
{
    String text;
    StringStream<BuildAction>::toString(kind, text);
    return text;
}

// Starts from a real kind and not from invalid, so an answer of invalid shows that the parser
// wrote it and did not just leave the target alone.
BuildAction Parse(char const* text)
{
    BuildAction kind = BuildAction::workflow;
    StringStream<BuildAction>::fromString(text, kind);
    return kind;
}
} // namespace

TEST(BuildActionKinds, EveryIdRoundTripsInAnyCase)
{
    // Includes invalid itself, which has an id like the others. This needs invalid to be the last
    // enumerator; a kind added after it would not be tested.
    for (unsigned i = 0; i <= static_cast<unsigned>(BuildAction::invalid); ++i)
    {
        auto const kind = static_cast<BuildAction>(i);
        String const id = IdOf(kind);
        ASSERT_FALSE(id.isEmpty()) << i;
        EXPECT_EQ(Parse(id.c_str()), kind) << id.c_str();
        EXPECT_EQ(Parse(id.toUpper().c_str()), kind) << id.c_str();
    }
    EXPECT_EQ(IdOf(BuildAction::invalid), String("invalid"));
}

// Ids match as a whole text: a hyphen for the underscore, a missing underscore or a trailing space
// is enough to give invalid, while case does not matter.
TEST(BuildActionKinds, ParserTable)
{
    struct Case
    {
        char const* text;
        BuildAction kind;
    } const cases[] = {
        {"git_clone", BuildAction::git_clone},
        {"GIT_CLONE", BuildAction::git_clone},
        {"Git_Clone", BuildAction::git_clone},
        {"git-clone", BuildAction::invalid},
        {"gitclone", BuildAction::invalid},
        {"", BuildAction::invalid},
        {"visual_studio_action", BuildAction::visual_studio_action},
        {"zip ", BuildAction::invalid},
        {"Exit_Software", BuildAction::exit_software},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Parse(c.text), c.kind) << c.text;
}

TEST(BuildActionKinds, ValueOutsideEnumerationWritesNothing)
{
    // 200 is past the last kind. Nothing may be written for it, and the label that already holds
    // "keep" shows that the target is not even cleared.
    auto const outside = static_cast<BuildAction>(200);
    EXPECT_TRUE(IdOf(outside).isEmpty());
    TranslatedString label("keep");
    StringStream<BuildAction>::toDisplayString(outside, label);
    EXPECT_EQ(label.englishTranslation(), String("keep"));
    EXPECT_TRUE(BuildActionDefinition::ActionIcon(outside).isEmpty());
    EXPECT_TRUE(BuildActionDefinition::ActionCategory(outside).isEmpty());
    EXPECT_TRUE(BuildActionDefinition::ActionLabel(outside).isEmpty());
}

TEST(BuildActionKinds, LabelsIconsAndCategories)
{
    struct Case
    {
        BuildAction kind;
        char const* label;
        char const* category;
        char const* icon;
    } const cases[] = {
        {BuildAction::workflow, "Workflow", "Workflow", "edit_tree"},
        {BuildAction::run_file, "File Operation", "Files", "play"},
        {BuildAction::setup_composer, "MSI Maker", "Build", "laptop"},
        {BuildAction::collect_statistics, "Code Stats", "Build", "information"},
        {BuildAction::generate_easy_include, "Make Includes", "KALTO", "plus"},
        {BuildAction::visual_studio_action, "VS Action", "Build", "visual_studio"},
        {BuildAction::qt_creator_action, "QT Creator", "Build", "Images/qt_logo"},
        {BuildAction::unzip, "Unzip", "Files", "ungroup+shadow+s:0.7+ox:0.3+oy:0.3+alt+open"},
        {BuildAction::git_clone, "Git Clone", "GIT", "download"},
        {BuildAction::text_to_speech, "Text-To-Speech", "Workflow", "sound"},
    };
    for (Case const& c : cases)
    {
        TranslatedString const label = BuildActionDefinition::ActionLabel(c.kind);
        EXPECT_EQ(label.englishTranslation(), String(c.label));
        // The translation id is derived from the English label, so rewording a label also changes
        // the id under which its translations are found.
        EXPECT_EQ(label.translationID(), Translator::DefaultLabel(c.label));
        EXPECT_EQ(BuildActionDefinition::ActionCategory(c.kind).englishTranslation(), String(c.category));
        EXPECT_EQ(BuildActionDefinition::ActionIcon(c.kind), String(c.icon));
    }
    EXPECT_EQ(BuildActionDefinition::ActionLabel(BuildAction::invalid).englishTranslation(), String("Invalid"));
    EXPECT_TRUE(BuildActionDefinition::ActionIcon(BuildAction::invalid).isEmpty());
    EXPECT_TRUE(BuildActionDefinition::ActionCategory(BuildAction::invalid).isEmpty());

    Buffer<TranslatedString> const categories = BuildActionDefinition::ActionCategories();
    ASSERT_EQ(categories.size(), 5u);
    // The order is checked along with the names, so a new category or a different order has to be
    // entered here too.
    char const* const names[] = {"KALTO", "Workflow", "Build", "Files", "GIT"};
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(categories[i].englishTranslation(), String(names[i]));
    // Every real kind has one of the five.
    for (unsigned i = 0; i < static_cast<unsigned>(BuildAction::invalid); ++i)
    {
        TranslatedString const category = BuildActionDefinition::ActionCategory(static_cast<BuildAction>(i));
        bool found = false;
        for (TranslatedString const& c : categories)
            found = found || c == category;
        EXPECT_TRUE(found) << i;
    }
}

TEST(BuildActionKinds, StartConditionTypes)
{
    // Listed in the order of the enumeration, because the loop uses the position as the value:
    // position 3 has to be is_equal_to.
    char const* const ids[] = {"is_undefined",     "is_defined", "contains", "is_equal_to", "is_not_equal_to",
                               "does_not_contain", "is_true",    "is_false", "file_exists", "file_not_exists"};
    for (unsigned i = 0; i < 10; ++i)
    {
        auto const type = static_cast<StartupCriteriaType>(i);
        String id;
        StringStream<StartupCriteriaType>::toString(type, id);
        EXPECT_EQ(id, String(ids[i]));
        StartupCriteriaType parsed = StartupCriteriaType::is_true;
        StringStream<StartupCriteriaType>::fromString(id.toUpper(), parsed);
        EXPECT_EQ(parsed, type);
    }
    TranslatedString label;
    StringStream<StartupCriteriaType>::toDisplayString(StartupCriteriaType::is_not_equal_to, label);
    EXPECT_EQ(label.englishTranslation(), String("is Not Equal To"));
    StringStream<StartupCriteriaType>::toDisplayString(StartupCriteriaType::file_not_exists, label);
    EXPECT_EQ(label.englishTranslation(), String("Does not Exist"));

    // Text that names nothing leaves the preset value.
    StartupCriteriaType kept = StartupCriteriaType::contains;
    // The hyphen makes the text unknown. The preset differs from is_true, so neither a lenient
    // match nor a reset to that default would go unnoticed.
    StringStream<StartupCriteriaType>::fromString("is-true", kept);
    EXPECT_EQ(kept, StartupCriteriaType::contains);
}

TEST(BuildActionKinds, FailureActions)
{
    // As above, the position is the value: 0 is stop_workflow and 3 is prompt_user.
    char const* const ids[] = {"stop_workflow", "ignore", "shutdown_software", "prompt_user"};
    for (unsigned i = 0; i < 4; ++i)
    {
        String id;
        StringStream<FailureAction>::toString(static_cast<FailureAction>(i), id);
        EXPECT_EQ(id, String(ids[i]));
        FailureAction parsed = FailureAction::stop_workflow;
        StringStream<FailureAction>::fromString(String(ids[i]).toUpper(), parsed);
        EXPECT_EQ(parsed, static_cast<FailureAction>(i));
    }
    FailureAction kept = FailureAction::ignore;
    // The beginning of an id is not enough: "stop" does not select stop_workflow, and the preset
    // ignore remains.
    StringStream<FailureAction>::fromString("stop", kept);
    EXPECT_EQ(kept, FailureAction::ignore);
    String none;
    // 9 is beyond the four values, so no id is written and the text stays empty.
    StringStream<FailureAction>::toString(static_cast<FailureAction>(9), none);
    EXPECT_TRUE(none.isEmpty());
}
