#include "KALTO/Properties/PhysicalAddress.h"

#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Properties/DesignProperty.h"

namespace KALTO
{
namespace
{
/// The design property that holds the address text.
constexpr unsigned c_address_property = 31;

unsigned AddressTabCount(String const& text)
{
    unsigned tabs = 0;
    for (unsigned i = 0; i < text.size(); ++i)
        if (text[i] == '\t')
            ++tabs;
    return tabs;
}
} // namespace

PhysicalAddress::PhysicalAddress(Model const& model) : m_model(model)
{
    if (m_model.isOfType(String(c_type_name)))
        return;
    m_model.setType(String(c_type_name));
    store(String("\t\t\t"));
    m_model.setProperty(DesignProperty::NAME, _t("Address"));
    m_model.setProperty(DesignProperty::ICON, String("pin"));
}

String PhysicalAddress::Field(String const& text, unsigned k)
{
    unsigned start = 0;
    for (unsigned tab = 0; tab < k; ++tab)
    {
        while (start < text.size() && text[start] != '\t')
            ++start;
        if (start >= text.size())
            return String();
        ++start;
    }
    unsigned end = start;
    while (end < text.size() && text[end] != '\t')
        ++end;
    return String(text.c_str() + start, end - start);
}

String PhysicalAddress::field(unsigned k) const
{
    return Field(m_model.getProperty<String>(c_address_property), k);
}

void PhysicalAddress::setField(unsigned k, String const& value)
{
    // A tab would move the fields behind it; with a record short of fields the count could still come to three.
    for (unsigned i = 0; i < value.size(); ++i)
        if (value[i] == '\t')
            return;
    Buffer<String> const parts = m_model.getProperty<String>(c_address_property).splitString('\t', true);
    String text;
    for (unsigned i = 0; i < parts.size(); ++i)
    {
        text.append(i == k ? value : parts[i]);
        // Parts past the fourth join the fourth: the record has four fields.
        if (i < 3)
            text.append('\t');
    }
    if (AddressTabCount(text) == 3)
        store(text);
}

void PhysicalAddress::store(String const& text)
{
    if (m_model.getProperty<String>(c_address_property) == text)
        return;
    m_model.setProperty(c_address_property, text);
    m_model.updateDesignModifiedTime(Time::SystemTime());
}
} // namespace KALTO
