#pragma once
#include "Base/Units/CustomUnit.h"

namespace KALTO
{
/// A custom unit with a choice of its own, kept in the manager's settings file under its name; while
/// it holds no unit it follows the manager's current unit of its category.
class BasicCustomUnit : public CustomUnit
{
  public:
    /// A copy of the title given at construction; title() returns it.
    TranslatedString label;
    /// The chosen unit's name as the settings file holds it; empty while following the default.
    String unitName;
    /// The own choice; empty when none.
    Resource<ConstPointer<Unit>> selectedUnit;

    BasicCustomUnit(String const& name, TranslatedString const& title, UnitCategory category);
    ~BasicCustomUnit() override;

    using CustomUnit::currentUnit;

    TranslatedString title() const override;
    /// Its own resource; the manager is not used.
    Resource<ConstPointer<Unit>>& unitResource(UnitManager& manager) override;
    Buffer<ConstPointer<UnitOption>> options(UnitManager& manager) const override;
    /// The saved name becomes the name of the chosen unit, or empty without one.
    void prepareForINI(UnitManager const& manager) override;
    /// Binds the saved name under the custom unit's name.
    void setupINI(INIFactory& factory) override;
    /// A saved name that the manager resolves becomes the choice; one it does not resolve clears it; an
    /// empty name changes nothing.
    void finishReadingINI(UnitManager& manager) override;
    ConstPointer<Unit> defaultUnit(UnitManager& manager) const override;
};
} // namespace KALTO
