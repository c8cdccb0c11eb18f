#pragma once
#include "Base/Math/Bounds.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Types/AerialImageMode.h"

#include <cstdint>

namespace KALTO
{
class InfoPipe;

/// Cells of a ground surface's own state, kept with the model.
namespace GroundSurfaceCells
{
constexpr unsigned image_mode_cell = 600;
constexpr unsigned material_resolution_cell = 601;
constexpr unsigned linework_mode_cell = 602;
constexpr unsigned linework_resolution_cell = 603;
constexpr unsigned surfaced_linework_cell = 604;
constexpr unsigned linework_elevation_cell = 605;
constexpr unsigned grid_spacing_cell = 606;
} // namespace GroundSurfaceCells

/// A model of type "ground_surface": a flat surface over an extent, textured with map imagery and gridded
/// for elevations.
///
/// Every call takes the lock it is given (or the one given to the constructor) re-entrantly, so callers may
/// already hold that write lock; none waits for another thread while holding it. Imagery arrives later: the
/// request's result is committed on the image manager's thread under the write lock of the given key.
class GroundSurface : public Model
{
  public:
    /// The largest texture or linework resolution, in pixels per side.
    static constexpr std::uint32_t MaxResolution = 8192;
    /// The most grid vertices along one side of the elevation grid.
    static constexpr std::uint32_t MaxGridSide = 4097;

    GroundSurface() noexcept = default;
    /// Turns a valid model into a ground surface when it is not one already.
    GroundSurface(Model const& model, void const* lock = nullptr);

    [[nodiscard]] static String TypeName() { return "ground_surface"; }

    /// The model's global x-y extent as a (latitude, longitude) box through the current projection; all NaN
    /// without a projection or geometry.
    [[nodiscard]] Bounds<2, double> wgs84Bounds() const;
    [[nodiscard]] AerialImageMode surfaceImageMode() const;
    /// 4294967295 when unset.
    [[nodiscard]] std::uint32_t surfaceMaterialResolution() const;
    [[nodiscard]] AerialImageMode lineworkMode() const;
    /// 4294967295 when unset.
    [[nodiscard]] std::uint32_t lineworkResolution() const;
    [[nodiscard]] bool hasSurfacedLinework() const;
    [[nodiscard]] bool appliedLineworkElevation() const;
    /// NaN when unset.
    [[nodiscard]] double gridSpacing() const;

    /// Replaces the geometry by one quad (two triangles, texture coordinates 0 to 1) in the x-y plane.
    void createFlatGeometry() const;
    /// Places the surface over the box at height z (a flat geometry is made first when there is none).
    void setupSurface(Bounds<2, double> const& xy, double z) const;
    /// Records the mode and resolution (at most MaxResolution) and requests the WGS84 extent's imagery; the
    /// picture later becomes the diffuse image of the surface's material. Without an image manager the log
    /// says so and the image stays as it was.
    void setupMaterial(AerialImageMode mode, std::uint32_t resolution, void const* lock, InfoPipe* log) const;
    /// Rebuilds the surface as a flat grid at the spacing and records it. A spacing that is NaN, not positive
    /// or gives more than MaxGridSide vertices along a side changes nothing and logs an error.
    void setupPositionCoordinates(double spacing, void const* lock, InfoPipe* log) const;
    /// Records the linework settings.
    void createLinework(AerialImageMode mode, std::uint32_t resolution, bool pull_elevation, bool auto_surface,
                        void const* lock, InfoPipe* log) const;

  private:
    void buildGrid(Bounds<2, double> const& xy, double z, std::uint32_t columns, std::uint32_t rows) const;

    void const* m_lock = nullptr;
};
KALTO_RELOCATABLE(GroundSurface);
} // namespace KALTO
