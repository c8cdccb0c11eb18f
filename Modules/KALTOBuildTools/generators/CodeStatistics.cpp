/*
 * Walks a folder tree with a growing work list and adds up line counts in the object's own
 * counters. collect() sorts each folder into skipped, counted or searched further; countFolder()
 * reads the files of a counted folder and hands every line to countLine(). The rules there work on
 * the text of a single line, without parsing, so the order of the tests decides which counters a
 * line can reach. A cancel seen while counting travels back to collect() through m_cancelled.
 */
#include "Modules/KALTOBuildTools/generators/CodeStatistics.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/Scanner.h"
#include "Base/Logging/InfoPipe.h"
#include "Modules/KALTOBuildTools/generators/FolderParameter.h"

#include <cstring>

namespace KALTO
{
namespace
{
bool Contains(String const& line, char const* needle)
{
    return line.indexOf(needle) != String::npos;
}

bool IsSourceFile(String const& path)
{
    return path.endsWith(String(".h")) || path.endsWith(String(".hpp")) || path.endsWith(String(".c")) ||
           path.endsWith(String(".cpp"));
}

// ASCII only: names are compared byte by byte, and bytes above 127 are no letters here.
bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
} // namespace

void CodeStatistics::message(String const& text, unsigned char level) const
{
    if (log)
        log->addMessage(text, level);
}

bool CodeStatistics::collect()
{
    root = FolderParameter::AsFolder(root);
    String const rootPath = root.getPath();
    if (rootPath.isEmpty() || !root.exists() || !root.isDirectory())
    {
        message(String("Source folder does not exist: ").append(rootPath), 150);
        return false;
    }
    FileBuffer work = root.getChildren();
    // Indexed, with the size read anew each round, because AppendSubfolders is handed this same
    // list to extend. The entry is copied for that reason too: a reference could dangle once the
    // list grows.
    for (unsigned int i = 0; i < work.size(); ++i)
    {
        if (FolderParameter::CancelRequested(log))
            return false;
        File const entry = work[i];
        if (!entry.isDirectory() || !entry.exists())
            continue;
        String const name = entry.getPath(File::FOLDER_NAME);
        // Tested before the patterns, so such a folder is neither counted nor searched. A folder
        // that matches a pattern is counted but its subfolders are not queued.
        if (name.hasSubString("thirdparty", true))
            message(String("Ignoring: ").append(entry.getPath()), 10);
        else if (name.matchesWildcard(header_pattern))
        {
            message(String("Found Header Folder: ").append(entry.getPath()), 10);
            countFolder(entry);
        }
        else if (name.matchesWildcard(source_pattern))
        {
            message(String("Found Source Folder: ").append(entry.getPath()), 10);
            countFolder(entry);
        }
        else
            FolderParameter::AppendSubfolders(entry, work, log);
        // countFolder() returns nothing, so this flag is how a cancel between two files ends the
        // run without a report.
        if (m_cancelled)
            return false;
    }
    message(String("FINISHED"), 10);
    auto report = [this](char const* label, String const& value) { message(String(label).append(value), 10); };
    report("Lines:           ", String(lines));
    report("Classes:         ", String(classes));
    report("Comments:        ", String(comments));
    report("Templates:       ", String(templates));
    report("Asserts:         ", String(asserts));
    report("Empty Lines:     ", String(empty_lines));
    report("Tabs:            ", String(tabs));
    report("Spaces:          ", String(spaces));
    report("Ex Lines:        ", String(statement_lines));
    report("Max Indent:      ", String(max_indent));
    report("Max Indent File: ", max_indent_file.getPath());
    return true;
}

void CodeStatistics::countFolder(File const& folder)
{
    FileBuffer children;
    try
    {
        children = folder.getChildren();
    }
    catch (Exception const&)
    {
        // An unreadable folder costs only its own files: m_cancelled stays false and collect()
        // goes on with the next entry.
        message(String("Unable to read folder: ").append(folder.getPath()), 50);
        return;
    }
    bool in_doc = false;
    for (File const& file : children)
    {
        if (file.isDirectory() || !IsSourceFile(file.getPath()))
            continue;
        if (FolderParameter::CancelRequested(log))
        {
            m_cancelled = true;
            return;
        }
        try
        {
            Scanner scanner(file, ' ', File::READ_TEXT);
            String line;
            while (scanner.nextLine(line, true))
                countLine(line, file, in_doc);
        }
        catch (Exception const&)
        {
            // Lines counted before the failure stay in the totals.
            message(String("Unable to read file, skipped: ").append(file.getPath()), 50);
        }
    }
}

void CodeStatistics::countLine(String const& line, File const& file, bool& in_doc)
{
    if (in_doc && Contains(line, "**/"))
        return;
    unsigned int const size = line.size();
    char const* const text = line.c_str();
    for (unsigned int i = 0; i < size; ++i)
    {
        if (text[i] == '\t')
            ++tabs;
        else if (text[i] == ' ')
            ++spaces;
    }
    in_doc = Contains(line, "/**");
    if (in_doc)
        return;
    ++lines;
    if (size == 0)
    {
        ++empty_lines;
        return;
    }
    if (Contains(line, "/*"))
        ++comments;
    if (Contains(line, "//"))
        ++comments;
    if (Contains(line, "assert"))
        ++asserts;
    // Ends the work for a line with a semicolon, so "class Part;" is not counted as a class and
    // statements never set max_indent. Asserts are counted above because they usually carry a
    // semicolon.
    if (std::memchr(text, ';', size) != nullptr)
    {
        ++statement_lines;
        return;
    }
    std::uint32_t indent = 0;
    while (indent < size && text[indent] == '\t')
        ++indent;
    // Strictly greater, so a later file with an equal indent does not replace the first. Only
    // leading tabs count as indent.
    if (indent > max_indent)
    {
        max_indent = indent;
        max_indent_file = file;
    }
    if (std::memchr(text, '"', size) != nullptr)
        return;
    // Returns before the class search, since the "class " in "template <class T>" would otherwise
    // be taken for a declaration.
    if (Contains(line, "template"))
    {
        ++templates;
        return;
    }
    // "class " is looked for first so that "enum class Color" is cut to "class Color" and yields
    // Color, not the word class.
    unsigned int at = line.indexOf("class ");
    if (at == String::npos)
        at = line.indexOf("struct ");
    if (at == String::npos)
        at = line.indexOf("enum ");
    if (at == String::npos)
        return;
    StringBuffer const pieces = line.substr(at).splitString(' ', false);
    if (pieces.size() < 2)
        return;
    String name = pieces[1];
    // Takes off punctuation written against the name: "Part:" and "Part{" both become Part.
    if (!name.isEmpty() && name[name.size() - 1] == ':')
        name.removeRange(name.size() - 1, name.size());
    if (!name.isEmpty() && name[name.size() - 1] == '{')
        name.removeRange(name.size() - 1, name.size());
    if (name.isEmpty())
        return;
    // Drops specialisations such as "Part<int>", names with an underscore such as an export macro
    // before the real name, and comment marks.
    if (name.indexOf('<') != String::npos || name.indexOf('_') != String::npos || Contains(name, "//") ||
        Contains(name, "/*") || Contains(name, "*/"))
        return;
    // The capital keeps out prose such as "the class of shapes".
    if (IsUpper(name[0]))
        ++classes;
}
} // namespace KALTO
