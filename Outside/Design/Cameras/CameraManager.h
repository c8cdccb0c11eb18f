#pragma once
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Cameras/AutoZoomFocus.h"
#include "Outside/Design/Cameras/ViewportLayout.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Model.h"

#include <mutex>

namespace KALTO
{
/// The cameras of one lookup and how its main windows lay out their views. The
/// observable value is the current ViewportLayout: theme 1 with one slot
/// without a camera at first.
///
/// It also keeps each camera's skybox and the latest request to bring objects
/// into view, for the views to act on. The camera table, the skyboxes and the
/// request are guarded by the manager's own lock, so every member may be called
/// from any thread; the layout value is written by the user-interface thread.
class CameraManager : public Resource<ViewportLayout>
{
  public:
    CameraManager();
    CameraManager(CameraManager const&) = delete;
    CameraManager& operator=(CameraManager const&) = delete;

    // --- Cameras
    // -------------------------------------------------------------------------------------
    /// Adds the camera under its id, replacing one of the same id; a null camera
    /// is ignored.
    void addCamera(DynamicPointer<Camera> const& camera);
    [[nodiscard]] bool hasCamera(UUID const& id) const;
    /// Null when the manager has no camera of that id.
    [[nodiscard]] DynamicPointer<Camera> getCamera(UUID const& id) const;
    /// Gives the camera its skybox model; nothing for an unknown camera.
    void setSkybox(UUID const& camera, Model const& skybox);
    /// The camera's skybox; empty when it has none.
    [[nodiscard]] Model skybox(UUID const& camera) const;
    /// Forgets every camera and skybox; the layout stays.
    void clearCameras();

    // --- Focus
    // ---------------------------------------------------------------------------------------
    void setViewportFocus(AutoZoomFocus const& focus);
    /// The latest request; empty when none was made.
    [[nodiscard]] AutoZoomFocus viewportFocus() const;

  private:
    mutable std::mutex m_mutex;
    Dictionary<UUID, DynamicPointer<Camera>> m_cameras;
    Dictionary<UUID, Model> m_skyboxes;
    AutoZoomFocus m_focus;
};
} // namespace KALTO
