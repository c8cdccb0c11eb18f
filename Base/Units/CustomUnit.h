#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitCategory.h"
#include "Base/Units/UnitOption.h"

namespace KALTO
{
class INIFactory;
class UnitManager;

/// A named unit setting of one quantity of a feature, kept among a unit manager's special units.
/// Every operation that needs the manager's unit, resource or options asks it with the category.
class CustomUnit
{
  public:
    TranslatedString titleText;
    /// The key under which the manager keeps it, and its label in the settings file.
    String name;
    UnitCategory category;

    CustomUnit(String const& name, TranslatedString const& title, UnitCategory category);
    CustomUnit(CustomUnit const& other);
    CustomUnit& operator=(CustomUnit const& other);
    virtual ~CustomUnit();

    virtual TranslatedString title() const;
    virtual Resource<ConstPointer<Unit>>& unitResource(UnitManager& manager) = 0;
    virtual Buffer<ConstPointer<UnitOption>> options(UnitManager& manager) const = 0;
    /// Called before the manager's settings are bound for reading or writing.
    virtual void prepareForINI(UnitManager const& manager);
    virtual void setupINI(INIFactory& factory) = 0;
    /// Empties the unit resource, so that the unit follows the default again.
    virtual void resetToDefault(UnitManager& manager);
    /// Called after the manager applied a settings file.
    virtual void finishReadingINI(UnitManager& manager);
    /// The resource's unit, or the default unit while the resource holds none.
    virtual ConstPointer<Unit> currentUnit(UnitManager& manager);
    /// currentUnit with the default manager.
    virtual ConstPointer<Unit> currentUnit();
    virtual ConstPointer<Unit> defaultUnit(UnitManager& manager) const = 0;
};
} // namespace KALTO
