/*
 * Turns the id of a coordinate space into a unit laid over a length unit. Both unit() overloads
 * end in SpaceUnit(), which picks the UnitDefinitions factory for the axis order; the overload
 * without arguments first fetches the distance unit from the default manager. Nothing is cached,
 * so a change of the distance unit shows at the next call.
 */
#include "Base/Units/CoordinateUnitOption.h"

#include "Base/Units/UnitCategory.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitKeyword.h"
#include "Base/Units/UnitManager.h"

namespace KALTO
{
CoordinateUnitOption::CoordinateUnitOption(String const& id, TranslatedString const& title) : UnitOption(id, title) {}

CoordinateUnitOption::CoordinateUnitOption(CoordinateUnitOption const& other) = default;

// The base part is copied and the class adds no fields, so the source stays usable.
CoordinateUnitOption::CoordinateUnitOption(CoordinateUnitOption&& other) : UnitOption(other) {}

CoordinateUnitOption& CoordinateUnitOption::operator=(CoordinateUnitOption&& other)
{
    UnitOption::operator=(other);
    return *this;
}

CoordinateUnitOption::~CoordinateUnitOption() = default;

ConstPointer<Unit> CoordinateUnitOption::unit(ConstPointer<Unit> const& base) const
{
    if (!base || name.isEmpty())
        return ConstPointer<Unit>();
    return SpaceUnit(name, base);
}

ConstPointer<Unit> CoordinateUnitOption::unit() const
{
    return unit(UnitManager::DefaultManager().unit(UnitCategory::DISTANCE));
}

bool CoordinateUnitOption::hasMemberUnit(ConstPointer<Unit> const& unit) const
{
    if (!unit)
        return false;
    if (name.isEmpty())
        return true;
    // A substring test is enough because the unit's name may hold more than the id.
    return unit->name.hasSubString(name);
}

ConstPointer<Unit> CoordinateUnitOption::SpaceUnit(String const& space, ConstPointer<Unit> const& base)
{
    if (!base)
        return ConstPointer<Unit>();
    using UnitKeyword::Hash;
    using UnitKeyword::Matches;
    // The hash selects a candidate and Matches then confirms the text, since another string can
    // have the same hash; such a string yields an empty pointer. For example "xyz" hashes like
    // "XYZ", enters that case and passes the comparison.
    switch (space.hashUpper())
    {
    case Hash("ENH"):
        return Matches(space, "ENH", true) ? UnitDefinitions::EastingNorthingElevation(base) : ConstPointer<Unit>();
    case Hash("NEH"):
        return Matches(space, "NEH", true) ? UnitDefinitions::NorthingEastingElevation(base) : ConstPointer<Unit>();
    case Hash("WSH"):
        return Matches(space, "WSH", true) ? UnitDefinitions::WestingSouthingElevation(base) : ConstPointer<Unit>();
    case Hash("XYZ"):
        return Matches(space, "XYZ", true) ? UnitDefinitions::XYZ(base) : ConstPointer<Unit>();
    case Hash("YXZ"):
        return Matches(space, "YXZ", true) ? UnitDefinitions::YXZ(base) : ConstPointer<Unit>();
    default:
        return ConstPointer<Unit>();
    }
}
} // namespace KALTO
