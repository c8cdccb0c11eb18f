/*
 * Keeps a viewport layout together with the cameras, controllers, skyboxes and settings its slots
 * refer to, tied to one another by camera id. Changes follow one pattern: the state is read or
 * altered under m_mutex, shares of the cameras concerned are copied out, and camera setters and
 * listeners run after the lock is released. The mutex is not recursive, so a method that calls
 * another locking method does so outside its own locked block. Settings read for a slot wait by
 * slot number until that slot names a known camera, and default colours reach only cameras still
 * showing the previous default.
 */
#include "Outside/Design/Cameras/CameraManager.h"

#include "Base/Settings/BasicResourceListener.h"
#include "Outside/Design/Options/ViewportOptions.h"

namespace KALTO
{
namespace
{
// The parameter is a plain number so that an option value can be tested before it is cast to the
// enum; 0 or 9 gives ONE_PANEL.
ViewportLayoutTheme KnownTheme(unsigned theme)
{
    return theme >= ONE_PANEL && theme <= FOUR_PANELS ? ViewportLayoutTheme(theme) : ONE_PANEL;
}

ViewportLayout InitialLayout()
{
    ViewportLayout layout;
    layout.theme = KnownTheme(ViewportOptions::viewport_layout_theme.value.get());
    // The slot count follows from the checked theme, so a stored number outside the range still
    // gives a consistent layout of one slot.
    for (unsigned i = 0; i < ViewportPanelCount(layout.theme); ++i)
        layout.formats.add(ViewportFormat::PanelPreset(i));
    return layout;
}

// Compares all four components, alpha included, so two colours differing only in opacity count as
// different.
bool SameColor(RGBColor const& a, RGBColor const& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
} // namespace

// Until a theme colour is set, m_theme_background is the unset colour, and that is what
// defaultCameraBackgroundColor returns while the option is unset too.
CameraManager::CameraManager()
    : Resource<ViewportLayout>(InitialLayout()), m_theme_background(ViewportOptions::UnsetBackground()),
      m_snaps(new SnapsManager())
{
    // Recorded before the listener is attached: applyBackground compares the new default with this
    // one to decide which cameras follow.
    m_applied_background = defaultCameraBackgroundColor();
    // The listener captures this, so it must not outlive the manager; the destructor deletes it.
    auto* listener = new BasicResourceListener([this] { applyBackground(); });
    listener->setOwnedByHolder(true);
    ViewportOptions::camera_background.value.addListener(listener, true);
    m_option_listener = listener;
}

CameraManager::~CameraManager()
{
    delete m_option_listener;
}

// --- Layout ------------------------------------------------------------------------------------------------

ViewportLayout CameraManager::layout() const
{
    std::lock_guard lock(m_mutex);
    return value;
}

// Compares and assigns in one locked step, so no other thread can change the layout between the
// two. Telling the listeners is left to the caller, who does it once the lock is gone.
bool CameraManager::store(ViewportLayout const& layout)
{
    std::lock_guard lock(m_mutex);
    if (value == layout)
        return false;
    value = layout;
    return true;
}

void CameraManager::setDefaultLayoutTheme(ViewportLayoutTheme theme)
{
    bool changed;
    {
        std::lock_guard lock(m_mutex);
        // Works on a copy, so the finished result can be compared with the held layout and an
        // equal one causes no notification.
        ViewportLayout layout = value;
        layout.theme = KnownTheme(theme);
        unsigned const panels = ViewportPanelCount(layout.theme);
        while (layout.formats.size() > panels)
            layout.formats.removeLast();
        // The current size is also the index of the next preset: going from one slot to four adds
        // presets 1, 2 and 3 and leaves slot 0 as it was.
        while (layout.formats.size() < panels)
            layout.formats.add(ViewportFormat::PanelPreset(layout.formats.size()));
        changed = !(value == layout);
        if (changed)
            value = std::move(layout);
    }
    // A listener may call layout(), which would deadlock if the mutex were still held here.
    if (changed)
        refreshListeners();
}

void CameraManager::updateViewportLayout(ViewportLayout const& layout)
{
    if (!store(layout))
        return;
    // Comes before the notification, so listeners find the cameras with their restored settings
    // already in place.
    applyKeptSettings();
    refreshListeners();
}

void CameraManager::restoreCameras(Buffer<DynamicPointer<Camera>> const& cameras)
{
    {
        std::lock_guard lock(m_mutex);
        // Kept also for slots the layout does not show yet: a panel shown later takes its saved settings.
        for (std::uint32_t i = 0; i < cameras.size(); ++i)
            if (cameras[i])
                m_kept_settings[i] = cameras[i];
    }
    applyKeptSettings();
}

// Pairs slot i of the layout with the settings kept under number i, collecting the pairs under the
// lock and applying them afterwards. With settings kept for slots 0 and 2 and a layout of two
// slots, slot 0 is served now and the entry for 2 waits for a larger layout.
void CameraManager::applyKeptSettings()
{
    std::vector<std::pair<DynamicPointer<Camera>, DynamicPointer<Camera>>> due;
    {
        std::lock_guard lock(m_mutex);
        for (std::uint32_t i = 0; i < value.formats.size(); ++i)
        {
            auto const kept = m_kept_settings.find(i);
            if (kept == m_kept_settings.end())
                continue;
            // A slot may name a camera that has not been added yet; its settings then stay for a
            // later call.
            auto const camera = m_cameras.find(value.formats[i].camera);
            if (camera == m_cameras.end())
                continue;
            due.emplace_back(camera->second, kept->second);
            // Each entry is used once, so a later relayout does not overwrite what the user has
            // changed since.
            m_kept_settings.erase(kept);
        }
    }
    // Outside the lock: the cameras tell their listeners.
    for (auto const& [camera, settings] : due)
        camera->takeKeptSettings(*settings);
}

void CameraManager::saveLayout() const
{
    // layout() has released the lock before the option is set, so listeners of the option may call
    // back into the manager.
    ViewportLayoutTheme const theme = layout().theme;
    ViewportOptions::viewport_layout_theme.value.set(std::uint8_t(theme));
}

// --- Cameras -----------------------------------------------------------------------------------------------

void CameraManager::addCamera(DynamicPointer<Camera> const& camera)
{
    if (!camera || !camera->isValid())
        return;
    UUID const id = camera->uuid();
    bool show_grid;
    {
        std::lock_guard lock(m_mutex);
        // Only a new id is appended, so a replacement camera keeps its predecessor's place in the
        // order.
        if (m_cameras.find(id) == m_cameras.end())
            m_order.add(id);
        m_cameras[id] = camera;
        if (m_controllers.find(id) == m_controllers.end())
            m_controllers[id] = DynamicPointer<MouseController>(new MouseController());
        // Copied here and applied after the block, because defaultCameraBackgroundColor takes the
        // same lock and the setters should run without it.
        show_grid = m_show_grid;
    }
    camera->setBackgroundColor(defaultCameraBackgroundColor());
    camera->setShowGrid(show_grid);
}

bool CameraManager::hasCamera(UUID const& id) const
{
    std::lock_guard lock(m_mutex);
    return m_cameras.find(id) != m_cameras.end();
}

DynamicPointer<Camera> CameraManager::getCamera(UUID const& id) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_cameras.find(id);
    return found == m_cameras.end() ? DynamicPointer<Camera>() : found->second;
}

void CameraManager::removeCamera(UUID const& id)
{
    // Released after the lock: the last share may take a while to go.
    DynamicPointer<Camera> camera;
    DynamicPointer<MouseController> controller;
    Model skybox;
    // Declared after the holders above, so it is destroyed before them; moving it up would run the
    // last releases under the lock.
    std::lock_guard lock(m_mutex);
    if (auto found = m_cameras.find(id); found != m_cameras.end())
    {
        camera = found->second;
        m_cameras.erase(found);
    }
    // Walks downwards so that a removal shifts only entries already visited. The index is
    // unsigned, hence i - 1 with the test i > 0.
    for (std::uint32_t i = m_order.size(); i > 0; --i)
        if (m_order[i - 1] == id)
            m_order.removeAt(i - 1);
    if (auto found = m_controllers.find(id); found != m_controllers.end())
    {
        controller = found->second;
        m_controllers.erase(found);
    }
    if (auto found = m_skyboxes.find(id); found != m_skyboxes.end())
    {
        skybox = found->second;
        m_skyboxes.erase(found);
    }
    if (m_selected == id)
        m_selected = UUID();
    // A slot still naming the camera would bring it back at the next relayout.
    for (std::uint32_t i = value.formats.size(); i > 0; --i)
    {
        // Empty slots carry the null id, so removing that id must not take them all out of the
        // layout.
        if (value.formats[i - 1].camera == id && id != UUID())
            value.formats.removeAt(i - 1);
    }
}

void CameraManager::updateCamera(ViewportFormat const& format)
{
    // getCamera returns a share and releases the lock, so the camera stays alive while it takes
    // the format.
    if (DynamicPointer<Camera> const camera = getCamera(format.camera))
        camera->applyFormat(format);
}

DynamicPointer<MouseController> CameraManager::mouseController(UUID const& id) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_controllers.find(id);
    return found == m_controllers.end() ? DynamicPointer<MouseController>() : found->second;
}

void CameraManager::selectCamera(UUID const& id)
{
    std::lock_guard lock(m_mutex);
    m_selected = m_cameras.find(id) != m_cameras.end() ? id : UUID();
}

DynamicPointer<Camera> CameraManager::selectedCamera() const
{
    std::lock_guard lock(m_mutex);
    // Looked up by id at each call, so a camera that replaced the selected one under the same id
    // is returned.
    auto found = m_cameras.find(m_selected);
    return found == m_cameras.end() ? DynamicPointer<Camera>() : found->second;
}

Buffer<DynamicPointer<Camera>> CameraManager::cameras() const
{
    Buffer<DynamicPointer<Camera>> list;
    std::lock_guard lock(m_mutex);
    // The result follows the dictionary's order; userCameras and camera(index) go by m_order
    // instead.
    for (auto const& [id, camera] : m_cameras)
        list.add(camera);
    return list;
}

void CameraManager::clearCameras()
{
    // The tables are swapped into these locals, so their contents are released at the end of the
    // function, after the lock and the notification.
    Dictionary<UUID, DynamicPointer<Camera>> cameras;
    Dictionary<UUID, DynamicPointer<MouseController>> controllers;
    Dictionary<UUID, Model> skyboxes;
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        cameras.swap(m_cameras);
        m_order.clear();
        // The links themselves stay. With no remembered orientation, a linked camera added later
        // is first recorded and only then compared.
        m_linked_orientations.clear();
        controllers.swap(m_controllers);
        skyboxes.swap(m_skyboxes);
        m_kept_settings.clear();
        m_selected = UUID();
        for (ViewportFormat& format : value.formats)
        {
            // Slots are emptied but not removed, so the panel count holds. Only a slot that named
            // a camera counts as a change.
            if (format.camera != UUID())
            {
                format.camera = UUID();
                changed = true;
            }
        }
    }
    if (changed)
        refreshListeners();
}

std::uint32_t CameraManager::cameraCount() const
{
    std::lock_guard lock(m_mutex);
    return m_order.size();
}

DynamicPointer<Camera> CameraManager::camera(std::uint32_t index) const
{
    std::lock_guard lock(m_mutex);
    if (index >= m_order.size())
        return {};
    auto found = m_cameras.find(m_order[index]);
    return found == m_cameras.end() ? DynamicPointer<Camera>() : found->second;
}

Buffer<DynamicPointer<Camera>> CameraManager::userCameras() const
{
    Buffer<DynamicPointer<Camera>> ordered;
    {
        std::lock_guard lock(m_mutex);
        for (UUID const& id : m_order)
            if (auto found = m_cameras.find(id); found != m_cameras.end() && found->second)
                ordered.add(found->second);
    }
    // Read outside the manager's lock: the camera takes its own.
    Buffer<DynamicPointer<Camera>> users;
    for (DynamicPointer<Camera> const& camera : ordered)
        if (camera->isUserCamera())
            users.add(camera);
    return users;
}

Buffer<UUID> CameraManager::userCameraIDs() const
{
    Buffer<UUID> ids;
    for (DynamicPointer<Camera> const& camera : userCameras())
        ids.add(camera->uuid());
    return ids;
}

Buffer<UUID> CameraManager::layoutCameraIDs() const
{
    std::lock_guard lock(m_mutex);
    Buffer<UUID> ids;
    // Two slots may show the same camera, and a slot may name one that is not held; the first is
    // listed once, the second not at all.
    for (ViewportFormat const& slot : value.formats)
        if (m_cameras.find(slot.camera) != m_cameras.end() && !ids.contains(slot.camera))
            ids.add(slot.camera);
    return ids;
}

void CameraManager::linkCameraOrientation(UUID const& a, UUID const& b)
{
    if (a == b)
        return;
    std::lock_guard lock(m_mutex);
    // A link has no direction, so the pair is looked for both ways round before it is added.
    for (auto const& [first, second] : m_links)
        if ((first == a && second == b) || (first == b && second == a))
            return;
    m_links.emplace_back(a, b);
}

void CameraManager::delinkCameraOrientation(UUID const& a, UUID const& b)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_links, [&](std::pair<UUID, UUID> const& link)
                  { return (link.first == a && link.second == b) || (link.first == b && link.second == a); });
}

bool CameraManager::areCameraOrientationsLinked(UUID const& a, UUID const& b) const
{
    std::lock_guard lock(m_mutex);
    for (auto const& [first, second] : m_links)
        if ((first == a && second == b) || (first == b && second == a))
            return true;
    return false;
}

// Works in three steps: copy links and cameras under the lock, compare and turn the cameras
// without it, then store the orientations for the next call. With links A–B and B–C, a turn of A
// gives its orientation to B and through B to C.
void CameraManager::updateLinkedCameras()
{
    std::vector<std::pair<UUID, UUID>> links;
    Dictionary<UUID, DynamicPointer<Camera>> linked;
    Dictionary<UUID, Vector<3, double>> last;
    {
        std::lock_guard lock(m_mutex);
        if (m_links.empty())
            return;
        links = m_links;
        for (auto const& [a, b] : links)
            for (UUID const& id : {a, b})
                if (auto found = m_cameras.find(id); found != m_cameras.end() && found->second)
                    linked[id] = found->second;
        last = m_linked_orientations;
    }
    Dictionary<UUID, Vector<3, double>> now;
    for (auto const& [id, camera] : linked)
        now[id] = camera->getOrientation();
    // Each camera that turned since the last update carries its orientation to every camera reachable by links.
    Dictionary<UUID, bool> done;
    for (auto const& [id, orientation] : now)
    {
        auto known = last.find(id);
        // A camera without a remembered orientation is not a source, so its first update only
        // records where it points. One already reached is skipped as well: if two cameras of a
        // chain turned, the first met here wins.
        if (known == last.end() || known->second == orientation || done.find(id) != done.end())
            continue;
        Buffer<UUID> pending;
        pending.add(id);
        // Marked before its links are followed, so a ring such as A–B, B–C, C–A comes to an end.
        done[id] = true;
        while (!pending.isEmpty())
        {
            UUID const current = pending.last();
            pending.removeAt(pending.size() - 1);
            for (auto const& [a, b] : links)
            {
                // The null id means that this link does not touch the current camera.
                UUID const other = a == current ? b : b == current ? a : UUID();
                if (other == UUID() || done.find(other) != done.end())
                    continue;
                done[other] = true;
                pending.add(other);
                if (auto camera = linked.find(other); camera != linked.end())
                {
                    camera->second->setOrientation(orientation);
                    // Read back instead of copied, because the camera may hold a slightly
                    // different value; storing the given one would look like a new turn next time.
                    // The key already exists, so the write does not disturb the loop over this
                    // table.
                    now[other] = camera->second->getOrientation();
                }
            }
        }
    }
    std::lock_guard lock(m_mutex);
    m_linked_orientations = now;
}

// --- Appearance --------------------------------------------------------------------------------------------

void CameraManager::setThemeCameraBackgroundColor(RGBColor const& color)
{
    {
        std::lock_guard lock(m_mutex);
        m_theme_background = color;
    }
    applyBackground();
}

RGBColor CameraManager::defaultCameraBackgroundColor() const
{
    RGBColor const option = ViewportOptions::camera_background.value.get();
    if (!SameColor(option, ViewportOptions::UnsetBackground()))
        return option;
    std::lock_guard lock(m_mutex);
    return m_theme_background;
}

// Moves only cameras whose colour equals the old default: when the default goes from grey to blue,
// grey cameras turn blue and a red one stays red. A camera deliberately given the same grey is not
// told apart and follows too.
void CameraManager::applyBackground()
{
    RGBColor const color = defaultCameraBackgroundColor();
    RGBColor before;
    {
        // Old and new default are exchanged in one locked step, so two simultaneous changes each
        // see the other's result as their starting colour.
        std::lock_guard lock(m_mutex);
        before = m_applied_background;
        m_applied_background = color;
    }
    if (SameColor(before, color))
        return;
    for (DynamicPointer<Camera> const& camera : cameras())
    {
        if (SameColor(camera->backgroundColor(), before))
            camera->setBackgroundColor(color);
    }
}

void CameraManager::setCameraShowGrid(bool show)
{
    {
        std::lock_guard lock(m_mutex);
        // Remembered as well as applied, because addCamera gives it to cameras that arrive later.
        m_show_grid = show;
    }
    for (DynamicPointer<Camera> const& camera : cameras())
        camera->setShowGrid(show);
}

void CameraManager::setSkybox(UUID const& camera, Model const& skybox)
{
    std::lock_guard lock(m_mutex);
    // An entry for an unknown camera would have no removal to take it away again.
    if (m_cameras.find(camera) == m_cameras.end())
        return;
    m_skyboxes[camera] = skybox;
}

Model CameraManager::skybox(UUID const& camera) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_skyboxes.find(camera);
    return found == m_skyboxes.end() ? Model() : found->second;
}

DynamicPointer<SnapsManager> CameraManager::snapsManager() const
{
    // Needs no lock, since the pointer is set in the constructor and not replaced afterwards.
    return m_snaps;
}

// --- Focus -------------------------------------------------------------------------------------------------

void CameraManager::setViewportFocus(AutoZoomFocus const& focus)
{
    std::lock_guard lock(m_mutex);
    m_focus = focus;
}

AutoZoomFocus CameraManager::viewportFocus() const
{
    std::lock_guard lock(m_mutex);
    return m_focus;
}
} // namespace KALTO
