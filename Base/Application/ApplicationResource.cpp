#include "Base/Application/ApplicationResource.h"

#include "Base/Application/FileResource.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Platform/Folders.h"
#include "Base/Threads/RLock.h"

#include <climits>
#include <string>

namespace KALTO
{
Resource<TranslatedString> ApplicationResource::application_name;
Dictionary<String, String> ApplicationResource::s_user_environment_variables;
Dictionary<String, String> ApplicationResource::s_system_environment_variables;
Dictionary<String, String> ApplicationResource::s_program_environment_variables;

namespace
{
String ToString(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

bool FindIn(Dictionary<String, String> const& table, String const& name, String& value)
{
    RLock const lock(&table);
    auto const found = table.find(name);
    if (found == table.end())
        return false;
    value = found->second;
    return true;
}

// The folder a name such as "Documents" stands for; false for other names.
bool KnownFolder(String const& name, String& value)
{
    String const lower = name.toLower();
    if (lower == "temp")
        value = FileResource::OSTempFolder().getPath();
    else if (lower == "appdata")
        value = ToString(Platform::Folders::UserData());
    else if (lower == "documents")
        value = ToString(Platform::Folders::Documents());
    else if (lower == "downloads")
        value = ToString(Platform::Folders::Downloads());
    else if (lower == "programdata")
        value = ToString(Platform::Folders::ProgramData());
    else
        return false;
    return true;
}
} // namespace

TranslatedString ApplicationResource::GetErrorString(long long code)
{
    if (code <= 0 || code > INT_MAX)
        return TranslatedString();
    std::string const text = Platform::ErrorText(static_cast<int>(code));
    // The C library names numbers it has no text for "Unknown error N".
    if (text.empty() || text.rfind("Unknown error", 0) == 0)
        return TranslatedString();
    return TranslatedString(String(), ToString(text));
}

bool ApplicationResource::LookupVariable(String const& name, String& value)
{
    if (FindIn(s_user_environment_variables, name, value) || FindIn(s_system_environment_variables, name, value) ||
        FindIn(s_program_environment_variables, name, value))
        return true;
    if (name.isEmpty())
        return false;
    if (KnownFolder(name, value))
        return true;
    std::string found;
    if (!Platform::LookupEnvironmentValue(name.c_str(), found))
        return false;
    value = ToString(found);
    return true;
}

String ApplicationResource::GetEnvironmentalVariable(String const& name)
{
    String value;
    if (!LookupVariable(name, value))
        return String();
    return value;
}

String ApplicationResource::ResolveEnvironmentalVariables(String const& text)
{
    String out;
    String pending; // the raw text of the reference being read
    String name;
    bool dollar = false;
    bool parenthesis = false;
    bool percent = false;
    auto finish = [&](char close)
    {
        String value;
        if (LookupVariable(name, value))
            out.append(value);
        else
        {
            out.append(pending);
            out.append(close);
        }
        pending = String();
        name = String();
        dollar = false;
    };
    for (char const c : text)
    {
        if (percent)
        {
            if (c == '%')
            {
                percent = false;
                finish('%');
            }
            else
            {
                name.append(c);
                pending.append(c);
            }
            continue;
        }
        if (parenthesis)
        {
            if (c == ')')
            {
                parenthesis = false;
                finish(')');
            }
            else
            {
                if (c != '$')
                    name.append(c);
                pending.append(c);
            }
            continue;
        }
        if (c == '$')
        {
            out.append(c);
            dollar = true;
        }
        else if (c == '%')
        {
            dollar = false;
            percent = true;
            pending = String("%");
        }
        else if (c == '(' && dollar)
        {
            out.removeRange(out.size() - 1, out.size());
            parenthesis = true;
            pending = String("$(");
        }
        else
        {
            out.append(c);
            dollar = false;
        }
    }
    out.append(pending);
    return out;
}
} // namespace KALTO
