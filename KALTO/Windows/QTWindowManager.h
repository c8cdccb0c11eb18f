#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "KALTO/Windows/WindowManager.h"

#include <QPointer>
#include <memory>
#include <vector>

class QCloseEvent;
class QEvent;
class QObject;
class QWidget;

namespace KALTO
{
class CameraPane;
class CameraView;
class Log;
class ViewportManager;
class DownloadDatasetWidget;
class DrawCommandsWidget;
class GettingStartedDialog;
class KALTORibbon;
class LibraryWidget;
class MainWindow;
class MeasurementCommandsWidget;
class ModelCommandsWidget;
class SceneTreeWidget;
class SelectionWidget;
class StatusBar;
class Toolbar;

/// The application's window manager: the main windows with their ribbons, containers and docks, the
/// status bar, the start-up arguments and the camera views of the windows. Made once by the application
/// set-up right after the model manager; never shows a window before finishInitialSetup.
///
/// Docks are made on first use and kept for the run; the window manager deletes none of its windows,
/// docks or the status bar.
class QTWindowManager : public WindowManager
{
    Q_OBJECT

  public:
    /// Throws "Window Manager Error" without a model manager.
    QTWindowManager(QTModelManager* manager, Buffer<String> const& args);
    ~QTWindowManager() override;

    /// Completes start-up once the platform's user interface exists.
    void finishInitialSetup();
    [[nodiscard]] Buffer<String> const& args() const { return m_args; }

    // --- Overrides of the base, in its order -------------------------------------------------------
    bool eventFilter(QObject* watched, QEvent* event) override;
    DropArea defaultDropArea(QCustomDockWidget const* dock) override;
    [[nodiscard]] SectionWidget* defaultDropReference(QCustomDockWidget const* dock) const override;
    RibbonArea defaultRibbonArea(QCustomDockWidget const* dock) override;
    [[nodiscard]] ContainerWidget* container() const override;
    [[nodiscard]] QWidget* mainWindow() const override;
    void updateModified() override;
    void clearAll() override;
    void showModelProperties(ShowPropertiesSettings const& settings) override;
    void addCustomDockWidget(DockInit* dock) override;
    void requestExitWithFunction(std::function<void()> exit_function, PopupInfo const& popup) override;
    void exit(bool relaunch, Buffer<String> const& arguments) override;
    void recoverLastData() override;
    LogManagerDialog* createLogView() override;
    void layoutAll() override;

    // --- Operations of this class ------------------------------------------------------------------
    virtual void userZoomToModel(UUID const& id);
    virtual void setAutoCreateCameras(bool value);
    virtual bool autoCreateWindows();
    virtual MainWindow* createWindow(unsigned index);
    virtual void addWindow(MainWindow* window);
    [[nodiscard]] virtual unsigned windowCount() const;
    [[nodiscard]] virtual bool isClosing() const;
    /// index must be below windowCount().
    [[nodiscard]] virtual MainWindow* window(unsigned index) const;
    virtual KALTORibbon* ribbon();
    virtual DockWidget<GettingStartedDialog>* home();
    virtual DockWidget<SceneTreeWidget>* sceneTree();
    virtual DockWidget<SelectionWidget>* selectionWidget();
    virtual DockWidget<DrawCommandsWidget>* drawEditor();
    virtual DockWidget<MeasurementCommandsWidget>* measureEditor();
    virtual DockWidget<LibraryWidget>* libraryEditor();
    virtual DockWidget<ModelCommandsWidget>* modelEditor();
    virtual DockWidget<DownloadDatasetWidget>* downloadWidget();
    virtual Toolbar* verticalModeToolbar();
    virtual void closeWindow(unsigned index, QCloseEvent* event);
    virtual void closeWindow(MainWindow* window, QCloseEvent* event);
    [[nodiscard]] virtual String mainWindowPreferedName() const;
    virtual DockWidget<CameraPane>* cameraPane();
    virtual void onViewportSelection(UUID camera);
    virtual void setupViews();
    virtual MainWindow* createMainWindow(unsigned index);
    /// The content of the scene tree dock; null when no module offers one.
    virtual QWidget* createSceneTree();
    virtual SelectionWidget* createSelectionWidget();
    /// Returns null.
    virtual GettingStartedDialog* createGettingStartedDialog();
    virtual QWidget* createLibraryWidget();
    virtual QWidget* createDownloadDatabaseWidget();
    virtual DockWidget<CameraView>* largestCameraView(bool visible_only);
    virtual void setupRibbons(bool all);
    virtual void setupCameraPanels();
    virtual void readArgs(Buffer<String> const& args);
    virtual void readArg(String const& name, String const& value);
    virtual void updateRemoteWidgets(Buffer<QPointer<QWidget>> const& widgets, bool use_remote);

    // --- Camera views ------------------------------------------------------------------------------
    [[nodiscard]] Buffer<DockWidget<CameraView>*> cameraViews() const;
    [[nodiscard]] DockWidget<CameraView>* cameraView(UUID const& camera) const;
    void onCameraLayoutUpdated(Buffer<QPointer<DockWidget<CameraView>>>& views);
    void swapCameras(DockWidget<CameraView>* a, DockWidget<CameraView>* b);
    void hideCurrentSelectionEditorDialog();

  public slots:
    void setupRemoteWidgetsSlot();
    void setupSelectionWidget();
    void refreshCameraSwap();
    void cameraSwapSlot(UUID camera);
    void addUserData(Buffer<UUID> object);
    void designObjectAdded(Buffer<UUID> ids);
    void designObjectModifiedSlot(UUID id);
    void onDesignObjectDelete(Buffer<UUID> ids);
    void onCameraDelete(UUID id);
    /// Does nothing.
    void onCameraAdd(UUID id);
    void updateProject(UUID id);
    void onClearSlot();

  protected:
    void setupLogs();

  private:
    /// UI or font scale changed: maximised now, then in field mode through the state opposite to the
    /// full-screen option into the one it asks for.
    void rescaleWindows();
    /// The project follows the magnetic declination option.
    void declinationChanged();
    /// The coordinate projection option changed: set it on the project, asking how to keep the objects.
    void projectionChanged();
    /// The answer of the preserve-coordinates question (button index 0: latitude/longitude kept).
    void applyProjectionAnswer(int button, UUID const& old_projection, UUID const& new_projection);
    /// Takes the object's properties dock out of the layout and forgets it.
    void dropDesignDock(UUID const& id);
    /// A downloaded data set: imported by the first format that reads it.
    void importDownloadedFile(File const& file);
    /// Gives each docked desktop ribbon the height it asks for once its buttons are laid out in rows again.
    void fitRibbonsToTheirStrip();
    /// Gives the views the room beside the touch layout's column of docks.
    void fitTouchDocksBesideTheViews();
    /// The view managers in order: the windows' camera panes, then custom view docks.
    [[nodiscard]] Buffer<ViewportManager*> viewManagers() const;
    [[nodiscard]] Buffer<ViewportManager*> customViewManagers() const;

    Buffer<String> m_args;
    /// The stand-alone user-interface log used when no model manager gives one.
    std::unique_ptr<Log> m_own_ui_log;
    std::vector<QPointer<QWidget>> m_remote_widgets;
    std::vector<QPointer<QWidget>> m_local_widgets;
    StatusBar* m_status_bar = nullptr;
    QPointer<DockWidget<SceneTreeWidget>> m_scene_tree;
    QPointer<DockWidget<SelectionWidget>> m_selection_widget;
    QPointer<DockWidget<DrawCommandsWidget>> m_draw_editor;
    QPointer<DockWidget<MeasurementCommandsWidget>> m_measure_editor;
    QPointer<DockWidget<ModelCommandsWidget>> m_model_editor;
    QPointer<DockWidget<LibraryWidget>> m_library_editor;
    QPointer<DockWidget<DownloadDatasetWidget>> m_download_widget;
    Toolbar* m_vertical_mode_toolbar = nullptr;
    Buffer<MainWindow*> m_windows;
    UUID m_last_viewport_selection;
    /// The object last made the measurement panel's root.
    UUID m_measure_root;
    bool m_auto_create_cameras = true;
    bool m_views_setup = false;
    /// Whether the last layout run was the touch layout, which docks the editors a desktop layout leaves closed.
    bool m_laid_out_touch = false;
};
} // namespace KALTO
