#pragma once
#include "Base/Units/CustomUnit.h"

namespace KALTO
{
/// A custom unit that always is the manager's current unit of its category, and changes it.
class ReferenceCustomUnit : public CustomUnit
{
  public:
    ReferenceCustomUnit(String const& name, TranslatedString const& title, UnitCategory category);
    ReferenceCustomUnit(ReferenceCustomUnit const& other);
    ReferenceCustomUnit& operator=(ReferenceCustomUnit const& other) = default;
    ~ReferenceCustomUnit() override;

    using CustomUnit::currentUnit;

    /// The manager's unit resource of the category.
    Resource<ConstPointer<Unit>>& unitResource(UnitManager& manager) override;
    Buffer<ConstPointer<UnitOption>> options(UnitManager& manager) const override;
    void prepareForINI(UnitManager const& manager) override;
    void setupINI(INIFactory& factory) override;
    /// Rebuilds the manager's option list of the category; its current unit stays.
    void resetToDefault(UnitManager& manager) override;
    void finishReadingINI(UnitManager& manager) override;
    ConstPointer<Unit> currentUnit(UnitManager& manager) override;
    ConstPointer<Unit> defaultUnit(UnitManager& manager) const override;
};
} // namespace KALTO
