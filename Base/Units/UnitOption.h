#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Units/Unit.h"

namespace KALTO
{
/// One entry of a list of unit choices: a title for people, an identifier, and the unit it stands for.
class UnitOption
{
  public:
    /// The text shown for the option.
    TranslatedString titleText;
    /// The option's identifier: a unit's name, or a coordinate-space code such as "ENH".
    String name;

    UnitOption(String const& name, TranslatedString const& title);
    UnitOption(UnitOption const& other);
    UnitOption& operator=(UnitOption const& other);
    virtual ~UnitOption();

    virtual TranslatedString title() const;
    /// The option's unit laid over a base unit; here the base is not used.
    virtual ConstPointer<Unit> unit(ConstPointer<Unit> const& base) const;
    virtual ConstPointer<Unit> unit() const = 0;
    /// Whether the option stands for the unit (by object or name, or through its sub-options).
    virtual bool hasMemberUnit(ConstPointer<Unit> const& unit) const = 0;
    virtual Buffer<ConstPointer<UnitOption>> subOptions() const;
};
} // namespace KALTO
