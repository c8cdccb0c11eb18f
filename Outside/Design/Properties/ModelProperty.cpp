/*
 * Converts model properties to command text, back from it, and to a translated label. The role
 * table holds them at combined numbers from 40, so lookups add 40 and reading a name subtracts it
 * again.
 */
#include "Outside/Design/Properties/ModelProperty.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <limits>

namespace KALTO
{
void StringStream<ModelProperty>::toString(ModelProperty const& value, String& text)
{
    // SELECTED is 18, found at 58 and written as "selected".
    if (DesignPropertyRole const* role = DesignPropertyRoles::Find(value))
        text.append(role->name);
    else
        text.append(static_cast<unsigned int>(value));
}

void StringStream<ModelProperty>::fromString(String const& text, ModelProperty& value)
{
    for (DesignPropertyRole const& role : DesignPropertyRoles::All())
    {
        // "listed_in_trees" stands in the table at 16 and at 56. The range test passes over 16,
        // which would go negative below, and 56 gives 16.
        if (role.number >= DesignPropertyRoles::ModelPropertyBase && text.isSameNoCase(String(role.name)))
        {
            value = static_cast<ModelProperty>(role.number - DesignPropertyRoles::ModelPropertyBase);
            return;
        }
    }
    std::int64_t number = 0;
    if (EnumerationText::Read(EnumerationText::Names(), text, 0, std::numeric_limits<std::uint8_t>::max(), number))
        value = static_cast<ModelProperty>(number);
}

void StringStream<ModelProperty>::toDisplayString(ModelProperty const& value, TranslatedString& display)
{
    if (DesignPropertyRole const* role = DesignPropertyRoles::Find(value))
        display = TranslatedString(Translator::DefaultLabel(role->display), role->display);
}
} // namespace KALTO
