/*
 * Turns the text of a line edit into a search over a list of ids. Each id is resolved through the
 * lookup and kept when one property of its object contains the text, or begins with it. Ids,
 * property and lookup are set beforehand, and a query reads them anew on every call, so no result
 * has to be refreshed.
 */
#include "KALTO/Tables/DesignObjectSearchWidget.h"

#include "Base/Text/RegexFunctions.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"

#include <QSizePolicy>

namespace KALTO
{
DesignObjectSearchWidget::DesignObjectSearchWidget(QWidget* parent) : QCustomLineEdit(parent)
{
    setPlaceholderValue(_t("Search"), false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (customValidator() != nullptr)
        customValidator()->free_text = true;
}

void DesignObjectSearchWidget::setDesignProperty(DesignProperty property)
{
    m_property = property;
    if (property == DesignProperty::FILE && customValidator() != nullptr)
        customValidator()->setRegex(RegexFunctions::FileRegex());
}

void DesignObjectSearchWidget::setSearchIDs()
{
    setSearchIDs(Buffer<UUID>());
}

void DesignObjectSearchWidget::setSearchIDs(Buffer<UUID> const& ids)
{
    if (ids == m_search_ids)
        return;
    m_search_ids = ids;
}

void DesignObjectSearchWidget::setSearchIDs(DesignProperty property, Buffer<UUID> const& ids)
{
    m_search_ids = ids;
    m_property = property;
}

Buffer<UUID> DesignObjectSearchWidget::matching(bool beginning) const
{
    String const text = getValue();
    // An empty text restricts nothing and is answered before the lookup is needed, so it also
    // works while that is null.
    if (text.isEmpty())
        return m_search_ids;
    Buffer<UUID> found;
    if (m_lookup == nullptr)
        return found;
    unsigned const number = DesignPropertyRoles::Number(m_property);
    // Walking the list front to back is what keeps the result in list order.
    for (UUID const& id : m_search_ids)
    {
        DesignObject const object = m_lookup->object(id);
        bool const hit = beginning ? object.doesPropertyBeginWith(number, text, m_flag)
                                   : object.doesPropertyContain(number, text, m_flag);
        if (hit)
            found.add(id);
    }
    return found;
}

Buffer<UUID> DesignObjectSearchWidget::getObjectsContainingSearch() const
{
    return matching(false);
}

Buffer<UUID> DesignObjectSearchWidget::getObjectsBeginningWithSearch() const
{
    return matching(true);
}
} // namespace KALTO
