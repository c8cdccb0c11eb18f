/*
 * Tests how the file and folder, viewport and coordinate options take defaults, reset, save and
 * load, with a short check of the station options. The options are global objects shared by the
 * tests, so the fixture moves the home folder to a scratch folder and resets them around each
 * test. Folder defaults are a separate step: they are empty after loading and filled by
 * SetFolderSettingsToDefaults. The state right after loading can be seen only in a new process, so
 * one test starts this program again and a static object answers through the exit status.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Settings/ApplicationOptions.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/tests/ChildProcessSupport.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;

namespace
{
// Only the presence of this variable counts; the value given to it is never looked at.
constexpr char const* LoadChildVariable = "KALTO_DESIGN_OPTIONS_LOAD_CHILD";

// Copies by size, so the text is not cut at an embedded null character, and yields a type that
// joins with the expected paths.
std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

// Holds addresses, not copies, so a loop over it changes or reads the live options. It stands
// before loadingChild, whose constructor walks it. The export path belongs here although it never
// receives a non-empty default.
ApplicationOption<String>* const FolderOptions[] = {
    &FileAndFolderOptions::default_project_path, &FileAndFolderOptions::default_log_path,
    &FileAndFolderOptions::default_backup_path,  &FileAndFolderOptions::default_video_path,
    &FileAndFolderOptions::default_image_path,   &FileAndFolderOptions::default_export_path,
};

// A freshly started program: reports in its exit status whether loading the library left every folder
// option without a default and without a value (10) or not (11).
struct LoadingChild
{
    // Runs while the program's static objects are being set up, before any test or fixture can
    // touch the options. Without the variable it does nothing, and the normal test run goes on.
    LoadingChild()
    {
        if (std::getenv(LoadChildVariable) == nullptr)
            return;
        bool empty = true;
        for (ApplicationOption<String> const* option : FolderOptions)
            empty = empty && option->defaultValue().isEmpty() && option->value.get().isEmpty();
        // Leaves at once, without static destructors or exit handlers, so the child never goes on
        // to run the tests itself.
        _exit(empty ? 10 : 11);
    }
} const loadingChild;

/// Back to the state after loading: folder defaults not yet known, every option at its default.
void ResetAll()
{
    // The defaults must be emptied before the resets below, because a reset copies the current
    // default into the value. In the other order the folders of the previous test would stay as
    // values.
    for (ApplicationOption<String>* option : FolderOptions)
        option->setDefault(String());
    FileAndFolderOptions::ResetOptionsToDefaults();
    ViewportOptions::ResetOptionsToDefaults();
    ApplicationOptions::UserOptions().setToDefaults(CoordinateOptions::Group());
}

/// Points HOME at a fresh folder (documents, user data and settings all below it) and puts the options back
/// to their defaults before and after.
class DesignOptionsTest : public ::testing::Test
{
  protected:
    DesignOptionsTest()
        : m_home("HOME", m_dir.path().c_str()), m_config("XDG_CONFIG_HOME", nullptr), m_data("XDG_DATA_HOME", nullptr)
    {
        // Kept so that the destructor can put the program's own name back after the test.
        m_name = ApplicationResource::application_name.value;
        ApplicationResource::application_name.set(TranslatedString());
        // Set to an empty File here and again in the destructor, so that a path into one test's
        // scratch folder does not carry over to the next.
        FileResource::SetPathToUserDynamicResources(File());
        ResetAll();
    }
    ~DesignOptionsTest() override
    {
        // The destructor body runs before the members are destroyed, so the options are reset
        // while the scratch folder and the changed variables still exist.
        ResetAll();
        ApplicationResource::application_name.set(m_name);
        FileResource::SetPathToUserDynamicResources(File());
    }

    // The tests append "Documents/..." directly, so they count on this path ending in a slash.
    std::string home() const { return m_dir.path(); }

  private:
    // Must stay declared before m_home: members are built in declaration order, and m_home takes
    // its value from this folder's path. Destruction goes the other way, so the variables go first
    // and the folder last.
    ScratchFolder m_dir;
    ScopedVariable m_home;
    ScopedVariable m_config;
    ScopedVariable m_data;
    TranslatedString m_name;
};
} // namespace

TEST_F(DesignOptionsTest, FolderDefaultsAreNotMadeAtLoad)
{
    // The fixture has already emptied the options in this process, so looking at them here would
    // prove nothing about loading. Any status other than 10 fails, including that of a child that
    // never reached the check.
    EXPECT_EQ(KALTO::Testing::RunSelf({{LoadChildVariable, "1"}}), 10);
}

TEST_F(DesignOptionsTest, FolderDefaultsFollowTheDocumentsFolder)
{
    // The fixture left both value and default empty, so this call has to fill both; the loop below
    // compares the two for each folder.
    FileAndFolderOptions::SetFolderSettingsToDefaults();
    std::string const root = home() + "Documents/KALTO/";
    EXPECT_EQ(Str(FileAndFolderOptions::default_project_path.value.get()), root + "Projects/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_log_path.value.get()), root + "Logs/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_backup_path.value.get()), root + "Backup/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_video_path.value.get()), root + "Video/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_image_path.value.get()), root + "Images/");
    for (ApplicationOption<String> const* option : FolderOptions)
        EXPECT_EQ(option->value.get(), option->defaultValue());
    // No default export location.
    EXPECT_TRUE(FileAndFolderOptions::default_export_path.value.get().isEmpty());
    // Nothing is made on disk.
    EXPECT_FALSE(File(String(root.c_str())).exists());
}

TEST_F(DesignOptionsTest, FolderDefaultsKeepTheUsersFolders)
{
    // Chosen before the defaults are known, as with settings already present when the program
    // starts. The value must survive while the default beside it is still filled in.
    FileAndFolderOptions::default_project_path.value.set(String("/data/projects/"));
    FileAndFolderOptions::default_export_path.value.set(String("/data/out/"));
    FileAndFolderOptions::SetFolderSettingsToDefaults();
    std::string const root = home() + "Documents/KALTO/";
    EXPECT_EQ(Str(FileAndFolderOptions::default_project_path.value.get()), "/data/projects/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_project_path.defaultValue()), root + "Projects/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_export_path.value.get()), "/data/out/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_log_path.value.get()), root + "Logs/");

    // Every start runs it again: a folder the user emptied gets the default, the chosen ones stay.
    FileAndFolderOptions::default_log_path.value.set(String());
    FileAndFolderOptions::default_backup_path.value.set(String("/backups/"));
    FileAndFolderOptions::SetFolderSettingsToDefaults();
    EXPECT_EQ(Str(FileAndFolderOptions::default_log_path.value.get()), root + "Logs/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_backup_path.value.get()), "/backups/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_project_path.value.get()), "/data/projects/");

    // Resetting the group takes the defaults of this run.
    FileAndFolderOptions::ResetOptionsToDefaults();
    // Unlike the call above, a reset overwrites chosen folders too: "/data/projects/" and
    // "/backups/" give way to the defaults, and the export folder becomes empty because that is
    // its default.
    EXPECT_EQ(Str(FileAndFolderOptions::default_project_path.value.get()), root + "Projects/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_backup_path.value.get()), root + "Backup/");
    EXPECT_TRUE(FileAndFolderOptions::default_export_path.value.get().isEmpty());
}

TEST_F(DesignOptionsTest, Defaults)
{
    EXPECT_TRUE(FileAndFolderOptions::use_project_folders.value.get());
    EXPECT_TRUE(FileAndFolderOptions::autosave_enabled.value.get());
    EXPECT_EQ(FileAndFolderOptions::autosave_duration.value.get().duration, 300'000'000'000);
    // In the same unit as the line above, this is six times the autosave duration: 1,800 against
    // 300 thousand million.
    EXPECT_EQ(FileAndFolderOptions::autosave_checkpoint_duration.value.get().duration, 1'800'000'000'000);
    EXPECT_TRUE(FileAndFolderOptions::create_ascii_logs.value.get());
    EXPECT_FALSE(FileAndFolderOptions::default_import_georeference.value.get());
    EXPECT_EQ(ViewportOptions::default_render_engine_fps.value.get(), 30.0);
    EXPECT_EQ(ViewportOptions::pixel_thickness.value.get(), 1.0f);
    EXPECT_FALSE(CoordinateOptions::use_projection.value.get());
    EXPECT_EQ(CoordinateOptions::current_projection.value.get(), UUID());
    EXPECT_EQ(CoordinateOptions::default_projection.value.get(), UUID());
    EXPECT_EQ(CoordinateOptions::magnetic_declination.value.get().value(), 0.0);
    EXPECT_FALSE(CoordinateOptions::allow_gnss_readings.value.get());
    EXPECT_EQ(ViewportOptions::viewport_layout_theme.value.get(), 1u);
    EXPECT_EQ(ViewportOptions::default_multisample.value.get(), 4u);
    EXPECT_FALSE(ViewportOptions::use_vulkan_fallback.value.get());
    EXPECT_FALSE(ViewportOptions::use_vulkan_debug_layers.value.get());
    EXPECT_TRUE(ViewportOptions::default_multithreaded_render.value.get());
    RGBColor const background = ViewportOptions::camera_background.value.get();
    // Compared channel by channel: blue is 254, one below red and green, and alpha is 0, so opaque
    // white would not pass.
    EXPECT_TRUE(background.r == 255 && background.g == 255 && background.b == 254 && background.a == 0);
    EXPECT_FALSE(ViewportOptions::default_show_inclination_ruler_physical.value.get());
    EXPECT_FALSE(ViewportOptions::default_show_heading_ruler_physical.value.get());
    // The list holds pointers, so the options themselves are read; all four must have the same
    // type for the loop to compile.
    for (auto* ruler : {&ViewportOptions::default_show_heading_ruler_virtual,
                        &ViewportOptions::default_show_inclination_ruler_virtual,
                        &ViewportOptions::default_show_x_spacing_ruler_virtual,
                        &ViewportOptions::default_show_y_spacing_ruler_virtual})
        EXPECT_FALSE(ruler->value.get());
    EXPECT_EQ(FileAndFolderOptions::default_export_id.value.get(), UUID());
    // The fixture does not reset this group, so it is done here. Only the presence of options in
    // the group is checked, not their values.
    StationOptions::ResetOptionsToDefaults();
    EXPECT_FALSE(StationOptions::Group().isEmpty());

    // A default known only at run time leaves the value alone.
    ViewportOptions::pixel_thickness.setDefault(2.0f);
    EXPECT_EQ(ViewportOptions::pixel_thickness.value.get(), 1.0f);
    ViewportOptions::ResetOptionsToDefaults();
    EXPECT_EQ(ViewportOptions::pixel_thickness.value.get(), 2.0f);
    // ResetAll restores values from the defaults but not the viewport defaults themselves. Without
    // this line the fixture would reset the thickness to 2 and later tests in the same process
    // would see it.
    ViewportOptions::pixel_thickness.setDefault(1.0f);
}

TEST_F(DesignOptionsTest, UserSettingsFileHoldsTheThreeGroups)
{
    FileAndFolderOptions::SetFolderSettingsToDefaults();
    // Two different identifiers, so that mixing up the current and the default projection on
    // saving or reading would show.
    UUID const current = UUID::CreateUUID();
    UUID const fallback = UUID::CreateUUID();
    FileAndFolderOptions::use_project_folders.value.set(false);
    FileAndFolderOptions::default_project_path.value.set(String("/work/projects/"));
    // The equals sign and spaces inside the path test the key=value lines: the text after the
    // first equals sign must come back whole.
    FileAndFolderOptions::default_log_path.value.set(String("/work/logs = here/"));
    FileAndFolderOptions::default_export_path.value.set(String("/work/exports/"));
    FileAndFolderOptions::autosave_enabled.value.set(false);
    FileAndFolderOptions::autosave_duration.value.set(TimeSpan(90.0));
    FileAndFolderOptions::autosave_checkpoint_duration.value.set(TimeSpan(7200.0));
    FileAndFolderOptions::create_ascii_logs.value.set(false);
    FileAndFolderOptions::default_import_georeference.value.set(true);
    ViewportOptions::default_render_engine_fps.value.set(60.0);
    ViewportOptions::pixel_thickness.value.set(1.5f);
    CoordinateOptions::use_projection.value.set(true);
    CoordinateOptions::current_projection.value.set(current);
    CoordinateOptions::default_projection.value.set(fallback);
    // The angle counts 65536 units to a full turn: 4096 / 65536 * 360 = 22.5. The file must hold
    // the degrees, while the value read back is again 4096.
    CoordinateOptions::magnetic_declination.value.set(Angle<double>(4096.0)); // 22.5 degrees
    CoordinateOptions::allow_gnss_readings.value.set(true);

    ApplicationResource::SaveUserOptions(true);
    std::string const file = Str(ApplicationResource::UserOptionsFile().getPath());
    EXPECT_EQ(file, home() + ".local/share/KALTO/Unnamed/user_settings/user_settings.ini");
    std::string const text = KALTO::Testing::ReadText(file);
    // Each entry ends with the line break, so a longer value cannot match: "=90" followed by more
    // digits would fail.
    for (char const* line :
         {"file_and_folder_options-use_project_folders=F\n",
          "file_and_folder_options-default_project_path=/work/projects/\n",
          "file_and_folder_options-default_export_path=/work/exports/\n",
          "file_and_folder_options-autosave_duration=90\n", "file_and_folder_options-create_ascii_logs=F\n",
          "file_and_folder_options-default_import_georeference=T\n", "viewport_options-default_render_engine_fps=60\n",
          "coordinate_options-use_projection=T\n", "coordinate_options-magnetic_declination=22.5\n",
          "coordinate_options-allow_gnss_readings=T\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // The identifier is new in every run, so its expected text is made here instead of being
    // written out.
    String current_text;
    StringStream<UUID>::toString(current, current_text);
    EXPECT_NE(text.find("coordinate_options-current_projection=" + Str(current_text) + "\n"), std::string::npos);
    // Only the key is looked for, so the written form of 1.5 is left open; the value is checked
    // after reading.
    EXPECT_NE(text.find("viewport_options-pixel_thickness="), std::string::npos);

    // Puts every value set above back to its default, so what is found after reading must come
    // from the file. The next check confirms it for one option before the read.
    ResetAll();
    EXPECT_TRUE(FileAndFolderOptions::use_project_folders.value.get());
    ApplicationResource::ReadUserOptions();
    EXPECT_FALSE(FileAndFolderOptions::use_project_folders.value.get());
    EXPECT_EQ(Str(FileAndFolderOptions::default_project_path.value.get()), "/work/projects/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_log_path.value.get()), "/work/logs = here/");
    // Never chosen by the user, and emptied by ResetAll, yet it must return: a folder equal to its
    // default is saved as well.
    EXPECT_EQ(Str(FileAndFolderOptions::default_backup_path.value.get()), home() + "Documents/KALTO/Backup/");
    EXPECT_EQ(Str(FileAndFolderOptions::default_export_path.value.get()), "/work/exports/");
    EXPECT_FALSE(FileAndFolderOptions::autosave_enabled.value.get());
    EXPECT_EQ(FileAndFolderOptions::autosave_duration.value.get(), TimeSpan(90.0));
    EXPECT_EQ(FileAndFolderOptions::autosave_checkpoint_duration.value.get(), TimeSpan(7200.0));
    EXPECT_FALSE(FileAndFolderOptions::create_ascii_logs.value.get());
    EXPECT_TRUE(FileAndFolderOptions::default_import_georeference.value.get());
    EXPECT_EQ(ViewportOptions::default_render_engine_fps.value.get(), 60.0);
    EXPECT_EQ(ViewportOptions::pixel_thickness.value.get(), 1.5f);
    EXPECT_TRUE(CoordinateOptions::use_projection.value.get());
    EXPECT_EQ(CoordinateOptions::current_projection.value.get(), current);
    EXPECT_EQ(CoordinateOptions::default_projection.value.get(), fallback);
    // Exact comparison works because 22.5 and 4096 both have exact binary forms; a value that
    // rounds in the file's text could need a tolerance.
    EXPECT_EQ(CoordinateOptions::magnetic_declination.value.get().value(), 4096.0);
    EXPECT_TRUE(CoordinateOptions::allow_gnss_readings.value.get());

    // The folder defaults of the next start leave what was read.
    FileAndFolderOptions::SetFolderSettingsToDefaults();
    // The default is now the Projects folder under the documents, but the value read from the file
    // is not empty and so stays.
    EXPECT_EQ(Str(FileAndFolderOptions::default_project_path.value.get()), "/work/projects/");
}
