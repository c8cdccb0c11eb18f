/*
 * Supplies the shared behaviour of custom units: looking up the unit in force and falling back to
 * a default. Derived classes decide through unitResource() where the choice is stored and through
 * defaultUnit() what applies without one.
 */
#include "Base/Units/CustomUnit.h"

#include "Base/Units/UnitManager.h"

namespace KALTO
{
CustomUnit::CustomUnit(String const& name, TranslatedString const& title, UnitCategory category)
    : titleText(title), name(name), category(category)
{
}

CustomUnit::CustomUnit(CustomUnit const& other) = default;

CustomUnit& CustomUnit::operator=(CustomUnit const& other)
{
    titleText = other.titleText;
    name = other.name;
    category = other.category;
    return *this;
}

CustomUnit::~CustomUnit() = default;

TranslatedString CustomUnit::title() const
{
    return titleText;
}

void CustomUnit::prepareForINI(UnitManager const&) {}

void CustomUnit::resetToDefault(UnitManager& manager)
{
    unitResource(manager).set(ConstPointer<Unit>());
}

void CustomUnit::finishReadingINI(UnitManager&) {}

ConstPointer<Unit> CustomUnit::currentUnit(UnitManager& manager)
{
    // unitResource() is virtual, so this may read a resource of the object itself or one that
    // belongs to the manager.
    ConstPointer<Unit> const& held = unitResource(manager).get();
    if (held)
        return held;
    return defaultUnit(manager);
}

ConstPointer<Unit> CustomUnit::currentUnit()
{
    return currentUnit(UnitManager::DefaultManager());
}
} // namespace KALTO
