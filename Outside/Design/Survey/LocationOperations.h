#pragma once
#include "Base/Math/Angle.h"
#include "Base/Math/Vector.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
class DesignObjectLookup;

/// Where a station or deployment stands: up to SurveyCells::prism_count prism offsets and the index of the
/// active one, and, for a relative station, its reference station, distance and angles.
///
/// A relative station stands `relativeDistance()` from its reference's origin along the incline (component
/// 1) and the heading (component 2, counter-clockwise from +x, less the reference's own heading), plus its
/// active prism offset, all in world coordinates.
class LocationOperations
{
  public:
    enum LocationType : std::uint32_t
    {
        ABSOLUTE_LOCATION = 1,
        RELATIVE_LOCATION = 2
    };

    explicit LocationOperations(Model const& model) : m_model(model) {}

    /// The active prism's offset; NaN in every component without an active prism or its location.
    [[nodiscard]] Vector<3, double> activePrismOffset() const;
    [[nodiscard]] Vector<3, double> prismLocation(std::uint32_t index) const;
    /// Stores the offset of prism index (ignored from prism_count on); with stamp, the model is stamped.
    void setPrismLocation(std::uint32_t index, Vector<3, double> const& offset, bool stamp) const;
    [[nodiscard]] std::int32_t activePrismIndex() const;
    /// A negative index leaves no prism active.
    void setActivePrismIndex(std::int32_t index) const;
    /// The prisms with a location (no NaN component).
    [[nodiscard]] std::uint32_t prismCount() const;
    /// The active prism is a custom one (index 2 or above), whose offset the user types.
    [[nodiscard]] bool activePrismEditable() const;
    /// Stores the offset as the active prism's; without an active prism the custom prism (index 2) becomes
    /// active. With stamp, the model is stamped.
    void setPrismOffset(Vector<3, double> const& offset, bool stamp) const;

    /// 1 (absolute) unless set.
    [[nodiscard]] LocationType locationType() const;
    void setLocationType(LocationType type) const;
    void setLocationType(std::uint32_t type) const { setLocationType(LocationType(type)); }
    /// The reference's id; the unset id when none.
    [[nodiscard]] UUID referenceID() const;
    /// NaN when unset.
    [[nodiscard]] double relativeDistance() const;
    /// (roll, incline, heading); NaN components when unset.
    [[nodiscard]] Vector<3, Angle<double>> relativeAngle() const;
    void setReferenceDistance(double distance) const;
    /// Stores the reference (an empty model clears it), the angles and the distance; with stamp, the model
    /// is stamped.
    void setReferenceObject(Model const& reference, Vector<3, Angle<double>> const& angles, double distance,
                            bool stamp) const;
    /// For a relative station whose reference the lookup holds, with a distance and angles that are
    /// numbers: moves the station to its place (see above) and stamps it. Anything else changes nothing.
    void updateLocation(DesignObjectLookup* lookup) const;

    /// Whether the reference depends on the station: it is the station, or its reference is, directly or
    /// through further references (followed through the lookup, each station once, so references that
    /// form a circle end the walk).
    static bool HasDependency(Model const& reference, Model const& station, DesignObjectLookup* lookup);
    static bool HasDependency(Model const& reference, Model const& station, DesignObjectLookup& lookup)
    {
        return HasDependency(reference, station, &lookup);
    }

  private:
    Model m_model;
};
} // namespace KALTO
