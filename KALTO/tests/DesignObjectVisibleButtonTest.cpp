// The visibility button: its state from the targets, a click as one command, and the Mesh / Lines /
// Points switches of its drop-down.
#include "KALTO/Properties/DesignObjectVisibleButton.h"

#include "KALTO/Library/VisibleCommand.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/TargetTestSupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// The buttons under test take their targets from the manager's scene. A click only queues a
// command, so the usual order is: add models, settle(), set the targets, click, runCommands(), and
// then look at the models.
class DesignObjectVisibleButtonTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        project = addSettledScene("Project");
    }

    // The types share the same three points, so a difference between such models comes from the
    // type or a later change of visibility. The type is set after the model was added, so the
    // tests call settle() before they hand it to the button.
    Model addGeometryModel(Model& parent, GeometryType type)
    {
        Model model = AddModelWithPoints(*manager, parent, {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, 0.0, 1.0}});
        model.getGeometry().setGeometryType(type);
        return model;
    }

    void setTargets(DesignObjectVisibleButton& button, Buffer<UUID> const& ids)
    {
        Buffer<DynamicPointer<QTDesignObject>> handles;
        for (UUID const& id : ids)
            handles.add(manager->getQTObject(id));
        button.setTargets(handles);
    }

    void runCommands() { manager->commandManager().runQueued({}); }

    Scene project;
};
} // namespace

TEST_F(DesignObjectVisibleButtonTest, StateFollowsTheTargetsAndAClickHidesThemWithOneCommand)
{
    DesignObjectVisibleButton button;
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.isChecked()) << "no targets: disabled and checked";

    Model empty = project.createChild();
    manager->addModel(empty);
    settle();
    setTargets(button, {empty.uuid()});
    EXPECT_FALSE(button.isEnabled()) << "no geometry below any target";
    EXPECT_TRUE(button.isChecked());

    Model const shown = addGeometryModel(project, GeometryType::TRIANGLES);
    Model const hidden = addGeometryModel(project, GeometryType::POINTS);
    hidden.updateVisible(false);
    settle();
    setTargets(button, {shown.uuid(), hidden.uuid()});
    EXPECT_TRUE(button.isEnabled());
    // One visible target is enough, so the click that follows means hiding them all.
    EXPECT_TRUE(button.isChecked()) << "mixed visibility shows checked";

    QSignalSpy commands(manager.get(), &QTModelManager::onAddCommand);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // The button turns at once, before the command has run; the models are checked only after
    // runCommands().
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(commands.count(), 1);
    runCommands();
    EXPECT_FALSE(VisibleCommand::IsOwnVisible(shown));
    EXPECT_FALSE(VisibleCommand::IsOwnVisible(hidden));
    // After the report of one target the state has to stay unchecked, since both are hidden now.
    button.onTargetUpdated(shown.uuid());
    EXPECT_FALSE(button.isChecked());
}

TEST_F(DesignObjectVisibleButtonTest, LinesSwitchHidesOnlyLineModelsAndTheDropDownKeepsItsToggles)
{
    Model group = project.createChild();
    manager->addModel(group);
    Model const line = addGeometryModel(group, GeometryType::LINEWORK);
    Model const points = addGeometryModel(group, GeometryType::POINTS);
    Model const mesh = addGeometryModel(group, GeometryType::TRIANGLES);
    settle();

    // Created on the heap because the test deletes it itself to see what goes with it.
    auto* button = new DesignObjectVisibleButton();
    // Only the group is a target; the line, points and mesh models are found below it.
    setTargets(*button, {group.uuid()});
    button->setShowMeshVisibleToggle(true, true);
    button->setShowLineworkVisibleToggle(true, true);
    button->setShowPointsVisibleToggle(true, true);
    QMenu* menu = button->toggleMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(button->menu(), menu);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    ASSERT_EQ(menu->actions().size(), 3);

    button->show();
    // popup() returns without waiting for a choice, so the test waits for the menu before it
    // clicks the toggle inside.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    ASSERT_TRUE(PumpUntil([menu]() { return menu->isVisible(); }, 2000));
    EXPECT_TRUE(SaveScreenshot(*menu, "visibility_button_menu.png"));
    Toggle* lines = button->linesToggle();
    QSignalSpy commands(manager.get(), &QTModelManager::onAddCommand);
    QTest::mouseClick(lines, Qt::LeftButton);
    EXPECT_FALSE(lines->isChecked());
    EXPECT_EQ(commands.count(), 1);
    runCommands();
    EXPECT_FALSE(VisibleCommand::IsOwnVisible(line));
    EXPECT_TRUE(VisibleCommand::IsOwnVisible(points));
    EXPECT_TRUE(VisibleCommand::IsOwnVisible(mesh));
    menu->close();

    // Switching all three off takes the menu from the button but does not destroy it; the same
    // menu and toggle come back at the next switch.
    button->setShowMeshVisibleToggle(false, false);
    button->setShowLineworkVisibleToggle(false, false);
    button->setShowPointsVisibleToggle(false, false);
    EXPECT_EQ(button->menu(), nullptr) << "no switch: no drop-down";
    button->setShowLineworkVisibleToggle(true, false);
    EXPECT_EQ(button->menu(), menu);
    EXPECT_EQ(button->linesToggle(), lines) << "the same switch comes back";
    button->updateToggles();
    EXPECT_FALSE(lines->isChecked()) << "with its state";
    EXPECT_EQ(menu->actions().size(), 1);
    // QPointer turns null when its object is deleted, which a plain pointer could not tell.
    QPointer<QMenu> const watched(menu);
    QPointer<Toggle> const watched_toggle(lines);
    delete button;
    EXPECT_TRUE(watched.isNull()) << "the parentless menu goes with the button";
    EXPECT_TRUE(watched_toggle.isNull());
}

namespace
{
/// Many targets none of which settles the state at once: models without geometry (groups), or line models
/// that are all hidden.
struct ManyTargetsCase
{
    // Also becomes the last part of the test's name, so it must be free of spaces.
    char const* name;
    bool with_lines;
    bool enabled;
    bool checked;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(ManyTargetsCase const& kind, std::ostream* out)
{
    *out << kind.name;
}

class DesignObjectVisibleButtonManyTargetsTest : public DesignObjectVisibleButtonTest,
                                                 public ::testing::WithParamInterface<ManyTargetsCase>
{
};
} // namespace

TEST_P(DesignObjectVisibleButtonManyTargetsTest, TakingThemLooksAtEachTargetAFewTimes)
{
    // With 400 targets the limit is 4 * 400 = 1600 looks, while a walk over all targets for each
    // one would need 400 * 401 / 2 = 80200. The gap leaves room for a few extra passes but not for
    // quadratic work.
    constexpr std::uint64_t count = 400;
    Buffer<UUID> ids;
    for (std::uint64_t n = 0; n < count; ++n)
    {
        Model model;
        if (GetParam().with_lines)
        {
            model = addGeometryModel(project, GeometryType::LINEWORK);
            // Hidden on purpose: a visible line model would settle the checked state at once.
            model.updateVisible(false);
        }
        else
        {
            model = project.createChild();
            manager->addModel(model);
        }
        ids.add(model.uuid());
    }
    settle();
    DesignObjectVisibleButton button;
    setTargets(button, ids);
    EXPECT_EQ(button.isEnabled(), GetParam().enabled);
    // Groups have no geometry and leave the button disabled and checked; hidden lines enable it
    // but leave it unchecked.
    EXPECT_EQ(button.isChecked(), GetParam().checked);
    // A walk over all targets for each one taken would look count * (count + 1) / 2 times.
    EXPECT_LE(button.targetLookCount(), 4 * count);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DesignObjectVisibleButtonManyTargetsTest,
                         ::testing::Values(ManyTargetsCase{"Groups", false, false, true},
                                           ManyTargetsCase{"HiddenLines", true, true, false}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(DesignObjectVisibleButtonTest, ALaterPassSeesAChangeNoTargetReported)
{
    Model const first = addGeometryModel(project, GeometryType::LINEWORK);
    Model const second = addGeometryModel(project, GeometryType::LINEWORK);
    first.updateVisible(false);
    second.updateVisible(false);
    settle();
    DesignObjectVisibleButton button;
    setTargets(button, {first.uuid(), second.uuid()});
    EXPECT_FALSE(button.isChecked());

    // Shown without a report of its own; the second target's next report in a later pass takes it in.
    first.updateVisible(true);
    // Ends the current pass of the event loop, so the report that follows belongs to a later one.
    QCoreApplication::processEvents();
    button.onTargetUpdated(second.uuid());
    // The second target is still hidden, so the button can only be checked by having looked at the
    // first again.
    EXPECT_TRUE(button.isChecked());
    EXPECT_TRUE(button.isEnabled());
}
