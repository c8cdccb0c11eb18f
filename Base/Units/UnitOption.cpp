/*
 * Gives a unit choice its stored title and its defaults: no sub-options, and a unit over a base
 * that ignores the base and asks the derived class's own unit().
 */
#include "Base/Units/UnitOption.h"

namespace KALTO
{
UnitOption::UnitOption(String const& name, TranslatedString const& title) : titleText(title), name(name) {}

UnitOption::UnitOption(UnitOption const& other) = default;

UnitOption& UnitOption::operator=(UnitOption const& other)
{
    titleText = other.titleText;
    name = other.name;
    return *this;
}

UnitOption::~UnitOption() = default;

TranslatedString UnitOption::title() const
{
    return titleText;
}

ConstPointer<Unit> UnitOption::unit(ConstPointer<Unit> const&) const
{
    return unit();
}

Buffer<ConstPointer<UnitOption>> UnitOption::subOptions() const
{
    return Buffer<ConstPointer<UnitOption>>();
}
} // namespace KALTO
