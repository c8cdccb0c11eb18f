/*
 * Stores how one rotation angle of a station is to be determined, and turns the station
 * accordingly. The member m_mode picks the angle: 0 roll, 1 pitch, 2 heading, the component order
 * of RotationAngles(). The setters just fill cells of the model's record, and those given a lock
 * hold a write guard while doing so; updateAzimuth() later reads the cells for the stored type,
 * derives the angle and rebuilds the transform. NaN marks an angle or coordinate that is not
 * known, and it travels through the calculation until updateAzimuth() gives up on it.
 */
#include "Outside/Design/Survey/OrientationOperations.h"

#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Survey/SurveyCells.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
constexpr double OrientationNaN = std::numeric_limits<double>::quiet_NaN();
// Half a turn is 32768 units, so pi / 2 becomes 16384.
constexpr double OrientationUnitsPerRadian = 32768.0 / std::numbers::pi;
} // namespace

std::uint32_t OrientationOperations::azimuthType() const
{
    std::uint32_t type = 0;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::azimuth_type_cell, type);
    return type;
}

void OrientationOperations::autoUpdateAzimuthType() const
{
    if (!m_model.isValid() || azimuthType() == m_mode)
        return;
    m_model.record()->writeCell(SurveyCells::azimuth_type_cell, m_mode);
    m_model.updateModifiedTime(Time::SystemTime());
}

void OrientationOperations::setAziType(std::uint32_t type, void const* lock) const
{
    if (!m_model.isValid())
        return;
    WLock const guard(lock);
    m_model.record()->writeCell(SurveyCells::azimuth_type_cell, type);
}

double OrientationOperations::specifiedAngle() const
{
    double angle = OrientationNaN;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::specified_angle_cell, angle);
    return angle;
}

void OrientationOperations::setSpecifiedAngle(double angle, void const* lock) const
{
    if (!m_model.isValid())
        return;
    WLock const guard(lock);
    m_model.record()->writeCell(SurveyCells::specified_angle_cell, angle);
}

double OrientationOperations::magneticAngle() const
{
    double angle = OrientationNaN;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::magnetic_angle_cell, angle);
    return angle;
}

void OrientationOperations::setMagneticAngle(double angle, void const* lock) const
{
    if (!m_model.isValid())
        return;
    WLock const guard(lock);
    m_model.record()->writeCell(SurveyCells::magnetic_angle_cell, angle);
}

UUID OrientationOperations::aziReferenceA() const
{
    UUID id;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::azimuth_reference_a_cell, id);
    return id;
}

UUID OrientationOperations::aziReferenceB() const
{
    UUID id;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::azimuth_reference_b_cell, id);
    return id;
}

Vector<3, double> OrientationOperations::readPoint(unsigned cell) const
{
    // Each coordinate is read on its own, so a partly stored point keeps NaN in its missing
    // components.
    Vector<3, double> point(OrientationNaN, OrientationNaN, OrientationNaN);
    if (m_model.isValid())
        for (unsigned c = 0; c < 3; ++c)
            m_model.record()->readCell(cell + c, point[c]);
    return point;
}

// Does not check the model or take a lock; the callers do both before they get here.
void OrientationOperations::writePoint(unsigned cell, Vector<3, double> const& point) const
{
    for (unsigned c = 0; c < 3; ++c)
        m_model.record()->writeCell(cell + c, point[c]);
}

Vector<3, double> OrientationOperations::aziLocationA() const
{
    return readPoint(SurveyCells::azimuth_location_a_cell);
}

Vector<3, double> OrientationOperations::aziLocationB() const
{
    return readPoint(SurveyCells::azimuth_location_b_cell);
}

void OrientationOperations::setReferenceModels(UUID const& front, UUID const& back, void const* lock) const
{
    if (!m_model.isValid())
        return;
    // One guard spans both writes, so the two references change within a single locked section.
    WLock const guard(lock);
    m_model.record()->writeCell(SurveyCells::azimuth_reference_a_cell, front);
    m_model.record()->writeCell(SurveyCells::azimuth_reference_b_cell, back);
}

void OrientationOperations::setFrontReferenceModel(UUID const& front, bool stamp, void const* lock) const
{
    if (!m_model.isValid())
        return;
    WLock const guard(lock);
    m_model.record()->writeCell(SurveyCells::azimuth_reference_a_cell, front);
    if (stamp)
        m_model.updateModifiedTime(Time::SystemTime());
}

void OrientationOperations::setBackReferenceModel(UUID const& back, bool stamp, void const* lock) const
{
    if (!m_model.isValid())
        return;
    WLock const guard(lock);
    m_model.record()->writeCell(SurveyCells::azimuth_reference_b_cell, back);
    if (stamp)
        m_model.updateModifiedTime(Time::SystemTime());
}

void OrientationOperations::setFrontLocation(Vector<3, double> const& point, void const* lock) const
{
    if (!m_model.isValid())
        return;
    WLock const guard(lock);
    writePoint(SurveyCells::azimuth_location_a_cell, point);
}

void OrientationOperations::setBackLocation(Vector<3, double> const& point, void const* lock) const
{
    if (!m_model.isValid())
        return;
    WLock const guard(lock);
    writePoint(SurveyCells::azimuth_location_b_cell, point);
}

void OrientationOperations::setReferencePoints(Vector<3, double> const& front, Vector<3, double> const& back,
                                               void const* lock) const
{
    if (!m_model.isValid())
        return;
    WLock const guard(lock);
    writePoint(SurveyCells::azimuth_location_a_cell, front);
    writePoint(SurveyCells::azimuth_location_b_cell, back);
}

// The source shares its cell with the front reference, so setting one replaces the other. The
// azimuth type is not touched; updateAzimuth() reads the cell as a source to copy when the type is
// COPIED_AZIMUTH.
void OrientationOperations::setMirrorFromAzimuth(UUID const& source, void const* lock) const
{
    if (!m_model.isValid())
        return;
    WLock const guard(lock);
    m_model.record()->writeCell(SurveyCells::azimuth_reference_a_cell, source);
}

Vector<3, double> OrientationOperations::referenceLocation(DesignObjectLookup* lookup, UUID const& id,
                                                           Vector<3, double> const& point) const
{
    // A model found by its id takes precedence over the stored point, so the line follows the
    // model's current world origin. The point serves when there is no lookup or it returns no
    // valid model.
    Model const reference = lookup != nullptr ? lookup->model(id, false) : Model();
    if (!reference.isValid())
        return point;
    Matrix<double, 4, 4> const frame = reference.getCompleteTransform();
    return Vector<3, double>(frame(0, 3), frame(1, 3), frame(2, 3));
}

// Reads the angles of a rotation composed as roll about x, then pitch about y, then heading about
// z. Its first column gives heading and pitch, its last row the roll. A quarter turn about z has
// the first column (0, 1, 0), so the heading is atan2(1, 0), or 16384 units, and the other two are
// 0.
Vector<3, double> OrientationOperations::RotationAngles(Matrix<double, 4, 4> const& m)
{
    // Columns scaled back to unit length first, so a scaled transform gives the same angles.
    double scale[3];
    for (unsigned c = 0; c < 3; ++c)
        scale[c] = std::sqrt(m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c));
    // A column of length zero yields zeros instead of a division by zero.
    auto at = [&](unsigned r, unsigned c) { return scale[c] > 0 ? m(r, c) / scale[c] : 0.0; };
    double const heading = std::atan2(at(1, 0), at(0, 0));
    double const pitch = std::atan2(-at(2, 0), std::hypot(at(0, 0), at(1, 0)));
    double const roll = std::atan2(at(2, 1), at(2, 2));
    return Vector<3, double>(roll * OrientationUnitsPerRadian, pitch * OrientationUnitsPerRadian,
                             heading * OrientationUnitsPerRadian);
}

bool OrientationOperations::updateAzimuth(DesignObjectLookup* lookup) const
{
    // The mode indexes three angles below, so anything above 2 must be turned away here.
    if (!m_model.isValid() || m_mode > 2)
        return false;
    double angle = OrientationNaN;
    switch (azimuthType())
    {
    case TYPED_AZIMUTH:
        angle = specifiedAngle();
        break;
    case MAGNETIC_AZIMUTH:
        angle = magneticAngle();
        break;
    case FRONT_BACK_AZIMUTH:
    {
        Vector<3, double> const a = referenceLocation(lookup, aziReferenceA(), aziLocationA());
        Vector<3, double> const b = referenceLocation(lookup, aziReferenceB(), aziLocationB());
        Vector<3, double> const d = b - a;
        // The comparison is false for coinciding points and also when a coordinate is NaN, so both
        // cases leave the angle unknown.
        if (d.squaredLength() > 0)
        {
            // The line from A to B gives a heading or a pitch: d = (3, 3, 0) in mode 2 gives
            // atan2(3, 3), or 8192 units. A line says nothing about the turn around itself, so
            // mode 0 gets no angle here and the method returns false.
            if (m_mode == 2)
                angle = std::atan2(d[1], d[0]) * OrientationUnitsPerRadian;
            else if (m_mode == 1)
                angle = std::atan2(d[2], std::hypot(d[0], d[1])) * OrientationUnitsPerRadian;
        }
        break;
    }
    case COPIED_AZIMUTH:
    {
        Model const source = lookup != nullptr ? lookup->model(aziReferenceA(), false) : Model();
        // Of the source's three world angles, the one matching this object's mode is copied.
        if (source.isValid())
            angle = RotationAngles(source.getCompleteTransform())[m_mode];
        break;
    }
    default:
        break;
    }
    // Every case that found no angle ends here, before the model is touched.
    if (std::isnan(angle))
        return false;
    Matrix<double, 4, 4> const old = m_model.getTransform();
    // The current transform is taken apart into three angles, one is replaced and the rotation is
    // built anew, so the other two angles carry over.
    Vector<3, double> angles = RotationAngles(old);
    angles[m_mode] = angle;
    Vector<3, Angle<double>> turned;
    for (unsigned c = 0; c < 3; ++c)
        turned[c] = Angle<double>(angles[c]);
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::RotationMatrix(turned);
    for (unsigned c = 0; c < 3; ++c)
    {
        // The rebuilt rotation has unit columns, so each is stretched back to its old length: an
        // axis scaled by 2 stays scaled by 2. In the same pass c also serves as the row of the
        // translation, which is copied unchanged.
        double const scale = std::sqrt(old(0, c) * old(0, c) + old(1, c) * old(1, c) + old(2, c) * old(2, c));
        for (unsigned r = 0; r < 3; ++r)
            transform(r, c) *= scale;
        transform(c, 3) = old(c, 3);
    }
    m_model.updateTransform(transform, nullptr);
    // True means an angle was found and applied, even if it equals the one the model already had.
    return true;
}
} // namespace KALTO
