/*
 * Keeps a set of options in two structures that have to agree: a dictionary that owns each option
 * under its name, and a list of names that records the order of joining. Copying, JSON output and
 * INI binding walk the name list, so their results follow that order. Reading JSON changes the
 * values of options already held and builds the others from the node. INI binding hands a factory
 * objects that refer straight to the option values, so those values must outlive their use by the
 * factory.
 */
#include "Base/Settings/GenericOptionGroup.h"

#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/INIObject.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Settings/PasswordINIOption.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"

#include <cmath>

namespace KALTO
{
namespace
{
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// The static is built on the first call, so the group title already exists when the static option
// below is initialised with it.
TranslatedString const& SettingsGroup()
{
    static TranslatedString const group = Text("Application Settings");
    return group;
}

// The first character alone decides: "1", "true" and "T" give true, while "0", "false" and "yes"
// give false.
bool IsTrueText(String const& text)
{
    char const c = text.first();
    return c == '1' || c == 'T' || c == 't';
}
} // namespace

ApplicationOption<String> GenericOptionGroup::password_storage_key(SettingsGroup(), Text("password_storage_key"),
                                                                   String("pak_lockcode"));

GenericOptionGroup::GenericOptionGroup() = default;

GenericOptionGroup::GenericOptionGroup(TranslatedString const& title, String const& id)
    : title(title), id(id.isEmpty() ? title.translationID() : id)
{
}

// Each option is allocated anew, so binders made from the other group keep referring to that
// group's values and not to this copy.
GenericOptionGroup::GenericOptionGroup(GenericOptionGroup const& other) : title(other.title), id(other.id)
{
    copyOptionsFrom(other);
}

GenericOptionGroup& GenericOptionGroup::operator=(GenericOptionGroup const& other)
{
    // Without this check the clear below would empty the very group that is about to be copied.
    if (this == &other)
        return *this;
    // The options held so far are destroyed here, so INI binders made from them must not be used
    // after an assignment.
    clear();
    copyOptionsFrom(other);
    title = other.title;
    id = other.id;
    return *this;
}

GenericOptionGroup::~GenericOptionGroup() = default;

void GenericOptionGroup::copyOptionsFrom(GenericOptionGroup const& other)
{
    // Walking the name list and not the dictionary gives the copy the same order of joining.
    for (String const& name : other.m_order)
        addOption(*other.m_options.at(name));
}

void GenericOptionGroup::addOption(GenericOption const& option)
{
    if (hasOption(option.name))
        return;
    // Growing the list comes before the dictionary insertion, so a failure to grow leaves no
    // option in the dictionary that the list lacks.
    m_order.ensureCapacity();
    m_options.emplace(option.name, std::make_unique<GenericOption>(option));
    m_order.add(option.name);
}

// Assigning through the held pointer keeps the option's address and its place in the order, so
// existing binders go on working.
void GenericOptionGroup::setOption(GenericOption const& option)
{
    auto const found = m_options.find(option.name);
    if (found == m_options.end())
    {
        addOption(option);
        return;
    }
    *found.value() = option;
}

void GenericOptionGroup::clear()
{
    m_options.clear();
    m_order.clear();
}

bool GenericOptionGroup::operator==(GenericOptionGroup const& other) const
{
    // With equal counts, finding each name of one side in the other proves that both hold the same
    // names, so one pass is enough. Order, title and id play no part.
    if (m_options.size() != other.m_options.size())
        return false;
    for (auto const& [name, option] : m_options)
    {
        auto const found = other.m_options.find(name);
        if (found == other.m_options.end() || *found->second != *option)
            return false;
    }
    return true;
}

// The factory takes ownership of the binder objects made here, but the values they refer to stay
// with this group.
void GenericOptionGroup::addOptionsToINI(INIFactory& factory)
{
    for (String const& name : m_order)
    {
        GenericOption& option = *m_options.at(name);
        if (!option.is_password)
        {
            factory.addINIOption(name, new INIFactory::INIObject<String>(option.value));
            continue;
        }
        // The key is chosen in order: the option's own, then the user's application setting, then
        // that setting's default. Reading back needs the same choice, so a changed setting affects
        // passwords stored under the old one.
        String key = option.password_key;
        if (key.isEmpty())
            key = password_storage_key.value.get();
        // An empty key would mean this run's random key, which no later run could undo.
        if (key.isEmpty())
            key = password_storage_key.defaultValue();
        factory.addINIOption(name, new PasswordINIOption(option.value, key));
    }
}

INIFactory GenericOptionGroup::ini()
{
    INIFactory factory;
    addOptionsToINI(factory);
    return factory;
}

JSONNode GenericOptionGroup::toJSONNode(bool values_only) const
{
    JSONNode node;
    node.createChildNode("name", JSONNode::string) = title.internalValue();
    node.createChildNode("id", JSONNode::string) = id;
    // A group without options gets no "options" member, which fromJSONNode takes as nothing to
    // merge.
    if (m_order.isEmpty())
        return node;
    JSONNode& options = node.createChildNode("options", JSONNode::object);
    for (String const& name : m_order)
    {
        GenericOption const& option = *m_options.at(name);
        if (values_only)
        {
            // In this form a member is the bare text, such as "width": "5". The complete form
            // wraps it as an object whose "value" is "5".
            options.createChildNode(name, JSONNode::string) = option.value.get();
            continue;
        }
        JSONNode& member = options.createChildNode(name, JSONNode::object);
        member.createChildNode("name", JSONNode::string) = option.title.internalValue();
        member.createChildNode("value", JSONNode::string) = option.value.get();
        String type;
        StringStream<TypeInfo>::toString(option.type, type);
        member.createChildNode("type", JSONNode::string) = type;
        if (!option.description.isEmpty())
            member.createChildNode("description", JSONNode::string) = option.description.internalValue();
        if (!option.default_value.isEmpty())
            member.createChildNode("default_value", JSONNode::string) = option.default_value;
        if (!option.icon.isEmpty())
            member.createChildNode("icon", JSONNode::string) = option.icon;
        if (!option.regex.isEmpty())
            member.createChildNode("regex", JSONNode::string) = option.regex;
        // NaN marks a missing limit, and JSON has no number for it, so the member is left out.
        if (!std::isnan(option.min))
            member.createChildNode("min", JSONNode::number) = option.min;
        if (!std::isnan(option.max))
            member.createChildNode("max", JSONNode::number) = option.max;
        if (!option.available_options.isEmpty())
        {
            JSONNode& choices = member.createChildNode("available_options", JSONNode::object);
            // The choice's second part becomes the JSON key and its first part the text.
            // fromJSONNode swaps them back when it builds the pair.
            for (GenericOptionChoice const& choice : option.available_options)
                choices.createChildNode(choice.second, JSONNode::string) = choice.first.internalValue();
        }
        if (option.unit)
            member.createChildNode("unit", JSONNode::string) = option.unit->name;
        // The flags are written only in the state named here; when one is absent, the reader keeps
        // what a newly constructed option has.
        if (!option.is_editable)
            member.createChildNode("is_editable", JSONNode::boolean) = false;
        if (!option.is_viewable)
            member.createChildNode("is_viewable", JSONNode::boolean) = false;
        if (option.allow_custom_option)
            member.createChildNode("allow_custom_option", JSONNode::boolean) = true;
    }
    return node;
}

void GenericOptionGroup::fromJSONNode(JSONNode const& node)
{
    if (node.hasNode("name"))
        title = TranslatedString(node["name"].value());
    if (node.hasNode("id"))
        id = node["id"].value();
    if (!node.hasNode("options"))
        return;
    for (auto const member : node["options"])
    {
        String const& name = member.first;
        JSONNode const& entry = *member.second;
        // Accepts both forms of toJSONNode: an object with a "value" member, or the bare text
        // itself.
        String const& text = entry.hasNode("value") ? entry["value"].value() : entry.value();
        auto const found = m_options.find(name);
        if (found != m_options.end())
        {
            // An option already held takes only the value; title, type, limits and choices in the
            // node are ignored for it.
            found->second->set(text);
            continue;
        }
        GenericOption option;
        option.title = entry.hasNode("name") ? TranslatedString(entry["name"].value()) : TranslatedString(name);
        option.name = name;
        option.value.value = text;
        // The value serves as the default until a "default_value" member replaces it below.
        option.default_value = text;
        if (entry.hasNode("type"))
        {
            // Parsing starts from an empty type, not from the one a new option carries.
            option.type = TypeInfo();
            StringStream<TypeInfo>::fromString(entry["type"].value(), option.type);
        }
        if (entry.hasNode("description"))
            option.description = TranslatedString(entry["description"].value());
        if (entry.hasNode("default_value"))
            option.default_value = entry["default_value"].value();
        if (entry.hasNode("regex"))
            option.regex = entry["regex"].value();
        if (entry.hasNode("icon"))
            option.icon = entry["icon"].value();
        if (entry.hasNode("min"))
            option.min = entry["min"].toDouble();
        if (entry.hasNode("max"))
            option.max = entry["max"].toDouble();
        if (entry.hasNode("available_options"))
        {
            option.available_options.clear();
            for (auto const choice : entry["available_options"])
                option.available_options.add(
                    GenericOptionChoice(TranslatedString(choice.second->value()), choice.first));
        }
        if (entry.hasNode("unit"))
            option.unit = UnitManager::DefaultManager().unit(entry["unit"].value());
        if (entry.hasNode("is_editable"))
            option.is_editable = IsTrueText(entry["is_editable"].value());
        if (entry.hasNode("is_viewable"))
            option.is_viewable = IsTrueText(entry["is_viewable"].value());
        if (entry.hasNode("allow_custom_option"))
            option.allow_custom_option = IsTrueText(entry["allow_custom_option"].value());
        // The group stores a copy, so every field has to be filled in before this call.
        addOption(option);
    }
}
} // namespace KALTO
