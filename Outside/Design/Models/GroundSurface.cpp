/*
 * Keeps a flat, gridded surface and the settings of its imagery in the model's own cells.
 * createFlatGeometry, setupSurface and setupPositionCoordinates take the write lock and then hand
 * the extent to buildGrid, which replaces the geometry. setupMaterial records its settings, turns
 * the model's extent into latitude and longitude and requests a picture, which a callback later
 * puts into the solid material. Getters read their cell under the lock given to the constructor,
 * while the setup calls that have a lock parameter use that one.
 */
#include "Outside/Design/Models/GroundSurface.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Maps/MercatorImageManager.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// Marks a resolution that was not written. The setters here cap resolutions at MaxResolution,
// 8192, so a stored value can't be mistaken for it.
constexpr std::uint32_t UnsetSurfaceResolution = 0xFFFFFFFFu;

/// Notifications (5) and warnings (50), so that status lines, which skip debug levels, show them.
void SurfaceMessage(InfoPipe* log, char const* text, unsigned char level)
{
    if (log != nullptr)
        log->addMessage(TranslatedString(Translator::DefaultLabel(text), text), level);
}

// Reads one cell under the read lock. The value starts as the caller's unset value, which is what
// comes back when the cell holds nothing; an invalid model returns it before record() is touched.
template <class T> T SurfaceCell(Model const& model, void const* lock, unsigned cell, T unset)
{
    if (!model.isValid())
        return unset;
    RLock guard(lock);
    T value = unset;
    model.record()->readCell(cell, value);
    return value;
}

} // namespace

// The lock is kept for the getters and for the methods without a lock parameter. It is taken here
// just when the type has to change, so wrapping an existing ground surface takes no write lock.
GroundSurface::GroundSurface(Model const& model, void const* lock) : Model(model), m_lock(lock)
{
    if (isValid() && !isOfType(TypeName()))
    {
        WLock guard(lock);
        setType(TypeName());
    }
}

// Takes the global box and sends its x-y part through the current projection. An invalid model or
// box gives the all-NaN result, which callers detect with isValid().
Bounds<2, double> GroundSurface::wgs84Bounds() const
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    Bounds<2, double> unknown(Vertex<2, double>(nan, nan), Vertex<2, double>(nan, nan));
    if (!isValid())
        return unknown;
    Bounds<3, double, Vertex<3, double>> global;
    {
        // The read lock covers the bounds alone; the projection works on the copy after it is
        // released.
        RLock guard(m_lock);
        global = globalBounds();
    }
    if (!global.isValid())
        return unknown;
    // Both heights are set to 0, so the surface's elevation plays no part in the conversion.
    Bounds<3, double> const box(Vertex<3, double>(global.minimum()[0], global.minimum()[1], 0.0),
                                Vertex<3, double>(global.maximum()[0], global.maximum()[1], 0.0));
    return CoordinateProjectionManager::DefaultInstance().convertToWGS84(
        CoordinateOptions::current_projection.value.get(), box);
}

// An unset cell reads as mode 0, so callers can't tell it from a stored 0.
AerialImageMode GroundSurface::surfaceImageMode() const
{
    return static_cast<AerialImageMode>(
        SurfaceCell<std::uint32_t>(*this, m_lock, GroundSurfaceCells::image_mode_cell, 0u));
}

std::uint32_t GroundSurface::surfaceMaterialResolution() const
{
    return SurfaceCell<std::uint32_t>(*this, m_lock, GroundSurfaceCells::material_resolution_cell,
                                      UnsetSurfaceResolution);
}

AerialImageMode GroundSurface::lineworkMode() const
{
    return static_cast<AerialImageMode>(
        SurfaceCell<std::uint32_t>(*this, m_lock, GroundSurfaceCells::linework_mode_cell, 0u));
}

std::uint32_t GroundSurface::lineworkResolution() const
{
    return SurfaceCell<std::uint32_t>(*this, m_lock, GroundSurfaceCells::linework_resolution_cell,
                                      UnsetSurfaceResolution);
}

bool GroundSurface::hasSurfacedLinework() const
{
    return SurfaceCell<std::uint8_t>(*this, m_lock, GroundSurfaceCells::surfaced_linework_cell, 0) != 0;
}

bool GroundSurface::appliedLineworkElevation() const
{
    return SurfaceCell<std::uint8_t>(*this, m_lock, GroundSurfaceCells::linework_elevation_cell, 0) != 0;
}

double GroundSurface::gridSpacing() const
{
    return SurfaceCell<double>(*this, m_lock, GroundSurfaceCells::grid_spacing_cell,
                               std::numeric_limits<double>::quiet_NaN());
}

// Replaces the geometry by columns x rows vertices at one height, with two triangles per grid
// square. Callers hold the write lock and pass at least 2 in both directions; with 1 there would
// be vertices but no triangles. Existing geometry is deleted first, so the extent must have been
// read before the call.
void GroundSurface::buildGrid(Bounds<2, double> const& xy, double z, std::uint32_t columns, std::uint32_t rows) const
{
    for (Geometry const& old : getGeometryDescendents(true, 0))
        old.deleteGeometry();
    Geometry const geometry = createChildGeometry();
    geometry.setGeometryType(GeometryType::TRIANGLES);
    geometry.setVertexSize(columns * rows);
    TableColumn& positions =
        geometry.createVertexProperty(VertexProperty::POSITION, TypeInfo{24, 8, 3, true, false, true});
    TableColumn& normals = geometry.createVertexProperty(VertexProperty::NORMAL, TypeInfo{24, 8, 3, true, false, true});
    TableColumn& texture =
        geometry.createVertexProperty(VertexProperty::TEXTURE, TypeInfo{16, 8, 2, true, false, true});
    // Vertex columns are addressed from this offset, while the triangle indices further down count
    // from 0 within the geometry.
    std::uint32_t const first = geometry.vertexOffset();
    double const width = xy.maximum()[0] - xy.minimum()[0];
    double const depth = xy.maximum()[1] - xy.minimum()[1];
    for (std::uint32_t row = 0; row < rows; ++row)
        for (std::uint32_t column = 0; column < columns; ++column)
        {
            // The last row and column end on the extent even when the spacing does not divide it.
            double const u = column + 1 == columns ? 1.0 : static_cast<double>(column) / (columns - 1);
            // With 5 rows v runs 0, 0.25, 0.5, 0.75, 1.
            double const v = row + 1 == rows ? 1.0 : static_cast<double>(row) / (rows - 1);
            std::uint32_t const at = first + row * columns + column;
            positions.set(at, 0u, xy.minimum()[0] + u * width);
            positions.set(at, 1u, xy.minimum()[1] + v * depth);
            positions.set(at, 2u, z);
            normals.set(at, 0u, 0.0);
            normals.set(at, 1u, 0.0);
            normals.set(at, 2u, 1.0);
            // Image rows run top down: the north edge takes texture row 0.
            texture.set(at, 0u, u);
            texture.set(at, 1u, 1.0 - v);
        }
    Buffer<std::uint32_t> indices;
    for (std::uint32_t row = 0; row + 1 < rows; ++row)
        for (std::uint32_t column = 0; column + 1 < columns; ++column)
        {
            // Corners run counter-clockwise seen from above, which agrees with the +z normals.
            // With 3 columns, row 0 and column 1 give a = 1, b = 2, c = 5, d = 4, so the triangles
            // are 1, 2, 5 and 1, 5, 4.
            std::uint32_t const a = row * columns + column;
            std::uint32_t const b = a + 1;
            std::uint32_t const c = a + columns + 1;
            std::uint32_t const d = a + columns;
            for (std::uint32_t const i : {a, b, c, a, c, d})
                indices.add(i);
        }
    geometry.setIndices(indices);
    geometry.updateModifiedTime(Time::SystemTime());
    // Bounds worked out from the deleted geometry must not be used again; the setup methods take
    // their extent from getBounds.
    invalidateBounds();
}

// Flattens the surface to a single quad over its present extent at its lowest height. A model
// without valid bounds gets the unit square at height 0.
void GroundSurface::createFlatGeometry() const
{
    if (!isValid())
        return;
    WLock guard(m_lock);
    // Read before buildGrid deletes the geometry that these bounds come from.
    Bounds<3, double> const local = getBounds();
    Bounds<2, double> xy(Vertex<2, double>(0.0, 0.0), Vertex<2, double>(1.0, 1.0));
    double z = 0.0;
    if (local.isValid())
    {
        xy = Bounds<2, double>(Vertex<2, double>(local.minimum()[0], local.minimum()[1]),
                               Vertex<2, double>(local.maximum()[0], local.maximum()[1]));
        z = local.minimum()[2];
    }
    buildGrid(xy, z, 2, 2);
    updateModifiedTime(Time::SystemTime());
}

// The box and height go into the vertices as they are, without a transform. A bad box or a
// non-finite height returns before the old geometry is deleted.
void GroundSurface::setupSurface(Bounds<2, double> const& xy, double z) const
{
    if (!isValid() || !xy.isValid() || !std::isfinite(z))
        return;
    WLock guard(m_lock);
    buildGrid(xy, z, 2, 2);
    updateModifiedTime(Time::SystemTime());
}

// Runs in two phases: the settings are written at once, and the picture follows in the callback.
// The settings therefore stay recorded even when there is no image manager or no map extent.
void GroundSurface::setupMaterial(AerialImageMode mode, std::uint32_t resolution, void const* lock, InfoPipe* log) const
{
    if (!isValid())
        return;
    resolution = std::min(resolution, MaxResolution);
    {
        // The block ends the lock before the extent is projected and the request is made.
        WLock guard(lock);
        record()->writeCell(GroundSurfaceCells::image_mode_cell, static_cast<std::uint32_t>(mode));
        record()->writeCell(GroundSurfaceCells::material_resolution_cell, resolution);
        updateModifiedTime(Time::SystemTime());
    }
    MercatorImageManager* const manager = MercatorImageManager::s_manager;
    if (manager == nullptr)
    {
        SurfaceMessage(log, "No map imagery is available", 5);
        return;
    }
    // A second handle is made so that the bounds are read under the lock passed in, not under
    // m_lock.
    Bounds<2, double> const region = GroundSurface(*this, lock).wgs84Bounds();
    if (!region.isValid())
    {
        SurfaceMessage(log, "The surface has no map extent", 5);
        return;
    }
    // The longer side gets the resolution; the other keeps the region's proportions.
    double const height = region.maximum()[0] - region.minimum()[0];
    // Index 0 of the region is latitude and index 1 longitude, whereas size holds the pixel width
    // first.
    double const width = region.maximum()[1] - region.minimum()[1];
    // A resolution of 0 is raised to 1, so the request has at least one pixel per side.
    std::uint32_t const side = std::max<std::uint32_t>(resolution, 1u);
    Vector<2, std::uint32_t> size(side, side);
    // A region 4 degrees wide and 1 high at side 1024 asks for 1024 x 256 pixels. The lower limit
    // of 1 keeps a very thin strip from rounding to 0. A region without width or height stays
    // square.
    if (width > 0.0 && height > 0.0)
    {
        if (width >= height)
            size[1] = std::max<std::uint32_t>(1u, static_cast<std::uint32_t>(std::lround(side * height / width)));
        else
            size[0] = std::max<std::uint32_t>(1u, static_cast<std::uint32_t>(std::lround(side * width / height)));
    }
    MercatorImageRequest request(manager->tileService(mode), region, size, WebMercatorTile::HIGHEST);
    request.setUUID(uuid());
    // The result arrives on the manager's thread: it keeps only the model handle and the lock key.
    Model const target = *this;
    manager->getImage(
        request,
        [target, lock](MercatorImage const& image)
        {
            // Without a picture the material keeps the image it had, and the same holds when
            // adding the file fails below.
            if (!image.hasImage())
                return;
            try
            {
                if (!ImageFactory::DefaultFactory().addImageFile(image.imageName(), File(image.imageName()), true))
                    return;
            }
            catch (...)
            {
                return;
            }
            // Taken after the picture is in the store, so the model isn't locked while the file is
            // loaded.
            WLock guard(lock);
            // The model may have been deleted between request and answer, so this is tested under
            // the lock, just before the writes.
            if (!target.isValid() || target.isDeleted())
                return;
            // A solid material that is already there is reused, so a second request changes its
            // image instead of adding another material.
            Material material = target.getMaterial(PrimitiveProperty::SOLID);
            if (!material.isValid())
            {
                material = target.createChildMaterial(PrimitiveProperty::SOLID, true);
                target.setMaterial(PrimitiveProperty::SOLID, material);
                target.setMaterialMode(PrimitiveProperty::SOLID, MaterialMode::CUSTOM);
            }
            material.setUVMode(UVType::DIFFUSE, Material::UVMode::IMAGE);
            material.setUVImage(UVType::DIFFUSE, image.imageName());
            material.updateModifiedTime(Time::SystemTime());
            target.updateModifiedTime(Time::SystemTime());
        });
}

// Spreads a grid over the present extent, level at its lowest height. The checks come before
// buildGrid, so a refused spacing leaves both the geometry and the recorded spacing alone.
void GroundSurface::setupPositionCoordinates(double spacing, void const* lock, InfoPipe* log) const
{
    if (!isValid())
        return;
    WLock guard(lock);
    Bounds<3, double> const local = getBounds();
    if (!local.isValid())
    {
        SurfaceMessage(log, "The surface has no extent", 50);
        return;
    }
    double const width = local.maximum()[0] - local.minimum()[0];
    double const depth = local.maximum()[1] - local.minimum()[1];
    // The limit is tested in floating point before the cast to an integer, so a tiny spacing can't
    // overflow the count. A length of 4096 at spacing 1 needs 4097 vertices and just passes.
    if (!std::isfinite(spacing) || spacing <= 0.0 || width / spacing + 1.0 > MaxGridSide ||
        depth / spacing + 1.0 > MaxGridSide)
    {
        SurfaceMessage(log, "The elevation spacing gives no usable grid", 50);
        return;
    }
    // Rounds up, so the real step is at most the spacing: length 10 at spacing 3 gives 4 steps and
    // 5 vertices, 2.5 apart. The small subtraction stops a quotient like 4.0000000001 from adding
    // a fifth step.
    auto const side = [spacing](double length)
    { return static_cast<std::uint32_t>(std::ceil(length / spacing - 1e-9)) + 1u; };
    // An extent with no width gives a count of 1, which is raised to 2 so that triangles can still
    // be formed.
    std::uint32_t const columns = std::max<std::uint32_t>(2u, side(width));
    std::uint32_t const rows = std::max<std::uint32_t>(2u, side(depth));
    buildGrid(Bounds<2, double>(Vertex<2, double>(local.minimum()[0], local.minimum()[1]),
                                Vertex<2, double>(local.maximum()[0], local.maximum()[1])),
              local.minimum()[2], columns, rows);
    // Records the spacing asked for, which can be larger than the step the grid really has.
    record()->writeCell(GroundSurfaceCells::grid_spacing_cell, spacing);
    updateModifiedTime(Time::SystemTime());
}

// The two flags are stored as bytes, which hasSurfacedLinework and appliedLineworkElevation
// compare with 0. No geometry is made here.
void GroundSurface::createLinework(AerialImageMode mode, std::uint32_t resolution, bool pull_elevation,
                                   bool auto_surface, void const* lock, InfoPipe* log) const
{
    if (!isValid())
        return;
    {
        WLock guard(lock);
        record()->writeCell(GroundSurfaceCells::linework_mode_cell, static_cast<std::uint32_t>(mode));
        record()->writeCell(GroundSurfaceCells::linework_resolution_cell, std::min(resolution, MaxResolution));
        record()->writeCell(GroundSurfaceCells::linework_elevation_cell, static_cast<std::uint8_t>(pull_elevation));
        record()->writeCell(GroundSurfaceCells::surfaced_linework_cell, static_cast<std::uint8_t>(auto_surface));
        updateModifiedTime(Time::SystemTime());
    }
    if (MercatorImageManager::s_manager == nullptr)
        SurfaceMessage(log, "No map imagery is available", 5);
}
} // namespace KALTO
