/*
 * Keeps a station's prism offsets and its relation to a reference station in cells of the model's
 * record, and works out the station's position from them. The getters start from a default (NaN,
 * -1, the unset id or the absolute type) and let the record overwrite it, so an unset cell and an
 * invalid model read alike. The setters write nothing to an invalid model. Storing a prism,
 * reference, distance or angle does not move the station; updateLocation() reads them back
 * together and does that, so it belongs after the writes.
 */
#include "Outside/Design/Survey/LocationOperations.h"

#include "Base/Time/Time.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Survey/SurveyCells.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_set>

namespace KALTO
{
namespace
{
constexpr double LocationNaN = std::numeric_limits<double>::quiet_NaN();

bool LocationHasNaN(Vector<3, double> const& v)
{
    return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}
} // namespace

Vector<3, double> LocationOperations::prismLocation(std::uint32_t index) const
{
    Vector<3, double> offset(LocationNaN, LocationNaN, LocationNaN);
    if (!m_model.isValid() || index >= SurveyCells::prism_count)
        return offset;
    // Prisms lie one after another, three cells each: the y offset of prism 2 is in cell
    // prism_cell + 3 * 2 + 1 = prism_cell + 7. The bound check above keeps the index from reaching
    // cells behind the last prism.
    for (unsigned c = 0; c < 3; ++c)
        m_model.record()->readCell(SurveyCells::prism_cell + 3 * index + c, offset[c]);
    return offset;
}

Vector<3, double> LocationOperations::activePrismOffset() const
{
    std::int32_t const index = activePrismIndex();
    return index < 0 ? Vector<3, double>(LocationNaN, LocationNaN, LocationNaN)
                     : prismLocation(static_cast<std::uint32_t>(index));
}

void LocationOperations::setPrismLocation(std::uint32_t index, Vector<3, double> const& offset, bool stamp) const
{
    if (!m_model.isValid() || index >= SurveyCells::prism_count)
        return;
    for (unsigned c = 0; c < 3; ++c)
        m_model.record()->writeCell(SurveyCells::prism_cell + 3 * index + c, offset[c]);
    if (stamp)
        m_model.updateModifiedTime(Time::SystemTime());
}

std::int32_t LocationOperations::activePrismIndex() const
{
    std::int32_t index = -1;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::active_prism_cell, index);
    // The setter stores large indices unchecked, so the upper bound is enforced here: a stored
    // prism_count reads back as -1, meaning no active prism. Callers test for a negative result
    // before converting to unsigned.
    return index < static_cast<std::int32_t>(SurveyCells::prism_count) ? index : -1;
}

void LocationOperations::setActivePrismIndex(std::int32_t index) const
{
    if (m_model.isValid())
        m_model.record()->writeCell(SurveyCells::active_prism_cell, index < 0 ? std::int32_t(-1) : index);
}

std::uint32_t LocationOperations::prismCount() const
{
    std::uint32_t count = 0;
    // Slots may be filled with gaps, so the count is not the highest used index plus one.
    for (std::uint32_t i = 0; i < SurveyCells::prism_count; ++i)
        if (!LocationHasNaN(prismLocation(i)))
            ++count;
    return count;
}

bool LocationOperations::activePrismEditable() const
{
    return activePrismIndex() >= 2;
}

void LocationOperations::setPrismOffset(Vector<3, double> const& offset, bool stamp) const
{
    if (!m_model.isValid())
        return;
    // The active prism is settled before the write, because the offset goes to whichever slot is
    // active. With no prism active, slot 2 is activated first, so activePrismOffset() then returns
    // the offset stored here.
    std::int32_t index = activePrismIndex();
    if (index < 0)
    {
        index = 2;
        setActivePrismIndex(index);
    }
    setPrismLocation(static_cast<std::uint32_t>(index), offset, stamp);
}

LocationOperations::LocationType LocationOperations::locationType() const
{
    std::uint32_t type = ABSOLUTE_LOCATION;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::location_type_cell, type);
    // The stored number is converted unchecked. updateLocation() and HasDependency() compare it
    // with RELATIVE_LOCATION, so any other value behaves as not relative.
    return LocationType(type);
}

void LocationOperations::setLocationType(LocationType type) const
{
    if (m_model.isValid())
        m_model.record()->writeCell(SurveyCells::location_type_cell, std::uint32_t(type));
}

UUID LocationOperations::referenceID() const
{
    UUID id;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::reference_cell, id);
    return id;
}

double LocationOperations::relativeDistance() const
{
    double distance = LocationNaN;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::relative_distance_cell, distance);
    return distance;
}

Vector<3, Angle<double>> LocationOperations::relativeAngle() const
{
    Vector<3, Angle<double>> angles;
    for (unsigned c = 0; c < 3; ++c)
    {
        double units = LocationNaN;
        if (m_model.isValid())
            m_model.record()->readCell(SurveyCells::relative_angle_cell + c, units);
        angles[c] = Angle<double>(units);
    }
    return angles;
}

void LocationOperations::setReferenceDistance(double distance) const
{
    if (m_model.isValid())
        m_model.record()->writeCell(SurveyCells::relative_distance_cell, distance);
}

// The location type is left as it is: updateLocation() ignores the values stored here until the
// type is RELATIVE_LOCATION.
void LocationOperations::setReferenceObject(Model const& reference, Vector<3, Angle<double>> const& angles,
                                            double distance, bool stamp) const
{
    if (!m_model.isValid())
        return;
    m_model.record()->writeCell(SurveyCells::reference_cell, reference.isValid() ? reference.uuid() : UUID());
    for (unsigned c = 0; c < 3; ++c)
        m_model.record()->writeCell(SurveyCells::relative_angle_cell + c, angles[c].value());
    setReferenceDistance(distance);
    if (stamp)
        m_model.updateModifiedTime(Time::SystemTime());
}

void LocationOperations::updateLocation(DesignObjectLookup* lookup) const
{
    if (!m_model.isValid() || lookup == nullptr || locationType() != RELATIVE_LOCATION)
        return;
    Model const reference = lookup->model(referenceID(), false);
    double const distance = relativeDistance();
    Vector<3, Angle<double>> const angles = relativeAngle();
    // The roll, component 0, is not tested because a position depends on incline and heading
    // alone.
    if (!reference.isValid() || std::isnan(distance) || std::isnan(angles[1].value()) || std::isnan(angles[2].value()))
        return;
    Matrix<double, 4, 4> const frame = reference.getCompleteTransform();
    // The first column is the reference's x axis in world coordinates, and its direction in the xy
    // plane is the heading.
    double const reference_heading = std::atan2(frame(1, 0), frame(0, 0));
    double const heading = angles[2].radians() - reference_heading;
    double const incline = angles[1].radians();
    Vector<3, double> offset = activePrismOffset();
    // A missing offset counts as zero; its NaN would otherwise spread through the sums into the
    // transform.
    if (LocationHasNaN(offset))
        offset = Vector<3, double>(0.0, 0.0, 0.0);
    Vertex<3, double> world;
    // The incline splits the distance into a horizontal and a vertical part, and the heading
    // splits the horizontal one into x and y. With distance 10, incline 8192 (45 degrees) and a
    // resulting heading of 0, the station stands about 7.07 along x and 7.07 up from the
    // reference.
    world[0] = frame(0, 3) + distance * std::cos(incline) * std::cos(heading) + offset[0];
    world[1] = frame(1, 3) + distance * std::cos(incline) * std::sin(heading) + offset[1];
    world[2] = frame(2, 3) + distance * std::sin(incline) + offset[2];
    // The model's own transform is relative to its parent, so the world position is taken into the
    // parent's frame first. Just the translation column is then replaced, which keeps rotation and
    // scale.
    Vertex<3, double> const local = m_model.getParentTransform().invert() * world;
    Matrix<double, 4, 4> transform = m_model.getTransform();
    for (unsigned c = 0; c < 3; ++c)
        transform(c, 3) = local[c];
    m_model.updateTransform(transform, nullptr);
}

bool LocationOperations::HasDependency(Model const& reference, Model const& station, DesignObjectLookup* lookup)
{
    if (!reference.isValid() || !station.isValid())
        return false;
    std::unordered_set<UUID> visited;
    Model current = reference;
    while (current.isValid())
    {
        // Compared before the type is looked at, so an absolute station still matches itself. If B
        // refers to A, asking whether B depends on A compares B, follows its reference and returns
        // true at A. Without a lookup the walk ends after this first comparison.
        if (current.uuid() == station.uuid())
            return true;
        if (!visited.insert(current.uuid()).second)
            return false; // a circle that does not pass the station
        LocationOperations const location(current);
        if (location.locationType() != RELATIVE_LOCATION || lookup == nullptr)
            return false;
        current = lookup->model(location.referenceID(), false);
    }
    return false;
}
} // namespace KALTO
