// The layer, image, drill-pattern, camera and project panes of the properties dialog, on a small scene.
#include "Base/Math/Bounds.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Threads/RWLock.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Editors/CameraEditor.h"
#include "KALTO/Editors/DrillPatternEditor.h"
#include "KALTO/Editors/ImageModelDialog.h"
#include "KALTO/Editors/LayerEditor.h"
#include "KALTO/Editors/ProjectEditor.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Properties/DesignObjectOrientation.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Editors/OrientationEditor.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomDial.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"
#include "Outside/Widgets/Inputs/SunDial.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/tests/ExpectChild.h"
#include "ProjectTestSupport.h"
#include "StartupTestSupport.h"
#include "WidgetModeScope.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ExpectChild;
using KALTO::Testing::ModelManagerTest;
using KALTO::Testing::PumpFor;

namespace
{
// Copies by pointer and length, so a text holding a zero byte would arrive whole. As a std::string
// the result compares with a literal and prints readably when an expectation fails.
std::string EditorsText(String const& text)
{
    return std::string(text.c_str(), text.size());
}

// Resizes the widget it is given, so the tests call it last, once their size and layout checks are
// done. A picture that cannot be saved fails the test.
void EditorsShot(QWidget& widget, char const* name)
{
    // expandedTo takes the larger value in each direction: a hint of 300 × 500 gives a picture of
    // 480 × 500.
    widget.resize(widget.sizeHint().expandedTo(QSize(480, 240)));
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
}

/// Types the text into the line edit as a user would and ends the edit.
void EditorsType(QCustomLineEdit* edit, QString const& text)
{
    // Keyboard focus takes effect in an active window only, so the window is shown and activated
    // before the field gets the focus. The text is then set in one step, and the Return key is
    // what ends the edit. The focus stays in the field, which later checks of a half-typed text
    // rely on.
    edit->window()->show();
    QApplication::setActiveWindow(edit->window());
    edit->setFocus();
    edit->selectAll();
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Looks the pane's children up once by object name, so that a test can read and drive the form
// through plain members. The pointers are borrowed from the pane and must not be used after it is
// gone.
struct PatternForm
{
    explicit PatternForm(QWidget& pane)
        : aligned_radio(ExpectChild<QRadioButton>(pane, "aligned_radio")),
          staggered_radio(ExpectChild<QRadioButton>(pane, "staggered_radio")),
          skew_radio(ExpectChild<QRadioButton>(pane, "skew_radio")),
          skew_line_edit(ExpectChild<QCustomLineEdit>(pane, "skew_line_edit")),
          row_count_box(ExpectChild<QCustomLineEdit>(pane, "row_count_box")),
          hole_count_box(ExpectChild<QCustomLineEdit>(pane, "hole_count_box")),
          hole_format(ExpectChild<QCustomComboBox>(pane, "hole_format")),
          row_format(ExpectChild<QCustomComboBox>(pane, "row_format")),
          inner_region(ExpectChild<QWidget>(pane, "inner_region"))
    {
    }
    QRadioButton* aligned_radio;
    QRadioButton* staggered_radio;
    QRadioButton* skew_radio;
    QCustomLineEdit* skew_line_edit;
    QCustomLineEdit* row_count_box;
    QCustomLineEdit* hole_count_box;
    QCustomComboBox* hole_format;
    QCustomComboBox* row_format;
    QWidget* inner_region;
};

// Gives the pages in the dialog's own order, which is what makes the first and last title
// meaningful to the caller. The orientation page is recognised by its class and gets a fixed word
// in place of its window title.
std::vector<std::string> EditorsPageTitles(DesignObjectDialog const& dialog)
{
    std::vector<std::string> titles;
    for (QWidget* page : dialog.pages())
        titles.push_back(qobject_cast<DesignObjectOrientation*>(page) != nullptr ? std::string("orientation")
                                                                                 : page->windowTitle().toStdString());
    return titles;
}

// Gives each test a fresh scene named "Site" in the manager of the base fixture. The helpers below
// end with settle(), so the objects they return have been through the manager's pending work
// before an editor is opened on them.
class ObjectEditorsTest : public ModelManagerTest
{
  protected:
    // The base set-up has to run first: it is what makes the manager usable here.
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        settle();
    }

    /// A camera of the scene with the near plane within 0.1 to 1 and the far plane within 500 to 2000.
    DynamicPointer<Camera> planedCamera()
    {
        DynamicPointer<Camera> camera = manager->createCamera(ViewportFormat());
        manager->addCamera(camera);
        auto const bounds = [](double low, double high) {
            return Bounds<1, double>(Vertex<1, double>(Vector<1, double>(low)),
                                     Vertex<1, double>(Vector<1, double>(high)));
        };
        // Both planes get a real range, not a single value. A test can then tell an untouched
        // plane (0.1 to 1) from one the pane has written, which collapses to one number.
        camera->setNearPlaneBounds(bounds(0.1, 1.0));
        camera->setFarPlaneBounds(bounds(500.0, 2000.0));
        settle();
        return camera;
    }

    // A null type leaves the type name unset, which gives a plain group. Otherwise the type is
    // written before the model is added, so the manager receives it already typed.
    Model addTyped(Model const& parent, char const* type)
    {
        Model model = parent.createChild();
        if (type != nullptr)
            model.setProperty(ModelProperty::TYPE_NAME, type);
        manager->addModel(model);
        settle();
        return model;
    }

    /// A 3 × 4 staggered pattern without skew, spaced 2 by 3.
    DrillPattern addPattern()
    {
        // The layout starts from what the new pattern reports, and only the fields named here are
        // replaced. Anything else in it, such as the naming formats, keeps its initial value.
        Model model = addTyped(scene, "drill_pattern");
        DrillPattern pattern(model);
        DrillPattern::HoleLayout layout = pattern.getLayout();
        layout.row_count = 3;
        layout.hole_count = 4;
        layout.row_spacing = 2.0;
        layout.hole_spacing = 3.0;
        layout.staggered = true;
        layout.skew = 0.0;
        layout_pattern(pattern, layout);
        return pattern;
    }

    // Applies a layout directly, without any editor. The tests use it both to build a pattern and
    // to play a change made elsewhere while an editor is open on the same pattern.
    void layout_pattern(DrillPattern const& pattern, DrillPattern::HoleLayout const& layout)
    {
        {
            // The lock covers the layout, the adding of the new holes and the time stamp as one
            // change. The inner block ends it before settle() runs.
            auto const lock = manager->writeLock();
            ModelBuffer created;
            ModelBuffer removed;
            pattern.layoutPattern(layout, created, removed);
            // The layout reports the models it made, and those the manager does not know yet are
            // added here. The check by id keeps a model from being added twice.
            for (Model const& made : created)
                if (!manager->hasModelID(made.uuid(), false))
                    manager->addModel(made);
            pattern.updateDesignModifiedTime(Time::SystemTime());
        }
        settle();
    }

    // Reads the layout afresh from the model under the read lock and returns it by value, so a
    // result kept by a test does not follow later changes and can serve as the state before an
    // edit.
    DrillPattern::HoleLayout layoutOf(Model const& model)
    {
        auto const lock = manager->readLock();
        return DrillPattern(model).getLayout();
    }

    DynamicPointer<QTDesignObject> handle(UUID const& id) { return manager->getQTObject(id); }

    Scene scene;
};
} // namespace

// --- Layer --------------------------------------------------------------------------------------------------

TEST_F(ObjectEditorsTest, LayerShowsItsFlagsAndAClickWritesOneFlagAndStampsTheLayer)
{
    Model layer = manager->createLayer(scene, TranslatedString("Walls"));
    // One flag is switched on beforehand, so the test sees both a toggle that starts on and one
    // that starts off, and can tell that a click on one leaves the other's bit alone.
    layer.setParentMatrixFlag(LayerEditor::AutoScaleFlag, true);
    settle();
    // The whole flag word is kept, not one bit. The later comparisons therefore also catch a write
    // that disturbs a neighbouring flag.
    std::uint32_t const before = layer.parentMatrixFlags();

    LayerEditor editor(handle(layer.uuid()), nullptr);
    EXPECT_EQ(editor.windowTitle().toStdString(), "Layer");
    EXPECT_TRUE(editor.fullscreenTouch());
    EXPECT_TRUE(editor.autoScaleToggle()->isChecked()) << "a set flag shows as on";
    EXPECT_FALSE(editor.orientToggle()->isChecked());
    EXPECT_EQ(layer.parentMatrixFlags(), before) << "showing the flags writes nothing";

    // The spy has to be attached before the click, since it counts only the signals sent after its
    // creation.
    QSignalSpy updated(editor.target().get(), &QTDesignObject::updatedSignal);
    editor.orientToggle()->click();
    // The flag constants are bit positions, not masks: position 5 means the mask 1 << 5 = 32. The
    // model is checked before settle(), so the click itself must have written the flag; only the
    // report to listeners waits for the update pass.
    EXPECT_EQ(layer.parentMatrixFlags(), before | (1u << LayerEditor::OrientToCameraFlag));
    settle();
    EXPECT_GE(updated.size(), 1) << "the update pass reports the layer";
    EXPECT_TRUE(editor.orientToggle()->isChecked());

    editor.orientToggle()->click();
    EXPECT_EQ(layer.parentMatrixFlags(), before) << "unchecking clears flag 5 only";
    EditorsShot(editor, "layer_editor.png");
}

// --- Image object ------------------------------------------------------------------------------------------

TEST_F(ObjectEditorsTest, ImageShowsTheInheritedDescriptionAndStoresOnlyTypedText)
{
    // The untyped group sits between the scene and the image and has no description. The text
    // shown by the dialog therefore has to be found two levels up, not just at the parent.
    Model group = addTyped(scene, nullptr);
    Model image = addTyped(group, "image_model");
    {
        auto const lock = manager->writeLock();
        scene.setProperty(DesignProperty::DESCRIPTION, String("Site survey notes"));
        scene.updateDesignModifiedTime(Time::SystemTime());
    }
    settle();

    ImageModelDialog dialog(handle(image.uuid()), nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Image");
    EXPECT_EQ(dialog.descriptionEdit()->toPlainText().toStdString(), "Site survey notes");
    // A refresh and a settle give a mistaken write the chance to happen. Only then does the empty
    // property of the image prove that showing the inherited text stored nothing.
    dialog.updateValues();
    settle();
    EXPECT_TRUE(image.getProperty<String>(DesignProperty::DESCRIPTION).isEmpty())
        << "showing an inherited text does not make it the object's own";

    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.descriptionEdit()->setFocus();
    // Ctrl+A selects the inherited text, so the typed letter replaces it. Without the selection
    // the letter would be inserted into "Site survey notes" and the stored text would be longer
    // than "X".
    QTest::keyClick(dialog.descriptionEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.descriptionEdit(), "X");
    // No settle() comes before this check: the text is stored as it is typed, not when the edit
    // ends.
    EXPECT_EQ(EditorsText(image.getProperty<String>(DesignProperty::DESCRIPTION)), "X");

    // A change made elsewhere waits while the user is typing, and shows once the edit is left.
    {
        auto const lock = manager->writeLock();
        image.setProperty(DesignProperty::DESCRIPTION, String("Other"));
        image.updateDesignModifiedTime(Time::SystemTime());
    }
    settle();
    EXPECT_EQ(dialog.descriptionEdit()->toPlainText().toStdString(), "X");
    // Leaving the field must not store its old text. If it did, "X" would replace "Other" in the
    // model, which the check of the property after the refresh would show.
    dialog.descriptionEdit()->clearFocus();
    dialog.updateValues();
    EXPECT_EQ(dialog.descriptionEdit()->toPlainText().toStdString(), "Other");
    EXPECT_EQ(EditorsText(image.getProperty<String>(DesignProperty::DESCRIPTION)), "Other");
    // The edits belong to the image alone, so the scene it inherited from keeps its own text.
    EXPECT_EQ(EditorsText(scene.getProperty<String>(DesignProperty::DESCRIPTION)), "Site survey notes");

    // The size hint is capped at half the screen: on a screen of 1920 × 1080 it may reach 960 ×
    // 540. The minimum of 4000 × 4000 on the text field pushes the natural hint past that, so the
    // cap is what decides.
    QSize const half = QTTools::ScreenForWidget(&dialog)->size() / 2;
    dialog.descriptionEdit()->setMinimumSize(4000, 4000);
    EXPECT_LE(dialog.sizeHint().width(), half.width());
    EXPECT_LE(dialog.sizeHint().height(), half.height());
    // The huge minimum has to go before the picture is taken, since the picture's size comes from
    // the size hint.
    dialog.descriptionEdit()->setMinimumSize(0, 0);

    dialog.setIsReport(true);
    EXPECT_EQ(dialog.mainLayout()->direction(), QBoxLayout::TopToBottom);
    dialog.setIsReport(false);
    EditorsShot(dialog, "image_model_dialog.png");
}

// --- Drill pattern ----------------------------------------------------------------------------------------

TEST_F(ObjectEditorsTest, DrillPatternShowsItsLayoutAndListsTheFormats)
{
    DrillPattern pattern = addPattern();
    DrillPatternEditor editor(handle(pattern.uuid()), nullptr);
    PatternForm const form(editor);
    PatternForm const* const ui = &form;
    EXPECT_EQ(editor.windowTitle().toStdString(), "Drill Pattern");
    EXPECT_TRUE(ui->staggered_radio->isChecked());
    EXPECT_FALSE(ui->aligned_radio->isChecked());
    EXPECT_FALSE(ui->skew_line_edit->isEnabled());
    // The layout holds a skew of 0, yet the disabled field shows 1. The field's number is
    // therefore not the pattern's skew while the skew radio is off.
    EXPECT_DOUBLE_EQ(ui->skew_line_edit->getUnitValue(true), 1.0) << "a pattern without skew shows the default";
    EXPECT_EQ(ui->row_count_box->text().toStdString(), "3");
    EXPECT_EQ(ui->hole_count_box->text().toStdString(), "4");
    EXPECT_EQ(ui->hole_format->count(), 18);
    EXPECT_EQ(ui->row_format->count(), 4);
    // The lists hold 18 hole formats and 4 row formats, so indices 17 and 3 are their last
    // entries. The English text is compared, which keeps the check independent of the language in
    // use.
    EXPECT_EQ(EditorsText(DrillPatternEditor::HoleNameFormats()[17].englishTranslation()), "Hole-[hole_number]");
    EXPECT_EQ(EditorsText(DrillPatternEditor::RowNameFormats()[3].englishTranslation()), "Row-[row_number]");
    EXPECT_GE(editor.sizeHint().width(), ui->inner_region->sizeHint().width());

    // The orientation of the interface is shared by the whole process, so the value found is put
    // back afterwards. Each set() is followed at once by a check: the editor reacts to the change
    // itself and needs no settle().
    bool const horizontal = QTTools::is_horizontal.get();
    QTTools::is_horizontal.set(false);
    EXPECT_EQ(editor.orientationEditor()->sizeMode(), 2);
    QTTools::is_horizontal.set(true);
    EXPECT_EQ(editor.orientationEditor()->sizeMode(), 1);
    QTTools::is_horizontal.set(horizontal);
    EditorsShot(editor, "drill_pattern_editor.png");
}

TEST_F(ObjectEditorsTest, DrillPatternReadsTheFormAndLaysThePatternOut)
{
    DrillPattern pattern = addPattern();
    DrillPatternEditor editor(handle(pattern.uuid()), nullptr);
    PatternForm const form(editor);
    PatternForm const* const ui = &form;
    editor.show();

    // Finishing an edit without a change leaves the pattern untouched.
    Time const stamped = pattern.getModifiedTime();
    // The clock is moved on by a minute, so that a needless write would give the pattern a
    // different stamp. With the clock left alone, a new stamp could equal the old one and hide the
    // write.
    Time::SetSystemTime(stamped + TimeSpan(60.0));
    EditorsType(ui->row_count_box, "3");
    EXPECT_EQ(pattern.getModifiedTime(), stamped);

    // An empty hole count is one hole.
    ui->hole_count_box->setText("");
    // Setting the text does not end an edit, so the slot that reads the form is called directly.
    // The field still reads empty at that point; it shows "1" only after settle(), when the
    // pattern's value comes back.
    editor.updateFromUISlot();
    EXPECT_EQ(layoutOf(pattern).hole_count, 1u);
    settle();
    EXPECT_EQ(ui->hole_count_box->text().toStdString(), "1");

    // The skew radio on an empty skew lays out the smallest skew.
    ui->skew_line_edit->setText("");
    // The click alone lays the pattern out, with the empty skew read as 0.001. The value stays
    // above zero, so the layout can still be told from an aligned one, and the staggered flag is
    // cleared along with it.
    ui->skew_radio->click();
    DrillPattern::HoleLayout const skewed = layoutOf(pattern);
    EXPECT_DOUBLE_EQ(skewed.skew, 0.001);
    EXPECT_FALSE(skewed.staggered);
    settle();
    EXPECT_TRUE(ui->skew_line_edit->isEnabled());

    // A typed naming format that is not in the list is taken as it stands.
    QApplication::setActiveWindow(&editor);
    ui->hole_format->setFocus();
    // The current format is selected first, so that the typed one replaces it instead of being
    // joined to it.
    ui->hole_format->lineEdit()->selectAll();
    QTest::keyClicks(ui->hole_format->lineEdit(), "P[hole_number]");
    QTest::keyClick(ui->hole_format->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(EditorsText(layoutOf(pattern).hole_name_format.translation()), "P[hole_number]");
}

TEST_F(ObjectEditorsTest, DrillPatternRefreshKeepsAChangeMadeElsewhereAndRefusesHugeLayouts)
{
    DrillPattern pattern = addPattern();
    DrillPatternEditor editor(handle(pattern.uuid()), nullptr);
    PatternForm const form(editor);
    PatternForm const* const ui = &form;

    DrillPattern::HoleLayout layout = layoutOf(pattern);
    layout.staggered = false;
    layout.skew = 2.5;
    // The change goes straight to the pattern, past the open editor, whose form still shows the
    // staggered layout until the refresh.
    layout_pattern(pattern, layout);
    editor.updateValues();
    // A refresh fills the radios and the fields one after another. Were a layout started in
    // between, it would mix new and old values and the skew of 2.5 would be lost in the pattern
    // itself.
    EXPECT_DOUBLE_EQ(layoutOf(pattern).skew, 2.5) << "the refresh lays nothing out from a half-filled form";
    EXPECT_TRUE(ui->skew_radio->isChecked());
    EXPECT_DOUBLE_EQ(ui->skew_line_edit->getUnitValue(true), 2.5);

    // Staggered with a positive skew: no radio button is checked.
    layout.staggered = true;
    layout_pattern(pattern, layout);
    editor.updateValues();
    // The pattern can hold a combination that no radio stands for. The form then shows none of
    // them as chosen rather than claiming a layout the pattern does not have.
    EXPECT_FALSE(ui->aligned_radio->isChecked() || ui->staggered_radio->isChecked() || ui->skew_radio->isChecked());

    // Both the layout and the number of holes are kept, because a refusal that came too late could
    // restore the one and still have changed the other.
    DrillPattern::HoleLayout const kept = layoutOf(pattern);
    std::uint32_t const holes = pattern.holes().size();
    editor.show();
    Testing::ShownBoxes const boxes;
    // The row count is only set, and the Return in the hole count field ends the edit with both
    // numbers in the form. Together they ask for 10,000,000,000 holes, more than a 32-bit count
    // can hold (4,294,967,295), so a product taken in 32 bits would wrap to 1,410,065,408.
    ui->row_count_box->setText("100000");
    EditorsType(ui->hole_count_box, "100000");
    EXPECT_EQ(layoutOf(pattern), kept);
    EXPECT_EQ(pattern.holes().size(), holes);
    EXPECT_TRUE(ui->hole_count_box->hasFocus());
    EXPECT_EQ(ui->hole_count_box->text().toStdString(), "4") << "the form shows the pattern again";
    EXPECT_EQ(ui->row_count_box->text().toStdString(), "3");
    // Pending events are handled first, so that a box opened through the event queue is found as
    // well.
    QCoreApplication::processEvents();
    QMessageBox* const box = Testing::OpenBox();
    ASSERT_NE(box, nullptr) << "the refusal is explained";
    EXPECT_EQ(box->windowTitle().toStdString(), "Drill Pattern Too Large");
    // The test disposes of the box itself, so it does not stay open into the next test.
    delete box;
}

// --- Camera ---------------------------------------------------------------------------------------------

namespace
{
/// Angles shown in degrees, as the application's units do, while it lives; the unit before comes back after.
struct DegreesShown
{
    // The members are initialised before this body runs, so the old unit is already saved when
    // degrees replace it.
    DegreesShown() { angle_unit.set(UnitDefinitions::Degrees()); }
    ~DegreesShown() { angle_unit.set(saved); }
    // The resource belongs to the default unit manager and is shared by the process, hence the
    // restoring. It must stay declared before the saved unit, whose initialiser reads through this
    // reference.
    Resource<ConstPointer<Unit>>& angle_unit = UnitManager::DefaultManager().unitResource(UnitCategory::ANGLE);
    ConstPointer<Unit> const saved = angle_unit.get();
};
} // namespace

TEST_F(ObjectEditorsTest, CameraFieldOfViewEditKeepsTheAspectAndIgnoresUnusableAngles)
{
    DegreesShown const degrees;
    DynamicPointer<Camera> camera = manager->createCamera(ViewportFormat());
    manager->addCamera(camera);
    settle();
    // Field-of-view angles are stored with 65536 steps to a full turn, so this is the number of
    // steps in one degree, about 182.04. An angle of 60 degrees is stored as about 10922.7.
    constexpr double turn = 65536.0 / 360.0;
    camera->fieldOfViewResource().set(Vector<2, double>(60.0 * turn, 45.0 * turn));

    CameraEditor editor(manager.get(), camera, nullptr);
    EXPECT_EQ(editor.windowTitle().toStdString(), "View Editor");
    editor.show();
    EditorsType(ExpectChild<QCustomLineEdit>(editor, "horizontal_fov"), "90");
    Vector<2, double> const fov = camera->fieldOfViewResource().get();
    EXPECT_NEAR(fov[0] / turn, 90.0, 1e-9);
    // The vertical angle is scaled by the same factor as the horizontal one: 90 / 60 = 1.5, and 45
    // × 1.5 = 67.5. It is the ratio of the angles that is kept.
    EXPECT_NEAR(fov[1] / turn, 67.5, 1e-9);

    QCustomLineEdit* const fov_edit = ExpectChild<QCustomLineEdit>(editor, "horizontal_fov");
    // Zero, a negative angle and a text that is no number must each leave both angles exactly as
    // they were, hence the plain equality. The field has to return to the camera's angle as well,
    // or it would go on showing a value that was not taken.
    for (char const* typed : {"0", "-5", "abc"})
    {
        EditorsType(fov_edit, typed);
        EXPECT_EQ(camera->fieldOfViewResource().get(), fov) << typed;
        EXPECT_NEAR(fov_edit->getUnitValue(true), fov[0], 1e-6) << "the camera's angle comes back";
    }
    // With a horizontal angle of 0 the factor would be 90 / 0, so the edit is dropped and the
    // stored zero stays.
    camera->fieldOfViewResource().set(Vector<2, double>(0.0, 45.0 * turn));
    EditorsType(ExpectChild<QCustomLineEdit>(editor, "horizontal_fov"), "90");
    EXPECT_EQ(camera->fieldOfViewResource().get()[0], 0.0) << "no scale from a zero angle";
}

namespace
{
/// Notes, for every change it hears of, whether the notifying thread holds the scene's write lock.
struct WriteLockWitness : ResourceListener
{
    // The lock is borrowed and has to outlive the witness.
    explicit WriteLockWitness(RWLock* scene_lock) : lock(scene_lock) {}
    // The answer is recorded at the moment of the change, since the lock is released again by the
    // time the test looks. Recording instead of checking here also lets the test discard the
    // changes that came before its own edits.
    void onValueChanged() override { held.push_back(lock->numOfWriteLocksHeld() > 0); }
    RWLock* lock;
    std::vector<bool> held;
};
} // namespace

TEST_F(ObjectEditorsTest, CameraEditsWriteUnderTheSceneLockWhileARenderLoopReadsTheCamera)
{
    DynamicPointer<Camera> camera = manager->createCamera(ViewportFormat());
    manager->addCamera(camera);
    constexpr double turn = 65536.0 / 360.0;
    camera->setFieldOfView(Vector<2, double>(60.0 * turn, 45.0 * turn));
    settle();
    CameraEditor editor(manager.get(), camera, nullptr);
    editor.show();

    // The witness must ask the very lock that guards the scene, so it is found through the
    // manager's lock pointer. The null check ends the test before the render thread is started.
    RWLock* const scene_lock = RWLock::findEntry(manager->lockPtr());
    ASSERT_NE(scene_lock, nullptr);
    WriteLockWitness witness(scene_lock);
    camera->fieldOfViewResource().addListener(&witness);
    camera->positionResource().addListener(&witness);
    camera->orientationResource().addListener(&witness);

    // A render loop reads the view as a frame does, all the while the pane writes it.
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    // The thread uses the test's locals by reference and is joined at the end of the edits.
    // Between here and the join only expectations that let the test go on are used: one that
    // returned early would destroy a running std::thread, which ends the whole process.
    std::thread render(
        [&]()
        {
            while (!stop.load())
            {
                (void)camera->getLookatTransform();
                (void)camera->getFieldOfView();
                (void)camera->getPosition();
                // Counted after the three reads, so a higher number means that a whole pass has
                // finished.
                frames.fetch_add(1);
                std::this_thread::yield();
            }
        });
    // Waits up to five seconds for the counter to rise, handling events meanwhile. Called after an
    // edit, it shows that the reader still gets through and has not been left blocked by the
    // pane's write.
    auto const frame_passes = [&frames]()
    {
        int const seen = frames.load();
        EXPECT_TRUE(QTest::qWaitFor([&]() { return frames.load() > seen; }, 5000));
    };
    frame_passes();
    // Only the pane's own edits count from here on (the scene's tick may settle the view first).
    settle();
    // Cleared after the settle, so that the list holds only what the three edits below cause.
    witness.held.clear();

    Vector<3, double> const lookat = camera->getLookat();
    Vector<3, double> const position = camera->getPosition();
    Vector<3, double> const orientation = camera->getOrientation();
    // Types 7 as the first coordinate. The look-at point has to shift by the same difference in
    // each coordinate, while the orientation stays exactly equal.
    EditorsType(ExpectChild<QCustomLineEdit>(editor, "offset_0"), "7");
    frame_passes();
    // A move keeps the direction: the look-at point goes with the camera.
    EXPECT_NEAR(camera->getPosition()[0], 7.0, 1e-9);
    EXPECT_EQ(camera->getOrientation(), orientation);
    Vector<3, double> const moved = camera->getLookat();
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_NEAR(moved[c] - lookat[c], camera->getPosition()[c] - position[c], 1e-9) << c;

    // A turn is about the look-at point.
    EditorsType(ExpectChild<QCustomLineEdit>(editor, "rotation_0"), "30");
    frame_passes();
    EXPECT_NE(camera->getOrientation()[0], orientation[0]);
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_NEAR(camera->getLookat()[c], moved[c], 1e-9) << c;

    EditorsType(ExpectChild<QCustomLineEdit>(editor, "horizontal_fov"), "90");
    frame_passes();
    stop.store(true);
    render.join();

    // At least three, since one edit may report more than one change: a turn can alter both the
    // orientation and the position. The listener's calls are judged only after the join, when no
    // reader is running any more.
    ASSERT_GE(witness.held.size(), 3u) << "each edit is told";
    for (std::size_t i = 0; i < witness.held.size(); ++i)
        EXPECT_TRUE(witness.held[i]) << "change " << i << " was written without the scene's write lock";
}

TEST_F(ObjectEditorsTest, CameraSunDialGivesTheLightOfItsKnob)
{
    struct Case
    {
        // The knob's place on the dial comes first, then the light's position, its colour and the
        // allowed error in each colour channel. A position of NAN means that the row checks the
        // colour only.
        float x, y;
        float px, py, pz;
        float red, green, blue;
        float tolerance;
    };
    // Puts the knob on the diagonal at a distance of 0.8 from the centre: each coordinate is 0.8 /
    // 1.414, about 0.566.
    float const rim = 0.8f / std::sqrt(2.0f);
    // With the knob in the centre the light stands straight above, 10000 along the third axis, and
    // is white. At the rim it lies 10000 along the first axis and is nearly black. The third row
    // checks the warm tint in between, where red exceeds green and green exceeds blue. The first
    // two tolerances are half a step and one step of an 8-bit channel.
    std::vector<Case> const cases = {
        {0.0f, 0.0f, 0.0f, 0.0f, 10000.0f, 1.0f, 1.0f, 1.0f, 0.5f / 255.0f},
        {1.0f, 0.0f, 10000.0f, 0.0f, 0.0f, 0.01f, 0.01f, 0.01f, 1.0f / 255.0f},
        {rim, rim, NAN, NAN, NAN, 0.49f, 0.45f, 0.38f, 0.01f},
    };
    for (Case const& c : cases)
    {
        Vector<3, float> position;
        RGBColor color;
        CameraEditor::LightForKnob(Vector<2, float>(c.x, c.y), position, color);
        // A comparison with NAN fails whatever the other value is, so such rows must skip the
        // position checks.
        if (!std::isnan(c.px))
        {
            EXPECT_NEAR(position[0], c.px, 0.01f);
            EXPECT_NEAR(position[1], c.py, 0.01f);
            EXPECT_NEAR(position[2], c.pz, 0.01f);
        }
        Vector<3, float> const channels = color.get3F();
        EXPECT_NEAR(channels[0], c.red, c.tolerance) << c.x;
        EXPECT_NEAR(channels[1], c.green, c.tolerance) << c.x;
        EXPECT_NEAR(channels[2], c.blue, c.tolerance) << c.x;
    }

    DynamicPointer<Camera> camera = manager->createCamera(ViewportFormat());
    manager->addCamera(camera);
    settle();
    CameraEditor editor(manager.get(), camera, nullptr);
    // Moving the dial has to reach the camera at once, as nothing settles before the checks. The
    // knob is the second row of the table, so the expected light is known from there.
    ExpectChild<SunDial>(editor, "lighting_position")->position.set(Vector<2, float>(1.0f, 0.0f));
    EXPECT_NEAR(camera->lightPosition()[0], 10000.0, 0.01);
    EXPECT_NEAR(camera->lightColor().get3F()[0], 0.01f, 1.0f / 255.0f);
}

TEST_F(ObjectEditorsTest, CameraOpensWithoutChangingItsPlanesAndWritesUserEditsAsSingleValues)
{
    DynamicPointer<Camera> camera = planedCamera();

    CameraEditor editor(manager.get(), camera, nullptr);
    editor.show();
    // Filling the spin boxes is the risky moment: each shows a single number, and writing that
    // number back would collapse the range of 0.1 to 1. The four checks of the bounds rule that
    // out.
    editor.updateValues();
    EXPECT_DOUBLE_EQ(camera->nearPlaneBounds().minimum()[0], 0.1);
    EXPECT_DOUBLE_EQ(camera->nearPlaneBounds().maximum()[0], 1.0);
    EXPECT_DOUBLE_EQ(camera->farPlaneBounds().minimum()[0], 500.0);
    EXPECT_DOUBLE_EQ(camera->farPlaneBounds().maximum()[0], 2000.0);
    // Each box is limited by the other plane: the near one ends at the low end of the far range,
    // 500, and the far one starts at the high end of the near range, 1. The two planes cannot
    // cross that way.
    EXPECT_DOUBLE_EQ(ExpectChild<QDoubleSpinBox>(editor, "near_plane")->maximum(), 500.0);
    EXPECT_DOUBLE_EQ(ExpectChild<QDoubleSpinBox>(editor, "far_plane")->minimum(), 1.0);

    ExpectChild<QDoubleSpinBox>(editor, "near_plane")->setValue(0.5);
    // A value from the user replaces the whole range, so both ends become 0.5.
    EXPECT_DOUBLE_EQ(camera->nearPlaneBounds().minimum()[0], 0.5);
    EXPECT_DOUBLE_EQ(camera->nearPlaneBounds().maximum()[0], 0.5);

    QCustomLineEdit* const name_box = ExpectChild<QCustomLineEdit>(editor, "camera_name_box");
    EditorsType(name_box, "Overview");
    EXPECT_EQ(EditorsText(camera->getProperty<String>(DesignProperty::NAME)), "Overview");
    // A rename still being typed is not overwritten by a refresh.
    name_box->setText("Over");
    {
        auto const lock = manager->writeLock();
        // The name field still has the focus from the typing above and its new text has not been
        // ended with Return. The refresh must therefore leave "Over" in place although the
        // camera's name is now another.
        camera->setProperty(DesignProperty::NAME, String("Elsewhere"));
    }
    editor.updateValues();
    EXPECT_EQ(name_box->text().toStdString(), "Over");
    EditorsShot(editor, "camera_editor.png");
}

// --- Project ----------------------------------------------------------------------------------------

TEST(ProjectEditorNames, CleansNamesAndBuildsLocations)
{
    struct Case
    {
        char const* directory;
        char const* name;
        bool folders;
        char const* expected;
    };
    // The blanks at both ends go, as do the dot and the colon, while the blank between the words
    // stays: "  My.Dam: North  " becomes "MyDam North". With project folders the result is a
    // folder ending in a slash, without them a .kto file. The directory may end in a slash or not,
    // and an empty one adds no leading slash.
    std::vector<Case> const cases = {
        {"/data/work", "  My.Dam: North  ", false, "/data/work/MyDam North.kto"},
        {"/data/work", "  My.Dam: North  ", true, "/data/work/MyDam North/"},
        {"/data/work/", "Dam", false, "/data/work/Dam.kto"},
        {"/data/work/", "a\\b/c*d>e<f|g\"h", true, "/data/work/abcdefgh/"},
        {"", "Dam", false, "Dam.kto"},
    };
    // The option is shared by the process, so it is kept here and put back after the loop.
    bool const folders = FileAndFolderOptions::use_project_folders.value.get();
    for (Case const& c : cases)
    {
        FileAndFolderOptions::use_project_folders.value.set(c.folders);
        EXPECT_EQ(EditorsText(ProjectEditor::getFileName(c.directory, c.name).getPath()), c.expected)
            << c.directory << " " << c.name;
    }
    FileAndFolderOptions::use_project_folders.value.set(folders);
    // Once the dot and the colon are taken out only blanks are left, and trimming those leaves an
    // empty name.
    EXPECT_EQ(EditorsText(ProjectEditor::getProjectName(" .: ")), "");
    EXPECT_EQ(EditorsText(ProjectEditor::getProjectName(" a b ")), "a b");
    EXPECT_EQ(EditorsText(ProjectEditor::getProjectName("Dam?")), "Dam?") << "a question mark stays";
}

class ProjectEditorTest : public Testing::ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // With project folders on, the project "Dam" is the file Work/Dam/Dam.kto, so a rename has
        // to change both the folder and the file name.
        FileAndFolderOptions::use_project_folders.value.set(true);
        project = addProject("Dam", path("Work/Dam/"));
        SaveOptions options;
        options.save_now = true;
        options.save_preview = false;
        // The tests look at the disk, so the project has to be saved before they start. An
        // assertion stops the set-up if that fails.
        ASSERT_TRUE(files->saveProject(options));
    }
    Scene project;
};

TEST_F(ProjectEditorTest, RenamingMovesTheProjectAndAnExistingNameIsRefused)
{
    ProjectEditor editor(manager->getQTObject(project.uuid()), nullptr);
    QCustomLineEdit* const name_edit = ExpectChild<QCustomLineEdit>(editor, "project_name_line_edit");
    QCustomLineEdit* const folder_edit = ExpectChild<QCustomLineEdit>(editor, "work_directory_line_edit");
    EXPECT_EQ(editor.windowTitle().toStdString(), "Project");
    EXPECT_EQ(name_edit->text().toStdString(), "Dam");
    // The field shows the folder that holds the project's own folder: Work/, not Work/Dam/. The
    // project name is added to it when the location is built.
    EXPECT_EQ(folder_edit->text().toStdString(), path("Work/"));
    EXPECT_FALSE(editor.willOverrideExisting(String(path("Work/").c_str()), "Dam")) << "its own location";
    EXPECT_FALSE(editor.willOverrideExisting("", "Dam"));

    Time const stamped = project.getModifiedTime();
    Time::SetSystemTime(stamped + TimeSpan(60.0));
    EditorsType(name_edit, "Dam");
    // Saving and moving may still be under way when the edit returns, so the test waits for the
    // writers before it looks at the disk or at the stamp.
    files->waitForWriters();
    EXPECT_EQ(project.getModifiedTime(), stamped) << "its own folder and name move nothing";
    EXPECT_TRUE(std::filesystem::exists(path("Work/Dam/Dam.kto")));
    EXPECT_FALSE(QToolTip::isVisible());

    // No project is saved there: a location that exists is enough to count as a clash.
    File(path("Work/Taken/").c_str()).create(false);
    EXPECT_TRUE(editor.willOverrideExisting(String(path("Work/").c_str()), "Taken"));
    editor.workingDirectory();
    EditorsType(name_edit, "Taken");
    EXPECT_EQ(name_edit->text().toStdString(), "Dam") << "the field refuses a clash";
    // This time the clashing name is only put into the field, without ending the edit, so the
    // field has no occasion to take it back. The slot called next then meets the clash itself and
    // has to refuse the move on its own.
    name_edit->setText("Taken");
    editor.fileChoosen();
    files->waitForWriters();
    EXPECT_TRUE(std::filesystem::exists(path("Work/Dam/Dam.kto"))) << "nothing moved";
    EXPECT_EQ(QToolTip::text().toStdString(), "Project already exists in this directory");
    editor.hideFileChooser();

    EditorsType(name_edit, "Renamed");
    files->waitForWriters();
    pump();
    // The old folder must be gone and not merely emptied, which shows that the project was moved
    // rather than saved a second time.
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/")));
    EXPECT_TRUE(std::filesystem::exists(path("Work/Renamed/Renamed.kto")));

    // A folder picked in the chooser moves the project there, under its name.
    std::filesystem::create_directories(path("Other"));
    editor.workingDirectory();
    ASSERT_NE(editor.fileChooser(), nullptr);
    // The signal is sent in place of a user picking a folder. The path has no slash at its end,
    // while the field afterwards shows one.
    emit editor.fileChooser()->fileDialog()->filesSelected(QStringList{QString::fromStdString(path("Other"))});
    files->waitForWriters();
    pump();
    EXPECT_EQ(folder_edit->text().toStdString(), path("Other/"));
    EXPECT_TRUE(std::filesystem::exists(path("Other/Renamed/Renamed.kto")));
    EXPECT_FALSE(std::filesystem::exists(path("Work/Renamed/")));
    EditorsShot(editor, "project_editor.png");
}

TEST_F(ProjectEditorTest, AuthorAndNotesPostCommandsOnlyForTheUsersChanges)
{
    {
        auto const lock = manager->writeLock();
        project.setProperty(DesignProperty::DESCRIPTION, String("Dam notes"));
        // Property 13 is the one the author field shows and writes, as the checks of "Ann" and
        // "Bob" below confirm.
        project.setProperty(13u, String("Ann"));
        project.updateDesignModifiedTime(Time::SystemTime());
    }
    settle();
    ProjectEditor editor(manager->getQTObject(project.uuid()), nullptr);
    QCustomTextEdit* const notes = ExpectChild<QCustomTextEdit>(editor, "notes_box");
    QCustomLineEdit* const author = ExpectChild<QCustomLineEdit>(editor, "name_line_edit");
    EXPECT_EQ(notes->toPlainText().toStdString(), "Dam notes");
    EXPECT_EQ(author->text().toStdString(), "Ann");
    editor.show();

    Time const stamped = project.getModifiedTime();
    Time::SetSystemTime(stamped + TimeSpan(60.0));
    EditorsType(author, "Ann");
    settle();
    EXPECT_EQ(project.getModifiedTime(), stamped) << "the same author posts nothing";

    EditorsType(author, "Bob");
    // The change is posted as a command, so the property is read only after settle() has let it
    // run.
    settle();
    EXPECT_EQ(EditorsText(project.getProperty<String>(13u)), "Bob");
    author->setText("Bo");
    editor.updateValues();
    EXPECT_EQ(author->text().toStdString(), "Bo") << "a field being typed in keeps its text";
    notes->setFocus();
    // Ctrl+End puts the cursor behind the existing text; otherwise the mark could land in front of
    // "Dam notes".
    QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(notes, "!");
    settle();
    EXPECT_EQ(EditorsText(project.getProperty<String>(DesignProperty::DESCRIPTION)), "Dam notes!");

    {
        Testing::WidgetModeScope const mobile(static_cast<WidgetMode>(2));
        // Asks whether the field itself was hidden, which does not depend on its parents being on
        // screen. When the scope ends and restores the mode, the field has to come back.
        EXPECT_TRUE(ExpectChild<QCustomLineEdit>(editor, "work_directory_line_edit")->isHidden());
    }
    EXPECT_FALSE(ExpectChild<QCustomLineEdit>(editor, "work_directory_line_edit")->isHidden());

    // The grid has label and field side by side while the interface is horizontal, else one column.
    auto* const grid = ExpectChild<QGridLayout>(editor, "top_grid_layout");
    // Finds the row and column of an item in the grid. Widgets and nested layouts need different
    // indexOf overloads, hence the two casts. An item that is not in the grid gives (-1, -1),
    // which matches none of the expected places.
    auto const place = [&](QObject* item)
    {
        int const index = item->isWidgetType() ? grid->indexOf(static_cast<QWidget*>(item))
                                               : grid->indexOf(static_cast<QLayout*>(item));
        int row = -1, column = -1, rows = 0, columns = 0;
        if (index >= 0)
            grid->getItemPosition(index, &row, &column, &rows, &columns);
        return std::pair<int, int>(row, column);
    };
    auto* const folder_row = ExpectChild<QLayout>(editor, "directory_layout");
    bool const horizontal = QTTools::is_horizontal.get();
    QTTools::is_horizontal.set(false);
    // Three labels and three fields make six items. In one column the fields take rows 1, 3 and 5;
    // side by side they take rows 0, 1 and 2 of column 1. The count is checked after each change,
    // since rearranging must neither drop an item nor insert it twice.
    EXPECT_EQ(grid->count(), 6);
    EXPECT_EQ(place(folder_row), std::make_pair(1, 0));
    EXPECT_EQ(place(author), std::make_pair(5, 0));
    QTTools::is_horizontal.set(true);
    EXPECT_EQ(grid->count(), 6);
    EXPECT_EQ(place(folder_row), std::make_pair(0, 1));
    EXPECT_EQ(place(author), std::make_pair(2, 1));
    QTTools::is_horizontal.set(horizontal);
}

// --- The dialog -----------------------------------------------------------------------------------

TEST_F(ObjectEditorsTest, PropertiesDialogPlacesTheRealPanes)
{
    Model layer = manager->createLayer(scene, TranslatedString("Walls"));
    Model image = addTyped(scene, "image_model");
    DrillPattern pattern = addPattern();
    Model project = addTyped(scene, "project");
    DynamicPointer<Camera> camera = manager->createCamera(ViewportFormat());
    manager->addCamera(camera);
    settle();

    struct Case
    {
        UUID id;
        // A null title means that this end of the page list is not checked. The last member tells
        // whether a page titled "Properties" has to be among the pages at all.
        char const* first;
        char const* last;
        bool generic;
    };
    std::vector<Case> const cases = {
        {layer.uuid(), nullptr, "Layer", true},
        {image.uuid(), "Image", "Properties", true},
        {pattern.uuid(), "Drill Pattern", "Properties", true},
        {camera->uuid(), "View Editor", "Properties", true},
        {project.uuid(), "Project", nullptr, false},
    };
    for (Case const& c : cases)
    {
        DesignObjectDialog dialog(handle(c.id), ShowPropertiesSettings(c.id, PopupInfo()));
        std::vector<std::string> const titles = EditorsPageTitles(dialog);
        // An assertion, because front() and back() of an empty vector are undefined.
        ASSERT_FALSE(titles.empty());
        // All titles go into one line, so that a failed check shows the order the dialog really
        // had.
        std::string joined;
        for (std::string const& title : titles)
            joined += title + ",";
        if (c.first != nullptr)
        {
            EXPECT_EQ(titles.front(), c.first) << joined;
        }
        if (c.last != nullptr)
        {
            EXPECT_EQ(titles.back(), c.last) << joined;
        }
        // Searched in the whole list, since the page need not be the last one: for the layer it is
        // present although the list ends with "Layer".
        EXPECT_EQ(std::find(titles.begin(), titles.end(), "Properties") != titles.end(), c.generic) << joined;
    }
}

TEST_F(ObjectEditorsTest, CameraEditorShowsAnglesWithinATurnAndKeepsTheFarPlaneBeyondTheNear)
{
    DynamicPointer<Camera> camera = planedCamera();
    CameraEditor editor(manager.get(), camera, nullptr);
    editor.show();
    editor.updateValues();

    // A camera dragged round and round: its heading is shown as the direction it has.
    struct Case
    {
        double heading;
        char const* shown;
    };
    auto* const heading = editor.findChild<OrientationEditor*>()->rotationField(0);
    // Headings are brought into the half turn on either side of zero. 58982.4 less 163 turns
    // (58680) is 302.4, and one more turn less gives -57.6. For -540 two turns are added, giving
    // 180 and not -180. Values already in that range are shown unchanged.
    for (Case const& each : {Case{58982.4, "-57.6"}, Case{-540.0, "180"}, Case{90.0, "90"}, Case{-179.5, "-179.5"}})
    {
        camera->orientationResource().set(Vector<3, double>(each.heading, 0.0, 0.0));
        PumpFor(10);
        EXPECT_EQ(heading->text().toStdString(), each.shown) << each.heading;
    }

    // The near plane moved out far, then a far plane typed nearer than it: refused.
    auto* const near_plane = ExpectChild<QDoubleSpinBox>(editor, "near_plane");
    auto* const far_plane = ExpectChild<QDoubleSpinBox>(editor, "far_plane");
    // 400 is within the near box's limit, as the far range starts at 500. The near plane is then
    // the single value 400, which the far plane must not fall below.
    near_plane->setValue(400.0);
    far_plane->setValue(1.0);
    // Checked in the camera and in the boxes, since either could be right while the other still
    // holds the refused value.
    EXPECT_GE(camera->farPlaneBounds().minimum()[0], camera->nearPlaneBounds().maximum()[0]);
    EXPECT_GE(far_plane->value(), near_plane->value());
}

TEST_F(ObjectEditorsTest, CameraEditorShowsThePlanesACameraWithoutPlaneBoundsUses)
{
    // A new view's camera keeps its planes by its distance to what it looks at: no bounds of its own.
    DynamicPointer<Camera> camera = manager->createCamera(ViewportFormat());
    manager->addCamera(camera);
    camera->setLookat(Vector<3, double>(0.0, 0.0, 0.0));
    // The distance to the look-at point is 50, from a triangle of 30, 40 and 50. The near plane of
    // 0.05 expected below is a thousandth of that.
    camera->setPosition(Vector<3, double>(0.0, -30.0, 40.0));
    settle();
    ASSERT_FALSE(camera->farPlaneBounds().isValid());
    CameraEditor editor(manager.get(), camera, nullptr);
    editor.show();
    editor.updateValues();
    auto* const near_plane = ExpectChild<QDoubleSpinBox>(editor, "near_plane");
    auto* const far_plane = ExpectChild<QDoubleSpinBox>(editor, "far_plane");
    // Compared with a tolerance, since a spin box rounds its value to a fixed number of decimals.
    // The far plane, a larger number, gets a wider one.
    EXPECT_NEAR(near_plane->value(), camera->nearPlane(), 1e-3);
    EXPECT_NEAR(near_plane->value(), 0.05, 1e-3);
    EXPECT_NEAR(far_plane->value(), camera->farPlane(), 1e-2);
    EXPECT_GT(far_plane->value(), near_plane->value());
    EXPECT_FALSE(camera->farPlaneBounds().isValid()) << "showing the planes sets no bounds";
    EXPECT_FALSE(camera->nearPlaneBounds().isValid());
}

TEST_F(ObjectEditorsTest, CameraEditorDrawsItsThreeDialsAndShowsTheAngleACameraWithoutItsOwnUses)
{
    // A new view's camera takes its horizontal angle from its vertical one and its window's shape.
    DegreesShown const degrees;
    DynamicPointer<Camera> camera = manager->createCamera(ViewportFormat());
    manager->addCamera(camera);
    settle();
    // An angle that is not finite stands for a camera without one of its own. getFieldOfView()
    // still gives usable angles, and those are what the pane has to show.
    ASSERT_FALSE(std::isfinite(camera->fieldOfViewResource().get()[0]));
    CameraEditor editor(manager.get(), camera, nullptr);
    editor.resize(editor.sizeHint());
    editor.show();
    // Visibility and heights mean something only once the window is on screen and laid out, so the
    // test stops if that does not happen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    auto* const orientation = editor.findChild<OrientationEditor*>();
    ASSERT_NE(orientation, nullptr);
    for (unsigned int i = 0; i < 3; ++i)
    {
        QWidget* const dial = orientation->getUIDial(i);
        ASSERT_NE(dial, nullptr);
        EXPECT_TRUE(dial->isVisible()) << "dial " << i;
        EXPECT_GE(dial->height(), dial->minimumSizeHint().height()) << "dial " << i;
    }
    // A camera has no size of its own to edit.
    EXPECT_FALSE(ExpectChild<QCustomLineEdit>(editor, "size_0")->isVisible());

    Vector<2, double> const used = camera->getFieldOfView();
    QCustomLineEdit* const fov = ExpectChild<QCustomLineEdit>(editor, "horizontal_fov");
    EXPECT_FALSE(fov->text().isEmpty());
    EXPECT_NEAR(fov->getUnitValue(true), used[0], 1e-6);
    constexpr double turn = 65536.0 / 360.0;
    EditorsType(fov, "90");
    Vector<2, double> const typed = camera->fieldOfViewResource().get();
    EXPECT_NEAR(typed[0] / turn, 90.0, 1e-9);
    // The vertical angle grows by the same factor as the horizontal one, taken from the angles in
    // use: with 60 and 45 degrees in use, typing 90 would give 67.5. The stored value that is not
    // finite must not enter the ratio, or the result would not be finite either.
    EXPECT_NEAR(typed[1], used[1] * 90.0 * turn / used[0], 1e-6) << "the view keeps its shape";
}
