/*
 * Answers desktop questions by reading the shared data files directly: which MIME type belongs to
 * an extension and which program a desktop entry starts. DataFolders() gives the search order for
 * both lookups, and the overloads that take file paths do the parsing. Missing or unreadable files
 * count as having no match, so callers get an empty string instead of an error. FileURL() stands
 * apart and just encodes a path.
 */
#include "Base/Platform/Desktop.h"

#include "Base/Platform/Folders.h"

#include <charconv>
#include <fstream>

namespace KALTO::Platform::Desktop
{
namespace
{
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string const& a, std::string const& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Keeps empty parts: "a::b" gives three parts and an empty text gives one empty part, so field
// positions stay fixed.
std::vector<std::string> Split(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        std::size_t const end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::string WithSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}
} // namespace

std::string FileURL(std::string const& absolutePath)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (char const c : absolutePath)
    {
        bool const plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain)
            url += c;
        else
        {
            // Made unsigned first, as a negative char would give a negative index below. A space
            // becomes "%20", and a two-byte UTF-8 letter becomes two such groups.
            unsigned char const byte = static_cast<unsigned char>(c);
            url += '%';
            url += digits[byte >> 4];
            url += digits[byte & 15];
        }
    }
    return url;
}

std::vector<std::string> DataFolders()
{
    std::vector<std::string> folders;
    std::string const home = Folders::UserData();
    if (!home.empty())
        folders.push_back(home);
    std::string dirs = EnvironmentValue("XDG_DATA_DIRS");
    if (dirs.empty())
        dirs = "/usr/local/share/:/usr/share/";
    // Empty and relative entries are passed over; the order of the others is kept, as both lookups
    // depend on it.
    for (std::string const& entry : Split(dirs, ':'))
        if (!entry.empty() && entry[0] == '/')
            folders.push_back(WithSlash(entry));
    return folders;
}

std::string MimeTypeOfExtension(std::string const& extension)
{
    std::vector<std::string> files;
    for (std::string const& folder : DataFolders())
        files.push_back(folder + "mime/globs2");
    return MimeTypeOfExtension(extension, files);
}

std::string MimeTypeOfExtension(std::string const& extension, std::vector<std::string> const& globFiles)
{
    // Needs the dot and at least one character after it, so "." and "png" give an empty result.
    if (extension.size() < 2 || extension[0] != '.')
        return std::string();
    std::string const wanted = "*" + extension;
    std::string best;
    // Below zero so that a pattern of weight 0 can still win.
    int best_weight = -1;
    for (std::string const& file : globFiles)
    {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            // weight:type:pattern[:flags[:...]]
            std::vector<std::string> const fields = Split(line, ':');
            if (fields.size() < 3)
                continue;
            int weight = 0;
            auto const [end, problem] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), weight);
            // The whole field must be a number; a line such as "50x:image/png:*.png" is ignored.
            if (problem != std::errc() || end != fields[0].data() + fields[0].size())
                continue;
            bool const case_sensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
            bool const matches = case_sensitive ? fields[2] == wanted : SameIgnoringCase(fields[2], wanted);
            // Strictly greater, so the earlier line or folder keeps a tie. With
            // "50:image/png:*.png" and then "60:image/x:*.PNG", ".png" gives image/x unless the
            // second line carries the "cs" flag.
            if (matches && weight > best_weight)
            {
                best = fields[1];
                best_weight = weight;
            }
        }
    }
    return best;
}

std::string DesktopEntryFileProgram(std::string const& file)
{
    std::ifstream in(file);
    std::string line;
    bool in_entry = false;
    while (std::getline(in, line))
    {
        if (!line.empty() && line[0] == '[')
        {
            // Another group header ends the entry, so the Exec= lines of additional actions are
            // not taken.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry || line.compare(0, 5, "Exec=") != 0)
            continue;
        std::string const command = line.substr(5);
        std::string word;
        std::size_t i = 0;
        while (i < command.size() && command[i] == ' ')
            ++i;
        if (i < command.size() && command[i] == '"')
        {
            // Inside quotes a backslash is dropped and the character after it kept, even a quote.
            // Exec="/opt/my app/run" %U gives /opt/my app/run.
            for (++i; i < command.size() && command[i] != '"'; ++i)
            {
                if (command[i] == '\\' && i + 1 < command.size())
                    ++i;
                word += command[i];
            }
        }
        else
            for (; i < command.size() && command[i] != ' '; ++i)
                word += command[i];
        // The first Exec= line decides, even if its program is empty.
        return word;
    }
    return std::string();
}

std::string DesktopEntryProgram(std::string const& desktopId)
{
    // A slash or a leading dot is refused so that the name cannot lead out of the applications
    // folder.
    if (desktopId.empty() || desktopId[0] == '.' || desktopId.find('/') != std::string::npos)
        return std::string();
    for (std::string const& folder : DataFolders())
    {
        std::string const file = folder + "applications/" + desktopId;
        // The first folder that has the file decides; later ones are not tried even if this entry
        // names no program.
        if (std::ifstream(file).good())
            return DesktopEntryFileProgram(file);
    }
    return std::string();
}
} // namespace KALTO::Platform::Desktop
