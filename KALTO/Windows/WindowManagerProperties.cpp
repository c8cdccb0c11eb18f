/*
 * Shows the properties of a model in a dock, or opens the file behind it when the model is a file
 * resource. showModelProperties takes its dock from setupDesignDock, which keeps one per model id
 * in m_design_docks, and then decides between full screen, the dock area and a plain window. The
 * hooks in WindowContent build the dialog and the dock and may be empty, in which case nothing is
 * shown. Closing a dock leads to forgetDesignDock, which drops the entry and removes the dock.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Models/FileResourceModel.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QTimer>
#include <sys/stat.h>

namespace KALTO
{
namespace
{
/// Whether the file may go to the desktop's opener without asking: an existing regular file that is
/// not executable and no desktop entry (either would run a program rather than show a document).
bool IsPlainDocument(File const& file)
{
    String const path = file.getPath();
    if (path.isEmpty() || path.endsWith(".desktop", true))
        return false;
    struct stat status
    {
    };
    // stat follows symbolic links, so a link is judged by the file it leads to. A missing file, a
    // directory or a device ends here and is not a plain document.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // One execute bit for owner, group or others is enough to refuse: mode 0644 gives 0 and
    // passes, while 0744 leaves the owner's bit and does not.
    return (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

// Turns a failure to open into an error dialog, so that no standard exception or Exception leaves
// the message box callback that also calls this.
void OpenGuarded(File const& file)
{
    try
    {
        ApplicationResource::OpenFile(file);
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error, nullptr);
    }
    catch (std::exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(Exception(error), nullptr);
    }
}

/// Either of the two flags keeps a properties dock out of the dock area beside the views.
bool KeepsOutOfDockArea(ShowPropertiesSettings const& settings)
{
    return settings.delete_on_cancel || settings.keep_undocked;
}
} // namespace

// The checks for the place of the dock run from strongest to weakest: a full screen request, then
// touch mode, then the cases that must stay out of the dock area, and last the docking option. The
// first that applies shows the dock and returns.
void WindowManager::showModelProperties(ShowPropertiesSettings const& settings)
{
    if (m_model_manager == nullptr)
        return;
    Model const model = m_model_manager->model(settings.id, false);
    if (model.isValid() && model.isOfType(FileResourceModel::TypeName()))
    {
        File file = FileResourceModel(model).getFile();
        // Expanded before the check, so the path that is tested, the one shown in the question and
        // the one opened are the same.
        file.expandEnvironmentalVars();
        if (IsPlainDocument(file))
        {
            OpenGuarded(file);
            return;
        }
        // The path comes from the project file: show where it leads before anything runs.
        TranslatedString text("open_file_question", "Do you want to open this file?\n[path]");
        text.replace("[path]", file.getPath());
        QTTools::ShowMessageBox(
            TranslatedString(Translator::DefaultLabel("Open File"), "Open File"), text,
            QFlags<QTTools::StandardButton>(QMessageBox::Yes | QMessageBox::No),
            [file](QTTools::StandardButton answer, PopupInfo)
            {
                if (answer == QMessageBox::Yes)
                    OpenGuarded(file);
            },
            settings.popup);
        return;
    }
    DockWidget<DesignObjectDialog>* dock = setupDesignDock(settings);
    if (dock == nullptr)
        return;
    if (!WindowOptions::allow_multiple_properties.value.get())
    {
        // The dock wanted now is already in this map, so it may be hidden here as well and is
        // shown again further down. Full screen docks are left alone.
        for (auto const& entry : m_design_docks)
        {
            if (!entry.second.isNull() && !entry.second->isDockFullscreen())
                entry.second->showDock(false);
        }
    }
    if (settings.popup.hasFlag(PopupInfo::e_full_screen))
    {
        dock->showDockFullscreen(true, settings.popup);
        return;
    }
    auto const& content = WindowContent::Get().design_dialogs;
    if (WidgetOptions::IsTouchOptimized() && content.fullscreenTouch && content.fullscreenTouch(*dock))
    {
        dock->showDockFullscreen(true, settings.popup);
        return;
    }
    // A dock that is still visible is shown where it is, so the user's placement is not overridden
    // by the default area.
    if (settings.id == m_model_manager->activeProject() || dock->isDockVisible() || KeepsOutOfDockArea(settings))
    {
        dock->showDock(true, settings.popup, nullptr);
        return;
    }
    if (content.allowDocking && content.allowDocking(*dock) && WindowOptions::dock_design_editors.value.get())
    {
        UUID const id = settings.id;
        // The new layout is computed after the dock has been shown. The dock is looked up again by
        // id, since its entry may be gone by then, and the timer is dropped if the dock itself is
        // destroyed.
        QTimer::singleShot(500, dock,
                           [this, id]()
                           {
                               auto found = m_design_docks.find(id);
                               auto const& relayout = WindowContent::Get().design_dialogs.relayoutEditors;
                               if (found != m_design_docks.end() && !found->second.isNull() && relayout)
                                   relayout(*found->second);
                           });
        dock->setDockArea(defaultDropArea(dock), defaultDropReference(dock));
    }
    dock->showDock(true, settings.popup, nullptr);
}

// Returns the existing dock for the id, so asking twice for the same model does not open two
// editors. A null result means the model has no object, a hook is missing, or the dialog or dock
// could not be made, and no entry is added then.
DockWidget<DesignObjectDialog>* WindowManager::setupDesignDock(ShowPropertiesSettings const& settings)
{
    auto found = m_design_docks.find(settings.id);
    if (found != m_design_docks.end() && !found->second.isNull())
        return found->second.data();
    DynamicPointer<QTDesignObject> object = m_model_manager->getQTObject(settings.id);
    if (object.isNull())
        return nullptr;
    auto const& content = WindowContent::Get().design_dialogs;
    if (!content.setupDesignDock)
        return nullptr;
    DesignObjectDialog* dialog = createDesignObjectDialog(object, settings);
    if (dialog == nullptr)
        return nullptr;
    UUID const id = settings.id;
    QPointer<WindowManager> guard(this);
    // Given both to the hook and to closedSignal, so it may be called more than once for a dock.
    // That does no harm, as forgetDesignDock returns when the entry is gone.
    auto forget = [guard, id]()
    {
        if (!guard.isNull())
            guard->forgetDesignDock(id);
    };
    // The properties of the active project are kept out of the dock area here, matching the test
    // in showModelProperties.
    bool const may_dock = WindowOptions::dock_design_editors.value.get() && !KeepsOutOfDockArea(settings) &&
                          id != m_model_manager->activeProject();
    DockWidget<DesignObjectDialog>* dock = content.setupDesignDock(*this, dialog, settings, forget, may_dock);
    if (dock == nullptr)
        return nullptr;
    connect(dock, &QCustomDockWidget::closedSignal, this, forget);
    m_design_docks.add(id, QPointer<DockWidget<DesignObjectDialog>>(dock));
    return dock;
}

DesignObjectDialog* WindowManager::createDesignObjectDialog(DynamicPointer<QTDesignObject> const& object,
                                                            ShowPropertiesSettings const& settings)
{
    auto const& create = WindowContent::Get().design_dialogs.createDesignObjectDialog;
    return create ? create(*this, object, settings) : nullptr;
}

// The entry is erased before the dock is removed, so if the removal signals a close again, the
// nested call finds no entry and returns. The local pointer keeps the dock reachable after the
// erase.
void WindowManager::forgetDesignDock(UUID const& id)
{
    auto found = m_design_docks.find(id);
    if (found == m_design_docks.end())
        return;
    QPointer<DockWidget<DesignObjectDialog>> dock = found->second;
    if (dock.isNull())
        return;
    m_design_docks.erase(found);
    dock->removeDock(true);
}
} // namespace KALTO
