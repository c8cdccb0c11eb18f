#pragma once
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Iteration/ModelIterator.h"

#include <cstdint>
#include <vector>

namespace KALTO
{
/// What a camera's pointer points at: the nearest model (the unset id: none) and the world point under the
/// pointer (NaN: none). Infos compare equal by those two fields, NaN equal to NaN.
///
/// Made for a pixel of a camera's window (Camera::createSelectionInfo), it is a pick: parseAll tests the
/// visible models handed to it and their visible descendants (their screen bounds first, then triangles by
/// the ray through the pixel, lines and points within PickPixels on screen) and keeps the nearest hit along
/// the ray. Vertices with NaN coordinates and index entries past the vertices are skipped.
class SelectionInfo : public ModelIterator
{
  public:
    /// How far from the pixel, in pixels, a line or point still counts as hit.
    static constexpr double PickPixels = 8.0;

    SelectionInfo() = default;
    SelectionInfo(UUID const& model, Vector<3, double> const& location) : m_model(model), m_location(location) {}
    /// A pick through the pixel (x right, y down from the window's top left) of a window of that size,
    /// for the world-to-clip transform of its camera. A window without area or a NaN pixel picks nothing.
    SelectionInfo(Matrix<double, 4, 4> const& world_to_clip, Vector<2, double> const& pixel,
                  Vector<2, std::uint32_t> const& window);

    /// An info with its pick line given by two points on it (first nearer the eye), as a view that picked
    /// already hands it on.
    SelectionInfo(UUID const& model, Vector<3, double> const& location, Vector<3, double> const& line_first,
                  Vector<3, double> const& line_second);

    // --- Pick line -------------------------------------------------------------------------------------
    /// Two points of the pick's line: where it starts and one unit along it; NaN when the info has none.
    [[nodiscard]] Vector<3, double> pickLineFirst() const noexcept { return m_origin; }
    [[nodiscard]] Vector<3, double> pickLineSecond() const noexcept { return m_origin + m_direction; }

    [[nodiscard]] UUID nearestModel() const noexcept { return m_model; }
    [[nodiscard]] Vector<3, double> nearestWorldLocation() const noexcept { return m_location; }
    /// The squared distance on screen from the pixel to the nearest hit (0 for a triangle under it), in
    /// pixels, or with `normalized` in device units (the window spans -1 to 1); NaN without a hit.
    [[nodiscard]] double screenClosestDistanceSqr(bool normalized) const;

    bool operator==(SelectionInfo const& other) const noexcept;

  protected:
    ParseResult parseModel(Model const& model) override;
    void clearCollected() override { m_triangle_candidates.clear(); }
    /// Meets the triangles of the models whose boxes the ray enters, nearest box first, until the nearest
    /// hit lies before the next box.
    void finishCollected() override;

  private:
    /// The pixel of a world point; false behind the camera or without a valid projection.
    bool project(Vector<3, double> const& world, Vector<2, double>& pixel, double& depth) const;
    /// Keeps the hit when it is nearer along the ray than the one kept.
    void offer(Model const& model, Vector<3, double> const& location, double screen_sqr);
    /// Tests the ray against each triangle of the model's geometry.
    void meetTriangles(Model const& model);

    struct TriangleCandidate
    {
        Model model;
        /// Where the ray enters the model's box.
        double enter;
    };
    std::vector<TriangleCandidate> m_triangle_candidates;

    UUID m_model;
    Vector<3, double> m_location = Vector<3, double>::Filled(__builtin_nan(""));
    // The pick; unset (NaN ray) for an info made from a model and a location.
    Matrix<double, 4, 4> m_clip = Matrix<double, 4, 4>::Identity();
    Vector<2, double> m_pixel = Vector<2, double>::Filled(__builtin_nan(""));
    Vector<2, double> m_window = Vector<2, double>::Filled(0.0);
    Vector<3, double> m_origin = Vector<3, double>::Filled(__builtin_nan(""));
    Vector<3, double> m_direction = Vector<3, double>::Filled(__builtin_nan(""));
    double m_ray_distance = __builtin_nan("");
    double m_screen_sqr = __builtin_nan("");
};
} // namespace KALTO
