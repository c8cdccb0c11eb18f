/*
 * Turns mouse events into selections and keeps the masks that mark vertices as outside. Depending
 * on the mode, a click selects the nearest model, while a dragged rectangle or a clicked polygon
 * becomes a pixel outline tested against the models. Changes to the mask set or to hiding are
 * written into the status bits of the geometries' vertices. m_mutex guards the controller's own
 * state and is released before the lookup is locked or the update callback runs, so code called
 * from there can use the controller again.
 */
#include "Outside/Design/Selection/SelectionController.h"

#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Snaps/SnapController.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cmath>

namespace KALTO
{
namespace
{
// Even-odd test: each edge crossed to the right of p flips the result. For the square (0,0) to
// (10,10) and p (5,5) only the edge at x = 10 is crossed, so p is inside. Comparing with > on both
// ends counts a shared corner once and skips horizontal edges, which would divide by zero. With an
// empty outline j wraps around, but the loop never runs.
bool SelectionInside(Buffer<Vector<2, double>> const& outline, Vector<2, double> const& p)
{
    bool inside = false;
    for (std::uint32_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
    {
        Vector<2, double> const& a = outline[i];
        Vector<2, double> const& b = outline[j];
        if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

} // namespace

SelectionController::SelectionController(DesignObjectLookup* lookup) : m_lookup(lookup) {}

SelectionController::SubSelectionMode SelectionController::subSelectionMode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}

void SelectionController::setSubSelectionMode(SubSelectionMode mode)
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the current mode again keeps a half-drawn outline and tells nobody; a real
        // change drops the outline, as its points belong to the old mode.
        if (m_mode == mode)
            return;
        m_mode = mode;
        m_outline.clear();
    }
    // Called after the inner block has released m_mutex, because tellUpdate locks it again.
    tellUpdate();
}

void SelectionController::setInvertedSelection(bool inverted)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_inverted == inverted)
            return;
        // Only outlines selected from now on use the flag; the current selection is not worked out
        // again.
        m_inverted = inverted;
    }
    tellUpdate();
}

bool SelectionController::isInvertedSelection() const
{
    std::lock_guard lock(m_mutex);
    return m_inverted;
}

void SelectionController::defaultHint(TranslatedString const& text)
{
    std::lock_guard lock(m_mutex);
    m_hint = text;
}

TranslatedString SelectionController::hint() const
{
    std::lock_guard lock(m_mutex);
    return m_hint;
}

void SelectionController::setUpdateCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_update = std::move(callback);
}

Buffer<SelectionArea<3, double>> SelectionController::masks() const
{
    std::lock_guard lock(m_mutex);
    return m_masks;
}

void SelectionController::addMask(SelectionArea<3, double> const& mask)
{
    {
        std::lock_guard lock(m_mutex);
        m_masks.add(mask);
    }
    applyMasks();
    tellUpdate();
}

void SelectionController::setMaskEnabled(std::uint32_t index, bool enabled)
{
    {
        std::lock_guard lock(m_mutex);
        // An index out of range or an unchanged state returns early, which saves rewriting the
        // vertex status of every model.
        if (index >= m_masks.size() || m_masks[index].enabled == enabled)
            return;
        m_masks[index].enabled = enabled;
    }
    applyMasks();
    tellUpdate();
}

void SelectionController::highlightMask(std::uint32_t index)
{
    {
        std::lock_guard lock(m_mutex);
        if (index >= m_masks.size())
            return;
        m_highlight = index;
    }
    tellUpdate();
}

void SelectionController::clearMaskHighlight()
{
    {
        std::lock_guard lock(m_mutex);
        // The largest 32-bit value stands for "no mask highlighted". clear() sets it as well,
        // since an index kept after the masks are gone would point at nothing.
        m_highlight = 0xFFFFFFFFu;
    }
    tellUpdate();
}

std::uint32_t SelectionController::highlightedMask() const
{
    std::lock_guard lock(m_mutex);
    return m_highlight;
}

void SelectionController::darkenMaskExclusion(bool darken)
{
    {
        std::lock_guard lock(m_mutex);
        // Vertex status does not depend on darkening, so unlike hiding this needs no applyMasks.
        m_darken = darken;
    }
    tellUpdate();
}

bool SelectionController::darkensMaskExclusion() const
{
    std::lock_guard lock(m_mutex);
    return m_darken;
}

void SelectionController::setHideMaskExclusion(bool hide)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_hide == hide)
            return;
        m_hide = hide;
    }
    applyMasks();
    tellUpdate();
}

bool SelectionController::hidesMaskExclusion() const
{
    std::lock_guard lock(m_mutex);
    return m_hide;
}

void SelectionController::clear(bool masks, bool selection)
{
    if (masks)
    {
        {
            std::lock_guard lock(m_mutex);
            m_masks.clear();
            m_highlight = 0xFFFFFFFFu;
        }
        // With no masks left, this run takes the outside and hidden bits off the vertices again.
        applyMasks();
    }
    if (selection && m_lookup)
        m_lookup->clearSelected();
    tellUpdate();
}

// Recomputes the mask bits of every model's vertices from the enabled masks. It has to run after
// each change to m_masks or m_hide, and with m_mutex released, as it locks that itself.
void SelectionController::applyMasks()
{
    if (!m_lookup)
        return;
    // The settings are copied first so that m_mutex is not held while waiting for the lookup's
    // write lock or during the long vertex loop.
    Buffer<SelectionArea<3, double>> enabled;
    bool hide = false;
    {
        std::lock_guard lock(m_mutex);
        for (SelectionArea<3, double> const& mask : m_masks)
            if (mask.enabled)
                enabled.add(mask);
        hide = m_hide;
    }
    std::uint8_t const outside_bits = OutsideMaskBit | (hide ? HiddenBit : 0);
    WLock const guard = m_lookup->writeLock();
    for (Model const& model : m_lookup->getDescendentsOf(m_lookup->getRootObjectIDs(false), true))
    {
        Geometry const geometry = model.shownGeometry();
        if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION))
            continue;
        bool const has_status = ControllerGeometry::HasStatus(geometry);
        // Without enabled masks there are only old bits to remove, so a geometry that has no
        // status is left without one.
        if (enabled.isEmpty() && !has_status)
            continue;
        Buffer<Vector<3, double>> world;
        ControllerGeometry::ReadPositions(geometry, model.getCompleteTransform(), world);
        Buffer<std::uint8_t> status;
        status.setSize(world.size());
        for (std::uint32_t v = 0; v < world.size(); ++v)
        {
            // Both mask bits are cleared before being set anew, so none linger from an earlier
            // run; the other status bits are carried over.
            std::uint32_t next =
                ControllerGeometry::ReadStatus(geometry, v) & ~std::uint32_t(OutsideMaskBit | HiddenBit);
            if (!enabled.isEmpty())
            {
                bool inside = false;
                // The masks work as a union: a vertex inside one enabled mask counts as inside,
                // even if others exclude it.
                for (SelectionArea<3, double> const& mask : enabled)
                    inside = inside || mask.contains(world[v]);
                if (!inside)
                    next |= outside_bits;
            }
            status[v] = std::uint8_t(next);
        }
        // The modified time moves only when the status was written.
        if (ControllerGeometry::WriteStatus(geometry, status))
            geometry.updateModifiedTime(Time::SystemTime());
    }
}

void SelectionController::selectAt(Vector<2, double> const& pixel, Camera const& camera)
{
    if (!m_lookup)
        return;
    MouseEvent event;
    event.position = Vector<2, float>(float(pixel[0]), float(pixel[1]));
    SelectionInfo info = camera.createSelectionInfo(event);
    // The pick has to run before the result is read: it fills info, which is then stored with the
    // camera and decides the selection. An empty id means nothing was hit and clears the
    // selection.
    m_lookup->processSelection(info);
    camera.setSelectionInfo(info);
    if (info.nearestModel() == UUID())
        m_lookup->clearSelected();
    else
        m_lookup->setSelected(Buffer<UUID>{info.nearestModel()});
}

void SelectionController::selectOutline(Buffer<Vector<2, double>> const& outline, Camera const& camera)
{
    // Fewer than three points enclose nothing; the existing selection then stays.
    if (!m_lookup || outline.size() < 3)
        return;
    bool const inverted = isInvertedSelection();
    Matrix<double, 4, 4> const world_to_clip = camera.getLookatTransform();
    Vector<2, std::uint32_t> const size = camera.getWindowSize();
    Vector<2, double> const window{double(size[0]), double(size[1])};
    Buffer<UUID> selected;
    {
        WLock const guard = m_lookup->writeLock();
        // Picks of the previous outline go first, because the loop only sets picks for point
        // models that match this one.
        m_lookup->clearPickedElements();
        for (Model const& model : m_lookup->getDescendentsOf(m_lookup->getRootObjectIDs(false), true))
        {
            if (!model.isVisible())
                continue;
            Geometry const geometry = model.shownGeometry();
            if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION))
                continue;
            auto const bounds = model.globalBounds();
            if (!bounds.isValid())
                continue;
            std::uint32_t inside = 0, seen = 0;
            for (std::uint32_t corner = 0; corner < 8; ++corner)
            {
                Vector<3, double> const p((corner & 1) ? bounds.maximum()[0] : bounds.minimum()[0],
                                          (corner & 2) ? bounds.maximum()[1] : bounds.minimum()[1],
                                          (corner & 4) ? bounds.maximum()[2] : bounds.minimum()[2]);
                Vector<2, double> pixel;
                // A corner that cannot be projected is left out of the count, so seen stays below
                // 8 and the box cannot count as whole.
                if (!SnapController::WorldToPixel(world_to_clip, window, p, pixel))
                    continue;
                ++seen;
                inside += SelectionInside(outline, pixel) ? 1 : 0;
            }
            // The box must lie entirely on the chosen side. With all 8 corners seen and 3 inside,
            // it is selected neither normally nor inverted.
            bool const whole = seen == 8 && (inverted ? inside == 0 : inside == 8);
            bool const points = geometry.getGeometryType() == GeometryType::POINTS;
            // Point geometries go on even when their box is only partly covered, since their
            // vertices are tested one by one.
            if (!whole && !points)
                continue;
            if (points)
            {
                // A point geometry counts with the vertices on the chosen side.
                DesignSelection picked;
                picked.object = model.uuid();
                Buffer<Vector<3, double>> world;
                ControllerGeometry::ReadPositions(geometry, model.getCompleteTransform(), world);
                for (std::uint32_t v = 0; v < world.size(); ++v)
                {
                    Vector<2, double> pixel;
                    // A vertex that cannot be projected counts as not inside, so an inverted
                    // selection picks it.
                    bool const in = SnapController::WorldToPixel(world_to_clip, window, world[v], pixel) &&
                                    SelectionInside(outline, pixel);
                    if (in != inverted)
                        picked.elements.add(v);
                }
                if (picked.elements.isEmpty())
                    continue;
                m_lookup->setPickedElements(picked);
            }
            selected.add(model.uuid());
        }
    }
    // Called after the block has released the write lock. It replaces the whole selection, so an
    // outline that matches nothing leaves nothing selected.
    m_lookup->setSelected(selected);
}

SelectionArea<3, double> SelectionController::MaskFromOutline(Buffer<Vector<2, double>> const& outline,
                                                              Camera const& camera)
{
    SelectionArea<3, double> mask;
    Vector<3, double> const lookat = camera.getLookat();
    Vector<3, double> const direction = lookat - camera.getPosition();
    // The length does not matter, as SelectionArea::contains normalises the direction. If the
    // camera's position equals its look-at point, the direction is zero and the mask contains no
    // point.
    mask.direction = direction;
    for (Vector<2, double> const& pixel : outline)
        mask.outline.add(SnapController::PixelOnPlane(camera, pixel, lookat, direction));
    return mask;
}

void SelectionController::processMouseEvent(MouseEvent const& event, Camera const& camera)
{
    Vector<2, double> const pixel(event.position[0], event.position[1]);
    // NaN is the only value unequal to itself, so this drops events without a usable position.
    if (!(pixel[0] == pixel[0]) || !(pixel[1] == pixel[1]))
        return;
    SubSelectionMode const mode = subSelectionMode();
    if (mode == ENTITY)
    {
        if (event.type == MouseEvent::CLICK)
            selectAt(pixel, camera);
        return;
    }
    if (mode == RECTANGLE)
    {
        Vector<2, double> press;
        {
            std::lock_guard lock(m_mutex);
            if (event.type == MouseEvent::PRESS)
                m_press = pixel;
            // The press is copied before it is reset, so the selection below can run without the
            // lock. NaN in m_press means no drag is under way, and a second release or leave then
            // selects nothing.
            press = m_press;
            if (event.type == MouseEvent::RELEASE || event.type == MouseEvent::LEAVE)
                m_press = Vector<2, double>::Filled(__builtin_nan(""));
        }
        // The corners go round the rectangle in order: a press at (10, 20) and a release at (110,
        // 80) give (10, 20), (110, 20), (110, 80), (10, 80).
        if ((event.type == MouseEvent::RELEASE || event.type == MouseEvent::LEAVE) && press[0] == press[0])
            selectOutline(Buffer<Vector<2, double>>{press, Vector<2, double>(pixel[0], press[1]), pixel,
                                                    Vector<2, double>(press[0], pixel[1])},
                          camera);
        return;
    }
    // The remaining modes build a polygon click by click.
    if (event.type != MouseEvent::CLICK)
        return;
    // With the last point at (100, 50), a click at (100.5, 50) has squared distance 0.25 and is
    // not added again, while one at (102, 50) has 4 and is.
    Buffer<Vector<2, double>> outline;
    {
        std::lock_guard lock(m_mutex);
        // The double click's own point closes the outline unless the click before it placed it.
        if (m_outline.isEmpty() || (m_outline[m_outline.size() - 1] - pixel).squaredLength() > 1.0)
            m_outline.add(pixel);
        // Single clicks only extend the outline. A double click takes it over and empties
        // m_outline for the next polygon, even if there are too few points to select with.
        if (event.click_count != 2)
            return;
        outline = m_outline;
        m_outline.clear();
    }
    selectOutline(outline, camera);
}

void SelectionController::tellUpdate()
{
    // The callback is copied under the lock and called outside it, so it may query this controller
    // or replace the callback while it runs.
    std::function<void()> update;
    {
        std::lock_guard lock(m_mutex);
        update = m_update;
    }
    if (update)
        update();
}
} // namespace KALTO
