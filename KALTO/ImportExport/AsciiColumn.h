#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/TypeInfo.h"
#include "Outside/Design/Parameters/DesignParameter.h"

namespace KALTO
{
/// One column of a delimited text file as the delimited-text dialog describes it: the field it holds
/// (the factory's ignored parameter for a skipped column), the fields the user may pick for it, the type of
/// its values and whether a data cell of the import preview held a decimal point. A plain value.
struct AsciiColumn
{
    DesignParameter field;
    Buffer<DesignParameter> field_list;
    /// The field's default type unless the field chooser set another.
    TypeInfo value_type{};
    /// Set by the import preview; cleared each time it is filled again.
    bool has_decimals = false;
};
KALTO_RELOCATABLE(AsciiColumn);
} // namespace KALTO
