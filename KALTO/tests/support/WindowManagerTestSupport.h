// The window manager tests' fixture: a fresh model manager and test window manager per test, message
// boxes shown offscreen so that tests click their buttons, and the options the flows read put back.
#pragma once

#include "Base/Application/ApplicationResource.h"
#include "Base/tests/FileTestSupport.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/support/TestWindowManager.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <memory>

namespace KALTO::Testing
{
/// Waits for a box and clicks its button; false when no box came or it lacks the button.
inline bool Answer(QMessageBox::StandardButton button)
{
    PumpUntil([]() { return OpenBox() != nullptr; }, 3000);
    QMessageBox* box = OpenBox();
    if (box == nullptr || box->button(button) == nullptr)
        return false;
    QTest::mouseClick(box->button(button), Qt::LeftButton);
    PumpFor(20);
    return true;
}

/// Closes every box still open (a failed test must not leave one to the next).
inline void CloseBoxes()
{
    while (QMessageBox* box = OpenBox())
    {
        box->done(QMessageBox::Cancel);
        PumpFor(10);
    }
}

/// Empties every content slot for the test's lifetime and restores them afterwards.
struct EmptyContent
{
    WindowContent saved = WindowContent::Get();
    EmptyContent() { WindowContent::Get() = WindowContent(); }
    ~EmptyContent() { WindowContent::Get() = saved; }
};

class WindowManagerTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        // The options first: the project file manager follows some of them as soon as it exists.
        m_log_path = FileAndFolderOptions::default_log_path.value.get();
        FileAndFolderOptions::default_log_path.value.set(String((folder / "Logs/").c_str()));
        m_spawn = WindowOptions::spawn_new_process_on_new.value.get();
        m_warn = WindowOptions::warn_on_delete.value.get();
        m_folders = FileAndFolderOptions::use_project_folders.value.get();
        m_project_path = FileAndFolderOptions::default_project_path.value.get();
        m_app_name = ApplicationResource::application_name.get();
        WindowOptions::spawn_new_process_on_new.value.set(false);
        WindowOptions::warn_on_delete.value.set(true);
        FileAndFolderOptions::use_project_folders.value.set(false);
        FileAndFolderOptions::default_project_path.value.set(String((folder / "Projects/").c_str()));
        ApplicationResource::application_name.set(TranslatedString(String(), String("Workbench")));
        ModelManagerTest::SetUp();
        QTErrorDialog::SetForceGuiForTesting(true);
        windows = std::make_unique<TestWindowManager>(manager.get());
    }

    void TearDown() override
    {
        CloseBoxes();
        windows.reset();
        PumpFor(10);
        QTErrorDialog::SetForceGuiForTesting(false);
        ModelManagerTest::TearDown();
        WindowOptions::spawn_new_process_on_new.value.set(m_spawn);
        WindowOptions::warn_on_delete.value.set(m_warn);
        FileAndFolderOptions::use_project_folders.value.set(m_folders);
        FileAndFolderOptions::default_project_path.value.set(m_project_path);
        ApplicationResource::application_name.set(m_app_name);
        FileAndFolderOptions::default_log_path.value.set(m_log_path);
    }

    /// A project scene named so, made the active project, settled.
    Scene addProject(char const* name)
    {
        Scene scene{TranslatedString(String(name))};
        Project const project(scene);
        manager->addScene(scene, false);
        manager->setActiveProject(scene.uuid());
        settle();
        // As after a save: nothing changed since.
        manager->change_time.set(Time(0));
        return scene;
    }

    /// Marks the open project changed after its last save.
    void modify() { manager->change_time.set(Time::SystemTime()); }

    /// A new project through the new-project flow of these windows, its views set up.
    UUID newProjectThrough(WindowManager& through)
    {
        through.onNewProjectSelected(false, PopupInfo());
        manager->commandManager().runQueued({});
        PumpUntil([&]() { return manager->activeProject() != UUID(); }, 3000);
        settle();
        return manager->activeProject();
    }

    /// Pumps events, queued commands and the model manager until the condition holds or the time is up.
    bool runUntil(std::function<bool()> const& condition, int milliseconds = 8000)
    {
        return PumpUntil(
            [&]()
            {
                manager->commandManager().runQueued({});
                settle();
                return condition();
            },
            milliseconds);
    }

    ScratchFolder folder;
    std::unique_ptr<TestWindowManager> windows;

  private:
    bool m_spawn = false;
    bool m_warn = true;
    bool m_folders = false;
    String m_project_path;
    String m_log_path;
    TranslatedString m_app_name;
};
} // namespace KALTO::Testing
