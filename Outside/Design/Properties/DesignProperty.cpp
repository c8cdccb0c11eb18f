/*
 * Converts design properties to command text, back from it, and to a translated label, using the
 * role table. Writing and reading mirror each other: a name comes first and the decimal number is
 * the fallback, so 12, which has no role, is written and read as "12".
 */
#include "Outside/Design/Properties/DesignProperty.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "Outside/Design/Types/EnumerationText.h"

namespace KALTO
{
namespace
{
constexpr char const* NoneName = "none";

bool IsDesignRole(DesignPropertyRole const& role)
{
    return role.number < DesignPropertyRoles::ModelPropertyBase;
}
} // namespace

void StringStream<DesignProperty>::toString(DesignProperty const& value, String& text)
{
    // NONE has no entry in the role table, so without this case it would be written as "39".
    if (value == DesignProperty::NONE)
        text.append(NoneName);
    else if (DesignPropertyRole const* role = DesignPropertyRoles::Find(value))
        text.append(role->name);
    else
        text.append(static_cast<unsigned int>(value));
}

void StringStream<DesignProperty>::fromString(String const& text, DesignProperty& value)
{
    if (text.isSameNoCase(String(NoneName)))
    {
        value = DesignProperty::NONE;
        return;
    }
    for (DesignPropertyRole const& role : DesignPropertyRoles::All())
    {
        // Skips model roles: "type_name" is combined number 40 and must not become a design
        // property.
        if (IsDesignRole(role) && text.isSameNoCase(String(role.name)))
        {
            value = static_cast<DesignProperty>(role.number);
            return;
        }
    }
    std::int64_t number = 0;
    // Failing or out-of-range text leaves the value as it was.
    if (EnumerationText::Read(EnumerationText::Names(), text, 0, std::int64_t(DesignProperty::NONE), number))
        value = static_cast<DesignProperty>(number);
}

void StringStream<DesignProperty>::toDisplayString(DesignProperty const& value, TranslatedString& display)
{
    if (DesignPropertyRole const* role = DesignPropertyRoles::Find(value))
        display = TranslatedString(Translator::DefaultLabel(role->display), role->display);
}
} // namespace KALTO
