/*
 * Exercises the registry of application options: registration under a group and a name, conversion
 * to and from text, defaults, logging and copying into an INIFactory. Options enter the registry
 * in their constructor and leave it in their destructor, so the scopes in the tests matter. The
 * last test reads the shared registry behind UserOptions(); the others build one of their own and
 * hand it to each option, so nothing carries over between them.
 */
#include "Base/Settings/ApplicationOption.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "FileTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace KALTO;

namespace
{
// Derives the label from the English text, so two calls with the same text name the same group or
// option in a look-up.
TranslatedString T(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Counts notifications. The tests declare it after the option, so it is destroyed first and has to
// be removed from the value before that.
class Counter : public ResourceListener
{
  public:
    void onValueChanged() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST(ApplicationOptionTest, RegistersAndReplacesAndLeaves)
{
    ApplicationOptions options;
    ApplicationOption<bool> first(T("Group"), T("Flag"), true, options);
    EXPECT_EQ(options.getOption(T("Group"), T("Flag")), &first);
    {
        // Registering under names already taken replaces the entry, while the older option lives
        // on outside the registry.
        ApplicationOption<bool> second(T("Group"), T("Flag"), false, options);
        EXPECT_EQ(options.getOption(T("Group"), T("Flag")), &second);
        first.setToDefault(); // still works as a value
    }
    // The second left; the first was replaced before and is not registered again.
    EXPECT_THROW(options.getOption(T("Group"), T("Flag")), std::out_of_range);
    EXPECT_THROW(options.getOption(T("Nothing"), T("Flag")), std::out_of_range);
    ApplicationOption<String> unnamed(TranslatedString(), T("Loose"), String("x"), options);
    EXPECT_EQ(options.getOption(T("Loose")), &unnamed);
    // Same id, different English text: another group.
    EXPECT_THROW(options.getOption(TranslatedString("group", "Other"), T("Flag")), std::out_of_range);
}

TEST(ApplicationOptionTest, TextFormsPerType)
{
    ApplicationOptions options;
    ApplicationOption<bool> flag(T("G"), T("Flag"), false, options);
    Counter counter;
    flag.value.addListener(&counter, true);
    // The value is put to false before each text, so a true afterwards can come only from the
    // conversion.
    for (char const* text : {"t", "1", "True"})
    {
        flag.value.set(false);
        flag.setString(text);
        EXPECT_TRUE(flag.value.get()) << text;
    }
    for (char const* text : {"", "yes", "0"})
    {
        flag.value.set(true);
        flag.setString(text);
        EXPECT_FALSE(flag.value.get()) << text;
    }
    EXPECT_EQ(flag.getString(), String("F"));
    counter.calls = 0;
    flag.setToDefault(); // already at its default
    EXPECT_EQ(counter.calls, 0);
    flag.value.removeListener(&counter);

    ApplicationOption<String> text(T("G"), T("Text"), String(), options);
    text.setString("a=b\\n"); // taken unchanged
    EXPECT_EQ(text.getString(), String("a=b\\n"));

    ApplicationOption<Time> time(T("G"), T("Time"), Time(), options);
    EXPECT_TRUE(time.isDefault());
    time.setString("2024/02/29 13:14:15");
    EXPECT_EQ(time.getString(), String("2024/02/29 13:14:15"));
    EXPECT_FALSE(time.isDefault());
}

TEST(ApplicationOptionTest, NewDefaultLeavesTheValue)
{
    ApplicationOptions options;
    ApplicationOption<float> thickness(T("G"), T("Thickness"), 1.0f, options);
    Counter counter;
    thickness.value.addListener(&counter, true);
    // The value stays 1.0 while the default moves to 2.0, so the option no longer counts as being
    // at its default, and no listener is told.
    thickness.setDefault(2.0f);
    EXPECT_EQ(thickness.value.get(), 1.0f);
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(thickness.defaultValue(), 2.0f);
    EXPECT_FALSE(thickness.isDefault());
    thickness.setToDefault();
    EXPECT_EQ(thickness.value.get(), 2.0f);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_TRUE(thickness.isDefault());
    thickness.value.removeListener(&counter);
}

TEST(ApplicationOptionTest, BindsResetsAndLogs)
{
    ApplicationOptions options;
    ApplicationOption<bool> shutdown(T("Application Settings"), T("Proper Shutdown"), true, options);
    ApplicationOption<bool> setup(T("Application Settings"), T("Has Finished Initial Setup"), false, options);
    ApplicationOption<String> password(T("Server"), T("Password"), String(), options);
    // A secret is masked in the log, yet addToINI() further down writes its real text.
    password.setSecret(true);

    Testing::RecordingPipe pipe;
    // With true as the second argument, options at their default are left out, and a group without
    // a changed option gets no heading either.
    options.logOptions(&pipe, true);
    EXPECT_TRUE(pipe.calls.empty());

    password.value.set(String("hunter2"));
    setup.value.set(true);
    options.logOptions(&pipe, true);
    std::vector<std::string> const lines(pipe.calls.begin(), pipe.calls.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "string Application Settings------------ @2"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "string Has Finished Initial Setup: T @2"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "string ----------Server---------------- @2"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "string                 Password: **** @2"), lines.end());
    // This compares a whole line, padding included, so a change of the log format must be carried
    // over here or the check no longer tests anything.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "string          Proper Shutdown: T @2"), lines.end());

    INIFactory factory;
    options.addToINI(factory);
    // The key is the group's label, a hyphen and the option's label, so Server and Password give
    // server-password.
    EXPECT_EQ(factory.getOption("application_settings-has_finished_initial_setup", ""), String("T"));
    EXPECT_EQ(factory.getOption("server-password", ""), String("hunter2"));
    INIFactory reading;
    options.addToINI(reading);
    EXPECT_TRUE(reading.hasOption(String("application_settings-proper_shutdown")));

    INIFactory group;
    options.addToINI(T("Server"), group);
    // The factory holds the text from the moment of addToINI(), so a later change shows only after
    // the group is added again, which overwrites the key.
    password.value.set(String("changed"));
    EXPECT_EQ(group.getOption("server-password", ""), String("hunter2"));
    options.addToINI(T("Server"), group);
    EXPECT_EQ(group.getOption("server-password", ""), String("changed"));

    options.setToDefaults(T("Server"));
    EXPECT_TRUE(password.isDefault());
    EXPECT_FALSE(setup.isDefault());
    options.setToDefaults();
    EXPECT_TRUE(setup.isDefault());
    // A group that does not exist is ignored here, whereas getOption() throws for it.
    options.setToDefaults(T("Missing"));
}

TEST(ApplicationOptionTest, TheCoreOptionsAreUserOptions)
{
    ApplicationOptions& options = ApplicationOptions::UserOptions();
    EXPECT_EQ(&options, &ApplicationOptions::UserOptions());
    // Compares addresses: the registry refers to the static option itself and not to a copy.
    EXPECT_EQ(options.getOption(T("Application Settings"), T("Proper Shutdown")),
              &ApplicationResource::proper_shutdown);
    INIFactory factory;
    options.addToINI(factory);
    EXPECT_EQ(factory.getOption("application_settings-proper_shutdown", ""), String("T"));
    EXPECT_EQ(factory.getOption("application_settings-has_finished_initial_setup", ""), String("F"));
    EXPECT_EQ(factory.getOption("application_settings-run_time", ""), String("NaN"));
    EXPECT_TRUE(factory.hasOption(String("application_settings-last_application_version")));
}
