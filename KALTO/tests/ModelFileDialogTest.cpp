// The model file options dialog: option files per format and direction, Save and Reset, the one refresh per
// pass, ending, option mode, the form's handlers and refresh, the features, and the settings dialog's format
// buttons that open it.
#include "KALTO/ImportExport/ModelFileDialog.h"

#include "Base/Application/FileResource.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Settings/SettingsUI.h"
#include "KALTO/tests/ModelFileOptionsTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/WidgetModeScope.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Editors/GenericOptionsGroup.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/tests/ExpectChild.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace ModelFileDialogTesting
{
/// Counts the refreshes and opens the protected members to the tests.
class CountingDialog : public ModelFileDialog
{
  public:
    using ModelFileDialog::ModelFileDialog;
    // Counts first and then does the real refresh. As an override it also catches refreshes the
    // base class starts itself, except any made during the base constructor, when C++ does not yet
    // call into this class.
    void updateUINow() override
    {
        ++refreshes;
        ModelFileDialog::updateUINow();
    }
    // Public so that a test can set it to 0 after the first refresh and count only what its own
    // clicks cause.
    int refreshes = 0;
};

/// Lets the 0 ms refresh run.
void Settle()
{
    // More than one pass, so that work posted by the refresh itself is also done before the caller
    // checks anything.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Fixture around one registered test format. Tests change the factory's features and defaults in
// place and then call setFormat, which is when a dialog takes them over; a change made afterwards
// needs another setFormat.
class ModelFileDialogTest : public ::testing::Test
{
  protected:
    // Built anew on each call from the format as it is at that moment, with an empty file and the
    // name "default".
    FactoryParameters parameters() const
    {
        return FactoryParameters(File(), RegisteredOptionsFactory::factory().format, String("default"));
    }
    OptionsTestFactory& factory() { return RegisteredOptionsFactory::factory(); }
    // Puts the expected path together from the folder of the direction and the format's id, so the
    // dialog's own answer can be compared with something it did not supply.
    std::filesystem::path optionFile(bool import) const
    {
        return std::filesystem::path(ModelFileDialog::INISettingsFolder(import).getPath().c_str()) /
               (std::string(UUIDText().c_str()) + ".ini");
    }
    static String UUIDText()
    {
        String text;
        StringStream<UUID>::toString(RegisteredOptionsFactory::factory().format.id, text);
        return text;
    }

    // Declared before the factory, so it is made first and destroyed last: the format is
    // registered and removed while the sandbox stands.
    StartupSandbox sandbox;
    RegisteredOptionsFactory registered;
};

TEST_F(ModelFileDialogTest, ImportAndExportKeepTheirOwnOptionFilesSaveBlanksPasswordsAndResetRemovesTheFile)
{
    // Set before the dialogs are made, as the password field is shown only for formats with this
    // feature.
    factory().features.user_password = true;
    // Both rounds use the same format id. The second must still start without a file, which holds
    // only if import and export keep separate folders.
    for (bool const import : {true, false})
    {
        SCOPED_TRACE(import ? "import" : "export");
        CountingDialog dialog(import, nullptr);
        dialog.setFormat(parameters());
        Settle();
        EXPECT_EQ(std::string(dialog.iniFile().getPath().c_str()), optionFile(import).string());
        EXPECT_NE(optionFile(import).string().find(import ? "/Files/Imports/" : "/Files/Exports/"), std::string::npos);
        auto* const save = ExpectChild<Button>(dialog, "save_settings_button");
        auto* const reset = ExpectChild<Button>(dialog, "restore_defaults_button");
        // Nothing has been changed and no file has been saved, so there is nothing to write and
        // nothing to restore.
        EXPECT_FALSE(save->isEnabled());
        EXPECT_FALSE(reset->isEnabled());

        // A typed password and a changed toggle.
        auto* const password = ExpectChild<QCustomLineEdit>(dialog, "user_password_line_edit");
        dialog.show();
        // A widget can take the focus only in a shown window, so the dialog is shown first. The
        // Return key below commits the typed text to the options.
        password->setFocus();
        QTest::keyClicks(password, "secret");
        QTest::keyClick(password, Qt::Key_Return);
        QTest::mouseClick(ExpectChild<Toggle>(dialog, "wireframe_toggle"), Qt::LeftButton);
        Settle();
        EXPECT_EQ(dialog.options().user_password, String("secret"));
        EXPECT_TRUE(dialog.options().wireframe);
        EXPECT_TRUE(save->isEnabled());
        EXPECT_TRUE(reset->isEnabled());

        // Changing options must not write anything by itself; the file appears only with Save.
        ASSERT_FALSE(std::filesystem::exists(optionFile(import)));
        QTest::mouseClick(save, Qt::LeftButton);
        Settle();
        ASSERT_TRUE(std::filesystem::exists(optionFile(import)));
        // Searches the whole text of the file, so the password would be found under any key. The
        // field and the open dialog still keep it; only the saved copy is blank.
        std::string const written = ReadText(optionFile(import).string());
        EXPECT_EQ(written.find("secret"), std::string::npos) << written;
        EXPECT_EQ(password->text(), QString("secret"));

        // The saved defaults come back in a new dialog, without the password.
        CountingDialog again(import, nullptr);
        again.setFormat(parameters());
        // Read with no event pass in between: setFormat has loaded the saved file by the time it
        // returns, and only the display waits for the refresh.
        EXPECT_TRUE(again.options().wireframe);
        EXPECT_TRUE(again.options().user_password.isEmpty());

        QTest::mouseClick(reset, Qt::LeftButton);
        Settle();
        EXPECT_FALSE(std::filesystem::exists(optionFile(import)));
        // Reset puts the options in memory back to the factory's defaults as well as deleting the
        // file. The whole record is compared, so the typed password has to be gone too.
        EXPECT_FALSE(dialog.options() != factory().defaults);
        EXPECT_FALSE(reset->isEnabled());
    }
}

TEST_F(ModelFileDialogTest, FiveChangesInOnePassGiveOneRefreshAndTheShowFlagAloneEnablesSave)
{
    // Everything on, for the pictures below.
    FactoryFeatures& all = factory().features;
    // The features are switched on before setFormat. The pictures further down then show every
    // control that depends on one of them.
    all.compression_modes[0] = all.compression_modes[1] = true;
    all.point_size = all.filter_points = all.filter_lines = all.filter_meshes = all.orientation = true;
    all.winding = all.normals = all.owner_password = all.default_color = all.line_thickness = true;
    all.user_password = all.uv_mapping = all.hierarchy = all.wireframe = true;
    CountingDialog dialog(true, nullptr);
    dialog.setFormat(parameters());
    Settle();
    // setFormat has asked for a refresh of its own, which Settle has already run; without this
    // line it would be counted along with the clicks.
    dialog.refreshes = 0;
    for (char const* name : {"wireframe_toggle", "optimize_mesh_toggle", "convert_degenerates_toggle",
                             "remove_identical_vertices_toggle", "find_invalid_data_toggle"})
        QTest::mouseClick(ExpectChild<Toggle>(dialog, name), Qt::LeftButton);
    // The five clicks are handled at once but only post their refresh. The requests merge into
    // one: the count is 0 before the event pass and 1 after it, not 5.
    EXPECT_EQ(dialog.refreshes, 0) << "the refresh never runs inside a handler";
    Settle();
    EXPECT_EQ(dialog.refreshes, 1);

    // Pictures of both pages, for a look by eye.
    dialog.resize(520, 560);
    dialog.show();
    Settle();
    // File names are added straight to this text, so it has to end with a separator. The results
    // of saving are not checked, so the pictures cannot fail the test.
    QString const shots = QString::fromUtf8(KALTO_SCREENSHOT_DIR);
    dialog.grab().save(shots + "model_file_options_quick.png");
    // Index 1 is the Advanced page. The pass below lets the refresh and layout finish before the
    // picture is taken.
    ExpectChild<QCustomTabWidget>(dialog, "top_tab")->setCurrentIndex(1);
    Settle();
    dialog.grab().save(shots + "model_file_options_advanced.png");
    dialog.hide();

    // A second dialog is needed because the first already has five changed options, which would
    // enable Save on their own.
    CountingDialog fresh(true, nullptr);
    fresh.setFormat(parameters());
    Settle();
    auto* const save = ExpectChild<Button>(fresh, "save_settings_button");
    EXPECT_FALSE(save->isEnabled());
    QTest::mouseClick(ExpectChild<Toggle>(fresh, "show_on_each_import_button"), Qt::LeftButton);
    Settle();
    // The flag starts switched on, so a single click turns it off. It alone must count as a change
    // worth saving.
    EXPECT_FALSE(fresh.shouldShow());
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(ModelFileDialogTest, ClosingEndsOnceAsCancelAndOptionModeHidesTheActionsButStillSaves)
{
    {
        CountingDialog dialog(true, nullptr);
        QSignalSpy ended(&dialog, &ModelFileDialog::dialogEnded);
        dialog.show();
        dialog.close();
        ASSERT_EQ(ended.count(), 1);
        // Closing the window without choosing reports false, the same as a cancel.
        EXPECT_FALSE(ended.at(0).at(0).toBool());
        // Shown and closed a second time to prove that the signal belongs to the dialog's life and
        // not to each closing: the count stays at 1.
        dialog.show();
        dialog.close();
        EXPECT_EQ(ended.count(), 1);
    }
    {
        CountingDialog dialog(false, nullptr);
        QSignalSpy ended(&dialog, &ModelFileDialog::dialogEnded);
        dialog.show();
        // Confirming reports true and uses up the one signal, so the close that follows must not
        // add a cancel after it.
        QTest::mouseClick(ExpectChild<Button>(dialog, "confirm_button"), Qt::LeftButton);
        ASSERT_EQ(ended.count(), 1);
        EXPECT_TRUE(ended.at(0).at(0).toBool());
        dialog.close();
        EXPECT_EQ(ended.count(), 1);
    }
    CountingDialog dialog(true, nullptr);
    // Set before the format, so the first refresh already works in option mode.
    dialog.isOptionMode(true);
    dialog.setFormat(parameters());
    Settle();
    // isHidden tells whether the widget itself was hidden, so the answer means something even
    // though this dialog is not shown.
    EXPECT_TRUE(ExpectChild<Button>(dialog, "confirm_button")->isHidden());
    EXPECT_TRUE(ExpectChild<Button>(dialog, "cancel_button")->isHidden());
    QTest::mouseClick(ExpectChild<Toggle>(dialog, "wireframe_toggle"), Qt::LeftButton);
    Settle();
    QTest::mouseClick(ExpectChild<Button>(dialog, "save_settings_button"), Qt::LeftButton);
    // Checked without an event pass: the file is written inside the click's handler.
    EXPECT_TRUE(std::filesystem::exists(optionFile(true)));
}

TEST_F(ModelFileDialogTest, PrecisionMeshesNormalsAndOrientationFollowTheirControls)
{
    // Replaced by a default record first, so that just the four features named below are on.
    factory().features = FactoryFeatures();
    factory().features.filter_points = factory().features.filter_meshes = true;
    factory().features.normals = factory().features.orientation = true;
    CountingDialog dialog(true, nullptr);
    dialog.setFormat(parameters());
    Settle();
    auto* const precision = ExpectChild<Toggle>(dialog, "preserve_high_precision_button");
    auto* const points = ExpectChild<Toggle>(dialog, "read_points_button");
    auto* const meshes = ExpectChild<Toggle>(dialog, "read_meshes_button");

    // Points ignored, then Preserve Precision: the others at high precision, points kept, shown unchecked.
    QTest::mouseClick(points, Qt::LeftButton);
    Settle();
    ASSERT_EQ(dialog.options().geometry_modes[0], IncludeProperties::IGNORE);
    QTest::mouseClick(precision, Qt::LeftButton);
    Settle();
    // This is a copy that does not follow later clicks; it is fetched again after each change of
    // orientation.
    FactoryOptions options = dialog.options();
    EXPECT_EQ(options.geometry_modes[0], IncludeProperties::IGNORE);
    // Starts at 1 because type 0, the points, was ignored and has to stay so. The others may be
    // included or generated, as long as it is at high precision.
    for (unsigned i = 1; i < GeometryTypeCount; ++i)
        EXPECT_TRUE(options.geometry_modes[i] == IncludeProperties::INCLUDE_HP ||
                    options.geometry_modes[i] == IncludeProperties::GENERATE_HP)
            << i;
    EXPECT_FALSE(precision->isChecked());

    // Meshes off, then on: three modes ignored, then back at plain precision (the toggle shows off).
    struct MeshCase
    {
        bool precision_on;
        IncludeProperties expected;
    };
    // Both cases click the same toggle once, so their order matters. Types 2, 3 and 4 go from high
    // precision to IGNORE and then to INCLUDE: the precision they had before is not remembered.
    for (MeshCase const& c : {MeshCase{false, IncludeProperties::IGNORE}, MeshCase{false, IncludeProperties::INCLUDE}})
    {
        QTest::mouseClick(meshes, Qt::LeftButton);
        Settle();
        for (unsigned type : {2u, 3u, 4u})
            EXPECT_EQ(dialog.options().geometry_modes[type], c.expected) << type;
    }

    // Flat and Smooth generate, also at high precision; No Normals includes.
    struct NormalCase
    {
        char const* button;
        IncludeProperties mode;
    };
    for (NormalCase const& c : {NormalCase{"flat_normals_button", IncludeProperties::GENERATE},
                                NormalCase{"smooth_normals_button", IncludeProperties::GENERATE},
                                NormalCase{"no_normals_button", IncludeProperties::INCLUDE}})
    {
        QTest::mouseClick(ExpectChild<Button>(dialog, c.button), Qt::LeftButton);
        Settle();
        // Flat and Smooth both store GENERATE in vertex mode 1, so the mode cannot tell them
        // apart. The check on the button below does.
        EXPECT_EQ(dialog.options().vertex_modes[1], c.mode) << c.button;
        EXPECT_TRUE(ExpectChild<Button>(dialog, c.button)->isChecked()) << c.button;
    }

    // Y-Up exactly, Z-Up the exact identity; a NaN shows Y-Up.
    auto* const orientation = ExpectChild<QCustomComboBox>(dialog, "orientation_combo");
    // Shown so that the box can take the focus. One press of Down goes from entry 0 to entry 1,
    // and Up goes back.
    dialog.show();
    orientation->setFocus();
    QTest::keyClick(orientation, Qt::Key_Down);
    Settle();
    // In doubles this cosine is about 6e-17 and not 0. The comparison below is exact, so the
    // expected matrix has to use the computed value; a literal 0 would fail.
    double const c = std::cos(-std::numbers::pi / 2.0);
    double const y_up[16] = {1, 0, 0, 0, 0, c, -1, 0, 0, 1, c, 0, 0, 0, 0, 1};
    options = dialog.options();
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(options.transform[i], y_up[i]) << i;
    EXPECT_EQ(orientation->currentIndex(), 1);
    QTest::keyClick(orientation, Qt::Key_Up);
    Settle();
    options = dialog.options();
    // Exact equality again: going back has to set the identity outright, as turning the matrix
    // back by a second rotation could leave remainders of the same tiny size.
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(options.transform[i], (Matrix<double, 4, 4>::Identity()[i])) << i;
    EXPECT_EQ(orientation->currentIndex(), 0);
}

TEST_F(ModelFileDialogTest, NumberFieldsPasswordsAndShownControlsFollowTheOptionsAndFeatures)
{
    FactoryFeatures features;
    features.point_size = features.line_thickness = features.user_password = true;
    factory().features = features;
    CountingDialog dialog(true, nullptr);
    dialog.setFormat(parameters());
    dialog.show();
    Settle();
    auto* const point_size = ExpectChild<QCustomLineEdit>(dialog, "point_thickness");
    auto* const line = ExpectChild<QCustomLineEdit>(dialog, "line_thickness");
    // Kept to show that editing the point size does not spill over into the line thickness, the
    // number field beside it.
    float const line_before = dialog.options().default_line_thickness;

    point_size->setFocus();
    // Selects the old number so that the typed one replaces it and is not added to it. 7.5 is
    // exact in binary, which allows the plain comparison with a float.
    point_size->selectAll();
    QTest::keyClicks(point_size, "7.5");
    QTest::keyClick(point_size, Qt::Key_Return);
    Settle();
    EXPECT_EQ(dialog.options().default_point_size, 7.5f);
    EXPECT_EQ(dialog.options().default_line_thickness, line_before);

    // A text that is no finite number changes nothing and the stored value comes back.
    point_size->selectAll();
    QTest::keyClick(point_size, Qt::Key_Delete);
    QTest::keyClick(point_size, Qt::Key_Return);
    // Moving the focus away ends the edit of the emptied field. After the refresh the stored 7.5
    // has to stand there again.
    line->setFocus();
    Settle();
    EXPECT_EQ(dialog.options().default_point_size, 7.5f);
    EXPECT_FALSE(std::isnan(dialog.options().default_point_size));
    EXPECT_EQ(point_size->getValue<double>(), 7.5);

    // A focused password field keeps what the user types through a refresh.
    auto* const password = ExpectChild<QCustomLineEdit>(dialog, "user_password_line_edit");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setFocus();
    QTest::keyClicks(password, "typ");
    // Return was not pressed, so "typ" is not in the options yet. A refresh that wrote the stored
    // password into the focused field would wipe it out.
    dialog.postUpdateUIRequest();
    Settle();
    EXPECT_EQ(password->text(), QString("typ"));

    // A default record: the units box and the always-shown toggles only; no compression row.
    factory().features = FactoryFeatures();
    // The same dialog is given the format again, so controls that were shown for the earlier
    // features have to be hidden now and not merely left out.
    dialog.setFormat(parameters());
    Settle();
    auto* const tabs = ExpectChild<QCustomTabWidget>(dialog, "top_tab");
    EXPECT_EQ(tabs->count(), 2);
    // The controls are still found by name: an unsupported feature hides its control and does not
    // delete it.
    for (char const* hidden :
         {"orientation_combo", "point_thickness", "user_password_line_edit", "owner_password_line_edit",
          "default_color_button", "line_thickness", "compression_mode", "normals_options_group", "wind_triangles_group",
          "read_points_button", "generate_uv_toggle", "wireframe_toggle"})
        EXPECT_TRUE(ExpectChild<QWidget>(dialog, hidden)->isHidden()) << hidden;
    for (char const* shown : {"units_group_box", "find_invalid_data_toggle", "convert_degenerates_toggle",
                              "preserve_high_precision_button"})
        EXPECT_FALSE(ExpectChild<QWidget>(dialog, shown)->isHidden()) << shown;

    // Tabs leave and come back at their places.
    struct TabCase
    {
        bool units;
        bool advanced;
        QStringList tabs;
    };
    // Each case starts from the tabs the one before left. Quick Settings goes first and must
    // return ahead of Advanced, where simply appending it would give the wrong order; then
    // Advanced leaves and returns.
    for (TabCase const& c :
         {TabCase{false, true, {"Advanced"}}, TabCase{true, true, {"Quick Settings", "Advanced"}},
          TabCase{true, false, {"Quick Settings"}}, TabCase{true, true, {"Quick Settings", "Advanced"}}})
    {
        FactoryFeatures f;
        f.units = c.units;
        f.advanced = c.advanced;
        // The tabs are read right after this call with no event pass, so they have to change
        // inside it.
        dialog.setFeatures(f);
        QStringList shown;
        for (int i = 0; i < tabs->count(); ++i)
            shown << tabs->tabText(i);
        EXPECT_EQ(shown, c.tabs);
    }

    // Widget mode 2 hides Show On Each Import; it returns with the mode.
    auto* const show_each = ExpectChild<Toggle>(dialog, "show_on_each_import_button");
    {
        // The mode holds only inside this block. A pass is needed both here and after the block,
        // because the toggle follows the mode at the next refresh.
        WidgetModeScope mobile(WidgetMode(2));
        Settle();
        EXPECT_TRUE(show_each->isHidden());
    }
    Settle();
    EXPECT_FALSE(show_each->isHidden());
}

TEST_F(ModelFileDialogTest, SettingsFormatButtonsPopUpTheSharedDialogAndThePageResetRemovesTheFolder)
{
    // The program's own folders (the reset deletes only inside them).
    FileResource::SetPathToUserDynamicResources(File());
    // Set before the settings dialog is made, since its buttons take their titles from the format
    // and are searched by this name.
    factory().format.name = TranslatedString("U Format");
    SettingsDialog settings(nullptr, nullptr);
    settings.show();
    Settle();
    // The groups are told apart by order alone: the first one found is taken for imports, and the
    // loop below keeps the last of the others as exports. Another ribbon sub-group in this dialog
    // could upset that.
    auto* const imports = settings.findChild<RibbonSubGroup*>();
    ASSERT_NE(imports, nullptr);
    RibbonSubGroup* export_group = nullptr;
    for (RibbonSubGroup* const group : settings.findChildren<RibbonSubGroup*>())
        if (group != imports)
            export_group = group;
    // Compares the English title, so the search does not depend on the language in use. Gives null
    // if the group has no such button.
    auto const button_of = [](RibbonSubGroup* group) -> Button*
    {
        for (Button* const button : group->buttons())
            if (button->title().englishTranslation() == String("U Format"))
                return button;
        return nullptr;
    };
    Button* const import_button = button_of(imports);
    ASSERT_NE(import_button, nullptr);
    QTest::mouseClick(import_button, Qt::LeftButton);
    Settle();
    // Kept to compare addresses after the second click, which must reuse this dialog and not open
    // another.
    ModelFileDialog* const dialog = settings.importOptionsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QString("U Format Import Properties"));
    // Opened for imports from the settings, the dialog has neither button, as in option mode; the
    // export dialog checked below keeps both.
    EXPECT_TRUE(ExpectChild<Button>(*dialog, "confirm_button")->isHidden());
    EXPECT_TRUE(ExpectChild<Button>(*dialog, "cancel_button")->isHidden());
    QTest::mouseClick(button_of(imports), Qt::LeftButton);
    Settle();
    EXPECT_EQ(settings.importOptionsDialog(), dialog) << "the same dialog is re-targeted";

    ASSERT_NE(export_group, nullptr);
    Button* const export_button = button_of(export_group);
    ASSERT_NE(export_button, nullptr);
    QTest::mouseClick(export_button, Qt::LeftButton);
    Settle();
    ASSERT_NE(settings.exportOptionsDialog(), nullptr);
    EXPECT_FALSE(ExpectChild<Button>(*settings.exportOptionsDialog(), "confirm_button")->isHidden());
    EXPECT_FALSE(ExpectChild<Button>(*settings.exportOptionsDialog(), "cancel_button")->isHidden());

    // Save in the import dialog, then the Imports page's reset removes the folder.
    QTest::mouseClick(ExpectChild<Toggle>(*dialog, "wireframe_toggle"), Qt::LeftButton);
    Settle();
    QTest::mouseClick(ExpectChild<Button>(*dialog, "save_settings_button"), Qt::LeftButton);
    // This is the folder of all import formats, not one format's file, so the reset below removes
    // the saved options of every import format at once.
    std::filesystem::path const folder(ModelFileDialog::INISettingsFolder(true).getPath().c_str());
    ASSERT_TRUE(std::filesystem::exists(folder));
    ModelFileDialog::ResetAllImportOptionsToDefaults();
    EXPECT_FALSE(std::filesystem::exists(folder));
    settings.hide();
}
TEST_F(ModelFileDialogTest, OptionGroupsGetOneEditorEachAndANewFormatReplacesThem)
{
    GenericOptionGroup group(TranslatedString("PDF"), String("pdf"));
    group.setValue(String("quality"), 5);
    // Goes into the defaults before setFormat, which makes one editor for each group in the
    // options; one group has to give exactly one.
    factory().defaults.option_groups.add(String("pdf"), group);
    CountingDialog dialog(false, nullptr);
    dialog.setFormat(parameters());
    // Counted without an event pass, so the editors have to be made inside setFormat and not by
    // the later refresh.
    EXPECT_EQ(dialog.findChildren<GenericOptionsGroup*>().size(), 1);
    factory().defaults.option_groups.clear();
    dialog.setFormat(parameters());
    // Again without an event pass: the old editor must have left the dialog's children when
    // setFormat returns. Only scheduling its deletion would leave it in this list.
    EXPECT_TRUE(dialog.findChildren<GenericOptionsGroup*>().isEmpty());
}
} // namespace ModelFileDialogTesting
