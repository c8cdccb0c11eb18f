/*
 * Wraps one unit as a selectable option and tells whether a given unit belongs to it. The base
 * class gets the unit's name and translated name, while title() prefers the label and
 * hasMemberUnit() searches the sub-options recursively. Both use optionUnit without a check, so it
 * has to stay set for the whole life of the object.
 */
#include "Base/Units/BasicUnitOption.h"

namespace KALTO
{
BasicUnitOption::BasicUnitOption(ConstPointer<Unit> const& unit, TranslatedString const& label)
    : UnitOption(unit->name, unit->translatedName()), optionUnit(unit), label(label)
{
}

BasicUnitOption::BasicUnitOption(BasicUnitOption const& other) = default;

// optionUnit is copied rather than moved, so the source still has a unit for its own title() and
// hasMemberUnit().
BasicUnitOption::BasicUnitOption(BasicUnitOption&& other)
    : UnitOption(other), optionUnit(other.optionUnit), label(std::move(other.label)),
      subOptionList(std::move(other.subOptionList))
{
    other.subOptionList.clear();
}

BasicUnitOption& BasicUnitOption::operator=(BasicUnitOption const& other)
{
    UnitOption::operator=(other);
    optionUnit = other.optionUnit;
    label = other.label;
    if (this != &other)
        subOptionList = other.subOptionList;
    return *this;
}

BasicUnitOption& BasicUnitOption::operator=(BasicUnitOption&& other)
{
    UnitOption::operator=(other);
    optionUnit = other.optionUnit;
    if (this != &other)
    {
        label = std::move(other.label);
        std::swap(subOptionList, other.subOptionList);
    }
    return *this;
}

BasicUnitOption::~BasicUnitOption() = default;

TranslatedString BasicUnitOption::title() const
{
    if (!label.translation().isEmpty())
        return label;
    String text = optionUnit->translatedName().translation();
    // Title formatting comes before the abbreviation is added, so the abbreviation keeps its own
    // letter case.
    text.formatAsTitleString();
    text.append(" (");
    text.append(optionUnit->abbreviation(0).translation());
    text.append(')');
    return TranslatedString(String(), text);
}

ConstPointer<Unit> BasicUnitOption::unit() const
{
    return optionUnit;
}

bool BasicUnitOption::hasMemberUnit(ConstPointer<Unit> const& unit) const
{
    if (!unit)
        return false;
    // A different object with the same name counts as the same unit, so clones that keep the name
    // match too.
    if (unit == optionUnit || unit->name == optionUnit->name)
        return true;
    for (ConstPointer<UnitOption> const& sub : subOptionList)
        if (sub && sub->hasMemberUnit(unit))
            return true;
    return false;
}

Buffer<ConstPointer<UnitOption>> BasicUnitOption::subOptions() const
{
    return subOptionList;
}

Buffer<ConstPointer<UnitOption>>& BasicUnitOption::editSubOptions()
{
    return subOptionList;
}
} // namespace KALTO
