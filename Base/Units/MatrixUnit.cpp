/*
 * Converts coordinates through a 4x4 matrix that already includes the matrix of the referred unit.
 * Going to the unit multiplies by transform, coming back multiplies by inverse(), which reuses a
 * stored result while transform is unchanged. Single values are sent along their axis as a ray and
 * measured afterwards.
 */
#include "Base/Units/MatrixUnit.h"

#include <cstring>

namespace KALTO
{
namespace
{
// A length has no sign, so it is taken from the input value: with a scale of 2, -3 becomes a ray
// of length 6 and the result is -6.
double SignedLength(Ray<3, double> const& r, double value)
{
    double const length = r.length();
    return value > 0 ? length : -length;
}
} // namespace

MatrixUnit::MatrixUnit(String name, TranslatedString const& title, Matrix<double, 4, 4> const& m, Unit const& reference)
    : ReferenceUnit(std::move(name), title, reference), transform(m * reference.matrix())
{
    // Remembers which matrix m_inverse belongs to; inverse() compares against it.
    m_invertedTransform = transform;
    m_inverse = transform.invert();
}

MatrixUnit::MatrixUnit(String name, TranslatedString const& title, Matrix<double, 4, 4> const& m,
                       ConstPointer<Unit> const& reference)
    : MatrixUnit(std::move(name), title, m, *reference)
{
    // The delegated constructor stored a plain pointer to the unit; this shared pointer keeps that
    // object alive.
    referenceHolder = reference;
}

MatrixUnit::~MatrixUnit() = default;

Matrix<double, 4, 4> MatrixUnit::inverse() const
{
    // Compared bit for bit, so the cached inverse is exactly what invert() would give now.
    if (std::memcmp(m_invertedTransform.data(), transform.data(), sizeof(double) * 16) == 0)
        return m_inverse;
    return transform.invert();
}

Ray<3, double> MatrixUnit::convertToUnit(Ray<3, double> const& direction) const
{
    return transform * direction;
}

Vertex<3, double> MatrixUnit::convertToUnit(Vertex<3, double> const& point) const
{
    return transform * point;
}

double MatrixUnit::convertToUnit(double const& value, std::uint8_t axis) const
{
    Ray<3, double> along;
    along[axis] = value;
    // The length is used because the transform may move the value to another axis: swapping axes 0
    // and 1 with a scale of 2 turns 3 on axis 0 into (0, 6, 0), which gives 6.
    return SignedLength(transform * along, value);
}

Ray<3, double> MatrixUnit::convertFromUnit(Ray<3, double> const& direction) const
{
    return inverse() * direction;
}

Vertex<3, double> MatrixUnit::convertFromUnit(Vertex<3, double> const& point) const
{
    return inverse() * point;
}

double MatrixUnit::convertFromUnit(double const& value, std::uint8_t axis) const
{
    Ray<3, double> along;
    along[axis] = value;
    return SignedLength(inverse() * along, value);
}

double MatrixUnit::epsilon(double value, std::uint8_t axis) const
{
    // The step keeps no sign and is taken back along the first axis.
    return convertFromUnit(RoundStep(convertToUnit(value, axis)), 0);
}

Unit const* MatrixUnit::subUnit(std::uint8_t) const
{
    return reference;
}

Matrix<double, 4, 4> MatrixUnit::matrix() const
{
    return transform;
}

Unit* MatrixUnit::clone(String const& newName, TranslatedString const& newTitle) const
{
    // The constructor multiplies by the reference's matrix again, so it is divided out first. With
    // a reference scale of 2 and a transform scale of 6, a scale of 3 is passed and 6 comes out.
    MatrixUnit* copy = new MatrixUnit(newName, newTitle, transform * reference->matrix().invert(), *reference);
    // The constructor used above does not set the holder, so without this line the clone would not
    // keep a shared unit alive.
    copy->referenceHolder = referenceHolder;
    for (unsigned int i = 0; i < 4; ++i)
        copy->axisAbbreviations[i] = axisNames[i];
    return copy;
}
} // namespace KALTO
