/*
 * Wraps a model, giving it type, name and key unless it is invalid or already has this type.
 */
#include "KALTO/Editors/TelephoneNumber.h"

#include "Base/Text/Translator.h"

namespace KALTO
{
TelephoneNumber::TelephoneNumber(Model const& model) : Model(model)
{
    if (!isValid() || isOfType(TypeName()))
        return;
    setType(TypeName());
    setProperty(DesignProperty::NAME, _t("Mobile"));
    setProperty(kind_key_property, String("mobile"));
}
} // namespace KALTO
