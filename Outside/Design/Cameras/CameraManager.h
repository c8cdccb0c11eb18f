#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Cameras/AutoZoomFocus.h"
#include "Outside/Design/Cameras/ViewportLayout.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Snaps/SnapsManager.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace KALTO
{
class ResourceListener;

/// The cameras of one lookup and how its main windows lay out their views. The observable value is the
/// current ViewportLayout: at first the theme of ViewportOptions::viewport_layout_theme with that many
/// empty slots.
///
/// Each camera has a mouse controller, made when the camera is added, and a background: the option
/// ViewportOptions::camera_background, or the theme colour while the option holds the unset colour. The
/// manager also keeps the cameras' skyboxes, the selected camera, the latest request to bring objects into
/// view and the snaps manager its views share.
///
/// Thread safety: every member may be called from any thread. The layout, the tables and the settings are
/// guarded by the manager's lock; layout() copies under it. Every change of the layout takes the lock and
/// tells the listeners after releasing it, only when the layout changed. Read the layout through layout(),
/// never through the resource's value.
class CameraManager : public Resource<ViewportLayout>
{
  public:
    CameraManager();
    ~CameraManager() override;
    CameraManager(CameraManager const&) = delete;
    CameraManager& operator=(CameraManager const&) = delete;

    // --- Layout -----------------------------------------------------------------------------------------
    [[nodiscard]] ViewportLayout layout() const;
    /// Sets the theme (outside 1 to 5: one panel): keeps the slots up to its panel count and appends empty
    /// ones.
    void setDefaultLayoutTheme(ViewportLayoutTheme theme);
    /// Stores the layout as given (any theme, any slots).
    void updateViewportLayout(ViewportLayout const& layout);
    /// Writes the layout's theme into ViewportOptions::viewport_layout_theme.
    void saveLayout() const;
    /// Cameras read with a project, in the order they were written, go to the layout's slots in order: the
    /// camera a slot shows takes the read one's kept settings (Camera::takeKeptSettings); a slot without a
    /// camera yet, or beyond the current layout's slots, keeps them for the camera its view brings when it is
    /// shown (updateViewportLayout), until clearCameras.
    void restoreCameras(Buffer<DynamicPointer<Camera>> const& cameras);

    // --- Cameras ----------------------------------------------------------------------------------------
    /// Adds the camera under its id (replacing one of the same id, whose controller stays) with a mouse
    /// controller, the current background and grid setting; a null camera is ignored.
    void addCamera(DynamicPointer<Camera> const& camera);
    [[nodiscard]] bool hasCamera(UUID const& id) const;
    /// Null when the manager has no camera of that id.
    [[nodiscard]] DynamicPointer<Camera> getCamera(UUID const& id) const;
    /// Forgets the camera, its controller and skybox; the slot showing it leaves the layout without a
    /// notification (the views closing with it already know). Nothing for an unknown id.
    void removeCamera(UUID const& id);
    /// Applies the format's settings to the camera of its id; nothing for an unknown id.
    void updateCamera(ViewportFormat const& format);
    /// Empty for an unknown id.
    [[nodiscard]] DynamicPointer<MouseController> mouseController(UUID const& id) const;
    /// Selects a known camera; any other id selects none.
    void selectCamera(UUID const& id);
    /// Empty when none is selected.
    [[nodiscard]] DynamicPointer<Camera> selectedCamera() const;
    /// Every camera.
    [[nodiscard]] Buffer<DynamicPointer<Camera>> cameras() const;
    /// Forgets every camera, controller and skybox and empties every slot.
    void clearCameras();
    /// The cameras in the order added.
    [[nodiscard]] std::uint32_t cameraCount() const;
    /// Null past the count.
    [[nodiscard]] DynamicPointer<Camera> camera(std::uint32_t index) const;
    /// The user cameras, in the order added.
    [[nodiscard]] Buffer<DynamicPointer<Camera>> userCameras() const;
    [[nodiscard]] Buffer<UUID> userCameraIDs() const;
    /// The cameras the layout's slots show (those the manager has), in slot order, each once.
    [[nodiscard]] Buffer<UUID> layoutCameraIDs() const;
    /// Links the two cameras' orientations: when one turns, updateLinkedCameras turns the other (and the
    /// cameras linked to it) the same way. Linking a camera to itself does nothing.
    void linkCameraOrientation(UUID const& a, UUID const& b);
    void delinkCameraOrientation(UUID const& a, UUID const& b);
    [[nodiscard]] bool areCameraOrientationsLinked(UUID const& a, UUID const& b) const;
    /// Called on each update of the lookup: gives the cameras linked to one that turned since the last call
    /// its orientation.
    void updateLinkedCameras();

    // --- Appearance -------------------------------------------------------------------------------------
    /// A change of the theme colour, like one of the option, reaches the cameras that show the default
    /// background; a camera given a background of its own keeps it.
    void setThemeCameraBackgroundColor(RGBColor const& color);
    /// The option's colour, or the theme colour while the option is unset.
    [[nodiscard]] RGBColor defaultCameraBackgroundColor() const;
    void setCameraShowGrid(bool show);
    /// Gives the camera its skybox model; nothing for an unknown camera.
    void setSkybox(UUID const& camera, Model const& skybox);
    /// The camera's skybox; empty when it has none.
    [[nodiscard]] Model skybox(UUID const& camera) const;
    [[nodiscard]] DynamicPointer<SnapsManager> snapsManager() const;

    // --- Focus ------------------------------------------------------------------------------------------
    void setViewportFocus(AutoZoomFocus const& focus);
    /// The latest request; empty when none was made.
    [[nodiscard]] AutoZoomFocus viewportFocus() const;

    // --- Controllers of the panels (Cameras/CameraManagerControllers.cpp) ----------------------------
    /// Registers a borrowed controller under the id (an id already registered gets the new controller);
    /// the newest registration is offered each event first. Null is ignored.
    void addMouseController(UUID const& id, MouseControllerBase* controller);
    /// Unregisters the id. When the mouse thread is handling an event with that controller, waits until
    /// the call has returned (from within that call it returns at once): afterwards no event reaches it.
    void removeMouseController(UUID const& id);
    /// Removes the id from the default key controller as well, so no key event reaches the part.
    void removeKeyController(UUID const& id);
    /// The newest cursor shows; re-adding an id makes it the newest.
    void addMouseCursor(UUID const& id, String const& icon);
    /// Removing restores the cursor added before; the empty text without any.
    void removeMouseCursor(UUID const& id);
    [[nodiscard]] String mouseCursor() const;
    /// Raised after each change of the shown cursor, outside the manager's locks.
    [[nodiscard]] ResourceBase& mouseCursorResource() noexcept { return m_cursor_changed; }
    /// Offers the event to the registered controllers, newest first: the first that accepts it (by default
    /// one whose isActive() is true) takes left-button events and moves (wheel, middle and right buttons
    /// never). True when one took it.
    bool offerMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera);

  private:
    struct PanelControllers;
    static std::shared_ptr<PanelControllers> MakePanelControllers();
    std::shared_ptr<PanelControllers> m_panels = MakePanelControllers();
    ResourceBase m_cursor_changed;

  private:
    /// Stores the layout under the lock; true when it differs from the held one.
    bool store(ViewportLayout const& layout);
    /// Gives the cameras that have come into slots the settings kept for them.
    void applyKeptSettings();
    /// Moves the cameras showing the default background last applied to the current default.
    void applyBackground();

    mutable std::mutex m_mutex;
    Dictionary<UUID, DynamicPointer<Camera>> m_cameras;
    Buffer<UUID> m_order;
    /// Linked pairs (each once) and the orientation each linked camera had at the last update.
    std::vector<std::pair<UUID, UUID>> m_links;
    Dictionary<UUID, Vector<3, double>> m_linked_orientations;
    Dictionary<UUID, DynamicPointer<MouseController>> m_controllers;
    Dictionary<UUID, Model> m_skyboxes;
    /// Settings read for slots that had no camera yet, by slot.
    Dictionary<std::uint32_t, DynamicPointer<Camera>> m_kept_settings;
    UUID m_selected;
    AutoZoomFocus m_focus;
    RGBColor m_theme_background;
    RGBColor m_applied_background;
    bool m_show_grid = true;
    DynamicPointer<SnapsManager> m_snaps;
    ResourceListener* m_option_listener = nullptr;
};
} // namespace KALTO
