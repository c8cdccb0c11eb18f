/*
 * Walks a source tree for header folders and writes short forwarding headers for the classes
 * declared in them. run() works through a growing list of folders; each match goes to
 * scanHeaderFolder(), which gets the macro from DLLInfo.h, passes header lines to
 * ClassNameOfLine() and hands accepted names to writeClassInclude(). The names collect per folder
 * and for the whole run, and both lists end in writeIncludeList(). message() sets m_failed at
 * level 150 and above, which decides the result of a run that reaches its end.
 */
#include "Modules/KALTOBuildTools/generators/IncludeGenerator.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/Scanner.h"
#include "Base/Logging/InfoPipe.h"
#include "Modules/KALTOBuildTools/generators/FolderParameter.h"

#include <filesystem>

namespace KALTO
{
namespace
{
bool IsAsciiAlphaNumeric(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Reads a text file line by line; false (nothing read) when it cannot be opened.
template <class Visit> bool ReadLines(File const& file, Visit&& visit)
{
    try
    {
        Scanner scanner(file, ' ', File::READ_TEXT);
        String line;
        while (scanner.nextLine(line, true))
            if (!visit(line))
                break;
        return true;
    }
    catch (Exception const&)
    {
        return false;
    }
}

void WriteWhole(File target, String const& text)
{
    std::FILE* stream = target.open(File::WRITE_TEXT_REPLACE);
    // An empty text compares 0 with 0 and is closed as an empty file. After a short count the
    // target is discarded before the throw, which both callers turn into a level-150 message.
    if (std::fwrite(text.c_str(), 1, text.size(), stream) != text.size())
    {
        target.discard();
        throw Exception(String("Write Error"), String("Unable to write file: ").append(target.getPath()), false);
    }
    target.close();
}
} // namespace

void IncludeGenerator::message(String const& text, unsigned char level)
{
    if (level >= 150)
        m_failed = true;
    if (log)
        log->addMessage(text, level);
}

bool IncludeGenerator::IsClassName(String const& name)
{
    if (name.isEmpty() || name[0] < 'A' || name[0] > 'Z')
        return false;
    for (unsigned int i = 1; i < name.size(); ++i)
        if (!IsAsciiAlphaNumeric(name[i]))
            return false;
    return true;
}

bool IncludeGenerator::run()
{
    m_failed = false;
    // These two checks and the cancel below log through FolderParameter and not through message(),
    // so m_failed stays false and they have to return false themselves.
    if (!FolderParameter::IsUsable("source_code_directory", source_folder.getPath(), log) ||
        !FolderParameter::IsUsable("output_location", output_location.getPath(), log))
        return false;
    source_folder = FolderParameter::AsFolder(source_folder);
    Buffer<String> all_names;
    FileBuffer work;
    try
    {
        work = source_folder.getChildren();
    }
    catch (Exception const&)
    {
        message(String("Source folder does not exist: ").append(source_folder.getPath()), 150);
        return false;
    }
    // Made before the first class header, so that every relative include is taken the same way.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(output_location.getPath().c_str()), error);
    // The list grows while it is walked, so size() is asked again on each pass. The source folder
    // itself is not matched against the pattern, only what lies below it.
    for (unsigned int i = 0; i < work.size(); ++i)
    {
        // A copy, because AppendSubfolders() adds to the same list and a reference into it could
        // dangle once it grows.
        File const entry = work[i];
        if (!entry.isDirectory() || !entry.exists())
            continue;
        String const name = entry.getPath(File::FOLDER_NAME);
        if (name.matchesWildcard(folder_pattern))
        {
            // Asked once per header folder. A cancel leaves the class headers already written in
            // place and ends the run before "+.h" is written.
            if (FolderParameter::CancelRequested(log))
                return false;
            message(String("Found Header Folder: ").append(entry.getPath()), 10);
            scanHeaderFolder(entry, all_names);
            continue;
        }
        FolderParameter::AppendSubfolders(entry, work, log);
    }
    writeIncludeList(String(), all_names);
    message(String("FINISHED"), 10);
    return !m_failed;
}

void IncludeGenerator::scanHeaderFolder(File const& folder, Buffer<String>& all_names)
{
    File info(folder.getPath());
    info.appendPath("DLLInfo.h");
    String const macro = findExportMacro(info);
    if (macro.isEmpty())
        return;
    Buffer<String> names;
    FileBuffer children;
    try
    {
        children = folder.getChildren();
    }
    catch (Exception const&)
    {
        message(String("Unable to read folder: ").append(folder.getPath()), 50);
        return;
    }
    for (File const& header : children)
    {
        if (header.isDirectory())
            continue;
        String const path = header.getPath();
        if (!path.endsWith(String(".h")) && !path.endsWith(String(".hpp")))
        {
            String const stem = header.getPath(File::NAME);
            if (!stem.isEmpty() && stem[0] >= 'A' && stem[0] <= 'Z')
                continue;
        }
        bool const read = ReadLines(header,
                                    [&](String const& line)
                                    {
                                        // This marker ends the reading of the file, so it must
                                        // stand above the declarations it is to keep out; names
                                        // found before it stay.
                                        if (line.hasSubString("Included in API: False"))
                                            return false;
                                        String const name = ClassNameOfLine(line, macro);
                                        if (!name.isEmpty())
                                        {
                                            writeClassInclude(name, header);
                                            // Added even when the class header already existed,
                                            // since the list headers are rewritten on each run and
                                            // need the full set of names.
                                            names.add(name);
                                        }
                                        return true;
                                    });
        if (!read)
            message(String("Unable to read file, skipped: ").append(path), 50);
    }
    writeIncludeList(folder.getParentDirectory().getPath(File::FOLDER_NAME), names);
    all_names.addAll(names);
}

String IncludeGenerator::ClassNameOfLine(String const& line, String const& macro)
{
    // Drops forward declarations such as "class Mesh;" and one-line statements; a line with "class
    // ObjectInfo" is let through in spite of its semicolon.
    if (line.indexOf(';') != String::npos && !line.hasSubString("class ObjectInfo"))
        return String();
    if (line.indexOf('"') != String::npos || line.hasSubString("template "))
        return String();
    // The order settles "enum class Mode : int": "class " is looked for first, so the declaration
    // starts there and yields "Mode".
    unsigned int at = line.indexOf("class ");
    if (at == String::npos)
        at = line.indexOf("struct ");
    if (at == String::npos)
        at = line.indexOf("enum ");
    if (at == String::npos)
        return String();
    String declaration = line.substr(at);
    // Cuts off base classes or an underlying type. With the macro SCAN_API, "class SCAN_API Mesh :
    // public Shape" becomes "class SCAN_API Mesh "; the loop then starts at word 1, steps over the
    // macro and takes "Mesh".
    unsigned int const colon = declaration.indexOf(':');
    if (colon != String::npos)
        declaration = declaration.substr(0, colon);
    StringBuffer const words = declaration.splitString(' ', false);
    String candidate;
    for (unsigned int i = 1; i < words.size(); ++i)
    {
        if (words[i] != macro)
        {
            candidate = words[i];
            break;
        }
    }
    if (!candidate.isEmpty() && candidate[candidate.size() - 1] == '{')
        candidate.removeRange(candidate.size() - 1, candidate.size());
    if (candidate.isEmpty() || candidate.indexOf('<') != String::npos || candidate.indexOf('_') != String::npos ||
        candidate.hasSubString("//") || candidate.hasSubString("/*") || candidate.hasSubString("*/"))
        return String();
    // Also keeps every written path inside the output folder.
    return IsClassName(candidate) ? candidate : String();
}

String IncludeGenerator::findExportMacro(File const& file)
{
    // A folder without DLLInfo.h does not fail the run and is logged at level 10. A file in which
    // no macro is found goes out at level 150 and makes run() answer false, though the walk goes
    // on.
    if (!file.exists())
    {
        message(String("DLL Info does not seem to exist, skipping: ").append(file.getPath()), 10);
        return String();
    }
    String macro;
    ReadLines(file,
              [&](String const& line)
              {
                  StringBuffer const words = line.splitString(' ', false);
                  // Starts at 1 so that a word before it exists: "#define SCAN_API
                  // __declspec(dllexport)" matches at word 2 and gives word 1 as the macro.
                  for (unsigned int i = 1; i < words.size(); ++i)
                  {
                      if (words[i] == String("__declspec(dllexport)"))
                      {
                          macro = words[i - 1];
                          return false;
                      }
                  }
                  return true;
              });
    if (macro.isEmpty())
    {
        message(String("Unable to find macro: ").append(file.getPath()), 150);
        return String();
    }
    message(String("found macro: ").append(macro), 10);
    return macro;
}

void IncludeGenerator::writeClassInclude(String const& name, File const& header)
{
    if (!IsClassName(name))
        return;
    File target(String(output_location.getPath()).append(name).append(".h"));
    // When two libraries declare the same class name, the header written first stays and the later
    // class gets none.
    if (target.exists())
        return;
    String const relative = header.relativePathTo(File(output_location.getPath())).replace(String("\\"), String("/"));
    try
    {
        WriteWhole(target, String("#include \"").append(relative).append("\""));
    }
    catch (Exception const&)
    {
        message(String("Unable to write file: ").append(target.getPath()), 150);
        return;
    }
    message(String(name).append(": ").append(header.getPath()), 10);
}

void IncludeGenerator::writeIncludeList(String const& list_name, Buffer<String> const& names)
{
    File target(String(output_location.getPath()).append("+").append(list_name).append(".h"));
    String text;
    // With no names the file is still written, empty, which clears a list left by an earlier run.
    for (String const& name : names)
        text.append("#include \"").append(name).append(".h\"\n");
    try
    {
        WriteWhole(target, text);
    }
    catch (Exception const&)
    {
        message(String("Unable to write file: ").append(target.getPath()), 150);
        return;
    }
    message(String(list_name).append(": ").append(target.getPath()), 10);
}
} // namespace KALTO
