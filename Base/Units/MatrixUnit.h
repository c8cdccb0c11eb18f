#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Units/ReferenceUnit.h"

namespace KALTO
{
/// A coordinate space: points of the referred unit moved by a 4x4 transform (easting, northing and
/// elevation, other axis orders). Values are written and read as the referred unit writes and reads
/// them; only the conversions go through the transform.
struct MatrixUnit : public ReferenceUnit
{
    /// The given matrix times the referred unit's matrix: a base point goes through the referred
    /// unit first and then through the given matrix.
    Matrix<double, 4, 4> transform;
    /// The referred unit when this unit shares it; empty when its owner keeps it alive.
    ConstPointer<Unit> referenceHolder;

    /// The referred unit is kept alive by whoever owns it.
    MatrixUnit(String name, TranslatedString const& title, Matrix<double, 4, 4> const& m, Unit const& reference);
    /// The unit shares the referred unit (which must not be empty) and keeps it alive; copies and
    /// clones share it too.
    MatrixUnit(String name, TranslatedString const& title, Matrix<double, 4, 4> const& m,
               ConstPointer<Unit> const& reference);
    MatrixUnit(MatrixUnit const& other) = default;
    ~MatrixUnit() override;

    using Unit::clone;
    using Unit::toString;

    Ray<3, double> convertToUnit(Ray<3, double> const& direction) const override;
    Vertex<3, double> convertToUnit(Vertex<3, double> const& point) const override;
    /// The length of the axis's unit vector times the value after the transform's linear part,
    /// with the value's sign.
    double convertToUnit(double const& value, std::uint8_t axis) const override;
    Ray<3, double> convertFromUnit(Ray<3, double> const& direction) const override;
    Vertex<3, double> convertFromUnit(Vertex<3, double> const& point) const override;
    double convertFromUnit(double const& value, std::uint8_t axis) const override;
    double epsilon(double value, std::uint8_t axis) const override;
    Unit const* subUnit(std::uint8_t axis) const override;
    Matrix<double, 4, 4> matrix() const override;
    Unit* clone(String const& name, TranslatedString const& title) const override;

  private:
    /// The inverse of transform, computed when transform is what it was at construction. A factory
    /// may still set transform afterwards; the inverse is then computed at each call.
    Matrix<double, 4, 4> inverse() const;

    Matrix<double, 4, 4> m_invertedTransform;
    Matrix<double, 4, 4> m_inverse;
};
} // namespace KALTO
