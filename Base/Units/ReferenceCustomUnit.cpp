/*
 * Presents the manager's own unit of a category as a custom unit, with no choice stored here.
 * Changing it therefore changes the unit of that category throughout the manager.
 */
#include "Base/Units/ReferenceCustomUnit.h"

#include "Base/Units/UnitManager.h"

namespace KALTO
{
ReferenceCustomUnit::ReferenceCustomUnit(String const& name, TranslatedString const& title, UnitCategory category)
    : CustomUnit(name, title, category)
{
}

ReferenceCustomUnit::ReferenceCustomUnit(ReferenceCustomUnit const& other) = default;

ReferenceCustomUnit::~ReferenceCustomUnit() = default;

Resource<ConstPointer<Unit>>& ReferenceCustomUnit::unitResource(UnitManager& manager)
{
    return manager.unitResource(category);
}

Buffer<ConstPointer<UnitOption>> ReferenceCustomUnit::options(UnitManager& manager) const
{
    return manager.unitOptions(category);
}

void ReferenceCustomUnit::prepareForINI(UnitManager const&) {}

// Nothing is bound, because this object has no setting of its own to save.
void ReferenceCustomUnit::setupINI(INIFactory&) {}

void ReferenceCustomUnit::resetToDefault(UnitManager& manager)
{
    // Resets the category in the manager instead of emptying the resource as the base class does.
    manager.setUnitOptionsToDefault(category);
}

void ReferenceCustomUnit::finishReadingINI(UnitManager&) {}

ConstPointer<Unit> ReferenceCustomUnit::currentUnit(UnitManager& manager)
{
    // Skips the base class's check of the resource; current and default unit are the same lookup
    // here.
    return manager.unit(category);
}

ConstPointer<Unit> ReferenceCustomUnit::defaultUnit(UnitManager& manager) const
{
    return manager.unit(category);
}
} // namespace KALTO
