#include "Outside/Design/Cameras/CameraBackground.h"

#include "Base/Threads/WLock.h"

#include <optional>

namespace KALTO
{
void CameraBackground::update(void const* lock) const
{
    if (!m_camera || !m_camera->isValid())
        return;
    std::optional<WLock> guard;
    if (lock)
        guard.emplace(lock);
    // The setters keep the values in the camera's cells.
    m_camera->setBackgroundColor(m_camera->backgroundColor());
    m_camera->setShowGrid(m_camera->showGrid());
    m_camera->updateDesignModifiedTime(Time::SystemTime());
}
} // namespace KALTO
