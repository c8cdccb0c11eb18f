/*
 * Keeps the windows and docks in step with the active project, shows an object's properties,
 * starts an import for a downloaded file and carries a change of projection over to the project.
 * Handlers that take object ids compare them with the model manager's active project or use them
 * to find an open dock, and many of them do nothing without a model manager. The flag
 * m_views_setup gates the work on added objects, and onClearSlot lowers it again. A new projection
 * passes from projectionChanged through a question to the user into applyProjectionAnswer, which
 * may move the root objects before storing it.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Startup/GettingStartedDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

namespace KALTO
{
namespace
{
// The key comes from the English text itself, so the same text is passed twice, once to make the
// key and once as the wording. The longer message in projectionChanged spells out its own key
// instead.
TranslatedString Label(String const& english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

// --- Project and title ----------------------------------------------------------------------------------

void QTWindowManager::updateProject(UUID id)
{
    // Titles are set before the id is looked at, so an unknown or empty id still refreshes every
    // window. An Exception from any step skips the remaining ones and ends in a dialog, not in the
    // caller.
    try
    {
        QString const title = StringStream<QString>::fromString(mainWindowPreferedName());
        for (MainWindow* window : m_windows)
            window->setWindowTitle(title);
        // Options are not saved for an id the manager doesn't hold. Without a manager there is
        // nothing to ask, and the saving goes ahead.
        if (m_model_manager != nullptr && !m_model_manager->hasModelID(id))
            return;
        ApplicationResource::SaveUserOptions(false);
        DesignSettings::defaultSettings().saveINIOptions(true);
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error);
    }
}

void QTWindowManager::designObjectAdded(Buffer<UUID> ids)
{
    // After onClearSlot has lowered m_views_setup, added objects are ignored here until the flag
    // is raised again.
    if (!m_views_setup || m_model_manager == nullptr)
        return;
    for (UUID const& id : ids)
    {
        if (id != m_model_manager->activeProject())
            continue;
        updateProject(id);
        setupRibbons(true);
        // A scene tree that is already docked stays where the user has it; only a missing or
        // undocked one is given the default place.
        if (m_scene_tree == nullptr || !m_scene_tree->isDocked())
        {
            if (DockWidget<SceneTreeWidget>* tree = sceneTree())
                tree->setDockArea(defaultDropArea(tree), defaultDropReference(tree));
        }
    }
}

void QTWindowManager::designObjectModifiedSlot(UUID id)
{
    if (m_model_manager != nullptr && id == m_model_manager->activeProject())
        updateProject(id);
}

// The ids are ignored: what counts is whether a valid project is active by now. If so its views
// are set up, otherwise a new project is created, with the option deciding about the dialog.
void QTWindowManager::addUserData(Buffer<UUID>)
{
    if (m_model_manager != nullptr && m_model_manager->activeProjectModel().isValid())
        setupViews();
    else
        createNewProject(WindowOptions::show_new_project_dialog.value.get(), PopupInfo());
}

void QTWindowManager::onDesignObjectDelete(Buffer<UUID> ids)
{
    for (UUID const& id : ids)
        dropDesignDock(id);
}

// Closes the dock kept for an object and forgets it; an id without a dock is harmless. The pointer
// is copied out first because erasing invalidates the entry, and the erase precedes removeDock so
// that a nested call for the same id finds nothing. The QPointer reads null if the dock has
// already been destroyed.
void QTWindowManager::dropDesignDock(UUID const& id)
{
    auto entry = m_design_docks.find(id);
    if (entry == m_design_docks.end())
        return;
    QPointer<DockWidget<DesignObjectDialog>> const dock = entry->second;
    m_design_docks.erase(entry);
    if (!dock.isNull())
        dock->removeDock(true);
}

void QTWindowManager::onClearSlot()
{
    for (MainWindow* window : m_windows)
    {
        DockWidget<CameraPane>* const pane = window->cameraPaneDock();
        if (pane != nullptr)
            pane->showDock(false);
        // The home page comes back where the views stood, the place it gave them: placed by the rules of a
        // project's docks it would stand beside the empty views' section, and the ribbon above those.
        if (DockWidget<GettingStartedDialog>* home = window->gettingStartedDock())
        {
            // The pane was hidden just above, so its docked state and section are tested here
            // before the home page borrows its place. If either is missing, the home page is shown
            // without a given area.
            if (pane != nullptr && pane->isDocked() && pane->section() != nullptr)
                home->showDock(true, DropArea(2), pane->section());
            else
                home->showDock(true);
        }
    }
    if (m_file_chooser != nullptr)
        m_file_chooser->setCurrentDirectory(File());
    m_views_setup = false;
    if (m_model_manager != nullptr)
        m_model_manager->requestQTUpdate();
    layoutAll();
    // There is no project id to pass, but the call still refreshes the titles.
    updateProject(UUID());
}

void QTWindowManager::clearAll()
{
    if (m_model_manager != nullptr)
        m_model_manager->postCommand(ManagedDesignCommand::ClearAll());
}

void QTWindowManager::updateModified()
{
    // The guard turns null if the manager is destroyed before the posted lambda runs. The modified
    // state is read inside the lambda, so the windows get the value of that moment, not of the
    // call.
    QPointer<QTWindowManager> guard(this);
    QTTools::postToThread(
        [guard]()
        {
            if (guard.isNull() || guard->m_model_manager == nullptr)
                return;
            bool const modified = guard->m_model_manager->hasBeenModified();
            for (MainWindow* window : guard->m_windows)
                window->setWindowModified(modified);
        },
        static_cast<QObject*>(this));
}

void QTWindowManager::userZoomToModel(UUID const&)
{
    // Outside mobile mode the camera pane is left as it is.
    if (WidgetOptions::widget_mode.value.get() != e_mobile)
        return;
    if (DockWidget<CameraPane>* pane = cameraPane())
        pane->showDock(true);
}

// --- Properties -------------------------------------------------------------------------------------------

void QTWindowManager::showModelProperties(ShowPropertiesSettings const& settings)
{
    // Tries the measure editor first, then the shared selection panel, and leaves the rest to the
    // base class. The measure route needs its option switched on, a horizontal layout and a mode
    // other than mobile.
    bool const horizontal = InterfaceOrientationController::Default().isHorizontalMode();
    bool const mobile = WidgetOptions::widget_mode.value.get() == e_mobile;
    auto const& measure = WindowContent::Get().measure;
    if (!m_measure_editor.isNull() && WindowOptions::show_measure_options.value.get() && horizontal && !mobile)
    {
        QCustomDockWidget* dock = m_measure_editor.data();
        QWidget* panel = dock->mainWidget();
        // A visible editor already rooted at this object needs no work. This relies on
        // m_measure_root being updated together with setRootModel below.
        if (dock->isDockVisible() && m_measure_root == settings.id)
            return;
        // The hooks are tested before they are called, since either may be unset. An object the
        // editor can't handle falls through to the selection panel.
        if (measure.canHandle && measure.setRootModel && panel != nullptr && measure.canHandle(panel, settings.id) &&
            m_model_manager != nullptr)
        {
            measure.setRootModel(panel, m_model_manager->model(settings.id));
            m_measure_root = settings.id;
            dock->setRibbonArea(defaultRibbonArea(dock));
            dock->showDock(true, defaultDropArea(dock), defaultDropReference(dock));
            return;
        }
    }

    auto const& selection = WindowContent::Get().selection;
    bool const first_flag = settings.popup.hasFlag(PopupInfo::e_closable);
    bool const second_flag = settings.popup.hasFlag(PopupInfo::e_auto_hide_title);
    QCustomDockWidget* dock = m_selection_widget;
    QWidget* widget = dock != nullptr ? dock->mainWidget() : nullptr;
    // The order matters: the null tests stand before the hooks that receive the widget. Either
    // popup flag, or a visible panel already showing this object, sends the request to the base
    // class. An unset canShow hook rules nothing out.
    if (first_flag || dock == nullptr || widget == nullptr || second_flag ||
        (dock->isDockVisible() && selection.isShowing && selection.isShowing(widget, settings.id)) ||
        (selection.canShow && !selection.canShow(widget, settings.id)))
    {
        WindowManager::showModelProperties(settings);
        return;
    }
    // The panel receives the object before the dock is placed and shown.
    if (selection.onSelectedSlot)
        selection.onSelectedSlot(widget, Buffer<UUID>{settings.id}, true);
    setupSelectionWidget();
    dock->setRibbonArea(defaultRibbonArea(dock));
    dock->showDock(true, defaultDropArea(dock), defaultDropReference(dock));
}

void QTWindowManager::hideCurrentSelectionEditorDialog()
{
    if (m_last_viewport_selection != UUID())
        dropDesignDock(m_last_viewport_selection);
    // Reset after the drop, because dropDesignDock takes the id by reference and would otherwise
    // look up the empty one.
    m_last_viewport_selection = UUID();
}

// --- A downloaded data set ----------------------------------------------------------------------------------

void QTWindowManager::importDownloadedFile(File const& file)
{
    Buffer<FileFormat> formats;
    ModelFactory::DefaultFactory().getSupportedFormats(formats, file);
    if (formats.isEmpty())
    {
        TranslatedString text = Label("No Importer for file:\n[file]");
        text.replace("[file]", file.getPath());
        QTTools::ShowMessageBox(
            Label("Can't Import"), text, QFlags<QTTools::StandardButton>(QMessageBox::Ok),
            [](QTTools::StandardButton, PopupInfo) {}, PopupInfo());
        return;
    }
    // When several formats support the file, the first in the list is taken without asking.
    importUserFiles(Buffer<FileRequest>{FileRequest{file, formats[0]}}, PopupInfo());
}

// --- Projection and the objects' coordinates ------------------------------------------------------------------

void QTWindowManager::projectionChanged()
{
    if (m_model_manager == nullptr)
        return;
    Project const project(m_model_manager->activeProjectModel());
    if (!project.isValid())
        return;
    UUID const old_projection = project.projectionID();
    UUID const new_projection = CoordinateOptions::current_projection.value.get();
    if (old_projection == new_projection)
        return;
    CoordinateProjectionManager const& projections = CoordinateProjectionManager::DefaultInstance();
    // Keeping coordinates needs two known projections. If the project had none, or either is
    // unknown to the manager, the new one is stored without a question.
    if (old_projection == UUID() || !projections.hasProjection(old_projection) ||
        !projections.hasProjection(new_projection))
    {
        project.setProjectionID(new_projection);
    }
    else
    {
        // The order is a contract with applyProjectionAnswer, which receives the index: 0 keeps
        // Lat/Lon, 1 keeps the projected coordinates.
        Buffer<TranslatedString> const buttons{Label("Preserve Lat/Lon Coordinates"),
                                               Label("Preserve Projected Coordinates")};
        QPointer<QTWindowManager> guard(this);
        QTTools::ShowMessageBox(
            Label("Preserve Coordinates"),
            TranslatedString("preserve_coordinates_message",
                             "Would you prefer to keep the Lat/Lon Coordinates or the Projected Coordinates the same?"),
            buttons,
            [guard, buttons, old_projection, new_projection](TranslatedString answer, PopupInfo)
            {
                if (guard.isNull())
                    return;
                // Stays -1 if the answer is empty or matches no button; applyProjectionAnswer then
                // moves nothing but still stores the new projection.
                int button = -1;
                for (unsigned index = 0; index < buttons.size(); ++index)
                {
                    if (!answer.isEmpty() && answer == buttons[index])
                        button = int(index);
                }
                guard->applyProjectionAnswer(button, old_projection, new_projection);
            },
            PopupInfo());
    }
    m_model_manager->change_time.set(Time::SystemTime());
}

void QTWindowManager::applyProjectionAnswer(int button, UUID const& old_projection, UUID const& new_projection)
{
    // The answer arrives through a callback, so the manager and the project are looked up afresh
    // here.
    if (m_model_manager == nullptr)
        return;
    // Only button 0 moves objects. Any other value, or a missing converter factory, goes straight
    // to storing the projection.
    if (button == 0 && CoordinateConverterFactory::s_converter != nullptr)
    {
        DynamicPointer<CoordinateConverter> const converter =
            CoordinateConverterFactory::s_converter->create(new_projection, old_projection);
        if (converter)
        {
            // Each root is moved as a whole by the shift of its centre, so its size and
            // orientation stay. With bounds from (0, 0, 0) to (10, 20, 4) the centre is (5, 10,
            // 2); if that converts to (105, 60, 2), the root moves by (100, 50, 0).
            for (Model const& root : m_model_manager->getRootObjects())
            {
                auto const bounds = root.globalSelectionBounds();
                if (!bounds.isValid())
                    continue;
                Vector<3, double> centre = (bounds.minimum() + bounds.maximum()) * 0.5;
                // convert overwrites its argument, so it works on a copy and the old centre
                // remains for the subtraction.
                Vector<3, double> converted = centre;
                // A centre that can't be converted leaves this root in place, and the loop goes on
                // with the others.
                if (!converter->convert(converted))
                    continue;
                Vector<3, double> const shift = converted - centre;
                root.updateTransform(Matrix<double, 4, 4>::Translation(shift) * root.getCompleteTransform(), nullptr);
            }
            // Set after the loop, so that the focus is built once the roots have been moved.
            m_model_manager->setViewportFocus(AutoZoomFocus(m_model_manager->getRootObjectIDs(false)));
        }
    }
    // Reached for every answer. Once stored, the id equals the option's value, and a further
    // projectionChanged returns early.
    Project const project(m_model_manager->activeProjectModel());
    if (project.isValid())
        project.setProjectionID(new_projection);
}
} // namespace KALTO
