// The properties of objects opened from their rows in the main window's "Project" dock: a real window
// manager over a project the test builds, with docked design editors on a desktop.
#pragma once

#include "Base/Application/ApplicationResource.h"
#include "Base/Threads/RLock.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/TypeIntoField.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

namespace KALTO::Testing
{
/// Builds its project in SetUp (after this fixture's SetUp), then calls startWindow().
class PropertiesWindowTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        windows.reset();
        m_finished = ApplicationResource::has_finished_initial_setup.value.get();
        m_new_dialog = WindowOptions::show_new_project_dialog.value.get();
        m_dock = WindowOptions::dock_design_editors.value.get();
        m_mode = WidgetOptions::widget_mode.value.get();
        ApplicationResource::has_finished_initial_setup.value.set(true);
        WindowOptions::show_new_project_dialog.value.set(false);
        WindowOptions::dock_design_editors.value.set(true);
        WidgetOptions::widget_mode.value.set(e_desktop);
    }

    void TearDown() override
    {
        CloseBoxes();
        if (qt)
            EndWindowManager(qt);
        PumpFor(10);
        WidgetOptions::widget_mode.value.set(m_mode);
        WindowOptions::dock_design_editors.value.set(m_dock);
        WindowOptions::show_new_project_dialog.value.set(m_new_dialog);
        ApplicationResource::has_finished_initial_setup.value.set(m_finished);
        WindowManagerTest::TearDown();
    }

    /// The window manager over the project as built so far.
    void startWindow()
    {
        settle();
        qt = std::make_unique<QTWindowManager>(manager.get(), Buffer<String>{});
        qt->finishInitialSetup();
        PumpFor(50);
    }

    /// The properties dialog open for the object, or null.
    static DesignObjectDialog* OpenDialogFor(UUID const& id)
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<DesignObjectDialog*>(widget))
                if (!dialog->designObjectPtr().isNull() && dialog->designObjectPtr()->id() == id)
                    return dialog;
        return nullptr;
    }

    /// Picks the object's row in the "Project" dock and presses the row's "Properties" button.
    DesignObjectDialog* openFromProjectDock(Model const& model)
    {
        DockWidget<SceneTreeWidget>* const dock = qt->sceneTree();
        EXPECT_NE(dock, nullptr);
        if (dock == nullptr)
            return nullptr;
        dock->showDock(true);
        SceneTree* const tree = dock->widget()->tree();
        tree->expandAll();
        PumpFor(20);
        QModelIndex const index = tree->proxy()->getIndex(model.uuid());
        EXPECT_TRUE(index.isValid());
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
        Button* properties = nullptr;
        PumpUntil(
            [&]()
            {
                for (Button* button : tree->findChildren<Button*>())
                    if (button->isVisible() && button->title().englishTranslation() == String("Properties"))
                        properties = button;
                return properties != nullptr;
            },
            3000);
        EXPECT_NE(properties, nullptr);
        if (properties == nullptr)
            return nullptr;
        properties->click();
        DesignObjectDialog* dialog = nullptr;
        PumpUntil([&]() { return (dialog = OpenDialogFor(model.uuid())) != nullptr; }, 3000);
        PumpFor(20);
        return dialog;
    }

    /// The dialog's tab titles in order.
    static std::vector<std::string> Titles(DesignObjectDialog const& dialog)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < dialog.tabs()->count(); ++i)
            titles.push_back(dialog.tabs()->tabText(i).toStdString());
        return titles;
    }

    /// The lookup's update pass, with the commands posted meanwhile.
    void updatePass()
    {
        manager->commandManager().runQueued({});
        settle();
        PumpFor(20);
    }

    std::unique_ptr<QTWindowManager> qt;

  private:
    bool m_finished = true;
    bool m_new_dialog = false;
    bool m_dock = false;
    WidgetMode m_mode = e_desktop;
};
} // namespace KALTO::Testing
