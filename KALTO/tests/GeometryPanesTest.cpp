// The panes that act on geometry: the statistics pane, the filter chain and the gridlines of a material,
// driven with clicks and keys against a model manager that keeps what they post instead of running it.
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Editors/FilteringWidget.h"
#include "KALTO/Editors/GeometryEditor.h"
#include "KALTO/Editors/GridlinesDialog.h"
#include "KALTO/Editors/GroundSurfaceEditor.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Properties/MaterialPropertySlider.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Commands/ParameterSlicerCommand.h"
#include "Outside/Design/Filters/GeometryFilter.h"
#include "Outside/Design/Models/GroundSurface.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Types/UVType.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Editors/OrientationEditor.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolBox>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
/// Keeps every posted command; the test runs the ones whose effect it checks.
class GeometryPaneRecorder : public QTModelManager
{
  public:
    // Nothing is executed here, so objects and panes keep their state until a test passes the
    // command to run(). That keeps what a click sends apart from what the command then does.
    void postCommand(DynamicPointer<DesignCommand> const& command) override { posted.push_back(command); }
    std::vector<DynamicPointer<DesignCommand>> posted;
};

// Gives null for a command of another type, so callers check the result before reading the kind or
// the flags.
ManagedDesignCommand const* GeometryPaneManaged(DynamicPointer<DesignCommand> const& command)
{
    return dynamic_cast<ManagedDesignCommand const*>(command.get());
}

std::string GeometryPaneText(String const& text)
{
    // The length is passed along, so a text is copied whole even if it contains a zero character.
    return std::string(text.c_str(), text.size());
}

// Keyboard focus needs an active window, so tests that send keys show their pane through this
// first. The wait ends after 2000 ms with a failure.
void GeometryPaneShow(QWidget& widget)
{
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitFor([&widget] { return widget.isVisible(); }, 2000));
}

/// Moves a combo by keys as a user does (each step is a pick).
void GeometryPaneStep(QComboBox* combo, Qt::Key key, int times)
{
    // Every key press changes the entry and so counts as a choice of its own: moving down twice
    // also passes through the entry between, and the choices test expects two commands for it.
    combo->setFocus();
    for (int i = 0; i < times; ++i)
        QTest::keyClick(combo, key);
}

void GeometryPaneType(QLineEdit* field, QString const& text)
{
    // Works like a user replacing the content: select everything, delete it, type, and press
    // Return to end the edit. The Return matters, because a typed spacing is stored only when the
    // edit ends.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

void GeometryPaneScreenshot(QWidget& widget, char const* name)
{
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    // The pane is given its own preferred size but at least 420 by 240. The file name is put
    // straight after the directory, so KALTO_SCREENSHOT_DIR has to end with a separator.
    widget.resize(widget.sizeHint().expandedTo(QSize(420, 240)));
    EXPECT_TRUE(widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
}

// Each test gets a scene with one model, one material set as its solid material and one geometry.
// Changes made by the test go through change(), and commands sent by a pane go through run().
class GeometryPanesTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // The spacing titles name the coordinate unit's axes.
        UnitManager& units = UnitManager::DefaultManager();
        // The units are shared by the whole program, so the metric set is loaded only when no
        // coordinate unit is there yet.
        if (!units.unit(UnitCategory::COORDINATE))
            units.setToDefaultMetric(false);
        // The manager set up by the base class is replaced, so this must come before anything is
        // added. The recorder is the same object under its real type; it owns nothing and is valid
        // as long as this manager is.
        manager = std::make_unique<GeometryPaneRecorder>();
        recorder = static_cast<GeometryPaneRecorder*>(manager.get());
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        model = scene.createChild();
        material = model.createChildMaterial(false);
        // The material is made the model's solid one before the manager learns of either. The
        // gridline tests rely on that link to get from the model to its material.
        model.setMaterial(PrimitiveProperty::SOLID, material);
        geometry = model.createChildGeometry();
        manager->addModel(model);
        manager->addMaterial(material);
        manager->addGeometry(geometry);
        // Lets the manager take in the new objects before a test asks for their handles.
        settle();
    }
    DynamicPointer<QTDesignObject> handle(UUID const& id) { return manager->getQTObject(id); }
    /// Runs a change of the test and lets the manager report it.
    template <class F> void change(DesignObject const& object, F&& write)
    {
        {
            // The write and the new modification time happen under the lock, and the inner block
            // releases it before settle(), so the manager's update pass does not run while the
            // test still holds it.
            WLock const lock = manager->writeLock();
            write();
            object.updateDesignModifiedTime(Time::SystemTime());
        }
        settle();
    }
    void run(DynamicPointer<DesignCommand> const& command)
    {
        // Executes the command directly, past the recorder, and then lets the manager report the
        // result, so open panes show the new state when this returns.
        command->execute(manager.get());
        settle();
    }

    GeometryPaneRecorder* recorder = nullptr;
    Scene scene;
    Model model;
    Material material;
    Geometry geometry;
};
} // namespace

// --- Geometry statistics ------------------------------------------------------------------------------------

TEST_F(GeometryPanesTest, GeometryPaneShowsCountsByPrimitiveModeAndTheStoredWinding)
{
    // The vertex count is set before the pane exists, so the first check covers what a pane reads
    // when it opens and the change to 7 covers the update while it is open.
    change(geometry, [&] { geometry.setVertexSize(5); });
    GeometryEditor pane(handle(geometry.uuid()), nullptr);
    auto* const primitive_label = pane.findChild<QLabel*>("index_count_label");
    auto* const vertex_label = pane.findChild<QLabel*>("vertex_count_label");
    auto* const winding = pane.findChild<QCustomComboBox*>("winding_combo");
    ASSERT_NE(winding, nullptr);
    EXPECT_EQ(pane.findChild<QLabel*>("vertex_count_value")->text(), "5");
    EXPECT_EQ(pane.findChild<QLabel*>("instance_count_value")->text(), "1") << "its own model";
    // A change of the geometry reaches the pane at the manager's next update pass.
    change(geometry, [&] { geometry.setVertexSize(7); });
    EXPECT_EQ(pane.findChild<QLabel*>("vertex_count_value")->text(), "7");
    EXPECT_EQ(winding->count(), 3);
    EXPECT_EQ(winding->itemText(0), "No Winding");

    struct Case
    {
        PrimitiveMode mode;
        bool label_shown;
        char const* primitive_text;
        char const* vertex_text;
    };
    // The order is part of the test, since a mode without a primitive text keeps the one shown
    // before. The first POINTS follows the untouched label and keeps "Index Count:"; the second
    // follows TRIANGLE_STRIP and keeps "Triangle Count:".
    Case const cases[] = {
        {PrimitiveMode::NO_PRIMITIVES, false, "Index Count:", "Point Count:"},
        {PrimitiveMode::POINTS, true, "Index Count:", "Point Count:"},
        {PrimitiveMode::LINES, true, "Segment Count:", "Vertex Count:"},
        {PrimitiveMode::TRIANGLE_STRIP, true, "Triangle Count:", "Vertex Count:"},
        // Points name no primitive of their own: the label keeps the triangles' text.
        {PrimitiveMode::POINTS, true, "Triangle Count:", "Point Count:"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        change(geometry, [&] { geometry.setPrimitiveMode(PrimitiveProperty::SOLID, c.mode); });
        // Setting the same target again makes the pane read the geometry anew, so each case tests
        // the display on a full refresh.
        pane.setTarget(pane.target());
        // Asks isHidden() because the pane itself is never shown here, and isVisible() would be
        // false for all of its labels.
        EXPECT_EQ(!primitive_label->isHidden(), c.label_shown);
        EXPECT_EQ(primitive_label->text(), c.primitive_text);
        EXPECT_EQ(vertex_label->text(), c.vertex_text);
        RLock const lock = manager->readLock();
        EXPECT_EQ(pane.findChild<QLabel*>("index_count_value")->text(),
                  QString::number(geometry.primitiveCount(PrimitiveProperty::SOLID)))
            << "shown also while the label is hidden";
    }

    struct Winding
    {
        std::uint32_t stored;
        int shown;
    };
    // The combo starts at 2, so the stored value 4 meets it there and must leave it there, as 200
    // does after the stored 2. The value 3 is different: it takes the combo from 1 back to 0.
    winding->setCurrentIndex(2);
    Winding const windings[] = {{4, 2}, {1, 1}, {3, 0}, {2, 2}, {200, 2}, {0, 0}};
    for (Winding const& w : windings)
    {
        SCOPED_TRACE(w.stored);
        change(geometry, [&] { geometry.setWindingMode(static_cast<WindingMode>(w.stored)); });
        pane.setTarget(pane.target());
        EXPECT_EQ(winding->currentIndex(), w.shown);
    }
    // Neither the many refreshes nor the index set by the test itself may count as a choice of the
    // user.
    EXPECT_TRUE(recorder->posted.empty()) << "showing sends nothing";

    // A target that does not resolve shows an empty geometry's counts.
    GeometryEditor empty(DynamicPointer<QTDesignObject>(), nullptr);
    // A null handle must be accepted: the pane then shows zero vertices and hides the primitive
    // label.
    EXPECT_EQ(empty.findChild<QLabel*>("vertex_count_value")->text(), "0");
    EXPECT_TRUE(empty.findChild<QLabel*>("index_count_label")->isHidden());
}

// Real clicks and keys are used, because only a user's choice may post a command, not an index set
// by the program.
TEST_F(GeometryPanesTest, GeometryPaneChoicesPostStampedCommandsAndTheCheckBoxesNothing)
{
    GeometryEditor pane(handle(geometry.uuid()), nullptr);
    GeometryPaneShow(pane);
    auto* const normals = pane.findChild<QCustomComboBox*>("normal_combo");
    auto* const tangents = pane.findChild<QCustomComboBox*>("tangent_combo");
    auto* const winding = pane.findChild<QCustomComboBox*>("winding_combo");

    // Neither check box may post anything, so the record is still empty when the combos are tried.
    QTest::mouseClick(pane.findChild<QCheckBox*>("use_tree"), Qt::LeftButton);
    QTest::mouseClick(pane.findChild<QCheckBox*>("use_high_precision"), Qt::LeftButton);
    EXPECT_TRUE(recorder->posted.empty());

    struct Case
    {
        QComboBox* combo;
        Qt::Key key;
        int times;
        std::uint32_t kind;
        std::uint32_t mode;
        bool tangent;
        bool bitangent;
    };
    // The cases walk each combo from its first entry down two and back up one at a time, so they
    // depend on each other. For the normals, entries 2, 1 and 0 must send the modes 3, 1 and 0, so
    // the entry's index is not the mode. For the tangents the entry is carried by the two flags
    // and the mode stays 0.
    Case const cases[] = {
        // The flat entry asks for flat normals, not smooth ones.
        {normals, Qt::Key_Down, 2, ManagedDesignCommand::SET_NORMAL_MODE, 3, false, false},
        {normals, Qt::Key_Up, 1, ManagedDesignCommand::SET_NORMAL_MODE, 1, false, false},
        {normals, Qt::Key_Up, 1, ManagedDesignCommand::SET_NORMAL_MODE, 0, false, false},
        {tangents, Qt::Key_Down, 2, ManagedDesignCommand::CALCULATE_TANGENTS, 0, false, true},
        {tangents, Qt::Key_Up, 1, ManagedDesignCommand::CALCULATE_TANGENTS, 0, true, false},
        {tangents, Qt::Key_Up, 1, ManagedDesignCommand::CALCULATE_TANGENTS, 0, false, false},
        {winding, Qt::Key_Down, 2, ManagedDesignCommand::SET_WINDING_MODE, 2, false, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.combo->objectName().toStdString() + " to " + std::to_string(c.mode) + std::to_string(c.tangent) +
                     std::to_string(c.bitangent));
        recorder->posted.clear();
        // Taken right before the keys, so a stamp that is later can only come from this choice and
        // not from when the pane was built.
        Time const before = Time::SystemTime();
        GeometryPaneStep(c.combo, c.key, c.times);
        // One command for each step passed through; only the last one belongs to the entry the
        // case is about.
        ASSERT_EQ(recorder->posted.size(), static_cast<std::size_t>(c.times));
        ManagedDesignCommand const* const last = GeometryPaneManaged(recorder->posted.back());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->kind(), c.kind);
        EXPECT_EQ(last->editMode(), c.mode);
        EXPECT_EQ(last->editFlag(0), c.tangent);
        EXPECT_EQ(last->editFlag(1), c.bitangent);
        ASSERT_EQ(last->target_ids.size(), 1u);
        EXPECT_EQ(last->target_ids[0], geometry.uuid());
        EXPECT_GT(last->time_stamp, before) << "stamped at the user's choice";
    }
    GeometryPaneScreenshot(pane, "geometry_editor.png");
}

// --- Filter chain -------------------------------------------------------------------------------------------

namespace
{
// Gives the offered filter of this id with its step filled in. For an id that is not offered it
// gives a description with nothing but the id, and the step is dropped; the tests use that to
// store a filter that cannot be shown.
FilterDescription GeometryPaneFilter(char const* id, char const* step)
{
    for (FilterDescription description : GeometryFilter::GetAvailableDescriptions())
        if (description.id == id)
        {
            description.parameters.getOption("step").set(String(step));
            return description;
        }
    FilterDescription unknown;
    unknown.id = id;
    return unknown;
}

// Puts the chain into plain text in its stored order, such as "decimate:5". A filter without a
// step option gives its id and a bare colon.
std::vector<std::string> GeometryPaneSteps(DesignObject const& object)
{
    std::vector<std::string> steps;
    for (FilterDescription const& filter : object.activeFilters())
        steps.push_back(GeometryPaneText(filter.id) + ":" +
                        (filter.parameters.hasOption("step")
                             ? GeometryPaneText(filter.parameters.getOption("step").value.get())
                             : std::string()));
    return steps;
}
} // namespace

TEST_F(GeometryPanesTest, FilterChainAddsTheTypedFilterToEveryTargetAndClears)
{
    Model const second = scene.createChild();
    manager->addModel(second);
    settle();
    FilteringWidget widget(nullptr);
    EXPECT_EQ(widget.parent(), nullptr);
    EXPECT_EQ(widget.windowTitle(), "Filtering");
    // The widget asks for one and a half times the plain width, with the fraction cut off: 201
    // gives 301. The base class is named in the call to get the size without that increase.
    EXPECT_EQ(widget.sizeHint().width(), static_cast<int>(widget.QWidget::sizeHint().width() * 1.5));
    EXPECT_EQ(widget.sizeHint().height(), widget.QWidget::sizeHint().height());
    widget.setTargets({handle(model.uuid()), handle(second.uuid())});
    GeometryPaneShow(widget);
    QCoreApplication::processEvents();

    auto* const available = widget.findChild<QCustomToolBox*>("filter_tool_box");
    auto* const active = widget.findChild<QToolBox*>("active_filter_box");
    ASSERT_EQ(available->count(), 2) << "one page per offered filter, the form's page gone";
    EXPECT_EQ(available->itemText(0), "Decimate");
    EXPECT_EQ(available->itemText(1), "Height Range");
    EXPECT_EQ(active->count(), 0);
    EXPECT_EQ(widget.findChild<Button*>("clear_all_filters")->text(), "Clear Filters");

    available->setCurrentIndex(0);
    // The first text field on the Decimate page is its step, the one option this test fills in.
    auto* const step = available->widget(0)->findChild<QCustomLineEdit*>();
    ASSERT_NE(step, nullptr);
    EXPECT_FALSE(step->isReadOnly());
    GeometryPaneType(step, "5");
    QTest::mouseClick(widget.findChild<Button*>("add_filter_button"), Qt::LeftButton);
    ASSERT_EQ(recorder->posted.size(), 1u);
    // Kept in its own pointer, as the record is added to and cleared later in the test.
    DynamicPointer<DesignCommand> const add = recorder->posted[0];
    ASSERT_EQ(add->target_ids.size(), 2u);
    EXPECT_EQ(add->target_ids, widget.targetIDs()) << "every target, in the table's order";
    EXPECT_NE(add->target_ids[0], add->target_ids[1]);
    EXPECT_FALSE(add->time_stamp.isValid()) << "filter commands go unstamped";
    // Until the command runs, the chain on the right cannot change, because it shows what the
    // targets have stored and not what was clicked.
    run(add);
    EXPECT_EQ(GeometryPaneSteps(model), std::vector<std::string>{"decimate:5"});
    EXPECT_EQ(GeometryPaneSteps(second), std::vector<std::string>{"decimate:5"});
    ASSERT_EQ(active->count(), 1) << "the chain of the target that reported";
    EXPECT_EQ(active->itemText(0), "Decimate");
    // The same kind of field can be typed in on the page of an offered filter but only read in the
    // active chain.
    EXPECT_TRUE(active->widget(0)->findChild<QCustomLineEdit*>()->isReadOnly());

    QTest::mouseClick(widget.findChild<Button*>("clear_all_filters"), Qt::LeftButton);
    ASSERT_EQ(recorder->posted.size(), 2u);
    EXPECT_EQ(recorder->posted[1]->target_ids.size(), 2u);
    run(recorder->posted[1]);
    EXPECT_TRUE(GeometryPaneSteps(model).empty());
    EXPECT_TRUE(GeometryPaneSteps(second).empty());
    EXPECT_EQ(active->count(), 0);
    GeometryPaneScreenshot(widget, "filtering_widget.png");

    // Without any offered page (or without targets) the buttons send nothing.
    recorder->posted.clear();
    // Taking out page 0 moves the others up, so the loop always removes the first one until none
    // is left.
    while (available->count() > 0)
        available->removeItem(0);
    QTest::mouseClick(widget.findChild<Button*>("add_filter_button"), Qt::LeftButton);
    QTest::mouseClick(widget.findChild<Button*>("clear_all_filters"), Qt::LeftButton);
    // The other way to have nothing to send: this widget keeps its offered pages but was never
    // given a target.
    FilteringWidget untargeted(nullptr);
    QTest::mouseClick(untargeted.findChild<Button*>("add_filter_button"), Qt::LeftButton);
    QTest::mouseClick(untargeted.findChild<Button*>("clear_all_filters"), Qt::LeftButton);
    EXPECT_TRUE(recorder->posted.empty());
}

TEST_F(GeometryPanesTest, FilterChainShowsStoredFiltersByIdAndRemovesTheChosenPage)
{
    Model const unknown_only = scene.createChild();
    manager->addModel(unknown_only);
    {
        WLock const lock = manager->writeLock();
        // The chain is written directly, not through the widget, as the widget offers no way to
        // add an id that no filter has. The unknown entry stands first, so that pages and stored
        // entries are out of step by one.
        GeometryFilter::WriteChain(model, {GeometryPaneFilter("sharpen", ""), GeometryPaneFilter("decimate", "3"),
                                           GeometryPaneFilter("decimate", "7")});
        GeometryFilter::WriteChain(unknown_only, {GeometryPaneFilter("sharpen", "")});
    }
    settle();

    FilteringWidget widget(nullptr);
    auto* const active = widget.findChild<QToolBox*>("active_filter_box");
    widget.setTarget(handle(unknown_only.uuid()));
    EXPECT_EQ(active->count(), 0) << "an id no filter has gets no page";
    widget.setTarget(handle(model.uuid()));
    ASSERT_EQ(active->count(), 2) << "one page per stored filter of a known id, repeats included";

    // Page 1 is the decimate with step 7, which is entry 2 of the stored chain because "sharpen"
    // has no page. Using the page number as a position in the chain would remove the step 3
    // instead.
    active->setCurrentIndex(1);
    QTest::mouseClick(widget.findChild<Button*>("remove_filter_button"), Qt::LeftButton);
    ASSERT_EQ(recorder->posted.size(), 1u);
    run(recorder->posted[0]);
    EXPECT_EQ(GeometryPaneSteps(model), std::vector<std::string>{"decimate:3"}) << "the second filter went";
    EXPECT_EQ(active->count(), 1);
}

// --- Gridlines ----------------------------------------------------------------------------------------------

namespace
{
// Finds the dialog's controls by object name once, so the tests can address them by axis. The
// pointers belong to the dialog and end with it; a name that does not exist gives null.
struct GridlinesParts
{
    explicit GridlinesParts(QWidget const& dialog)
        : show(dialog.findChild<Toggle*>("show_gridlines")),
          slider(dialog.findChild<PixelThicknessSlider*>("thickness_slider")),
          generate(dialog.findChild<Button*>("generate_linework_button"))
    {
        // The order matches the components of the grid values, so index 2 is the z spacing
        // everywhere in these tests. For index 0 the names become "x_spacing_checkbox" and
        // "x_spacing_edit".
        char const* const axes[] = {"x", "y", "z", "w"};
        for (int i = 0; i < 4; ++i)
        {
            toggles[i] = dialog.findChild<Toggle*>(QString("%1_spacing_checkbox").arg(axes[i]));
            edits[i] = dialog.findChild<QCustomLineEdit*>(QString("%1_spacing_edit").arg(axes[i]));
        }
    }
    Toggle* show;
    PixelThicknessSlider* slider;
    Button* generate;
    Toggle* toggles[4];
    QCustomLineEdit* edits[4];
};
} // namespace

TEST_F(GeometryPanesTest, GridlinesShowTheMaterialsSpacingsOnlyWhileShown)
{
    change(material,
           [&]
           {
               // Four different spacings, so that a value shown in the wrong row would be noticed:
               // row i must show i + 1.
               material.setGridValues(Vector<4, double>(1.0, 2.0, 3.0, 4.0));
               material.setProperty(Material::PropertyCell(Material::GRID_LINE_MODE), std::uint32_t(0));
           });
    GridlinesDialog dialog(nullptr);
    EXPECT_EQ(dialog.parent(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Gridlines");
    GridlinesParts const parts(dialog);
    EXPECT_TRUE(dialog.findChild<QWidget*>("orientation_editor")->isHidden());
    ConstPointer<Unit> const coordinates = UnitManager::DefaultManager().unit(UnitCategory::COORDINATE);
    ASSERT_TRUE(coordinates);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parts.edits[i]->placeholderText().toStdString(),
                  GeometryPaneText(coordinates->axisNames[i].translation()) + " Spacing")
            << "named after the coordinate unit's axis " << i;
    dialog.setTarget(handle(material.uuid()));
    EXPECT_EQ(dialog.followedMaterial(), material.uuid());
    EXPECT_TRUE(dialog.isEnabled());

    EXPECT_FALSE(parts.show->isChecked());
    EXPECT_FALSE(parts.slider->isEnabled());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        // The spacings are stored, yet no toggle is checked: with the gridline mode at 0 the
        // dialog must not suggest that lines are drawn.
        EXPECT_FALSE(parts.toggles[i]->isChecked());
        EXPECT_FALSE(parts.toggles[i]->isEnabled());
    }

    change(material, [&] { material.setProperty(Material::PropertyCell(Material::GRID_LINE_MODE), std::uint32_t(1)); });
    EXPECT_TRUE(parts.show->isChecked());
    EXPECT_TRUE(parts.slider->isEnabled());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(parts.toggles[i]->isChecked());
        // Rows 0 to 2 are the coordinate axes. Row 3 shows its spacing and its edit is enabled,
        // but its toggle stays disabled until the material is coloured by channel, which the next
        // change does.
        EXPECT_EQ(parts.toggles[i]->isEnabled(), i < 3) << "the channel needs a material coloured by it";
        EXPECT_EQ(parts.edits[i]->text().toDouble(), i + 1.0);
        EXPECT_TRUE(parts.edits[i]->isEnabled());
    }
    change(material, [&] { material.setUVMode(UVType::DIFFUSE, Material::UVMode::COLOR_BY_CHANNEL); });
    EXPECT_TRUE(parts.toggles[3]->isEnabled());

    // Switching them off from the dialog disables what goes with them at once.
    GridlinesDialog untargeted(nullptr);
    // The helper is a temporary here, but the toggle it found belongs to the dialog and is still
    // there for the click.
    QTest::mouseClick(GridlinesParts(untargeted).show, Qt::LeftButton);
    EXPECT_TRUE(recorder->posted.empty()) << "nothing without a target";
    QTest::mouseClick(parts.show, Qt::LeftButton);
    ASSERT_EQ(recorder->posted.size(), 1u);
    ManagedDesignCommand const* const off = GeometryPaneManaged(recorder->posted[0]);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->kind(), ManagedDesignCommand::SET_MATERIAL_PROPERTY);
    EXPECT_FALSE(off->time_stamp.isValid());
    // The command has only been recorded at this point, so the dialog must have disabled these
    // controls by itself, without waiting for the material to change.
    EXPECT_FALSE(parts.show->isChecked());
    EXPECT_FALSE(parts.slider->isEnabled());
    for (Toggle const* toggle : parts.toggles)
        EXPECT_FALSE(toggle->isEnabled());
    run(recorder->posted[0]);
    // Taken only after run(), since a command that writes to the material should not meet a read
    // lock held by the test.
    RLock const lock = manager->readLock();
    EXPECT_EQ(material.getProperty<std::uint32_t>(Material::PropertyCell(Material::GRID_LINE_MODE)), 0u);
}

TEST_F(GeometryPanesTest, GridlinesContourToggleStoresNaNThenTheEditsValue)
{
    change(material,
           [&]
           {
               material.setGridValues(Vector<4, double>(1.0, 2.0, 3.0, 4.0));
               material.setProperty(Material::PropertyCell(Material::GRID_LINE_MODE), std::uint32_t(1));
           });
    GridlinesDialog dialog(nullptr);
    GridlinesParts const parts(dialog);
    dialog.setTarget(handle(material.uuid()));
    GeometryPaneShow(dialog);

    // Reads the values afresh under the lock at every call and returns a copy, so each check sees
    // what the last command stored.
    auto const grid = [&]
    {
        RLock const lock = manager->readLock();
        return material.gridValues();
    };
    // Switching z off stores a value that is not a number in component 2 and must leave the other
    // components alone.
    QTest::mouseClick(parts.toggles[2], Qt::LeftButton);
    ASSERT_EQ(recorder->posted.size(), 1u);
    ASSERT_EQ(recorder->posted[0]->target_ids.size(), 1u);
    EXPECT_EQ(recorder->posted[0]->target_ids[0], material.uuid());
    run(recorder->posted[0]);
    // Tested with isnan, because such a value is unequal to everything, itself included.
    EXPECT_TRUE(std::isnan(grid()[2]));
    EXPECT_EQ(grid()[0], 1.0);
    EXPECT_EQ(grid()[3], 4.0);
    EXPECT_FALSE(parts.edits[2]->isEnabled()) << "a switched-off spacing cannot be typed";
    EXPECT_EQ(parts.edits[2]->text().toDouble(), 3.0) << "and keeps its text";

    QTest::mouseClick(parts.toggles[2], Qt::LeftButton);
    // The record is not cleared between these clicks, so the command of the latest one is the last
    // in the list.
    run(recorder->posted.back());
    // The material itself no longer knew the 3 once the spacing was off; it comes back from the
    // text the edit had kept.
    EXPECT_EQ(grid()[2], 3.0);

    QTest::mouseClick(parts.toggles[2], Qt::LeftButton);
    run(recorder->posted.back());
    // The field is emptied by the program because it is disabled while the spacing is off and
    // would take no keys.
    parts.edits[2]->setText(QString());
    QTest::mouseClick(parts.toggles[2], Qt::LeftButton);
    run(recorder->posted.back());
    EXPECT_EQ(grid()[2], 1.0) << "an edit without a number gives 1";

    // A typed spacing is stored when the edit ends.
    GeometryPaneType(parts.edits[0], "2.5");
    run(recorder->posted.back());
    EXPECT_EQ(grid()[0], 2.5);
    GeometryPaneScreenshot(dialog, "gridlines_dialog.png");
}

// The dialog's target is the model, while the spacings are read from the model's material. Both
// kinds of command must go to the model, and only for spacings that are switched on.
TEST_F(GeometryPanesTest, GridlinesGenerateLineworkSendsOnlyTheCheckedSlicers)
{
    GridlinesDialog dialog(nullptr);
    GridlinesParts const parts(dialog);
    dialog.setTarget(handle(model.uuid()));
    struct Case
    {
        char const* what;
        Vector<4, double> spacing;
        std::vector<std::string> sent;
    };
    // A spacing that is not a number counts as switched off, the same value that the toggles
    // store.
    double const off = std::numeric_limits<double>::quiet_NaN();
    // The first three spacings share one slicing command and the fourth has a command of its own.
    // With x at 1 and the channel at 5, two commands are sent, the slices before the channel.
    Case const cases[] = {
        {"nothing checked", Vector<4, double>(off, off, off, off), {}},
        {"only the channel", Vector<4, double>(off, off, off, 5.0), {"channel"}},
        {"contours only", Vector<4, double>(off, off, 2.0, off), {"slices"}},
        {"both", Vector<4, double>(1.0, off, off, 5.0), {"slices", "channel"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The dialog is not rebuilt for each case: its toggles follow the material through the
        // manager's update. Colouring by channel is set every time, because the fourth toggle
        // depends on it.
        change(material,
               [&]
               {
                   material.setGridValues(c.spacing);
                   material.setProperty(Material::PropertyCell(Material::GRID_LINE_MODE), std::uint32_t(1));
                   material.setUVMode(UVType::DIFFUSE, Material::UVMode::COLOR_BY_CHANNEL);
               });
        recorder->posted.clear();
        QTest::mouseClick(parts.generate, Qt::LeftButton);
        std::vector<std::string> sent;
        for (DynamicPointer<DesignCommand> const& command : recorder->posted)
        {
            // Commands are named by their type and kind. Any that is neither of the two expected
            // becomes "other", so an extra command makes the comparison fail instead of going
            // unnoticed.
            if (dynamic_cast<ParameterSlicerCommand const*>(command.get()) != nullptr)
                sent.push_back("channel");
            else if (GeometryPaneManaged(command) != nullptr &&
                     GeometryPaneManaged(command)->kind() == ManagedDesignCommand::SLICE_INTO_POLYLINES)
                sent.push_back("slices");
            else
                sent.push_back("other");
            ASSERT_EQ(command->target_ids.size(), 1u);
            EXPECT_EQ(command->target_ids[0], model.uuid());
        }
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(GeometryPanesTest, GridlinesFollowTheReplacedRootMaterialAndTheSliderItsTargets)
{
    GridlinesDialog dialog(nullptr);
    GridlinesParts const parts(dialog);
    dialog.setTarget(handle(model.uuid()));
    // Given a model, the dialog follows the model's solid material. Given a material, as in the
    // tests above, it follows that one.
    EXPECT_EQ(dialog.followedMaterial(), material.uuid());

    Material replacement;
    {
        WLock const lock = manager->writeLock();
        replacement = model.createChildMaterial(PrimitiveProperty::SOLID, true);
        model.setMaterial(PrimitiveProperty::SOLID, replacement);
        // The time is set on the model, as the model is the object whose link changed; the dialog
        // has to learn of the new material through it.
        model.updateModifiedTime(Time::SystemTime());
    }
    manager->addMaterial(replacement);
    settle();
    ASSERT_NE(replacement.uuid(), material.uuid());
    EXPECT_EQ(dialog.followedMaterial(), replacement.uuid());

    // The new material's own updates reach the dialog; the old one's no longer do.
    change(replacement,
           [&] { replacement.setProperty(Material::PropertyCell(Material::GRID_LINE_MODE), std::uint32_t(1)); });
    EXPECT_TRUE(parts.show->isChecked());
    EXPECT_TRUE(parts.slider->isEnabled());

    // A new grid orientation goes to the gridline material alone, not to the targets.
    recorder->posted.clear();
    // The editor's signal is raised directly in place of a user turning the grid.
    emit dialog.findChild<OrientationEditor*>("orientation_editor")->edited();
    ASSERT_EQ(recorder->posted.size(), 1u);
    ManagedDesignCommand const* const orient = GeometryPaneManaged(recorder->posted[0]);
    ASSERT_NE(orient, nullptr);
    EXPECT_EQ(orient->kind(), ManagedDesignCommand::SET_TRANSFORM);
    ASSERT_EQ(orient->target_ids.size(), 1u);
    // The target is the model, but turning the grid must not turn the model, so the transform goes
    // to the material being followed.
    EXPECT_EQ(orient->target_ids[0], replacement.uuid());

    dialog.clearTargets();
    // The replacement's gridlines are still switched on, so the slider is disabled here only
    // because nothing is left for it to act on.
    EXPECT_FALSE(parts.slider->isEnabled()) << "no target left";

    // A target without a gridline material disables the whole dialog.
    dialog.setTarget(handle(geometry.uuid()));
    EXPECT_FALSE(dialog.isEnabled());
    // A geometry has no material to follow, and the id kept from the earlier target must be
    // dropped so that its updates no longer matter.
    EXPECT_EQ(dialog.followedMaterial(), UUID());
}

// --- Properties dialog ----------------------------------------------------------------------------------------

TEST_F(GeometryPanesTest, PropertiesDialogShowsTheGeometryGridlinesAndGroundPanes)
{
    Model ground_model = scene.createChild();
    {
        WLock const lock = manager->writeLock();
        // Built only for what its construction does to the model, whose properties then open with
        // the ground pane. The object itself is not needed afterwards.
        GroundSurface const ground(ground_model);
        (void)ground;
    }
    manager->addModel(ground_model);
    settle();

    DesignObjectDialog geometry_dialog(handle(geometry.uuid()), ShowPropertiesSettings(geometry.uuid(), PopupInfo()));
    ASSERT_FALSE(geometry_dialog.pages().isEmpty());
    EXPECT_NE(dynamic_cast<GeometryEditor*>(geometry_dialog.pages()[0]), nullptr);

    DesignObjectDialog material_dialog(handle(material.uuid()), ShowPropertiesSettings(material.uuid(), PopupInfo()));
    // Stays -1 when no page is a gridlines pane, and the assertion after the loop then stops the
    // test before the value is used as an index.
    int gridlines = -1;
    for (std::uint32_t i = 0; i < material_dialog.pages().size(); ++i)
        if (auto* const page = dynamic_cast<GridlinesDialog*>(material_dialog.pages()[i]))
        {
            gridlines = static_cast<int>(i);
            EXPECT_EQ(page->targetIDs().size(), 1u);
            EXPECT_EQ(page->followedMaterial(), material.uuid());
        }
    ASSERT_GE(gridlines, 0);
    // Every page before the gridlines has to be one of the material's editors, so the pane may not
    // move in front of them.
    for (int i = 0; i < gridlines; ++i)
        EXPECT_NE(dynamic_cast<Editor*>(material_dialog.pages()[static_cast<std::uint32_t>(i)]), nullptr)
            << "after the material's editors";
    // Pages and tabs share their numbering, so the page's index also finds its title.
    EXPECT_EQ(material_dialog.tabs()->tabText(gridlines), "Gridlines");

    DesignObjectDialog ground_dialog(handle(ground_model.uuid()),
                                     ShowPropertiesSettings(ground_model.uuid(), PopupInfo()));
    // Checked first, because reading page 0 of an empty list would not be valid.
    ASSERT_FALSE(ground_dialog.pages().isEmpty());
    auto* const ground_pane = dynamic_cast<GroundSurfaceEditor*>(ground_dialog.pages()[0]);
    ASSERT_NE(ground_pane, nullptr);
    EXPECT_EQ(ground_pane->windowTitle(), "Ground");
}
