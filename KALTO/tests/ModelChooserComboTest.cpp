// The model chooser: which models it lists, how it follows the scene and what a user's pick reports.
#include "KALTO/Library/ModelChooserCombo.h"

#include "Base/Text/StringStream.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
class ModelChooserComboTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        project = addSettledScene("Project");
    }

    // Type and name are set before the model is added, so whoever hears of the addition sees a
    // complete model. Callers run settle() before they look at the combo.
    Model addTyped(Model const& parent, char const* name, char const* type = "valve")
    {
        Model model = parent.createChild();
        model.setType(String(type));
        model.setProperty(DesignProperty::NAME, String(name));
        manager->addModel(model);
        return model;
    }

    static void rename(Model const& model, char const* name)
    {
        // Setting the name alone does not mark the model as changed; the new modified time does.
        // The combo shows the new name only after the caller has settled.
        model.setProperty(DesignProperty::NAME, String(name));
        model.updateModifiedTime(Time::SystemTime());
    }

    /// The shown texts of the combo's items.
    static std::vector<std::string> items(ModelChooserCombo const& combo)
    {
        // Blanks around a shown text are cut, so the tests compare names and order but not
        // padding.
        std::vector<std::string> texts;
        for (int i = 0; i < combo.count(); ++i)
            texts.push_back(combo.itemText(i).trimmed().toStdString());
        return texts;
    }

    static std::string idText(UUID const& id)
    {
        String text;
        StringStream<UUID>::toString(id, text);
        return text.c_str();
    }

    Scene project;
};
} // namespace

TEST_F(ModelChooserComboTest, TypeBeforeManagerListsModelsThenLayersOfTheTypeOnlyWhenTheManagerComes)
{
    // B is added before A on purpose: the expected list keeps this order, which shows that filling
    // does not sort.
    Model const b = addTyped(project, "B valve");
    Model const a = addTyped(project, "A valve");
    (void)addTyped(project, "A pipe", "pipe");
    // It has the right type, so only the property set next can keep it out of the list.
    Model const hidden = addTyped(project, "Unlisted valve");
    hidden.setProperty(ModelChooserCombo::ListedInChoosersProperty, false);
    Model const layer = project.createSceneLayer(TranslatedString("Valve layer"));
    layer.setType("valve");
    manager->addLayer(layer);
    settle();

    ModelChooserCombo combo;
    // The type is remembered while there is no manager, and setManager then fills the list from
    // it.
    combo.setModelType("valve");
    EXPECT_EQ(combo.count(), 0) << "nothing without a manager";
    combo.setManager(manager.get());
    EXPECT_EQ(items(combo), (std::vector<std::string>{"B valve", "A valve", "Valve layer"}));
    EXPECT_FALSE(combo.isListed(hidden.uuid())) << "property 20 false is never listed";

    // The same type again does not refill; a filter set meanwhile is replaced by a new type.
    combo.setModelType("valve");
    EXPECT_EQ(combo.count(), 3);
    // A deletion elsewhere keeps the listed layer: layers are no models of the lookup.
    manager->deleteObject(b.uuid());
    // Only the deleted model may leave. A refill from the lookup's models alone would lose the
    // layer as well.
    settle();
    EXPECT_EQ(items(combo), (std::vector<std::string>{"A valve", "Valve layer"}));
    combo.setModelType("pipe");
    EXPECT_EQ(items(combo), (std::vector<std::string>{"A pipe"}));
    (void)a;
}

TEST_F(ModelChooserComboTest, NewEntryStaysFirstAndAUserPickOfItReportsOnlyTheNewSignal)
{
    Model const a = addTyped(project, "A valve");
    Model const b = addTyped(project, "B valve");
    settle();
    ModelChooserCombo combo;
    combo.setManager(manager.get());
    combo.setModelType("valve");
    // The extra entry takes row 0 and pushes the models down by one, which is why the id of "A
    // valve" is read from entryIDs()[1] below.
    combo.setAllowNew(true, TranslatedString(String("None")));
    EXPECT_EQ(items(combo), (std::vector<std::string>{"None", "A valve", "B valve"}));
    // Replacing the models must not drop the extra entry or its label.
    combo.setModels(manager->getModelsByType("valve"));
    EXPECT_EQ(items(combo), (std::vector<std::string>{"None", "A valve", "B valve"})) << "kept first, same label";
    EXPECT_EQ(combo.entryIDs()[1], String(idText(a.uuid()).c_str()));

    QSignalSpy picked(&combo, &ModelChooserCombo::modelSelectedSignal);
    QSignalSpy picked_new(&combo, &ModelChooserCombo::newModelSelectedSignal);
    combo.setCurrentSelection(b.uuid());
    EXPECT_EQ(combo.selectedID(), b.uuid());
    EXPECT_EQ(picked.count(), 0) << "selecting from code reports nothing";
    combo.setFocus();
    // Key presses count as a user's pick, unlike setCurrentSelection. Home goes from row 2 to row
    // 0, the extra entry, which has no model and so gives the null id.
    QTest::keyClick(&combo, Qt::Key_Home);
    EXPECT_TRUE(combo.isNewSelected());
    EXPECT_EQ(combo.selectedID(), UUID());
    EXPECT_EQ(picked_new.count(), 1);
    EXPECT_EQ(picked.count(), 0);
    QTest::keyClick(&combo, Qt::Key_Down);
    // Down moves from row 0 to row 1, "A valve". The count is asserted because the recorded signal
    // is read next.
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].value<UUID>(), a.uuid());
    EXPECT_EQ(picked_new.count(), 1);
}

TEST_F(ModelChooserComboTest, CurrentSelectionAddsAllowedModelsAndClearsForTheUnsetOrExcludedOnes)
{
    Model const a = addTyped(project, "A valve");
    Model const group = addTyped(project, "Group", "model");
    Model const inner = addTyped(group, "Inner", "model");
    Model const excluded = addTyped(project, "Excluded", "model");
    settle();
    ModelChooserCombo combo;
    combo.setExclusionList({excluded.uuid()});
    combo.setManager(manager.get());
    // The filter is wider than the list set next: groups are allowed but not listed, so selecting
    // one has to add it.
    combo.setModelFilter([](Model const& model) { return model.isOfType("valve") || model.isOfType("model"); });
    combo.setModels(manager->getModelsByType("valve"));
    combo.setCurrentSelection(a.uuid());
    EXPECT_EQ(combo.selectedID(), a.uuid());
    combo.setCurrentSelection(group.uuid());
    EXPECT_EQ(combo.selectedID(), group.uuid());
    EXPECT_EQ(items(combo), (std::vector<std::string>{"A valve", "Inner", "Group"})) << "descendants first";
    // This model passes the filter, so only the exclusion list rejects it. The selection becomes
    // empty instead of staying on the group.
    combo.setCurrentSelection(excluded.uuid());
    EXPECT_EQ(combo.selectedID(), UUID());
    // Something is selected first, so that the null id has a selection to clear.
    combo.setCurrentSelection(inner.uuid());
    combo.setCurrentSelection(UUID());
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST_F(ModelChooserComboTest, FollowsAdditionsRenamesAndDeletionsAlsoAfterTheBaseSorted)
{
    // Added as C, A, B, so sorting really moves rows: C goes from row 0 to row 2.
    Model const c = addTyped(project, "C valve");
    Model const a = addTyped(project, "A valve");
    Model const b = addTyped(project, "B valve");
    settle();
    ModelChooserCombo combo;
    combo.setManager(manager.get());
    combo.setModelType("valve");
    combo.sortAlphabetically();
    EXPECT_EQ(items(combo), (std::vector<std::string>{"A valve", "B valve", "C valve"}));

    // If the combo still used the rows from before sorting, the new name would land on row 0 and
    // overwrite "A valve".
    rename(c, "Z valve");
    settle();
    EXPECT_EQ(items(combo), (std::vector<std::string>{"A valve", "B valve", "Z valve"}))
        << "the item map follows the sorted order";
    combo.setCurrentSelection(b.uuid());
    // Removing row 0 moves the selected B from row 1 to row 0, so the selection has to follow the
    // model and not the row number.
    manager->deleteObject(a.uuid());
    settle();
    EXPECT_EQ(items(combo), (std::vector<std::string>{"B valve", "Z valve"}));
    EXPECT_EQ(combo.selectedID(), b.uuid());
    // B has a new row since the deletion, and the rename must find it there.
    rename(b, "Y valve");
    settle();
    EXPECT_EQ(items(combo), (std::vector<std::string>{"Y valve", "Z valve"}));

    Model const d = addTyped(project, "D valve");
    settle();
    EXPECT_TRUE(combo.isListed(d.uuid())) << "listed without a call";
    d.setProperty(ModelChooserCombo::ListedInChoosersProperty, false);
    // Without the new modified time the changed property would go unnoticed and D would stay
    // listed.
    d.updateModifiedTime(Time::SystemTime());
    settle();
    EXPECT_FALSE(combo.isListed(d.uuid())) << "a model that fails the filter leaves";
    EXPECT_EQ(combo.count(), 2);
}

TEST_F(ModelChooserComboTest, ParentNameRenamesFollowTheParent)
{
    Model const pit = addTyped(project, "Pit", "pit");
    Model const a = addTyped(pit, "A");
    Model const b = addTyped(pit, "B");
    settle();
    ModelChooserCombo combo;
    combo.setIncludeParentName(true, String());
    combo.setManager(manager.get());
    combo.setModelType("valve");
    EXPECT_EQ(items(combo), (std::vector<std::string>{"Pit/A", "Pit/B"}));
    // Only the parent changes here. It is not listed itself, so the combo has to react to a model
    // outside its own entries and rebuild both texts.
    rename(pit, "Quarry");
    settle();
    EXPECT_EQ(items(combo), (std::vector<std::string>{"Quarry/A", "Quarry/B"}));
    (void)a;
    (void)b;

    combo.showPopup();
    QWidget* popup = combo.view()->window();
    // The popup may need a few rounds of the event loop to appear, so the screenshot waits until
    // it is visible.
    EXPECT_TRUE(PumpUntil([popup]() { return popup->isVisible(); }, 2000));
    EXPECT_TRUE(SaveScreenshot(*popup, "model_chooser_popup.png"));
    combo.hidePopup();
}
