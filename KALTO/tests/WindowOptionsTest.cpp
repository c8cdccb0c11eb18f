/*
 * Tests the window options and the image report type: their labels and groups, defaults, registry
 * entries, listener calls, and the way they are written to and read from the user settings file.
 * The options are static objects and the settings file is one per user, so state carries over from
 * test to test. Tests that depend on current values therefore reset the options first. One
 * hand-written table of options and defaults drives the loops, and its row order ties it to the
 * listeners and labels that other tests keep in parallel lists.
 */
#include "KALTO/Startup/WindowOptions.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/Translator.h"
#include "Base/tests/FileTestSupport.h"
#include "KALTO/Reports/ImageReportHandler.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace KALTO;

namespace
{
// Counts change notices, so a test can tell one call from none or from several.
struct CountingListener : ResourceListener
{
    void onValueChanged() override { ++calls; }
    int calls = 0;
};

// Pairs each option with the default expected of it, written out here rather than read from
// defaultValue(), so a changed default shows up as a failure. The row order matters: the registry
// test matches its labels to these rows by index.
std::vector<std::pair<ApplicationOption<bool>*, bool>> AllWindowOptions()
{
    return {
        {&WindowOptions::is_right_sided, false},
        {&WindowOptions::use_bottom_section, true},
        {&WindowOptions::managed_wifi, false},
        {&WindowOptions::reset_browse_directory, false},
        {&WindowOptions::show_draw_options, false},
        {&WindowOptions::show_measure_options, true},
        {&WindowOptions::show_camera_pane, true},
        {&WindowOptions::horizontal_selection_area, false},
        {&WindowOptions::show_new_project_dialog, true},
        {&WindowOptions::dock_design_editors, false},
        {&WindowOptions::warn_on_delete, true},
        {&WindowOptions::viewport_selection_dock_editor, false},
        {&WindowOptions::allow_multiple_properties, false},
        {&WindowOptions::spawn_new_process_on_new, true},
        {&WindowOptions::show_exit_in_touch, true},
        {&WindowOptions::allow_touch_desktop_selection, true},
    };
}

/// The lines of the user settings file that belong to the two groups, in file order.
std::vector<std::string> GroupLines()
{
    std::istringstream text(Testing::ReadText(ApplicationResource::UserOptionsFile().getPath().c_str()));
    std::vector<std::string> lines;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test; lines of other groups are dropped.
    for (std::string line; std::getline(text, line);)
        if (line.rfind("window_options-", 0) == 0 || line.rfind("image_report_options-", 0) == 0)
            lines.push_back(line);
    // Sorting makes the comparison independent of the order in which the groups and options were
    // written.
    std::sort(lines.begin(), lines.end());
    return lines;
}
} // namespace

TEST(WindowOptionsTest, SavedUserOptionsHoldEveryOptionUnderItsLabelWithItsDefault)
{
    WindowOptions::ResetOptionsToDefaults();
    ImageReportHandler::s_report_type.setToDefault();
    ApplicationResource::SaveUserOptions(true);
    // Must stay in sorted order, because GroupLines() sorts what it returns. The keys come from
    // the labels, not the C++ names: horizontal_selection_area is stored as
    // horizontal_selection_tabs. Booleans are stored as T or F, the report type by its name.
    std::vector<std::string> const expected = {
        "image_report_options-image_report_type=BEST_FIT",
        "window_options-allow_multiple_property_dialogs=F",
        "window_options-allow_touch_desktop=T",
        "window_options-dock_design_editors=F",
        "window_options-horizontal_selection_tabs=F",
        "window_options-managed_wifi=F",
        "window_options-reset_browse_directory=F",
        "window_options-right_sided=F",
        "window_options-show_camera_pane=T",
        "window_options-show_draw_options=F",
        "window_options-show_exit_in_touch=T",
        "window_options-show_measure_options=T",
        "window_options-show_new_project_dialog=T",
        "window_options-spawn_new_process_on_new=T",
        "window_options-use_bottom_section=T",
        "window_options-viewport_selection_dock_editor=F",
        "window_options-warn_on_delete=T",
    };
    EXPECT_EQ(GroupLines(), expected);
}

TEST(WindowOptionsTest, StoredValuesAreReadBackAndAFileWithoutTheGroupKeepsTheDefaults)
{
    // Both values differ from their defaults (false and e_best_fit), so finding them again later
    // proves something.
    WindowOptions::is_right_sided.value.set(true);
    ImageReportHandler::s_report_type.value.set(e_horizontal);
    ApplicationResource::SaveUserOptions(true);
    // Undoes the values in memory after the save, so that the ones checked below can only have
    // come from the file.
    WindowOptions::ResetOptionsToDefaults();
    ImageReportHandler::s_report_type.setToDefault();
    ApplicationResource::ReadUserOptions();
    EXPECT_TRUE(WindowOptions::is_right_sided.value.get());
    EXPECT_EQ(ImageReportHandler::s_report_type.value.get(), e_horizontal);

    WindowOptions::ResetOptionsToDefaults();
    ImageReportHandler::s_report_type.setToDefault();
    // Replaces the whole file with one key that belongs to neither group; the read that follows
    // must leave the defaults standing.
    Testing::WriteText(ApplicationResource::UserOptionsFile().getPath().c_str(), "unrelated-key=1\n");
    ApplicationResource::ReadUserOptions();
    for (auto const& [option, default_value] : AllWindowOptions())
        EXPECT_EQ(option->value.get(), default_value) << option->name().englishTranslation().c_str();
    EXPECT_EQ(ImageReportHandler::s_report_type.value.get(), e_best_fit);
}

TEST(WindowOptionsTest, ResetTellsOnlyTheChangedOptions)
{
    WindowOptions::ResetOptionsToDefaults();
    // One listener per row of the table, since the loops below index both with the same i. The
    // options are given the addresses of these elements, so the vector must not be resized while
    // they are registered.
    std::vector<CountingListener> listeners(16);
    auto const options = AllWindowOptions();
    for (std::size_t i = 0; i < options.size(); ++i)
    {
        options[i].first->value.addListener(&listeners[i], true);
        listeners[i].setOwnedByHolder(true);
    }
    WindowOptions::is_right_sided.value.set(true);
    WindowOptions::warn_on_delete.value.set(false);
    WindowOptions::allow_touch_desktop_selection.value.set(false);
    // Discards the notices caused by the three changes above, leaving just those of the reset to
    // be counted.
    for (CountingListener& listener : listeners)
        listener.calls = 0;
    WindowOptions::ResetOptionsToDefaults();
    for (std::size_t i = 0; i < options.size(); ++i)
    {
        bool const changed = options[i].first == &WindowOptions::is_right_sided ||
                             options[i].first == &WindowOptions::warn_on_delete ||
                             options[i].first == &WindowOptions::allow_touch_desktop_selection;
        // An option already at its default must stay silent: warn_on_delete goes from false back
        // to true and counts 1, while managed_wifi stays false and counts 0.
        EXPECT_EQ(listeners[i].calls, changed ? 1 : 0) << options[i].first->name().englishTranslation().c_str();
        EXPECT_EQ(options[i].first->value.get(), options[i].second);
    }
    // The static options outlive the local vector, so the listeners have to be taken off before it
    // is destroyed. The checks above are EXPECT, not ASSERT, so a failed one still lets this loop
    // run.
    for (std::size_t i = 0; i < options.size(); ++i)
        options[i].first->value.removeListener(&listeners[i]);
}

TEST(WindowOptionsTest, LabelsAndGroups)
{
    EXPECT_EQ(WindowOptions::options_label.translationID(), String("window_options"));
    EXPECT_EQ(WindowOptions::options_label.englishTranslation(), String("Window Options"));
    // The id is part of the key in the settings file, so it has to stay as it is for saved files
    // to be recognised, even though the C++ name differs.
    EXPECT_EQ(WindowOptions::horizontal_selection_area.name().translationID(), String("horizontal_selection_tabs"));
    EXPECT_EQ(WindowOptions::allow_touch_desktop_selection.group(), WindowOptions::options_label);
    EXPECT_EQ(ImageReportHandler::s_report_type.group().translationID(), String("image_report_options"));
    EXPECT_EQ(ImageReportHandler::s_report_type.name().englishTranslation(), String("Image Report Type"));
}

TEST(ImageReportTypeTest, TextForm)
{
    struct Case
    {
        char const* text;
        ImageReportType value;
    };
    // Names and plain numbers are both accepted: "2" gives e_horizontal, and "7" is kept as the
    // value 7 rather than rejected.
    Case const readable[] = {{"BEST_FIT", e_best_fit},
                             {"VERTICAL", e_vertical},
                             {"HORIZONTAL", e_horizontal},
                             {"2", e_horizontal},
                             {"7", static_cast<ImageReportType>(7)}};
    for (Case const& test : readable)
    {
        // Starts at e_vertical, so in the rows that expect something else a conversion that writes
        // nothing fails.
        ImageReportType value = e_vertical;
        StringStream<ImageReportType>::fromString(test.text, value);
        EXPECT_EQ(value, test.value) << test.text;
    }
    // Exact case only: another spelling is no layout name.
    ImageReportType value = e_horizontal;
    StringStream<ImageReportType>::fromString("vertical", value);
    EXPECT_NE(value, e_vertical);
    String text;
    StringStream<ImageReportType>::toString(e_vertical, text);
    EXPECT_EQ(text, String("VERTICAL"));
    // The string is not cleared after the previous call, so the expected text is the earlier
    // VERTICAL with a 2 appended. That 2 is what remains of 258 in eight bits: 258 - 256 = 2.
    StringStream<ImageReportType>::toString(static_cast<ImageReportType>(258), text);
    EXPECT_EQ(text, String("VERTICAL2"));
}

TEST(WindowOptionsTest, RegistryHoldsEveryOptionUnderTheGroup)
{
    // In the same order as the rows of AllWindowOptions(), because the two are matched by index.
    char const* const labels[] = {"Right Sided",
                                  "Use Bottom Section",
                                  "Managed Wifi",
                                  "Reset Browse Directory",
                                  "Show Draw Options",
                                  "Show Measure Options",
                                  "Show Camera Pane",
                                  "Horizontal Selection Tabs",
                                  "Show New Project Dialog",
                                  "Dock Design Editors",
                                  "Warn on Delete",
                                  "Viewport Selection Dock Editor",
                                  "Allow Multiple Property Dialogs",
                                  "Spawn New Process On New",
                                  "Show Exit In Touch",
                                  "Allow Touch Desktop"};
    auto const options = AllWindowOptions();
    // ASSERT stops the test here on a mismatch, before the loop could index past the end of
    // labels.
    ASSERT_EQ(options.size(), std::size(labels));
    for (std::size_t i = 0; i < options.size(); ++i)
    {
        ApplicationOption<bool>& option = *options[i].first;
        // Builds the expected label from the English text alone; DefaultLabel turns "Horizontal
        // Selection Tabs" into horizontal_selection_tabs.
        TranslatedString const label(Translator::DefaultLabel(labels[i]), labels[i]);
        EXPECT_EQ(option.name(), label) << labels[i];
        EXPECT_EQ(option.name().translationID(), Translator::DefaultLabel(labels[i]));
        // Compares addresses: the registry has to return the static option itself, not an equal
        // copy.
        EXPECT_EQ(ApplicationOptions::UserOptions().getOption(WindowOptions::options_label, label), &option)
            << labels[i];
        EXPECT_EQ(option.defaultValue(), options[i].second) << labels[i];
    }
}

TEST(WindowOptionsTest, AFileWithEveryOptionFlippedTellsEachListenerOnce)
{
    WindowOptions::ResetOptionsToDefaults();
    auto const options = AllWindowOptions();
    std::string text;
    // Writes the opposite of each default, so reading the file changes each option. For
    // is_right_sided, whose default is false, the line is window_options-right_sided=T.
    for (auto const& [option, default_value] : options)
        text += std::string(ApplicationOptions::Key(WindowOptions::options_label, option->name()).c_str()) + "=" +
                (default_value ? "F" : "T") + "\n";
    Testing::WriteText(ApplicationResource::UserOptionsFile().getPath().c_str(), text);

    std::vector<CountingListener> listeners(options.size());
    for (std::size_t i = 0; i < options.size(); ++i)
    {
        options[i].first->value.addListener(&listeners[i], true);
        listeners[i].setOwnedByHolder(true);
    }
    // The counters are not cleared after registration, so the expected count of 1 also requires
    // that adding a listener does not itself notify it.
    ApplicationResource::ReadUserOptions();
    for (std::size_t i = 0; i < options.size(); ++i)
    {
        EXPECT_EQ(options[i].first->value.get(), !options[i].second) << i;
        EXPECT_EQ(listeners[i].calls, 1) << i;
        listeners[i].calls = 0;
    }
    // Reads the same file again: the values already match, so no listener may be called.
    ApplicationResource::ReadUserOptions();
    for (std::size_t i = 0; i < options.size(); ++i)
        EXPECT_EQ(listeners[i].calls, 0) << i;
    for (std::size_t i = 0; i < options.size(); ++i)
        options[i].first->value.removeListener(&listeners[i]);
    // Puts the shared options back to their defaults for whichever test runs next, once the local
    // listeners are detached.
    WindowOptions::ResetOptionsToDefaults();
}
