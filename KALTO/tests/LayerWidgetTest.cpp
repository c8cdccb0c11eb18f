// The working-layer chooser: its combo, the selection that makes a layer current, List and Add New.
#include "KALTO/Library/LayerWidget.h"

#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Properties/DesignObjectVisibleButton.h"
#include "KALTO/Properties/PropertiesButton.h"
#include "KALTO/SceneTree/LayerModel.h"
#include "KALTO/Tables/LayerTable.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

// Fixture with one active site and two layers, A and B, behind a visible chooser. The combo's rows
// are therefore 0 for no layer, 1 for A and 2 for B, and the index checks below depend on that
// order.
class LayerWidgetTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        site = Scene{TranslatedString("Site")};
        Project const project(site);
        manager->addScene(site, false);
        manager->setActiveProject(site.uuid());
        a = manager->createLayer(site, TranslatedString("A"));
        b = manager->createLayer(site, TranslatedString("B"));
        // The layers are settled before the widget exists, so the combo is filled from the start
        // and no test has to wait for its first rows.
        settle();
        widget = std::make_unique<LayerWidget>(manager.get(), nullptr);
        widget->resize(240, 180);
        widget->show();
        combo = widget->findChild<QCustomComboBox*>("layer_dropdown");
        // A fatal failure in SetUp makes the test body be skipped, so the tests can use combo
        // without checking it for null.
        ASSERT_NE(combo, nullptr);
    }

    void TearDown() override
    {
        // The widget was built on the manager's raw pointer, so it has to be destroyed before the
        // base class tears down. The combo pointer dangles from here on.
        widget.reset();
        ModelManagerTest::TearDown();
    }

    /// A model of the site on the layer (none: no layer).
    UUID modelOn(Model const& layer)
    {
        Model const model = site.createChild();
        // An invalid layer, as in modelOn(Model()), skips the assignment and leaves the object
        // loose. The layer is set before the model is added, so the manager receives it complete.
        if (layer.isValid())
            model.setLayer(layer);
        manager->addModel(model);
        return model.uuid();
    }

    // Having no current layer becomes a null UUID, so tests can compare against UUID() without
    // handling a null pointer.
    UUID current() const { return widget->currentLayer() ? widget->currentLayer()->id() : UUID(); }

    template <class T> T* child(char const* name) const { return widget->findChild<T*>(name); }

    Scene site;
    Model a;
    Model b;
    std::unique_ptr<LayerWidget> widget;
    // A child of the widget, not owned by the fixture.
    QCustomComboBox* combo = nullptr;
};

TEST_F(LayerWidgetTest, TheFormHoldsItsNamedWidgetsAndTexts)
{
    for (char const* name : {"widget", "layers_label"})
        EXPECT_NE(widget->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_NE(child<MaterialWidget>("material_properties"), nullptr);
    EXPECT_NE(child<DesignObjectVisibleButton>("layer_show_button"), nullptr);
    EXPECT_NE(child<PropertiesButton>("properties_button"), nullptr);
    EXPECT_NE(child<Button>("full_menu_button"), nullptr);
    EXPECT_NE(child<Button>("add_new_layer"), nullptr);
    EXPECT_EQ(widget->windowTitle(), "Layers");
    EXPECT_EQ(child<QLabel>("layers_label")->text(), "Current Layer");
    EXPECT_TRUE(child<QLabel>("layers_label")->font().bold());
    EXPECT_EQ(child<Button>("properties_button")->toolTip(), "Adjust the properties of this layer.");
    EXPECT_EQ(child<Button>("full_menu_button")->toolTip(),
              "Show table containing all layers currently in the project");
    EXPECT_EQ(combo->count(), 3) << "no layer, then A and B";
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(LayerWidgetTest, PickingInTheComboMakesTheLayerCurrentAndRowZeroClearsIt)
{
    QSignalSpy changed(widget.get(), &LayerWidget::currentLayerChangedSignal);
    combo->setFocus();
    // Each key press is a pick of its own: row 0 to 1 makes A current, row 1 to 2 makes B current.
    // That gives two signals, and Home below adds the third.
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(current(), b.uuid());
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(changed.count(), 2);
    // The material editor, the properties button and the visibility button have to follow the same
    // layer as the widget, and all three are emptied again when row 0 is picked.
    EXPECT_EQ(child<MaterialWidget>("material_properties")->target(), widget->currentLayer());
    EXPECT_EQ(child<PropertiesButton>("properties_button")->target(), widget->currentLayer());
    EXPECT_EQ(child<DesignObjectVisibleButton>("layer_show_button")->targetIDs(), Buffer<UUID>{b.uuid()});
    EXPECT_TRUE(SaveScreenshot(*widget, "layer_widget.png"));

    QTest::keyClick(combo, Qt::Key_Home);
    EXPECT_EQ(current(), UUID());
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(child<MaterialWidget>("material_properties")->target());
    EXPECT_FALSE(child<PropertiesButton>("properties_button")->target());
    EXPECT_TRUE(child<DesignObjectVisibleButton>("layer_show_button")->targetIDs().isEmpty());
}

TEST_F(LayerWidgetTest, SettingTheCurrentLayerAgainChangesNothing)
{
    QSignalSpy changed(widget.get(), &LayerWidget::currentLayerChangedSignal);
    widget->setCurrentLayer(a.uuid());
    EXPECT_EQ(combo->currentIndex(), 1);
    // Moves the combo from code without picking, so A stays current while the combo shows B.
    // Setting A again then has to return early, because a refresh would put the combo back on row
    // 1.
    combo->setCurrentIndex(2);
    widget->setCurrentLayer(a.uuid());
    EXPECT_EQ(combo->currentIndex(), 2) << "the widget was not refreshed";
    EXPECT_EQ(changed.count(), 0) << "only the user's pick announces a change";
    // A second way to change the current layer, starting from the manager instead of the widget.
    manager->setActiveLayer(b.uuid());
    EXPECT_EQ(current(), b.uuid()) << "the manager's active layer becomes current";
}

TEST_F(LayerWidgetTest, ASelectionOnOneLayerMakesItCurrent)
{
    // Three objects on A, one on B and one on no layer are enough to build every mix in the table
    // below.
    UUID const a1 = modelOn(a), a2 = modelOn(a), a3 = modelOn(a), b1 = modelOn(b);
    UUID const loose = modelOn(Model());
    settle();
    // The layer current before the selection, the selected ids and the layer expected afterwards.
    // A null UUID stands for no layer.
    struct Case
    {
        char const* name;
        Buffer<UUID> selection;
        UUID before;
        UUID after;
    };
    // Objects without a layer do not count. If the rest share one layer, it becomes current, so
    // the loose object with b1 moves from A to B. With two layers or none, the current layer stays
    // as it was, so a1 with b1 leaves B current.
    std::vector<Case> const cases = {
        {"three objects of A", {a1, a2, a3}, UUID(), a.uuid()},
        {"objects of A and B", {a1, b1}, UUID(), UUID()},
        {"objects of A and B, B current", {a1, b1}, b.uuid(), b.uuid()},
        {"objects without a layer", {loose}, UUID(), UUID()},
        {"a loose object and one of B", {loose, b1}, a.uuid(), b.uuid()},
        {"the layer B itself", {b.uuid()}, a.uuid(), b.uuid()},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left selected and lets that take effect before the
        // starting layer is set. Otherwise the first case's A would carry over into the second,
        // which expects no layer.
        manager->setSelected(Buffer<UUID>());
        settle();
        widget->setCurrentLayer(c.before);
        manager->setSelected(c.selection);
        settle();
        EXPECT_EQ(current(), c.after);
    }
    // A deselection never changes the current layer.
    widget->setCurrentLayer(b.uuid());
    // Selecting a1 first makes the later clearing a real change of selection. B is then set by
    // hand, so falling back to A or to no layer would show up.
    manager->setSelected(Buffer<UUID>{a1});
    settle();
    ASSERT_EQ(current(), a.uuid());
    widget->setCurrentLayer(b.uuid());
    manager->setSelected(Buffer<UUID>());
    settle();
    EXPECT_EQ(current(), b.uuid());
}

TEST_F(LayerWidgetTest, DeletingTheCurrentLayerClearsIt)
{
    widget->setCurrentLayer(b.uuid());
    ASSERT_EQ(current(), b.uuid());
    manager->deleteObject(b.uuid());
    settle();
    EXPECT_EQ(current(), UUID());
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(LayerWidgetTest, ListShowsOneLayerTableAndAddNewMakesALayerPerClick)
{
    auto* const list = child<Button>("full_menu_button");
    QTest::mouseClick(list, Qt::LeftButton);
    LayerTable* const table = widget->layerTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    // Hiding the table and clicking again has to bring back the same object, which the pointer
    // comparison below proves.
    QTTools::HideDialog(table);
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_EQ(widget->layerTable(), table);
    EXPECT_TRUE(table->isVisible());
    QTTools::HideDialog(table);

    // A is made current beforehand so that the last check can tell whether adding layers moved the
    // choice.
    widget->setCurrentLayer(a.uuid());
    QSignalSpy shown(manager.get(), &QTModelManager::onShowPropertiesRequested);
    auto* const add = child<Button>("add_new_layer");
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    settle();
    ASSERT_EQ(shown.count(), 2);
    ASSERT_EQ(widget->layerModel()->layers().size(), 4u);
    // Index 0 and 1 are A and B, so the two clicks put their layers at 2 and 3. Each click also
    // asks for the properties of the layer it has just made, in click order.
    EXPECT_EQ(shown.at(0).at(0).value<UUID>(), widget->layerModel()->layers()[2]);
    EXPECT_EQ(shown.at(1).at(0).value<UUID>(), widget->layerModel()->layers()[3]);
    EXPECT_EQ(manager->modelOrLayer(widget->layerModel()->layers()[2]).displayName(), String("Layer"));
    // Four layers plus the row for no layer.
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(current(), a.uuid()) << "a new layer is not made current";
}

TEST_F(LayerWidgetTest, AnotherManagerBringsItsLayersAndNoneLeavesTheComboEmpty)
{
    QTModelManager other;
    Scene yard{TranslatedString("Yard")};
    other.addScene(yard, false);
    (void)other.createLayer(yard, TranslatedString("Only"));
    // This manager is not the fixture's, so its pending update is requested and processed by hand
    // before the widget sees it.
    other.requestQTUpdate();
    QCoreApplication::processEvents();
    widget->setCurrentLayer(a.uuid());
    widget->setModelManager(&other);
    ASSERT_NE(widget->layerModel(), nullptr);
    EXPECT_EQ(combo->model(), widget->layerModel());
    // The row for no layer plus "Only". A stays current although it belongs to the first manager
    // and has no row in this combo.
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(current(), a.uuid()) << "the current layer stays";

    // Besides testing the empty state, this detaches the widget from the local manager, which is
    // destroyed at the end of the test while the widget lives on until TearDown.
    widget->setModelManager(nullptr);
    EXPECT_EQ(widget->layerModel(), nullptr);
    EXPECT_EQ(combo->count(), 0);
    widget->setCurrentLayer(b.uuid());
    EXPECT_EQ(current(), a.uuid()) << "without a manager a set id changes nothing";
    // Without a manager both buttons have to do nothing, and the table stays null because it was
    // never opened in this test.
    QTest::mouseClick(widget->findChild<Button*>("full_menu_button"), Qt::LeftButton);
    QTest::mouseClick(widget->findChild<Button*>("add_new_layer"), Qt::LeftButton);
    EXPECT_EQ(widget->layerTable(), nullptr);
    // Clearing works without a manager, unlike setting an id, so a layer kept from an earlier
    // manager can still be dropped.
    widget->clearCurrentLayer();
    EXPECT_EQ(current(), UUID());
}
