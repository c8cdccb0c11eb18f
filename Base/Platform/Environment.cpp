/*
 * Reads process variables, edits NAME=value lists and rewrites environment files.
 * WriteFileVariable() builds the whole new text in memory, writes it to a temporary file beside
 * the target and renames that over it, so a failure before the rename leaves the old file as it
 * was.
 */
#include "Base/Platform/Environment.h"

#include "Base/Platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace KALTO::Platform::Environment
{
bool Lookup(char const* name, std::string& value)
{
    char const* found = std::getenv(name);
    if (found == nullptr)
        return false;
    value = found;
    return true;
}

void Overlay(std::vector<std::string>& environment, std::string const& name, std::string const& value)
{
    // The "=" belongs to the prefix, so that PATH does not match an entry of PATHEXT.
    std::string const prefix = name + "=";
    for (std::string& entry : environment)
        if (entry.compare(0, prefix.size(), prefix) == 0)
        {
            entry = prefix + value;
            return;
        }
    environment.push_back(prefix + value);
}

// The value a"b$ for NAME gives NAME="a\"b\$".
std::string FileLine(std::string const& name, std::string const& value)
{
    std::string line = name + "=\"";
    for (char const c : value)
    {
        if (c == '\\' || c == '"' || c == '`' || c == '$')
            line += '\\';
        line += c;
    }
    line += '"';
    return line;
}

namespace
{
// Makes every missing folder of the path's parent, owner only.
int MakeParentFolders(std::string const& file)
{
    // Starts after a leading "/" and stops at the last one, so the file name itself is never made
    // a folder.
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
    {
        std::string const folder = file.substr(0, slash);
        int const error = MakeFolder(folder.c_str(), 0700);
        if (error != 0)
            return error;
        if (!IsFolder(folder.c_str()))
            return ENOTDIR;
    }
    return 0;
}
} // namespace

int WriteFileVariable(std::string const& file, std::string const& name, std::string const& value)
{
    int error = MakeParentFolders(file);
    if (error != 0)
        return error;
    std::string text;
    bool replaced = false;
    std::string const prefix = name + "=";
    {
        // A file that cannot be opened reads as empty, and the new one then holds just this
        // variable.
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line))
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                // The first line of that name is replaced in its place; later duplicates are
                // dropped.
                if (replaced)
                    continue;
                line = FileLine(name, value);
                replaced = true;
            }
            text += line;
            text += '\n';
        }
    }
    if (!replaced)
        text += FileLine(name, value) + '\n';

    std::string const temporary = TemporaryNameBeside(file);
    // Passing the target lets the new file take over its permissions.
    std::FILE* stream = CreateExclusiveStream(temporary.c_str(), "w", file.c_str(), error);
    if (stream == nullptr)
        return error;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        error = errno ? errno : EIO;
    // Called even after a failed write, since it also closes the stream; the earlier error is the
    // one kept.
    int const closed = CloseStreamDurably(stream);
    if (error == 0)
        error = closed;
    if (error == 0)
        error = RenameEntry(temporary.c_str(), file.c_str());
    if (error != 0)
    {
        RemoveEntry(temporary.c_str());
        return error;
    }
    // The result is ignored because the new file is already in place.
    SyncParentFolder(file.c_str());
    return 0;
}
} // namespace KALTO::Platform::Environment
