#include "Base/Settings/ApplicationOptions.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Settings/ApplicationOptionBase.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIOption.h"

#include <stdexcept>
#include <string>

namespace KALTO
{
namespace
{
// An address such as "rtsp://user:password@host/" keeps its password out of the log: every
// "scheme://user:password@" part of the text shows the password as "****".
String HideAddressPasswords(String const& value)
{
    std::string text(value.c_str(), value.size());
    std::size_t from = 0;
    while ((from = text.find("://", from)) != std::string::npos)
    {
        std::size_t const start = from + 3;
        std::size_t const authority_end = text.find_first_of("/?# \t", start);
        std::size_t const at = text.rfind('@', authority_end == std::string::npos ? text.size() : authority_end);
        from = start;
        if (at == std::string::npos || at < start)
            continue;
        std::size_t const colon = text.find(':', start);
        if (colon == std::string::npos || colon > at)
            continue;
        text.replace(colon + 1, at - colon - 1, "****");
        from = colon + 5;
    }
    return String(text.data(), static_cast<unsigned int>(text.size()));
}
} // namespace

void ApplicationOptions::addOption(TranslatedString const& group, TranslatedString const& name,
                                   ApplicationOptionBase* option)
{
    m_groups[group][name] = option;
}

void ApplicationOptions::addOption(TranslatedString const& name, ApplicationOptionBase* option)
{
    addOption(TranslatedString(), name, option);
}

void ApplicationOptions::removeOption(TranslatedString const& group, TranslatedString const& name,
                                      ApplicationOptionBase const* option)
{
    auto found = m_groups.find(group);
    if (found == m_groups.end())
        return;
    auto entry = found.value().find(name);
    if (entry != found.value().end() && entry->second == option)
        found.value().erase(entry);
}

ApplicationOptionBase const* ApplicationOptions::getOption(TranslatedString const& group,
                                                           TranslatedString const& name) const
{
    auto found = m_groups.find(group);
    if (found == m_groups.end())
        throw std::out_of_range("Couldn't find key.");
    auto entry = found->second.find(name);
    if (entry == found->second.end())
        throw std::out_of_range("Couldn't find key.");
    return entry->second;
}

ApplicationOptionBase const* ApplicationOptions::getOption(TranslatedString const& name) const
{
    return getOption(TranslatedString(), name);
}

String ApplicationOptions::Key(TranslatedString const& group, TranslatedString const& name)
{
    return group.translationID() + String("-") + name.translationID();
}

void ApplicationOptions::addToINI(INIFactory& factory)
{
    for (auto const& [group, options] : m_groups)
        for (auto const& [name, option] : options)
        {
            INIOption* binder = option->createINIObject();
            binder->setSecret(option->isSecret());
            factory.addINIOption(Key(group, name), binder);
        }
}

void ApplicationOptions::addToINI(TranslatedString const& group, INIFactory& factory)
{
    auto found = m_groups.find(group);
    if (found == m_groups.end())
        return;
    for (auto const& [name, option] : found->second)
    {
        if (!option->isSecret())
        {
            factory.addManagedOption(Key(group, name), option->getString(), true);
            continue;
        }
        // A secret is copied in the form its binder stores, never as clear text.
        INIOption* binder = option->createINIObject();
        String stored = binder->toINIString();
        delete binder;
        INIFactory::ConvertFromINIString(stored);
        factory.addManagedOption(Key(group, name), stored, true);
    }
}

void ApplicationOptions::setToDefaults()
{
    for (auto const& entry : m_groups)
        for (auto const& option : entry.second)
            option.second->setToDefault();
}

void ApplicationOptions::setToDefaults(TranslatedString const& group)
{
    auto found = m_groups.find(group);
    if (found == m_groups.end())
        return;
    for (auto const& option : found->second)
        option.second->setToDefault();
}

Buffer<String> ApplicationOptions::resetInvalidToDefaults()
{
    Buffer<String> keys;
    for (auto const& [group, options] : m_groups)
        for (auto const& [name, option] : options)
        {
            if (option->isValid())
                continue;
            option->setToDefault();
            keys.add(Key(group, name));
        }
    return keys;
}

void ApplicationOptions::logOptions(InfoPipe* pipe, bool changed_only)
{
    if (!pipe)
        return;
    for (auto const& [group, options] : m_groups)
    {
        bool group_written = false;
        for (auto const& [name, option] : options)
        {
            if (changed_only && option->isDefault())
                continue;
            if (!group_written)
            {
                String line = group.englishTranslation();
                line.addWhiteSpace(32, 16, '-');
                pipe->addMessage(line, 2);
                group_written = true;
            }
            String line = name.englishTranslation();
            line.addWhiteSpace(0, 24, ' ');
            line.append(": ");
            line.append(option->isSecret() ? String("****") : HideAddressPasswords(option->getString()));
            pipe->addMessage(line, 2);
        }
    }
}

ApplicationOptions& ApplicationOptions::UserOptions()
{
    // Created on the first call, also when that comes from a static option of another library; never
    // destroyed, because static options of any library may still leave it at exit.
    static ApplicationOptions* const options = new ApplicationOptions();
    return *options;
}
} // namespace KALTO
