#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Files/File.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Camera.h"
#include "ScenePanels/Cameras/CameraView.h"

#include <QImage>
#include <QPoint>

class QDragEnterEvent;
class QDropEvent;

namespace KALTO
{
class Button;
class MouseController;
class CameraRulerMenu;
class CameraToolbar;
class ContextMenuCallback;
class QTGraphicsWidget;
class QTGraphicsWindow;
class QTModelManager;
class QTResourceListener;
class Ruler;

/// The 3D view of one camera: the graphics widget framed by the camera toolbar along the bottom, rulers on
/// the left and top edges that are made when the camera first calls for them, the ruler button with its
/// menu, the camera's snap direction or name as title, the name of the object under the pointer as tooltip
/// and the cursor the camera's mouse controller asks for. Its right-button menu, screenshots and PDF output
/// live in VirtualCameraViewMenu.cpp and VirtualCameraViewImages.cpp.
///
/// Invariants: without a graphics window the view has no camera (id() is the unset id); the four ruler flags
/// are the view's own copies of the options, never written back; callbacks of addContextCustomMenu are not
/// owned. User-interface thread only.
class VirtualCameraView : public CameraView
{
    Q_OBJECT

  public:
    VirtualCameraView(QTGraphicsWidget* widget, DynamicPointer<Camera> const& camera, QTModelManager* manager,
                      QWidget* parent = nullptr);
    explicit VirtualCameraView(QTGraphicsWidget* widget, QWidget* parent = nullptr);
    ~VirtualCameraView() override;

    VirtualCameraView(VirtualCameraView const&) = delete;
    VirtualCameraView& operator=(VirtualCameraView const&) = delete;

    // CameraView ---------------------------------------------------------------------------------------
    void updateView() override;
    void setTouchTheme(bool touch) override;
    void setSwapMode(SwapMode mode) override;
    [[nodiscard]] UUID id() const override;
    DynamicPointer<Camera> camera() override;
    [[nodiscard]] ConstPointer<Camera> camera() const override;
    void addWidget(QPointer<QWidget> const& widget) override;
    void removeWidget(QPointer<QWidget> const& widget) override;
    void resetToolRibbon() override;
    void showToolRibbon(bool show) override;
    [[nodiscard]] QWidget* cameraToolbar() override;
    void addModels(Buffer<UUID> const& models) override;
    void clearModels() override;
    void addContextCustomMenu(UUID const& id, ContextMenuCallback* callback) override;
    void requestShowInfoDisplay(bool show) override;

    // Set-up ---------------------------------------------------------------------------------------------
    void init();
    void setupRulers();
    void setCamera(DynamicPointer<Camera> const& camera);
    void setModelManager(QTModelManager* manager, bool follow);
    [[nodiscard]] QTGraphicsWindow* graphicsWindow() const { return m_graphics_window; }
    [[nodiscard]] QTModelManager* modelManager() const { return m_model_manager; }
    /// The mouse controller's cursor identifier; empty without camera or window.
    [[nodiscard]] String getCursorID() const;
    void updateCursor();

    // Parts a pane or a test looks at -----------------------------------------------------------------
    [[nodiscard]] Ruler* leftRuler() const { return m_left_ruler; }
    [[nodiscard]] Ruler* topRuler() const { return m_top_ruler; }
    [[nodiscard]] Button* rulerButton() const { return m_ruler_button; }
    [[nodiscard]] CameraRulerMenu* rulerMenu() const { return m_ruler_menu; }
    [[nodiscard]] QTGraphicsWidget* graphicsWidget() const { return m_graphics_widget; }

    // Images (VirtualCameraViewImages.cpp) ---------------------------------------------------------------
    /// The window's current image; empty without window.
    [[nodiscard]] QImage screenshot();
    /// Renders the camera off screen and puts the picture on the clipboard; background: the camera's
    /// background colour instead of transparent white.
    void screenshotToClipboard(bool background);
    /// Renders the camera off screen into a new image object standing where the camera stands.
    void screenshotToObject(bool background);
    /// Writes the camera's scene to the file through the format registry; true only when the writer
    /// reported success and its output replaced the file. A failure leaves an existing file as it was.
    bool toPDF(File const& file);
    /// What toPDF does, from copies of the view's values, so that a job may run it after the view went.
    static bool WritePDF(File const& file, QTModelManager* manager, UUID const& camera, bool orthographic, double dpi);
    /// The PDF Writer job: writes the file and opens it when written; errors go to the error dialog.
    static void RunPDFWriter(File const& file, QTModelManager* manager, UUID const& camera, bool orthographic,
                             double dpi);
    /// A camera name made into one file-name component: no separators, no "..", no control characters,
    /// no leading dots, at most 100 characters; "View" when nothing is left.
    [[nodiscard]] static String SafeFileName(String const& name);
    /// "Screenshot YY-MM-DD HH:mm:ss" of the time in local time: the name of a screenshot object.
    [[nodiscard]] static TranslatedString ScreenshotName(Time const& time);
    /// The next free "<name>_<n>.pdf" of the folder PDF_Screenshots/ in the program's temporary folder.
    [[nodiscard]] File nextPDFFile() const;

  public slots:
    void showContextMenu(QPoint const& pos);
    void requestCameraLink(bool selected);
    void onMaterialDeleted(KALTO::UUID material);
    void objectRefresh(KALTO::UUID id);
    void editOverrideMaterial();
    void removeOverrideMaterial();

  protected:
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void commonConstruction();
    void toggleRulers(bool first, bool second);
    void updateTitle();
    void updateTooltip();
    /// The capture request both screenshots send; false without camera.
    bool sendCapture(bool background, std::function<void(QImage const&)> result);
    [[nodiscard]] double pdfDPI() const;

    Dictionary<UUID, ContextMenuCallback*> m_custom_menus;
    QTGraphicsWindow* m_graphics_window = nullptr;
    QTModelManager* m_model_manager = nullptr;
    CameraToolbar* m_toolbar = nullptr;
    QTResourceListener* m_cursor_listener = nullptr;
    QTResourceListener* m_tooltip_listener = nullptr;
    QTResourceListener* m_update_listener = nullptr;
    QTResourceListener* m_title_listener = nullptr;
    Ruler* m_left_ruler = nullptr;
    Ruler* m_top_ruler = nullptr;
    Button* m_ruler_button = nullptr;
    CameraRulerMenu* m_ruler_menu = nullptr;
    QTGraphicsWidget* m_graphics_widget = nullptr;
    bool m_show_y_spacing = false;
    bool m_show_inclination = false;
    bool m_show_x_spacing = false;
    bool m_show_heading = false;
    bool m_touch_theme = false;
    bool m_show_info_display = true;
    /// The camera the listeners follow (the window's camera may change under the view).
    DynamicPointer<Camera> m_listened_camera;
    DynamicPointer<MouseController> m_listened_controller;
};
} // namespace KALTO
