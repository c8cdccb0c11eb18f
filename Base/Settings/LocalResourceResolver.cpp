/*
 * Finds the file for a resource name in two steps: the name is checked as text, then tried in up
 * to two folders. A refused name and a missing file both come back as an empty File, which resolve
 * turns into false without calling the callback.
 */
#include "Base/Settings/LocalResourceResolver.h"

#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Text/String.h"

#include <cstring>

namespace KALTO
{
namespace
{
// Only plain relative names inside the resource folders are taken.
bool IsAcceptable(String const& name)
{
    // A zero byte inside the name would end the path early for code that reads it as a C string.
    if (name.isEmpty() || std::strlen(name.c_str()) != name.size())
        return false;
    if (File::isPathSep(name[0]) || (name.size() > 1 && name[1] == ':'))
        return false;
    unsigned int start = 0;
    // Running to i == size closes the last part too: in "a/.." it starts at 2 and ends at 4, so it
    // is refused, while "a..b" passes.
    for (unsigned int i = 0; i <= name.size(); ++i)
    {
        if (i < name.size() && !File::isPathSep(name[i]))
            continue;
        if (i - start == 2 && name[start] == '.' && name[start + 1] == '.')
            return false;
        start = i + 1;
    }
    return true;
}

File Under(File folder, String const& relative)
{
    folder.append(relative);
    return folder;
}

bool IsFileThere(File const& file)
{
    return file.exists() && !Platform::IsFolder(file.c_str());
}
} // namespace

File LocalResourceResolver::LocalFile(String const& name)
{
    if (!IsAcceptable(name))
        return File();
    String const translations("Translations/");
    // The bare folder name has nothing left to look up, hence the strict size test.
    if (name.size() > translations.size() && name.beginsWith(translations))
    {
        File const edited = Under(FileResource::PathToProgramTranslations(true), name.substr(translations.size()));
        if (IsFileThere(edited))
            return edited;
    }
    File const shipped = Under(FileResource::PathToConstResources(), name);
    if (IsFileThere(shipped))
        return shipped;
    return File();
}

bool LocalResourceResolver::resolve(String const& name, Callback const& callback, bool)
{
    File const file = LocalFile(name);
    if (file.getPath().isEmpty())
        return false;
    // The callback runs before resolve returns.
    if (callback)
        callback(true, file.getPath());
    return true;
}

void LocalResourceResolver::Register()
{
    static LocalResourceResolver resolver;
    // The static initialiser makes later calls do nothing.
    static bool const registered = (AddResolver(&resolver), true);
    (void)registered;
}
} // namespace KALTO
