/*
 * Keeps one selected unit for a category and carries it through the settings by name.
 * prepareForINI takes the name from the held unit, setupINI makes the settings entry from it, and
 * finishReadingINI looks the unit up again through the manager.
 */
#include "Base/Units/BasicCustomUnit.h"

#include "Base/Settings/INIObject.h"
#include "Base/Units/UnitManager.h"

namespace KALTO
{
BasicCustomUnit::BasicCustomUnit(String const& name, TranslatedString const& title, UnitCategory category)
    : CustomUnit(name, title, category), label(title)
{
}

BasicCustomUnit::~BasicCustomUnit() = default;

TranslatedString BasicCustomUnit::title() const
{
    return label;
}

Resource<ConstPointer<Unit>>& BasicCustomUnit::unitResource(UnitManager&)
{
    return selectedUnit;
}

Buffer<ConstPointer<UnitOption>> BasicCustomUnit::options(UnitManager& manager) const
{
    return manager.unitOptions(category);
}

void BasicCustomUnit::prepareForINI(UnitManager const&)
{
    ConstPointer<Unit> const& held = selectedUnit.get();
    unitName = held ? held->name : String();
}

void BasicCustomUnit::setupINI(INIFactory& factory)
{
    factory.addINIOption(name, new INIFactory::INIObject<String>(unitName));
}

void BasicCustomUnit::finishReadingINI(UnitManager& manager)
{
    // An empty name leaves the selection as it is; prepareForINI produces one when no unit is
    // held.
    if (!unitName.isEmpty())
        selectedUnit.set(manager.unit(unitName));
}

ConstPointer<Unit> BasicCustomUnit::defaultUnit(UnitManager& manager) const
{
    return manager.unit(category);
}
} // namespace KALTO
