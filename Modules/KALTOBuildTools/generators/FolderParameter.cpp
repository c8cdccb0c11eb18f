/*
 * Judges folder paths before a generator writes below them and supplies the common steps of a
 * folder walk. IsUsable works on the text alone, through HoldsVariable, while AsFolder and
 * AppendSubfolders ask the file system. No state is kept between calls; a refusal shows in the
 * result or as a message, and the log is tested for null before it is used.
 */
#include "Modules/KALTOBuildTools/generators/FolderParameter.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"

#include <filesystem>
#include <string>

namespace KALTO
{
namespace
{
bool IsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of a name that starts at `from` and is closed by `close`; npos when there is none.
unsigned int NameEnd(String const& text, unsigned int from, char close)
{
    unsigned int i = from;
    while (i < text.size() && IsNameCharacter(text[i]))
        ++i;
    // A name needs at least one character, so "$()" and "%%" are not references, and the closing
    // mark must follow the name directly.
    return i > from && i < text.size() && text[i] == close ? i : String::npos;
}
} // namespace

bool FolderParameter::HoldsVariable(String const& text)
{
    unsigned int const size = text.size();
    for (unsigned int i = 0; i < size; ++i)
    {
        // "$(ROOT)/a" matches at 0, with the name from 2 and its closing bracket at 6; the lone
        // "%" in "50% done" is passed over.
        if (text[i] == '$' && i + 1 < size && text[i + 1] == '(' && NameEnd(text, i + 2, ')') != String::npos)
            return true;
        if (text[i] == '%' && NameEnd(text, i + 1, '%') != String::npos)
            return true;
    }
    return false;
}

bool FolderParameter::IsUsable(String const& parameter, String const& value, InfoPipe* log)
{
    if (!value.isEmpty() && !HoldsVariable(value))
        return true;
    if (log)
    {
        String message("Folder parameter \"");
        message.append(parameter).append("\" is empty or holds an undefined variable: ").append(value);
        log->addMessage(message, 150);
    }
    return false;
}

File FolderParameter::AsFolder(File const& path)
{
    String const text = path.getPath();
    if (text.isEmpty() || text.endsWith(File::PathSepS))
        return path;
    // With the error code overload a path that cannot be queried counts as no folder; the other
    // overload could throw.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(std::string(text.c_str(), text.size())), error))
        return path;
    return File(String(text).append(File::PathSepS));
}

void FolderParameter::AppendSubfolders(File const& folder, FileBuffer& walk, InfoPipe* log)
{
    try
    {
        for (File const& child : folder.getChildren())
            if (child.isDirectory())
                walk.add(child);
    }
    catch (Exception const&)
    {
        if (log)
            log->addMessage(String("Unable to read folder: ").append(folder.getPath()), 50);
    }
}

bool FolderParameter::CancelRequested(InfoPipe* log)
{
    if (!log || !log->cancelRequested())
        return false;
    log->addMessage("Cancel Requested", 150);
    return true;
}
} // namespace KALTO
