#include "Outside/Design/Cameras/CameraManager.h"

namespace KALTO
{
namespace
{
ViewportLayout InitialLayout()
{
    ViewportLayout layout;
    layout.theme = ONE_PANEL;
    layout.formats.add(ViewportFormat());
    return layout;
}
} // namespace

CameraManager::CameraManager() : Resource<ViewportLayout>(InitialLayout()) {}

void CameraManager::addCamera(DynamicPointer<Camera> const& camera)
{
    if (!camera)
        return;
    UUID const id = camera->uuid();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameras[id] = camera;
}

bool CameraManager::hasCamera(UUID const& id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cameras.find(id) != m_cameras.end();
}

DynamicPointer<Camera> CameraManager::getCamera(UUID const& id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_cameras.find(id);
    return found == m_cameras.end() ? DynamicPointer<Camera>() : found->second;
}

void CameraManager::setSkybox(UUID const& camera, Model const& skybox)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cameras.find(camera) == m_cameras.end())
        return;
    m_skyboxes[camera] = skybox;
}

Model CameraManager::skybox(UUID const& camera) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_skyboxes.find(camera);
    return found == m_skyboxes.end() ? Model() : found->second;
}

void CameraManager::clearCameras()
{
    Dictionary<UUID, DynamicPointer<Camera>> cameras;
    Dictionary<UUID, Model> skyboxes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cameras.swap(m_cameras);
        skyboxes.swap(m_skyboxes);
    }
}

void CameraManager::setViewportFocus(AutoZoomFocus const& focus)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_focus = focus;
}

AutoZoomFocus CameraManager::viewportFocus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_focus;
}
} // namespace KALTO
