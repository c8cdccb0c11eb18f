// The latitude, longitude and altitude unit of a coordinate projection.
#include "Base/Units/UnitDefinitions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"

#include <limits>

namespace KALTO
{
namespace
{
/// Shows base points of a projection in WGS84 terms; everything but the point conversions is the
/// latitude-longitude-altitude angle unit's.
class ProjectionWGS84Unit : public Unit
{
  public:
    // The base class is initialised before the members, so *inner is read before std::move hands
    // the pointer to m_inner. The inner unit must not be null.
    ProjectionWGS84Unit(ConstPointer<Unit> inner, CoordinateProjectionManager const& manager, UUID const& projection)
        : Unit(*inner), m_inner(std::move(inner)), m_manager(manager), m_projection(projection)
    {
    }

    Ray<3, double> convertToUnit(Ray<3, double> const& direction) const override
    {
        return m_inner->convertToUnit(direction);
    }
    Vertex<3, double> convertToUnit(Vertex<3, double> const& point) const override
    {
        // The manager converts in place, so the point is copied into a Vector first. The returned
        // flag can be ignored because a failure already leaves NaN in all three coordinates.
        Vector<3, double> converted(point[0], point[1], point[2]);
        m_manager.convertToWGS84(m_projection, converted);
        return Vertex<3, double>(converted[0], converted[1], converted[2]);
    }
    double convertToUnit(double const& value, std::uint8_t axis) const override
    {
        // Latitude and longitude each depend on the whole point, so a lone value on axis 0 or 1
        // gives NaN, while 500 on axis 2 stays 500.
        return axis == 2 ? value : std::numeric_limits<double>::quiet_NaN();
    }
    Ray<3, double> convertFromUnit(Ray<3, double> const& direction) const override
    {
        return m_inner->convertFromUnit(direction);
    }
    Vertex<3, double> convertFromUnit(Vertex<3, double> const& point) const override
    {
        // The inverse of the point conversion above: the input is latitude, longitude and height.
        Vector<3, double> converted(point[0], point[1], point[2]);
        m_manager.convertFromWGS84(m_projection, converted);
        return Vertex<3, double>(converted[0], converted[1], converted[2]);
    }
    double convertFromUnit(double const& value, std::uint8_t axis) const override
    {
        return axis == 2 ? value : std::numeric_limits<double>::quiet_NaN();
    }
    TranslatedString const& abbreviation(std::uint8_t axis) const override { return m_inner->abbreviation(axis); }
    void toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                  std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                  std::uint8_t axis) const override
    {
        m_inner->toString(out, value, thousands, minDecimals, maxDecimals, minDigits, withAbbreviation, axis);
    }
    double fromString(String const& text, std::uint8_t axis) const override { return m_inner->fromString(text, axis); }
    Unit const* subUnit(std::uint8_t axis) const override { return m_inner->subUnit(axis); }
    Matrix<double, 4, 4> matrix() const override { return m_inner->matrix(); }
    Unit* clone(String const& name, TranslatedString const& title) const override
    {
        // The constructor takes the Unit part from m_inner, not from this object, so name and
        // title are set afterwards. Nothing here keeps the pointer; the caller takes it over.
        auto* copy = new ProjectionWGS84Unit(m_inner, m_manager, m_projection);
        copy->name = name;
        copy->title = title;
        return copy;
    }

  private:
    ConstPointer<Unit> m_inner;
    // Held by reference and passed on to clones, so the manager must outlive those too.
    CoordinateProjectionManager const& m_manager;
    UUID m_projection;
};
} // namespace

ConstPointer<Unit> CoordinateProjectionManager::wGS84Unit(UUID const& projection) const
{
    // Without a degrees unit or an inner unit the result is a null pointer. The projection itself
    // is not checked here: it is looked up at each conversion, so one registered later works with
    // a unit made earlier.
    ConstPointer<Unit> const degrees = UnitDefinitions::Degrees();
    ConstPointer<Unit> inner = degrees ? UnitDefinitions::LatLonAlt(*degrees) : ConstPointer<Unit>();
    if (!inner)
        return ConstPointer<Unit>();
    return ConstPointer<Unit>(new ProjectionWGS84Unit(std::move(inner), *this, projection));
}
} // namespace KALTO
