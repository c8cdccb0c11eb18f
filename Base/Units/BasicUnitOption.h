#pragma once
#include "Base/Units/UnitOption.h"

namespace KALTO
{
/// A choice of one unit, possibly grouping further forms of the same quantity as sub-options (feet
/// with "Decimal Feet" and feet and inches). Its id is the unit's name.
class BasicUnitOption : public UnitOption
{
  public:
    /// Never empty.
    ConstPointer<Unit> optionUnit;
    /// An explicit text for the option; when it translates to nothing, the title is built from the unit.
    TranslatedString label;
    Buffer<ConstPointer<UnitOption>> subOptionList;

    /// The unit must not be empty.
    BasicUnitOption(ConstPointer<Unit> const& unit, TranslatedString const& label);
    BasicUnitOption(BasicUnitOption const& other);
    /// Takes over the other's sub-options; the other keeps an empty list.
    BasicUnitOption(BasicUnitOption&& other);
    BasicUnitOption& operator=(BasicUnitOption const& other);
    /// Exchanges the sub-option lists, so the old list goes with the other.
    BasicUnitOption& operator=(BasicUnitOption&& other);
    ~BasicUnitOption() override;

    using UnitOption::unit;

    /// The label; without one, the unit's title and abbreviation in the current language, as
    /// "Meters (m)" (not translatable: a language change needs a new call).
    TranslatedString title() const override;
    ConstPointer<Unit> unit() const override;
    /// True for the option's unit object, a unit of the same name, or a member of a sub-option.
    bool hasMemberUnit(ConstPointer<Unit> const& unit) const override;
    Buffer<ConstPointer<UnitOption>> subOptions() const override;
    virtual Buffer<ConstPointer<UnitOption>>& editSubOptions();
};
} // namespace KALTO
