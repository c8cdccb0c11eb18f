// The information panel of selected objects: its empty state, the single- and several-target views, the
// figures of linework and meshes (volume and area from the panel's thread), the material mode buttons and
// what it collects from the targets' geometry.
#include "KALTO/Properties/DesignWidget.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/Properties/ColorByValueWidget.h"
#include "KALTO/Properties/DesignObjectStringWidget.h"
#include "KALTO/Properties/MaterialPropertySlider.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
// Type of the position column that addShape creates. Each row has to hold three doubles, because
// addShape writes the components 0, 1 and 2 of every vertex into it.
constexpr TypeInfo PanelDouble3{24, 8, 3, true, false, true};
// A whole minute, so that times a few seconds later fall in the same minute.
constexpr std::uint64_t PanelMinute = 1699999980ull * 1000000000ull;

std::string PanelText(QString const& text)
{
    return text.toStdString();
}

// Built from pointer and size, so a text holding a null character is compared whole instead of
// being cut there.
std::string PanelText(String const& text)
{
    return std::string(text.c_str(), text.size());
}

/// Keeps the posted commands and the property requests instead of opening dialogs.
class PanelRecordingManager : public QTModelManager
{
  public:
    // Notes the command as "kind:params" and then passes it to the base class, so it still takes
    // its normal route through the manager. A command of another type is noted as "?", which keeps
    // one entry in both lists for each call.
    void postCommand(DynamicPointer<DesignCommand> const& command) override
    {
        auto const* managed = dynamic_cast<ManagedDesignCommand const*>(command.get());
        posted.push_back(managed == nullptr ? std::string("?")
                                            : std::to_string(managed->kind()) + ":" + PanelText(managed->params()));
        posted_targets.push_back(command->target_ids);
        QTModelManager::postCommand(command);
    }
    // Unlike postCommand this does not call the base class: a request for the properties ends here
    // and leaves only the id.
    void ShowProperties(ShowPropertiesSettings const& settings) override { shown.push_back(settings.id); }

    std::vector<std::string> posted;
    // Runs parallel to posted: entry i holds the target ids of the command described in posted[i].
    std::vector<Buffer<UUID>> posted_targets;
    std::vector<UUID> shown;
};

// Gives the expected text for a command in the same "kind:params" form that
// PanelRecordingManager::postCommand records. The two must change together, or the comparisons in
// the tests fail. Pass only a ManagedDesignCommand, since the result of the cast is used directly.
std::string DescribePanelCommand(DynamicPointer<DesignCommand> const& command)
{
    auto const* managed = dynamic_cast<ManagedDesignCommand const*>(command.get());
    return std::to_string(managed->kind()) + ":" + PanelText(managed->params());
}

/// The panel's widgets, found by their object names.
struct PanelParts
{
    // findChild searches all levels below the panel and matches both name and type, so a widget
    // that is renamed or gets another class yields null here. The panel keeps ownership: the
    // pointers are good only while it lives.
    explicit PanelParts(DesignWidget& panel)
        : name_line_edit(panel.findChild<DesignObjectStringWidget*>("name_line_edit")),
          created_value(panel.findChild<QLabel*>("created_value")),
          vertex_count_value(panel.findChild<QLabel*>("vertex_count_value")),
          volume_value(panel.findChild<QLabel*>("volume_value")),
          surface_area_value(panel.findChild<QLabel*>("surface_area_value")),
          length_label(panel.findChild<QLabel*>("length_label")),
          length_value(panel.findChild<QLabel*>("length_value")),
          heading_value(panel.findChild<QLabel*>("heading_value")),
          incline_value(panel.findChild<QLabel*>("incline_value")),
          horz_length_value(panel.findChild<QLabel*>("horz_length_value")),
          thickness_label(panel.findChild<QLabel*>("thickness_label")),
          thickness_slider(panel.findChild<PixelThicknessSlider*>("thickness_slider")),
          active_material_group(panel.findChild<QWidget*>("active_material_group")),
          custom_display_settings(panel.findChild<QWidget*>("custom_display_settings")),
          measurement_info(panel.findChild<QWidget*>("measurement_info")),
          color_by_widget(panel.findChild<ColorByValueWidget*>("color_by_widget")),
          by_layer_material(panel.findChild<Button*>("by_layer_material")),
          custom_material(panel.findChild<Button*>("custom_material")),
          popup_settings_button(panel.findChild<Button*>("popup_settings_button")),
          main_layout(panel.findChild<QBoxLayout*>("main_layout"))
    {
    }
    DesignObjectStringWidget* name_line_edit;
    QLabel* created_value;
    QLabel* vertex_count_value;
    QLabel* volume_value;
    QLabel* surface_area_value;
    QLabel* length_label;
    QLabel* length_value;
    QLabel* heading_value;
    QLabel* incline_value;
    QLabel* horz_length_value;
    QLabel* thickness_label;
    PixelThicknessSlider* thickness_slider;
    QWidget* active_material_group;
    QWidget* custom_display_settings;
    QWidget* measurement_info;
    ColorByValueWidget* color_by_widget;
    Button* by_layer_material;
    Button* custom_material;
    Button* popup_settings_button;
    QBoxLayout* main_layout;
};

class DesignWidgetTest : public ModelManagerTest
{
  protected:
    // The base fixture is set up first, then its manager is replaced by the recording one. That
    // has to happen before the scene is added, so that the scene and every model made later belong
    // to the manager the panels are given. Distance units are set to metric only when none is
    // chosen yet, which keeps an existing choice.
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        manager = std::make_unique<PanelRecordingManager>();
        // A second, typed pointer to the object that manager owns. It must not be deleted and is
        // stale once manager is replaced.
        recorder = static_cast<PanelRecordingManager*>(manager.get());
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        settle();
    }

    /// A model of the geometry type holding the points, joined by the indices (none: no primitives).
    Model addShape(GeometryType type, std::vector<Vector<3, double>> const& points,
                   std::vector<std::uint32_t> const& indices = {})
    {
        // Held until the function returns, so creating the model, filling its geometry and adding
        // it to the manager happen under one write lock. Callers must therefore call this outside
        // their own lock blocks, as the tests here do.
        WLock const lock = manager->writeLock();
        Model model = scene.createChild();
        Geometry geometry = model.createChildGeometry();
        geometry.setGeometryType(type);
        geometry.setVertexSize(std::uint32_t(points.size()));
        if (!points.empty())
        {
            // The rows of this geometry begin at vertexOffset(), so point i goes to row
            // vertexOffset() + i and not to row i. With no points the column is not created at
            // all.
            TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, PanelDouble3);
            for (std::uint32_t i = 0; i < points.size(); ++i)
                for (std::uint32_t c = 0; c < 3; ++c)
                    positions.set(geometry.vertexOffset() + i, c, points[i][c]);
        }
        // Point shapes pass no indices and skip this step, leaving the geometry with vertices
        // only.
        if (!indices.empty())
        {
            Buffer<std::uint32_t> index;
            for (std::uint32_t i : indices)
                index.add(i);
            geometry.setIndices(index);
        }
        manager->addModel(model);
        return model;
    }

    // Two vertices joined by a single index pair. The tests use the ends (0,0,0) and (3,4,0)
    // because the length is then exactly 5.
    Model addLine(Vector<3, double> from, Vector<3, double> to)
    {
        return addShape(GeometryType::LINEWORK, {from, to}, {0u, 1u});
    }

    /// A closed unit cube, its enclosed volume 1 and its area 6.
    Model addCube()
    {
        std::vector<Vector<3, double>> corners;
        // The bits of i give the corner: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 is binary
        // 101 and so lies at (1, 0, 1). The index list below relies on this numbering.
        for (int i = 0; i < 8; ++i)
            corners.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
        // Twelve triangles, two for each side of the cube, all wound counter-clockwise seen from
        // outside. Triangle 0, 2, 1 for instance has its normal along -z, away from the cube. Keep
        // the winding uniform when editing: a volume summed from signed triangle parts would come
        // out wrong with one of them turned round.
        std::vector<std::uint32_t> const faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        return addShape(GeometryType::TRIANGLES, corners, faces);
    }

    // Adds a material for the given primitive as a child of the model. It takes the write lock
    // itself, and callers run settle() afterwards before they build a panel.
    Material addMaterial(Model const& model, PrimitiveProperty primitive)
    {
        WLock const lock = manager->writeLock();
        Material material = model.createChildMaterial(primitive, false);
        manager->addMaterial(material);
        return material;
    }

    // Replaces the panel's targets and refreshes it. The targets are exchanged under the lock on
    // volumePending, so another holder of that lock cannot see a half-filled list; the inner block
    // releases it before updateFromTargets runs.
    void show(DesignWidget& panel, std::vector<Model> const& models)
    {
        {
            WLock const lock(&panel.volumePending);
            panel.targets.clear();
            for (Model const& model : models)
                panel.targets.add(model.uuid());
        }
        panel.updateFromTargets();
    }

    static void SavePanelShot(DesignWidget& panel, char const* name)
    {
        // Takes the larger value for each side: a size hint of 400x200 becomes 520x200. The panel
        // need not be shown, since grab() renders it offscreen.
        panel.resize(panel.sizeHint().expandedTo(QSize(520, 160)));
        // The directory is created first because saving an image does not create it. The file name
        // is appended as it stands, so the macro has to end in a separator for the picture to land
        // inside.
        QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
        EXPECT_TRUE(panel.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
    }

    PanelRecordingManager* recorder = nullptr;
    Scene scene;
};
} // namespace

TEST_F(DesignWidgetTest, WithoutTargetsThePanelShowsDashesAndHidesItsSections)
{
    DesignWidget panel(manager.get());
    PanelParts const form(panel);
    EXPECT_EQ(PanelText(form.name_line_edit->text()), "-");
    EXPECT_EQ(PanelText(form.created_value->text()), "-");
    EXPECT_EQ(PanelText(form.vertex_count_value->text()), "-");
    // The panel itself is never shown in this test, so isVisible() would be false for every child
    // and prove nothing. isHidden() tells whether the widget itself is hidden. The casts give the
    // list one common pointer type.
    for (QWidget* hidden : {static_cast<QWidget*>(form.volume_value), static_cast<QWidget*>(form.surface_area_value),
                            static_cast<QWidget*>(form.length_value), static_cast<QWidget*>(form.thickness_slider),
                            static_cast<QWidget*>(form.thickness_label), form.active_material_group,
                            static_cast<QWidget*>(form.color_by_widget), form.measurement_info})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_TRUE(panel.isHorizontalLayout());
    panel.setHorizontalLayout(false);
    EXPECT_EQ(form.main_layout->direction(), QBoxLayout::TopToBottom);
    EXPECT_EQ(form.main_layout->spacing(), 0);
    panel.setHorizontalLayout(true);
    EXPECT_EQ(form.main_layout->direction(), QBoxLayout::LeftToRight);

    // A target that cannot be found empties the panel.
    {
        WLock const lock(&panel.volumePending);
        // A freshly created id belongs to no model of the manager, which stands for a target that
        // has since disappeared.
        panel.targets.add(UUID::CreateUUID());
    }
    panel.updateFromTargets();
    EXPECT_EQ(PanelText(form.created_value->text()), "-");
    // The refresh also drops the unknown id from the targets, rather than merely showing dashes
    // for it.
    EXPECT_EQ(panel.targets.size(), 0u);
}

TEST_F(DesignWidgetTest, SeveralTargetsShowTheirCountAndTheSharedCreationMinute)
{
    Model const a = addShape(GeometryType::POINTS, {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
    Model const b = addShape(GeometryType::POINTS, {{2.0, 0.0, 0.0}});
    Model const c = addShape(GeometryType::POINTS, {{3.0, 0.0, 0.0}});
    {
        WLock const lock = manager->writeLock();
        // The offsets 5 s and 40 s stay within the minute of PanelMinute, while 65 s falls in the
        // next one. So a and b share a displayed creation time, and adding c breaks it.
        a.setProperty(8u, Time(PanelMinute + 5'000'000'000ull));
        b.setProperty(8u, Time(PanelMinute + 40'000'000'000ull));
        c.setProperty(8u, Time(PanelMinute + 65'000'000'000ull));
    }
    settle();
    String const minute = Time(PanelMinute).toString(true, "MMM-DD HH:mm");

    DesignWidget panel(manager.get());
    PanelParts const form(panel);
    show(panel, {a, b});
    EXPECT_EQ(PanelText(form.created_value->text()), PanelText(minute));
    // The vertices are summed over the targets: two points in a and one in b.
    EXPECT_EQ(PanelText(form.vertex_count_value->text()), "3");
    EXPECT_EQ(PanelText(form.name_line_edit->text()), "Selection(2)");

    show(panel, {a, b, c});
    EXPECT_EQ(PanelText(form.created_value->text()), "-") << "another minute";
    EXPECT_EQ(PanelText(form.created_value->toolTip()), "-");
    EXPECT_EQ(PanelText(form.name_line_edit->text()), "Selection(3)");
    EXPECT_TRUE(form.active_material_group->isHidden());
    // With several targets the name field is bound to no object, so its "Selection(3)" is display
    // text and not the name of a model.
    EXPECT_TRUE(form.name_line_edit->target().isNull());
    SavePanelShot(panel, "design_widget_selection.png");

    // Text the user is typing is left alone.
    panel.show();
    // The field can only take the focus in an active window, and the focus may arrive after some
    // events, hence the wait below before typing.
    QApplication::setActiveWindow(&panel);
    form.name_line_edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&form]() { return form.name_line_edit->hasFocus(); }, 2000));
    // Selects the present text so that the typing replaces it; otherwise "typed" would be added to
    // "Selection(3)".
    QTest::keyClick(form.name_line_edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form.name_line_edit, "typed");
    // Without the focus this refresh would write "Selection(2)" into the field, as it did at the
    // start of the test.
    show(panel, {a, b});
    EXPECT_EQ(PanelText(form.name_line_edit->text()), "typed");
}

TEST_F(DesignWidgetTest, OneTargetShowsItsNameTimeAndMaterialSection)
{
    Model const line = addLine({0.0, 0.0, 0.0}, {3.0, 4.0, 0.0});
    // The thickness slider and the material buttons checked below depend on this material; the
    // plain points of the previous test leave the material section hidden.
    addMaterial(line, PrimitiveProperty::SOLID);
    {
        WLock const lock = manager->writeLock();
        line.setProperty(DesignProperty::NAME, "Fence");
        line.setProperty(8u, Time(PanelMinute));
    }
    settle();
    DesignWidget panel(manager.get());
    PanelParts const form(panel);
    show(panel, {line});
    EXPECT_EQ(PanelText(form.name_line_edit->text()), "Fence");
    EXPECT_EQ(PanelText(form.created_value->text()), PanelText(Time(PanelMinute).toString(true, "MMM-DD HH:mm")));
    EXPECT_EQ(PanelText(form.created_value->toolTip()),
              PanelText(Time(PanelMinute).toString(true, "YYYY-MM-DD HH:mm:ss")));
    EXPECT_FALSE(form.active_material_group->isHidden());
    EXPECT_FALSE(form.thickness_slider->isHidden()) << "linework with a material of its own";
    EXPECT_FALSE(form.custom_display_settings->isHidden());
    SavePanelShot(panel, "design_widget_single.png");

    QTest::mouseClick(form.custom_material, Qt::LeftButton);
    ASSERT_EQ(recorder->posted.size(), 1u);
    // Comparing with a command built by the same factory checks kind and parameters at once,
    // without spelling out their encoding here.
    EXPECT_EQ(recorder->posted[0], DescribePanelCommand(ManagedDesignCommand::SetModelMaterialMode(
                                       PrimitiveProperty::SOLID, MaterialMode::CUSTOM)));
    ASSERT_EQ(recorder->posted_targets[0].size(), 1u);
    EXPECT_EQ(recorder->posted_targets[0][0], line.uuid());

    // Puts the button into the checked state by code, so the next click has something to undo.
    // This posts no command: the count after that click is 2, one for each mouse click.
    form.custom_material->setChecked(true);
    QTest::mouseClick(form.by_layer_material, Qt::LeftButton);
    EXPECT_FALSE(form.custom_material->isChecked()) << "the two modes exclude each other";
    ASSERT_EQ(recorder->posted.size(), 2u);
    EXPECT_EQ(recorder->posted[1], DescribePanelCommand(ManagedDesignCommand::SetModelMaterialMode(
                                       PrimitiveProperty::SOLID, MaterialMode::BY_LAYER)));

    QTest::mouseClick(form.popup_settings_button, Qt::LeftButton);
    ASSERT_EQ(recorder->shown.size(), 1u);
    EXPECT_EQ(recorder->shown[0], line.uuid());
}

TEST_F(DesignWidgetTest, LineworkShowsTheSummedDistanceAndAZeroDirectionHasNoHeading)
{
    Model const out = addLine({0.0, 0.0, 0.0}, {3.0, 4.0, 0.0});
    // Points exactly opposite to the first line. The lengths add up to 5 + 5 = 10, but the
    // directions (3,4,0) and (-3,-4,0) cancel to zero, which leaves no heading or incline to show.
    Model const back = addLine({0.0, 0.0, 0.0}, {-3.0, -4.0, 0.0});
    settle();
    DesignWidget panel(manager.get());
    PanelParts const form(panel);
    show(panel, {out, back});
    ConstPointer<Unit> const distance = UnitManager::DefaultManager().unit(UnitCategory::DISTANCE);
    EXPECT_EQ(PanelText(form.length_label->text()), "Distance");
    EXPECT_EQ(PanelText(form.length_value->text()), PanelText(distance->convertToString(10.0, true, 2, 2, 4, true, 0)));
    // Both lines lie in the plane z = 0, so the horizontal length equals the full length.
    EXPECT_EQ(PanelText(form.horz_length_value->text()),
              PanelText(distance->convertToString(10.0, true, 2, 2, 4, true, 0)));
    EXPECT_EQ(PanelText(form.heading_value->text()), "-");
    EXPECT_EQ(PanelText(form.incline_value->text()), "-");
    EXPECT_FALSE(form.length_value->isHidden());
    EXPECT_TRUE(form.volume_value->isHidden());
    EXPECT_TRUE(form.surface_area_value->isHidden());
    EXPECT_TRUE(form.measurement_info->isHidden()) << "computed, never shown";

    // One line alone has a direction other than zero, so a heading appears again.
    show(panel, {out});
    EXPECT_NE(PanelText(form.heading_value->text()), "-");

    // A change of the distance unit refreshes the panel in the new unit.
    UnitManager& units = UnitManager::DefaultManager();
    ConstPointer<Unit> const feet = units.unit(String("feet"));
    ASSERT_NE(feet.get(), nullptr);
    units.setUnit(UnitCategory::DISTANCE, feet);
    // Read straight after the unit changes, with no event processing in between: the panel has to
    // refresh within setUnit itself.
    std::string const in_feet = PanelText(form.length_value->text());
    // The unit manager is shared with the other tests, so the former unit is restored before the
    // text is checked. The second check then shows that the panel followed the change back as
    // well.
    units.setUnit(UnitCategory::DISTANCE, distance);
    EXPECT_EQ(in_feet, PanelText(feet->convertToString(5.0, true, 2, 2, 4, true, 0)));
    EXPECT_EQ(PanelText(form.length_value->text()), PanelText(distance->convertToString(5.0, true, 2, 2, 4, true, 0)));
}

TEST_F(DesignWidgetTest, AMeshShowsMarkedFiguresUntilTheThreadPostsNewOnes)
{
    Model const cube = addCube();
    {
        WLock const lock = manager->writeLock();
        // Volume figures are asked for per geometry: in the collecting test below, volumeShown is
        // expected only where this flag is set.
        cube.getGeometry().setProperty(Geometry::volume_flag_cell, true);
    }
    settle();
    DesignWidget panel(manager.get());
    PanelParts const form(panel);
    show(panel, {cube});
    // The star marks a figure that is not up to date. Nothing has been computed for this panel
    // yet, so a dash stands in front of it.
    EXPECT_EQ(PanelText(form.volume_value->text()), "-*");
    EXPECT_EQ(PanelText(form.surface_area_value->text()), "-*");
    EXPECT_FALSE(form.volume_value->isHidden());
    EXPECT_TRUE(form.length_value->isHidden());

    ConstPointer<Unit> const volume = UnitManager::DefaultManager().unit(UnitCategory::VOLUME);
    ConstPointer<Unit> const area = UnitManager::DefaultManager().unit(UnitCategory::SURFACE_AREA);
    // A finished figure ends in a space where the star would be. The space belongs to the expected
    // text, and an exact comparison fails without it.
    std::string const volume_text = PanelText(volume->convertToString(1.0, true, 2, 2, 4, true, 0)) + " ";
    std::string const area_text = PanelText(area->convertToString(6.0, true, 2, 2, 4, true, 0)) + " ";
    // qWaitFor keeps the event loop running, which lets figures posted from the thread reach the
    // labels. A plain sleep would block them. The area is checked afterwards without a second
    // wait, so both figures must have arrived together.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return PanelText(form.volume_value->text()) == volume_text; }, 5000))
        << PanelText(form.volume_value->text());
    EXPECT_EQ(PanelText(form.surface_area_value->text()), area_text);

    // A later refresh shows the last figures marked until the next pass.
    show(panel, {cube});
    // Takes off the trailing space and puts the star in its place: the old figure is kept, now
    // marked as outdated.
    EXPECT_EQ(PanelText(form.volume_value->text()), volume_text.substr(0, volume_text.size() - 1) + "*");
}

TEST_F(DesignWidgetTest, DestroyingThePanelDuringAPassReturnsAndShowsNothingAfterwards)
{
    Model const cube = addCube();
    settle();
    // Round 0 deletes the panel right after its refresh, when a pass may be waiting or running.
    // Round 1 first waits for an unmarked figure and so reaches the pause between passes.
    for (int round = 0; round < 2; ++round)
    {
        // Created with new so that the test decides the moment of destruction. The destructor has
        // to come back by itself; if it waited for a thread that does not stop, the test would
        // hang here.
        auto* panel = new DesignWidget(manager.get());
        show(*panel, {cube});
        if (round == 1)
        {
            // The thread sleeps between passes: the wait ends on the stop request.
            QLabel* value = PanelParts(*panel).volume_value;
            EXPECT_TRUE(QTest::qWaitFor([value]() { return !value->text().endsWith('*'); }, 5000));
        }
        delete panel;
        // Runs events still queued after the deletion, so that anything sent on behalf of the
        // deleted panel would show up in this round.
        QCoreApplication::processEvents();
    }
}

TEST_F(DesignWidgetTest, PropertiesAreCollectedFromTheTargetsGeometry)
{
    Model const points = addShape(GeometryType::POINTS, {{0.0, 0.0, 0.0}});
    Model const lines = addLine({0.0, 0.0, 0.0}, {1.0, 0.0, 0.0});
    Model const mesh = addCube();
    Model const wire = addCube();
    Material const wire_material = addMaterial(wire, PrimitiveProperty::LINES);
    Material const wire_faces = addMaterial(wire, PrimitiveProperty::SOLID);
    Model const sided = addCube();
    Material const sided_material = addMaterial(sided, PrimitiveProperty::SOLID);
    Model const solid = addCube();
    Model const hidden = addCube();
    Model const unbuilt = addShape(GeometryType::POINTS, {{0.0, 0.0, 0.0}});
    {
        WLock const lock = manager->writeLock();
        wire_material.setProperty(Material::PropertyCell(Material::WIREFRAME), true);
        // The only thickness in the wireframe case comes from this LINES material, hence the
        // expected sum of 3.0 over a count of 1.0.
        wire_material.setProperty(Material::PropertyCell(Material::PIXEL_THICKNESS), 3.0f);
        // The faces are drawn with the solid material: its flag makes the surface a wireframe.
        wire_faces.setProperty(Material::PropertyCell(Material::WIREFRAME), true);
        sided_material.setProperty(Material::PropertyCell(Material::TWO_SIDED), true);
        solid.getGeometry().makeClosedSolid(true);
        mesh.getGeometry().setProperty(Geometry::volume_flag_cell, true);
        hidden.updateVisible(false);
        unbuilt.getGeometry().setProperty(DesignProperty::BUILD, false);
    }
    settle();

    using P = DesignWidget::PropertiesStruct;
    struct Case
    {
        char const* name;
        std::vector<Model> models;
        P expected;
    };
    // Starts from a default PropertiesStruct and changes only what the case names, so every flag
    // left out is expected to keep its default.
    auto make = [](auto fill)
    {
        P p;
        fill(p);
        return p;
    };
    std::vector<Case> const cases = {
        {"points", {points}, make([](P& p) { p.hasPointVertices = p.points_shown = true; })},
        {"lines", {lines}, make([](P& p) { p.hasLineVertices = p.linesShown = true; })},
        {"mesh",
         {mesh},
         make(
             [](P& p)
             {
                 // volumeShown is expected here and not for the wireframe, two-sided or closed
                 // cubes, because only this geometry carries the volume flag.
                 p.hasMeshVertices = p.meshShown = p.volumeShown = p.not_wireframe = p.two_sided_available = true;
                 p.closed_solid = false;
             })},
        {"wireframe",
         {wire},
         make(
             [](P& p)
             {
                 p.hasMeshVertices = p.meshShown = p.meshLinesShown = p.wireframe = p.two_sided_available = true;
                 p.closed_solid = false;
                 p.thickness_sum = 3.0;
                 p.thickness_count = 1.0;
             })},
        {"two-sided",
         {sided},
         make(
             [](P& p)
             {
                 p.hasMeshVertices = p.meshShown = p.not_wireframe = p.two_sided_available = p.two_sided = true;
                 p.closed_solid = false;
             })},
        {"closed solid",
         {solid},
         make(
             [](P& p)
             {
                 p.hasMeshVertices = p.meshShown = p.not_wireframe = p.two_sided_available = true;
                 // closed_solid is left at its default when the only mesh is closed, while any
                 // open mesh among the targets turns it off. any_closed_solid needs just one
                 // closed mesh; the mixed case with solid and mesh therefore expects it true and
                 // closed_solid false.
                 p.any_closed_solid = true;
             })},
        {"hidden model", {hidden}, make([](P& p) { p.hasMeshVertices = true; })},
        {"geometry not built", {unbuilt}, make([](P& p) { p.hasPointVertices = true; })},
        {"mixed",
         {points, solid, mesh},
         make(
             [](P& p)
             {
                 // The flags of the targets are combined: the points bring the point flags, the
                 // cubes the mesh flags, and the flagged mesh alone brings volumeShown.
                 p.hasPointVertices = p.points_shown = p.hasMeshVertices = p.meshShown = p.volumeShown = true;
                 p.not_wireframe = p.two_sided_available = p.any_closed_solid = true;
                 p.closed_solid = false;
             })},
    };
    DesignWidget panel(manager.get());
    for (Case const& c : cases)
    {
        {
            // Fills the targets as show() does but without the refresh, so that collectProperties
            // is tested on its own and the widgets play no part.
            WLock const lock(&panel.volumePending);
            panel.targets.clear();
            for (Model const& model : c.models)
                panel.targets.add(model.uuid());
        }
        // A new struct for each case, so nothing collected for the previous targets carries over
        // into the comparison.
        P collected;
        panel.collectProperties(collected);
        EXPECT_TRUE(collected == c.expected) << c.name;
        EXPECT_EQ(collected.has_faces(), collected.hasMeshVertices) << c.name;
        EXPECT_EQ(collected.faces_shown(), collected.meshShown) << c.name;
    }
}

TEST_F(DesignWidgetTest, TheMaterialSectionFollowsItsMaterialEditedThroughTheMaterial)
{
    // The material editor writes the material itself: the panel shows the model and follows all the same.
    Model const cube = addCube();
    Material const material = addMaterial(cube, PrimitiveProperty::SOLID);
    settle();
    DesignWidget panel(manager.get());
    PanelParts const form(panel);
    show(panel, {cube});
    auto* const material_widget = panel.findChild<MaterialWidget*>("material_widget");
    ASSERT_NE(material_widget, nullptr);
    // Searched without a name, so this is the first combo box found in the material widget.
    // Placing another one before it would change what the test reads.
    auto* const combo = material_widget->findChild<QCustomComboBox*>();
    ASSERT_NE(combo, nullptr);
    auto* const minimum = form.color_by_widget->findChild<QCustomLineEdit*>("min_value_line_edit");
    ASSERT_NE(minimum, nullptr);

    // The commands go to the object of the material, not to that of the cube the panel shows. The
    // panel therefore has to notice a change to something that is not among its targets.
    DynamicPointer<QTDesignObject> const edited = manager->getQTObject(material.uuid());
    // Component 2 of the position is z. The same string is sent with the command and expected in
    // the combo box at the end.
    String const height = DesignParameter(VertexProperty::POSITION, 2).stringID();
    edited->postCommand(ManagedDesignCommand::ColorByChannel(height));
    auto* value = new ManagedDesignCommand(ManagedDesignCommand::SET_MATERIAL_PROPERTY);
    // The parameters are the property name and the value, separated by a bar.
    value->setParams("minimum_value|99.5");
    edited->postCommand(DynamicPointer<DesignCommand>(value));
    settle();
    {
        RLock const lock = manager->readLock();
        // Makes sure the command has reached the material first. If the widget check below then
        // fails, the fault lies in the panel's refresh and not in the command.
        ASSERT_EQ(material.getUVMode(UVType::DIFFUSE), Material::UVMode::COLOR_BY_CHANNEL);
    }
    EXPECT_EQ(PanelText(combo->getValue()), PanelText(height));
    EXPECT_DOUBLE_EQ(minimum->getValue<double>(), 99.5);
}
