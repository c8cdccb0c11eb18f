#pragma once
#include "Base/Units/UnitOption.h"

namespace KALTO
{
/// A choice of coordinate space: its id ("ENH", "NEH", "WSH", "XYZ" or "YXZ") names the axis order
/// that it lays over a length unit.
class CoordinateUnitOption : public UnitOption
{
  public:
    CoordinateUnitOption(String const& id, TranslatedString const& title);
    CoordinateUnitOption(CoordinateUnitOption const& other);
    CoordinateUnitOption(CoordinateUnitOption&& other);
    CoordinateUnitOption& operator=(CoordinateUnitOption const& other) = default;
    CoordinateUnitOption& operator=(CoordinateUnitOption&& other);
    ~CoordinateUnitOption() override;

    /// A new coordinate unit of this space that shares the base unit (so it stays valid however long it
    /// is kept); empty for an empty base or an id outside the five spaces. The id is matched in any case.
    ConstPointer<Unit> unit(ConstPointer<Unit> const& base) const override;
    /// The same on the default manager's current distance unit.
    ConstPointer<Unit> unit() const override;
    /// True when the unit's name holds the id (case-sensitive); an empty id holds every unit.
    bool hasMemberUnit(ConstPointer<Unit> const& unit) const override;

    /// A new coordinate unit of the space "ENH", "NEH", "WSH", "XYZ" or "YXZ" (any letter case) that
    /// shares the base unit; empty for any other space or an empty base.
    static ConstPointer<Unit> SpaceUnit(String const& space, ConstPointer<Unit> const& base);
};
} // namespace KALTO
