// The panes of texts, scans and telephone numbers, the planned collar editor and the telephone number table.
#include "Base/Math/Matrix.h"
#include "Base/Text/StringStream.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Editors/PhoneNumberWidget.h"
#include "KALTO/Editors/PlannedDeploymentLocationWidget.h"
#include "KALTO/Editors/ScanModelEditor.h"
#include "KALTO/Editors/TelephoneNumber.h"
#include "KALTO/Editors/TextCreatorWidget.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Tables/DesignTableModel.h"
#include "KALTO/Tables/PhoneNumberTable.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Survey/Calibration.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/Scan.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Editors/FontEditor.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/tests/ExpectChild.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ExpectChild;
using KALTO::Testing::ModelManagerTest;

namespace
{
// Angles are stored in units of which 32768 make 180 degrees, so one degree is about 182.04 units
// and 16384 units are 90 degrees. Multiply by this to get units, divide to get degrees.
constexpr double Degrees = 32768.0 / 180.0;

/// Keeps every posted command and, when forwarding, queues it as the manager would.
class PaneRecordingManager : public QTModelManager
{
  public:
    // A managed command is noted as "kind:parameters" and any other as "other", with its targets
    // at the same position in the second list. Recording comes first and does not depend on
    // forwarding, so a test can switch the effect off and still see what was asked for.
    void postCommand(DynamicPointer<DesignCommand> const& command) override
    {
        auto const* managed = dynamic_cast<ManagedDesignCommand const*>(command.get());
        posted.push_back(managed == nullptr ? std::string("other")
                                            : std::to_string(managed->kind()) + ":" +
                                                  std::string(managed->params().c_str(), managed->params().size()));
        targets.push_back(command->target_ids);
        if (forward)
            QTModelManager::postCommand(command);
    }
    // Stores the request instead of opening a dialog.
    void ShowProperties(ShowPropertiesSettings const& settings) override { shown.push_back(settings); }

    bool forward = true;
    std::vector<std::string> posted;
    std::vector<Buffer<UUID>> targets;
    std::vector<ShowPropertiesSettings> shown;
};

// Enlarges the widget to its size hint or the given least size, whichever is larger in each
// direction, and renders it. The directory and the name are joined without a separator, so one of
// them has to supply it.
void PaneShot(QWidget& widget, char const* name, QSize const& least = QSize(480, 240))
{
    widget.resize(widget.sizeHint().expandedTo(least));
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
}

/// Types the text into the field as a user would and ends the edit.
void PaneType(QLineEdit* edit, QString const& text)
{
    // The window is shown and made active before the field gets focus, so the field behaves as in
    // use. The old text is selected and deleted first, or the new text would be added to it.
    edit->window()->show();
    QApplication::setActiveWindow(edit->window());
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // Return ends the edit, which is the moment at which the panes act on the value.
    QTest::keyClick(edit, Qt::Key_Return);
}

/// Fills the first two components of the point widget and types the last one as a user would, ending
/// the edit with Return: one finished edit of the whole point.
void PaneTypePoint(PointWidget* widget, Vector<3, double> const& values)
{
    widget->window()->show();
    QApplication::setActiveWindow(widget->window());
    // setText() does not count as a finished edit, so the first two components change without the
    // pane acting on a half-typed point. Twelve significant digits keep the values close enough
    // for the tolerances used below.
    for (unsigned axis = 0; axis < 2; ++axis)
        widget->field(axis)->setText(QString::number(values[axis], 'g', 12));
    QCustomLineEdit* const last = widget->field(2);
    last->setFocus();
    last->selectAll();
    QTest::keyClick(last, Qt::Key_Delete);
    QTest::keyClicks(last, QString::number(values[2], 'g', 12));
    QTest::keyClick(last, Qt::Key_Return);
}

// Finds the button by its caption; nullptr when the table has none.
Button* AddNumberButton(QWidget const& table)
{
    for (Button* button : table.findChildren<Button*>())
    {
        if (button->text() == "Add Number")
            return button;
    }
    return nullptr;
}

// The matrix is stored column by column, so elements 12 to 14 are the translation.
Vector<3, double> Origin(Matrix<double, 4, 4> const& m)
{
    return Vector<3, double>(m[12], m[13], m[14]);
}

// Replaces the manager of the base fixture with one that records commands and property requests,
// and gives the tests a scene and short ways to add models to it.
class SurveyObjectPanesTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // Typed values are read in the default metric units (degrees, metres).
        UnitManager::DefaultManager().setToDefaultMetric(false);
        // The unique pointer owns the new manager and destroys the one from the base class.
        // recorder is a plain second pointer to the same object and is valid as long as manager
        // holds it.
        manager = std::make_unique<PaneRecordingManager>();
        recorder = static_cast<PaneRecordingManager*>(manager.get());
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        settle();
    }

    // The type is set before the model is handed to the manager, and settling lets the manager
    // take it in before a test asks for its handle.
    Model addTyped(Model const& parent, String const& type)
    {
        Model model = parent.createChild();
        model.setType(type);
        manager->addModel(model);
        settle();
        return model;
    }

    /// A deployment of two straight-down segments of 5 under a moved parent group.
    Deployment addDeployment()
    {
        // The shifted group makes the deployment's own coordinates differ from world coordinates,
        // so a pane that forgets the parent's transform gives a wrong position.
        Model group = scene.createChild();
        group.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(100.0, 200.0, 10.0)));
        Model model = group.createChild();
        model.setType(Deployment::TypeName());
        Deployment const deployment(model);
        // 16384 units are 90 degrees, which points the segments straight down.
        Vector<3, Angle<double>> const down(Angle<double>(0.0), Angle<double>(16384.0), Angle<double>(0.0));
        deployment.addSegment(5.0, down, false, false);
        deployment.addSegment(5.0, down, false, true);
        // The tree is complete before its top is handed over. Its two segments give a total length
        // of 10, the limit for the depth field.
        manager->addModel(group);
        settle();
        return deployment;
    }

    DynamicPointer<QTDesignObject> handle(UUID const& id) { return manager->getQTObject(id); }

    // Takes the read lock itself and returns the matrix by value, so the result can be used after
    // the lock is gone.
    Matrix<double, 4, 4> completeOf(Model const& model)
    {
        auto const lock = manager->readLock();
        return model.getCompleteTransform();
    }

    PaneRecordingManager* recorder = nullptr;
    Scene scene;
};
} // namespace

// --- Text -------------------------------------------------------------------------------------------------

TEST(TextCreatorRuns, BlocksBecomeRunsEndingInLineBreaksInOneFont)
{
    Font font;
    font.family = String("Liberation Sans");
    font.point_size = 12.0;
    // A line break belongs to the run before it, and an empty line adds its break to that run
    // instead of forming one of its own: "ab\n\ncd" has three paragraphs but two runs. An empty
    // document gives no runs at all.
    struct Case
    {
        QString text;
        std::vector<std::string> runs;
    } const cases[] = {
        {"", {}},
        {"ab", {"ab"}},
        {"ab\ncd", {"ab\n", "cd"}},
        {"ab\n\ncd", {"ab\n\n", "cd"}},
    };
    for (Case const& c : cases)
    {
        QTextDocument document;
        document.setPlainText(c.text);
        Buffer<TextBlock> const runs = TextCreatorWidget::DocumentRuns(document, font);
        std::vector<std::string> texts;
        for (TextBlock const& run : runs)
        {
            // Built with the stored length, so the whole run is compared, line breaks included.
            texts.emplace_back(run.text.c_str(), run.text.size());
            EXPECT_EQ(run.font, font);
        }
        EXPECT_EQ(texts, c.runs) << c.text.toStdString();
    }
}

// Opens the pane on existing text, replaces the text by typing, and then destroys the pane to see
// that the cursor leaves the model with it.
TEST_F(SurveyObjectPanesTest, TextIsTypedInPlaceWithACursorThatGoesWithThePane)
{
    Model model = addTyped(scene, Text::TypeName());
    {
        auto const lock = manager->writeLock();
        Text const text(model);
        text.setText(String("old"), false);
        text.update();
    }
    settle();
    // Read after settling, so the time already includes the setup's own change.
    Time const before = [&]
    {
        auto const lock = manager->readLock();
        return model.getModifiedTime();
    }();

    auto pane = std::make_unique<TextCreatorWidget>(handle(model.uuid()), nullptr);
    auto* const edit = ExpectChild<QTextEdit>(*pane, "text_edit");
    EXPECT_EQ(edit->toPlainText(), "old");
    // Lets anything the pane queued while opening run before the modified time is compared.
    QCoreApplication::processEvents();
    {
        // Opening the pane rewrites nothing.
        auto const lock = manager->readLock();
        EXPECT_EQ(model.getModifiedTime(), before);
    }

    pane->show();
    QApplication::setActiveWindow(pane.get());
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "cd");
    QCoreApplication::processEvents();
    {
        auto const lock = manager->readLock();
        Text const text(model);
        EXPECT_EQ(std::string(text.plainText().c_str()), "ab\ncd");
        // Two letters, a line break and two letters put the cursor at 5, behind the last
        // character.
        EXPECT_EQ(text.layoutOptions().cursor, 5u);
    }
    // Repeats the conversion with the pane's own document and font: the Return key must have made
    // a new paragraph, giving two runs.
    Buffer<TextBlock> const runs =
        TextCreatorWidget::DocumentRuns(*edit->document(), ExpectChild<FontEditor>(*pane, "font_widget")->getFont());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(std::string(runs[0].text.c_str()), "ab\n");
    EXPECT_EQ(std::string(runs[1].text.c_str()), "cd");
    PaneShot(*pane, "text_editor.png");

    // The pane is destroyed before the lock is taken, because its destruction changes the model.
    // The cursor then holds the largest 32-bit value, which means that there is none.
    pane.reset();
    auto const lock = manager->readLock();
    EXPECT_EQ(Text(model).layoutOptions().cursor, 0xFFFFFFFFu);
}

// Covers both directions: a flag set on the text shows in a newly opened pane, and a click in the
// pane writes the flags to the separate model that holds the geometry.
TEST_F(SurveyObjectPanesTest, TextTogglesOpenFromTheFlagsAndFaceCameraWritesTheGeometryModel)
{
    Model model = addTyped(scene, Text::TypeName());
    Model text_object;
    {
        auto const lock = manager->writeLock();
        Text const text(model);
        text.setText(String("T"), false);
        text.update();
        text.setFaceCamera(true);
        // Kept so the flags can later be read from the geometry model and not from the text
        // itself.
        text_object = text.textObject();
    }
    settle();
    ASSERT_TRUE(text_object.isValid());
    {
        TextCreatorWidget pane(handle(model.uuid()), nullptr);
        EXPECT_TRUE(ExpectChild<Toggle>(pane, "face_camera")->isChecked());
        EXPECT_FALSE(ExpectChild<Toggle>(pane, "scale_with_distance")->isChecked());
    }
    {
        // Cleared directly on the text, so the second pane opens unchecked and its click has
        // something to switch on.
        auto const lock = manager->writeLock();
        Text(model).setFaceCamera(false);
    }
    TextCreatorWidget pane(handle(model.uuid()), nullptr);
    auto* const face = ExpectChild<Toggle>(pane, "face_camera");
    ASSERT_FALSE(face->isChecked());
    pane.show();
    QTest::mouseClick(face, Qt::LeftButton);
    ASSERT_TRUE(face->isChecked());
    // Declared after the pane, so the lock is released before the pane is destroyed.
    auto const lock = manager->readLock();
    EXPECT_FALSE(text_object.getProperty<bool>(Text::listed_in_choosers_property));
    EXPECT_TRUE(text_object.getProperty<bool>(Text::camera_bound_property));
    // Facing the camera sets bit 5, the value 32, in the parent matrix flags; other bits may be
    // set as well, so this one is tested alone.
    EXPECT_NE(text_object.parentMatrixFlags() & (1u << 5), 0u);
}

// Destroys the manager while a pane still refers to one of its models. The pane's destructor must
// then cope without it.
TEST_F(SurveyObjectPanesTest, ATextPaneOutlivingItsManagerIsDestroyedQuietly)
{
    Model model = addTyped(scene, Text::TypeName());
    auto pane = std::make_unique<TextCreatorWidget>(handle(model.uuid()), nullptr);
    manager.reset();
    // It pointed to the manager that has just been destroyed.
    recorder = nullptr;
    pane.reset();
    // Gives the base fixture a manager again for its TearDown.
    manager = std::make_unique<QTModelManager>();
}

// --- Scan -------------------------------------------------------------------------------------------------

TEST(ScanOrientationShown, TheOtherTripleOfTheRotationIsShownWhenNearer)
{
    // Two triples describe each rotation: turning the first and third angle by 180 and mirroring
    // the second about 90 or -90 gives the other one. In the first case -170 - 180 = -350, 180 -
    // 60 = 120 and -160 - 180 = -340, which are the typed 10, 120 and 20 apart from full turns. In
    // the last case 170, -60 and 160 become -10, -120 and -20.
    struct Case
    {
        Vector<3, double> angles;
        Vector<3, double> shown;
        Vector<3, double> expected;
    } const cases[] = {
        // Typed (10, 120, 20): the rotation's angles are (-170, 60, -160).
        {{-170.0, 60.0, -160.0}, {10.0, 120.0, 20.0}, {-350.0, 120.0, -340.0}},
        // Only the first differs by 90 or more: kept.
        {{100.0, 0.0, 30.0}, {0.0, 0.0, 0.0}, {100.0, 0.0, 30.0}},
        // Negative second angle mirrors about -90.
        {{170.0, -60.0, 160.0}, {-10.0, -120.0, -20.0}, {-10.0, -120.0, -20.0}},
    };
    for (Case const& c : cases)
    {
        // The function works in angle units, so the degrees of the table are converted on the way
        // in and back on the way out.
        Vector<3, double> const got =
            ScanModelEditor::AdjustedAngles(c.angles * Degrees, c.shown * Degrees) * (1.0 / Degrees);
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << i;
        // Both triples stand for one rotation.
        auto const rotation = [](Vector<3, double> const& a)
        {
            return Matrix<double, 4, 4>::RotationMatrix(Vector<3, Angle<double>>(
                Angle<double>(a[0] * Degrees), Angle<double>(a[1] * Degrees), Angle<double>(a[2] * Degrees)));
        };
        // Compares the matrices and not the angles, since the angles may differ by design.
        Matrix<double, 4, 4> const a = rotation(c.angles), b = rotation(got);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-12);
    }
}

// Moves a scan by a typed depth and then turns it by a typed orientation. After each step it
// checks the number of commands posted, so an edit that changes nothing would be noticed if it
// posted one.
TEST_F(SurveyObjectPanesTest, ScanPlacesItsHeadByLocationDepthAndOrientation)
{
    Deployment const deployment = addDeployment();
    Model const scan_model = addTyped(deployment, Scan::TypeName());
    ScanModelEditor pane(handle(scan_model.uuid()), nullptr);
    EXPECT_EQ(pane.windowTitle(), "Scan");
    auto* const location = ExpectChild<PointWidget>(pane, "location_widget");
    auto* const orientation = ExpectChild<PointWidget>(pane, "orientation_widget");
    auto* const depth = ExpectChild<QCustomLineEdit>(pane, "deployment_depth");
    EXPECT_TRUE(depth->isEnabled());

    // The same location and the same orientation post nothing.
    // The location is typed as the coordinate unit shows it.
    Vector<3, double> const here = Origin(completeOf(scan_model));
    // The field shows coordinates in the user's unit, so the world position is converted before it
    // is typed.
    ConstPointer<Unit> const coordinates = UnitManager::DefaultManager().unit(UnitCategory::COORDINATE);
    // A shift of 0.00001 is too small to count as a move, so finishing the edit must not post a
    // command.
    PaneTypePoint(location, Vector<3, double>(coordinates->convertToUnit(
                                Vertex<3, double>(here + Vector<3, double>(0.00001, 0.0, 0.0)))));
    EXPECT_TRUE(recorder->posted.empty()) << "location";
    // Return in a field that was not changed ends an edit without a new value; this is tried for
    // both widgets.
    orientation->field(2)->setFocus();
    QTest::keyClick(orientation->field(2), Qt::Key_Return);
    location->field(2)->setFocus();
    QTest::keyClick(location->field(2), Qt::Key_Return);
    EXPECT_TRUE(recorder->posted.empty());

    // A depth along the deployment: the head goes to the point at that length.
    PaneType(depth, "7");
    // The command is queued, so the head moves when the queue has run.
    settle();
    ASSERT_EQ(recorder->posted.size(), 1u);
    Vector<3, double> expected;
    {
        // Works the position out without the pane: 7 lies 2 into the second segment, after the 5
        // of the first. The point is in the deployment's own coordinates and has to be taken
        // through its complete transform, which includes the shifted group.
        auto const lock = manager->readLock();
        Vector<3, double> const p = deployment.pointAtLength(7.0);
        Vertex<3, double> const world = deployment.getCompleteTransform() * Vertex<3, double>(p[0], p[1], p[2]);
        expected = Vector<3, double>(world[0], world[1], world[2]);
    }
    Vector<3, double> const moved = Origin(completeOf(scan_model));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(moved[i], expected[i], 1e-9);
    // Reads the fields anew from the model, so the depth shown is worked back from the head's
    // position and not left over from typing.
    pane.updateValues();
    EXPECT_NEAR(depth->getUnitValue(true), 7.0, 1e-6);
    // Deeper than the deployment is refused by the field.
    PaneType(depth, "11");
    // Still the one command from before, because 11 exceeds the length of 10.
    EXPECT_EQ(recorder->posted.size(), 1u);

    // Typed (10, 120, 20) degrees: the scan turns, the pane shows pitch 120 again, and confirming posts nothing.
    // The field takes plain angle units here, so the values are the rotation's own angles.
    orientation->setUnit(ConstPointer<Unit>());
    orientation->setDecimals(6);
    // With the unit removed the field takes raw angle units, so 120 degrees are typed as about
    // 21845.33.
    PaneTypePoint(orientation, Vector<3, double>(10.0, 120.0, 20.0) * Degrees);
    settle();
    ASSERT_EQ(recorder->posted.size(), 2u);
    // The stored rotation can also be read as (-170, 60, -160). The pane has to choose the triple
    // nearer to what it showed before, or the typed pitch of 120 would turn into 60.
    pane.updateValues();
    Vector<3, double> const shown = orientation->getPoint() * (1.0 / Degrees);
    EXPECT_NEAR(shown[1], 120.0, 1e-5);
    // remainder() removes full turns, so -350 counts as 10.
    EXPECT_NEAR(std::remainder(shown[0] - 10.0, 360.0), 0.0, 1e-5);
    EXPECT_NEAR(std::remainder(shown[2] - 20.0, 360.0), 0.0, 1e-5);
    // Confirming the angles as shown must be recognised as the same rotation, even where they
    // differ from the typed ones by a full turn.
    QTest::keyClick(orientation->field(2), Qt::Key_Return);
    EXPECT_EQ(recorder->posted.size(), 2u);
    // The move kept the location.
    Vector<3, double> const after = Origin(completeOf(scan_model));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(after[i], expected[i], 1e-9);
    PaneShot(pane, "scan_editor.png", QSize(720, 460));
}

// The scan lies directly in the scene, so there is no deployment to measure a depth along. It has
// two calibration children for the rings button to act on.
TEST_F(SurveyObjectPanesTest, ScanWithoutDeploymentShowsNoDepthAndRingsFollowTheButton)
{
    Model const scan_model = addTyped(scene, Scan::TypeName());
    Model ring_a, ring_b;
    {
        auto const lock = manager->writeLock();
        ring_a = scan_model.createChild();
        ring_a.setType(Calibration::TypeName());
        ring_b = scan_model.createChild();
        ring_b.setType(Calibration::TypeName());
        // 125 seconds are 2 minutes and 5 seconds; the label is compared with the same format
        // applied to the same value.
        Scan(scan_model).setScanDuration(TimeSpan(125.0));
    }
    manager->addModel(ring_a);
    manager->addModel(ring_b);
    settle();
    ScanModelEditor pane(handle(scan_model.uuid()), nullptr);
    auto* const depth = ExpectChild<QCustomLineEdit>(pane, "deployment_depth");
    EXPECT_FALSE(depth->isEnabled());
    EXPECT_EQ(depth->text(), "N/A");
    // The field is disabled, so typing into it must not post anything.
    PaneType(depth, "3");
    EXPECT_TRUE(recorder->posted.empty());
    String const duration = TimeSpan(125.0).getTimeString("mmm:ss");
    EXPECT_EQ(ExpectChild<QLabel>(pane, "scan_duration")->text().toStdString(),
              std::string(duration.c_str(), duration.size()));
    EXPECT_FALSE(ExpectChild<PointWidget>(pane, "orientation_correction")->isHidden());

    auto* const rings = ExpectChild<Button>(pane, "show_calibration_rings");
    EXPECT_EQ(rings->text(), "Show Alignment Rings");
    // From here on commands are recorded but not carried out. The button has to keep its own state
    // for the second click to ask for the opposite.
    recorder->forward = false;
    pane.show();
    QTest::mouseClick(rings, Qt::LeftButton);
    QTest::mouseClick(rings, Qt::LeftButton);
    // Builds the text as the recording manager writes it: the command kind 7, a colon, the
    // property, a bar and the value.
    auto const property = [](unsigned number, char const* value)
    {
        String text;
        StringStream<DesignObject::DesignProperty>::toString(DesignObject::DesignProperty(number), text);
        return "7:" + std::string(text.c_str(), text.size()) + "|" + value;
    };
    // Three commands per click in a fixed order: properties 15 and 16 take the new state and 27
    // its opposite. The second click reverses all three.
    std::vector<std::string> const expected = {property(15, "T"), property(16, "T"), property(27, "F"),
                                               property(15, "F"), property(16, "F"), property(27, "T")};
    EXPECT_EQ(recorder->posted, expected);
    // Both rings go into one command, in the order in which they were added.
    for (Buffer<UUID> const& targets : recorder->targets)
    {
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_EQ(targets[0], ring_a.uuid());
        EXPECT_EQ(targets[1], ring_b.uuid());
    }
}

// Changes one calibration field and checks that the others keep their stored values, then checks
// that the angle correction goes through a command instead.
TEST_F(SurveyObjectPanesTest, ScanCalibrationFieldsWriteOnlyTheirOwnValue)
{
    Model const scan_model = addTyped(scene, Scan::TypeName());
    // These two values are set beforehand, so a pane that wrote back defaults for fields nobody
    // edited would be noticed.
    Scan::ScanCalibration stored;
    stored.head_offset = 0.25;
    stored.beam_angle = 100.0;
    {
        auto const lock = manager->writeLock();
        Scan(scan_model).setCalibration(stored, nullptr);
    }
    settle();
    ScanModelEditor pane(handle(scan_model.uuid()), nullptr);
    auto* const tilt = ExpectChild<QCustomLineEdit>(pane, "head_tilt");
    PaneType(tilt, "2");
    Scan::ScanCalibration const after = [&]
    {
        auto const lock = manager->readLock();
        return Scan(scan_model).getCalibration();
    }();
    // Compared with the field's own converted value, so the check does not depend on the unit in
    // which the 2 was typed.
    EXPECT_NEAR(after.head_tilt, tilt->getUnitValue(true), 1e-9);
    EXPECT_NE(after.head_tilt, 0.0);
    EXPECT_NEAR(after.head_offset, stored.head_offset, 1e-9);
    EXPECT_NEAR(after.beam_angle, stored.beam_angle, 0.01); // read back at the field's decimals
    EXPECT_EQ(after.laser_tilt, 0.0);
    // The calibration was written straight to the scan, without a command.
    EXPECT_TRUE(recorder->posted.empty());

    // Only the first drift angle reaches the calibration command.
    PaneTypePoint(ExpectChild<PointWidget>(pane, "orientation_correction"), Vector<3, double>(5.0, 7.0, 9.0));
    ASSERT_EQ(recorder->posted.size(), 1u);
    // The correction is posted as a command that is not a ManagedDesignCommand, so the recorder
    // has no kind or parameters for it.
    EXPECT_EQ(recorder->posted[0], "other");
    settle();
    Vector<3, Angle<double>> const offset = [&]
    {
        auto const lock = manager->readLock();
        return Scan(scan_model).angleCalibrationOffset();
    }();
    // The sum of the absolute values does not depend on which component receives the angle. A
    // total of 5 degrees, about 910.2 units, shows that the typed 7 and 9 were dropped.
    double sum = 0.0;
    for (unsigned i = 0; i < 3; ++i)
        sum += std::fabs(offset[i].value());
    EXPECT_NEAR(sum, 5.0 * Degrees, 1e-6);
}

// --- Planned collar ---------------------------------------------------------------------------------------

TEST_F(SurveyObjectPanesTest, CollarMovesThePlanAndKeepsItsWorldRotationAndScale)
{
    // Runs with an ordinary and with a mirrored plan, because a reflection is easily lost when a
    // matrix is taken apart into angles and scales and put together again.
    for (bool mirrored : {false, true})
    {
        Model station = addTyped(scene, "station");
        Model plan_model;
        {
            auto const lock = manager->writeLock();
            // The station is rotated by 30 degrees and scaled by 2, so the typed world position
            // must be converted into the station's coordinates before it can be stored in the
            // plan.
            station.setTransform(Matrix<double, 4, 4>::compose(
                Vector<3, double>(10.0, 20.0, 3.0),
                Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(0.0), Angle<double>(30.0 * Degrees)),
                Vector<3, double>(2.0, 2.0, 2.0)));
            plan_model = station.createChild();
            Deployment(plan_model).setupAsDefaultPlanned(true);
            // The scale differs on each axis and its first component is negative in the mirrored
            // pass, so a changed rotation or scale would show in the matrix.
            plan_model.setTransform(Matrix<double, 4, 4>::compose(
                Vector<3, double>(1.0, 0.0, 0.0),
                Vector<3, Angle<double>>(Angle<double>(5.0 * Degrees), Angle<double>(-20.0 * Degrees),
                                         Angle<double>(40.0 * Degrees)),
                Vector<3, double>(mirrored ? -1.5 : 1.5, 1.0, 0.5)));
        }
        manager->addModel(plan_model);
        settle();
        Matrix<double, 4, 4> const before = completeOf(plan_model);

        // The pane is given the station, not the plan, and has to find the plan itself.
        PlannedDeploymentLocationWidget pane(handle(station.uuid()), nullptr);
        EXPECT_EQ(pane.windowTitle(), "Planned Collar");
        Vector<3, double> const shown = pane.pointWidget()->getPoint();
        // The field shows the plan's world position; the wider tolerance allows for the decimals
        // it displays.
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_NEAR(shown[i], before[12 + i], 1e-3);
        PaneTypePoint(pane.pointWidget(), Vector<3, double>(-4.0, 8.0, 1.5));
        // Read without settling, so the move must already have been made when the edit ends.
        Matrix<double, 4, 4> const after = completeOf(plan_model);
        EXPECT_NEAR(after[12], -4.0, 1e-9);
        EXPECT_NEAR(after[13], 8.0, 1e-9);
        EXPECT_NEAR(after[14], 1.5, 1e-9);
        // The first three entries of the first three columns hold rotation and scale together.
        // They must come out as before, since a new collar changes the translation alone.
        for (unsigned c = 0; c < 3; ++c)
            for (unsigned r = 0; r < 3; ++r)
                EXPECT_NEAR(after[c * 4 + r], before[c * 4 + r], 1e-9) << mirrored << " " << c << r;
        // The sign of the first scale tells the mirrored plan from the ordinary one.
        EXPECT_EQ(after.scaleVector()[0] < 0.0, mirrored);
        if (!mirrored)
            PaneShot(pane, "planned_collar.png");
    }

    // Without a plan: an empty point, and edits are ignored.
    Model const bare = addTyped(scene, "station");
    PlannedDeploymentLocationWidget pane(handle(bare.uuid()), nullptr);
    // NaN is how the point widget represents an empty point.
    EXPECT_TRUE(std::isnan(pane.pointWidget()->getPoint()[0]));
    PaneTypePoint(pane.pointWidget(), Vector<3, double>(1.0, 2.0, 3.0));
    auto const lock = manager->readLock();
    // Typing a point must not create a plan for a station that has none.
    EXPECT_FALSE(Deployment::GetAssociatedPlan(bare).isValid());
}

// --- Telephone numbers --------------------------------------------------------------------------------------

TEST_F(SurveyObjectPanesTest, NumberPaneWritesKindAndNumberOnlyWhenTheyChange)
{
    Model owner = addTyped(scene, "model");
    // Deliberately not a telephone number yet: opening the pane must leave the type alone, and the
    // first real edit turns the model into one.
    Model number = addTyped(owner, "model");
    PhoneNumberWidget pane(handle(number.uuid()), nullptr);
    EXPECT_EQ(pane.windowTitle(), "Phone Number");
    {
        // Showing a model of another type changes nothing.
        auto const lock = manager->readLock();
        EXPECT_FALSE(number.isOfType(TelephoneNumber::TypeName()));
    }
    auto* const kind = ExpectChild<QComboBox>(pane, "type_combo");
    auto* const digits = ExpectChild<QCustomLineEdit>(pane, "number_box");
    // Asks on-screen keyboards for a number layout without limiting what can be entered.
    EXPECT_TRUE(digits->inputMethodHints().testFlag(Qt::ImhFormattedNumbersOnly));
    kind->setCurrentIndex(kind->findText("Home"));
    {
        auto const lock = manager->readLock();
        EXPECT_TRUE(number.isOfType(TelephoneNumber::TypeName()));
        // The choice itself is stored in the model's name; the kind key reads "mobile" even though
        // "Home" was picked.
        EXPECT_EQ(std::string(number.getProperty<String>(TelephoneNumber::kind_key_property).c_str()), "mobile");
        EXPECT_EQ(
            std::string(number.getProperty<TranslatedString>(DesignObject::DesignProperty::NAME).translation().c_str()),
            "Home");
    }
    PaneType(digits, "555 0100");
    Time stamped;
    {
        auto const lock = manager->readLock();
        EXPECT_EQ(std::string(number.getProperty<String>(TelephoneNumber::number_property).c_str()), "555 0100");
        // Kept after the first number has been written, as the reference for the repeated edits
        // below.
        stamped = number.getModifiedTime();
    }
    // The pause makes sure that a needless second write would get a later time.
    QTest::qWait(5);
    // The same number and the same kind once more: neither may touch the model.
    PaneType(digits, "555 0100");
    kind->setCurrentIndex(kind->findText("Home"));
    {
        auto const lock = manager->readLock();
        EXPECT_EQ(number.getModifiedTime(), stamped);
    }
    // A kind that is none of the items is stored as typed.
    kind->setEditText("Fax");
    {
        auto const lock = manager->readLock();
        EXPECT_EQ(
            std::string(number.getProperty<TranslatedString>(DesignObject::DesignProperty::NAME).translation().c_str()),
            "Fax");
    }
    PaneShot(pane, "phone_number.png");
}

// The owner has one number and one ordinary model, and another owner has a number too. The table
// must list just the first of these three.
TEST_F(SurveyObjectPanesTest, NumberTableListsTheOwnersNumbersAndAddsOne)
{
    Model owner = addTyped(scene, "model");
    Model other = addTyped(scene, "model");
    Model const mine = addTyped(owner, TelephoneNumber::TypeName());
    Model const theirs = addTyped(other, TelephoneNumber::TypeName());
    addTyped(owner, "model");

    {
        // A table without an owner has no rows. Its button is still there, but a click must not
        // create a number or ask for a dialog.
        PhoneNumberTable empty(nullptr);
        EXPECT_EQ(empty.tableModel()->rowCount(), 0);
        Button* const add = AddNumberButton(empty);
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        EXPECT_TRUE(recorder->shown.empty());
    }

    PhoneNumberTable table(handle(owner.uuid()), nullptr);
    // Setting the owner it already has must not list the number twice.
    table.setTarget(handle(owner.uuid()));
    ASSERT_EQ(table.tableModel()->rowCount(), 1);
    EXPECT_EQ(table.tableModel()->getUUID(QModelIndex(), 0), mine.uuid());
    // The other owner's number has the right type, so it is the parent that rules it out.
    EXPECT_FALSE(table.tableModel()->isObjectAllowed(theirs));

    Button* const add = AddNumberButton(table);
    ASSERT_NE(add, nullptr);
    table.show();
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(recorder->shown.size(), 1u);
    // The click creates the number first and then asks for its properties, so the id in the
    // request leads to an existing model.
    UUID const made = recorder->shown[0].id;
    {
        auto const lock = manager->readLock();
        Model const number = manager->model(made);
        ASSERT_TRUE(number.isValid());
        EXPECT_EQ(number.getParent().uuid(), owner.uuid());
        EXPECT_TRUE(number.isOfType(TelephoneNumber::TypeName()));
        EXPECT_EQ(std::string(number.getProperty<String>(TelephoneNumber::kind_key_property).c_str()), "mobile");
    }
    // The number exists before the user confirms it, so cancelling has to remove it again.
    EXPECT_TRUE(recorder->shown[0].delete_on_cancel);
    EXPECT_EQ(std::string(recorder->shown[0].confirm_label.englishTranslation().c_str()), "Create");
    PaneShot(table, "phone_number_table.png");
}

// Registering the pane twice must not give the dialog two of them.
TEST_F(SurveyObjectPanesTest, TheDialogShowsTheNumberPaneAloneOnce)
{
    PhoneNumberWidget::Register();
    PhoneNumberWidget::Register();
    Model owner = addTyped(scene, "model");
    Model const number = addTyped(owner, TelephoneNumber::TypeName());
    DesignObjectDialog dialog(handle(number.uuid()), ShowPropertiesSettings(number.uuid(), PopupInfo()));
    std::vector<std::string> titles;
    for (QWidget* page : dialog.pages())
        titles.push_back(page->windowTitle().toStdString());
    // Comparing the whole list catches a repeated pane as well as an additional one, and fixes the
    // order too.
    EXPECT_EQ(titles, (std::vector<std::string>{"Phone Number", "Properties"}));
}
