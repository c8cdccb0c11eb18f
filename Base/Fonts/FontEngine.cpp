/*
 * Resolves font names to font files and keeps the named application fonts, their change listeners
 * and their settings file. FindBestFitFontFile turns a Font into a search name and asks
 * TryFontName, which goes through the font folders, the registered names and the system fonts.
 * SetApplicationFont runs that search once if the font has no file yet, stores the font and then
 * tells the listeners. SaveFontSettings and ReadFontSettings carry the fonts to and from text, one
 * per line, using the file given to SetSettingsFile beforehand. The state is static and shared
 * under s_lock; file searches and listener calls run outside that lock.
 */
#include "Base/Fonts/FontEngine.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/Scanner.h"
#include "Base/Platform/SystemFonts.h"
#include "Base/Text/StringStreamFont.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace KALTO
{
Dictionary<String, String> FontEngine::s_font_files;
// PullFontFromFolder and SetFontFile write this together with s_font_files under one lock, so a
// reader does not meet a name that is in only one of them.
Dictionary<String, std::uint32_t> FontEngine::s_font_indices;
Dictionary<String, Font> FontEngine::s_system_fonts;
Dictionary<String, Font> FontEngine::s_application_fonts;
Dictionary<String, Dictionary<UUID, std::function<void(String const&)>>> FontEngine::s_app_font_listener;
File FontEngine::s_settings_file;
// Not recursive: a thread that holds it must not call a method that locks it again, such as
// TryFontName or ApplicationFont.
std::shared_mutex FontEngine::s_lock;

namespace
{
using SharedLock = std::shared_lock<std::shared_mutex>;
using UniqueLock = std::unique_lock<std::shared_mutex>;

TranslatedString Translated(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(english)), String(english));
}

// A path too long for a File makes no candidate: lookups run while drawing and on the import thread,
// where a text read from a project must not end the program.
bool MakeFile(String const& path, File& file)
{
    try
    {
        file = File(path);
        return true;
    }
    catch (FileException const&)
    {
        return false;
    }
}

// The folder is taken by value, so appending changes only this copy; the caller's file is assigned
// only on success.
bool MakeFileIn(File folder, String const& relative, File& file)
{
    try
    {
        folder.appendPath(relative);
        file = std::move(folder);
        return true;
    }
    catch (FileException const&)
    {
        return false;
    }
}

// A null byte counts too: C path functions would end the path there and lose the ".ttf" appended
// after it.
bool HoldsPathCharacters(String const& name)
{
    return name.indexOf('/') != String::npos || name.indexOf('\\') != String::npos ||
           (name.size() && std::memchr(name.c_str(), 0, name.size()) != nullptr);
}

// Passing the length keeps null bytes inside the text, which InsideFontFolders looks for.
std::string ToStd(String const& text)
{
    return std::string(text.c_str(), text.size());
}

String FromStd(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

// The user's and the program's Fonts/ folders and the system font folders, each as its real path with a
// trailing separator. Folders that do not exist are left out.
std::vector<std::string> CanonicalFontFolders()
{
    std::vector<std::string> folders;
    auto add = [&folders](std::string const& folder)
    {
        std::string canonical = Platform::SystemFonts::CanonicalPath(folder);
        if (canonical.empty())
            return;
        if (canonical.back() != '/')
            canonical += '/';
        folders.push_back(std::move(canonical));
    };
    add(ToStd(FileResource::PathToUserDynamicResources().toDisplayString()) + "Fonts/");
    add(ToStd(FileResource::PathToConstResources().toDisplayString()) + "Fonts/");
    for (std::string const& folder : Platform::SystemFonts::Folders())
        add(folder);
    return folders;
}

bool InsideFontFolders(File const& file)
{
    std::string const path = ToStd(file.toDisplayString());
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    std::string const canonical = Platform::SystemFonts::CanonicalPath(path);
    if (canonical.empty())
        return false;
    // Both sides are real paths, and the folder's trailing separator belongs to the prefix:
    // "/a/Fonts/" accepts "/a/Fonts/b.ttf" but not "/a/FontsOld/b.ttf". A path given as
    // "/a/Fonts/../b.ttf" has become "/a/b.ttf" by now and does not match.
    for (std::string const& folder : CanonicalFontFolders())
        if (canonical.size() > folder.size() && canonical.compare(0, folder.size(), folder) == 0)
            return true;
    return false;
}

// In the settings file "~" separates the name from the font text and a line break ends the entry,
// so either would split the name. ReadFontSettings drops names with a comma.
bool IsNameAllowed(String const& name)
{
    for (char const c : name)
        if (c == '~' || c == ',' || c == '\n' || c == '\r')
            return false;
    return true;
}
} // namespace

// Font files ------------------------------------------------------------------------------------

File FontEngine::TryFontName(String const& name)
{
    String dashed = name;
    // Font files are often named with dashes: "open sans" is also looked for as "open-sans".
    dashed.replace(String(" "), String("-"));

    bool indexed = false;
    bool registered = false;
    String registered_path;
    {
        // Only copies leave this block, so the file system queries below do not hold up writers.
        SharedLock const lock(s_lock);
        indexed = s_font_indices.find(name) != s_font_indices.end();
        auto const found = s_font_files.find(name);
        if (found != s_font_files.end())
        {
            registered = true;
            registered_path = found->second;
        }
    }

    // An unregistered name may be the path of a font file, but only of one inside the font folders.
    File file;
    if (!indexed && !name.isEmpty() && MakeFile(name, file) && file.exists() && InsideFontFolders(file))
        return file;

    // A name that holds path characters would make a candidate outside the Fonts/ folders.
    if (!HoldsPathCharacters(name))
    {
        // The user's folder goes before the program's, and the name as given before the dashed
        // one. For "arial bold" the user's "arial bold.ttf" and "arial-bold.ttf" are tried first,
        // then the same two in the program's folder.
        File const folders[2] = {FileResource::PathToUserDynamicResources(), FileResource::PathToConstResources()};
        String const* const candidates[2] = {&name, &dashed};
        for (File const& folder : folders)
            for (String const* candidate : candidates)
                if (MakeFileIn(folder, String("Fonts/") + *candidate + String(".ttf"), file) && file.exists())
                    return file;
    }

    if (registered)
    {
        // A registered path is tried as it stands, then as a file known to the system font search,
        // and last as a path relative to the first system folder.
        if (MakeFile(registered_path, file) && file.exists())
            return file;
        std::string const indexed_file = Platform::SystemFonts::FindFile(ToStd(registered_path));
        if (!indexed_file.empty() && MakeFile(FromStd(indexed_file), file))
            return file;
        std::vector<std::string> const system_folders = Platform::SystemFonts::Folders();
        String const first = FromStd(system_folders.empty() ? std::string("/usr/share/fonts/") : system_folders[0]);
        // Existence is not checked for this last guess, so a File returned from here may name
        // nothing on disk; FindBestFitFontFile checks its final result itself.
        if (MakeFile(first + registered_path, file))
            return file;
    }
    return File();
}

File FontEngine::FindBestFitFontFile(Font const& font)
{
    String search = font.family.toLower();
    // Each style word is kept only if the longer name gives a file. "Arial" with bold and italic
    // grows to "arial bold" and then "arial bold italic"; when the bold name gives nothing, italic
    // is tried as "arial italic". A family that already contains the word does not get it twice.
    if (font.bold && !search.hasSubString("bold", true))
    {
        String const bold = search + String(" bold");
        if (!TryFontName(bold).toDisplayString().isEmpty())
            search = bold;
    }
    if (font.italic && !search.hasSubString("italic", true))
    {
        String const italic = search + String(" italic");
        if (!TryFontName(italic).toDisplayString().isEmpty())
            search = italic;
    }
    File result = TryFontName(search);
    if (result.exists())
        return result;
    result = TryFontName(String("arial"));
    if (result.exists())
        return result;
    // There is no Arial here: its metric-compatible replacement stands in.
    std::string const replacement = Platform::SystemFonts::FindFile("LiberationSans-Regular.ttf");
    File file;
    if (!replacement.empty() && MakeFile(FromStd(replacement), file))
        return file;
    // At this point the result is that of the Arial lookup: empty, or a path that does not exist.
    return result;
}

void FontEngine::PullFontFromFolder(File const& folder)
{
    if (!folder.exists())
        return;
    FileBuffer const children = folder.getChildren();
    // The folder is listed before the lock is taken, and all its children are entered under one
    // lock. A name registered earlier is overwritten.
    UniqueLock const lock(s_lock);
    for (File const& child : children)
    {
        String const key = child.getPath(File::NAME);
        s_font_files[key] = child.toDisplayString();
        s_font_indices[key] = 0;
    }
}

// Tells only whether the name is registered. TryFontName can still find a file for a name that
// gives false here.
bool FontEngine::HasFontFile(String const& name)
{
    SharedLock const lock(s_lock);
    return s_font_files.find(name) != s_font_files.end();
}

void FontEngine::SetFontFile(String const& name, File const& file, std::uint32_t index)
{
    String const path = file.toDisplayString();
    UniqueLock const lock(s_lock);
    s_font_files[name] = path;
    s_font_indices[name] = index;
}

bool FontEngine::IsAcceptedFontFile(File const& file)
{
    String const path = file.toDisplayString();
    // Refused before the scan, because a name registered with an empty path would otherwise match.
    if (path.isEmpty())
        return false;
    {
        SharedLock const lock(s_lock);
        // The dictionary is keyed by name, so finding a path means going through the entries. The
        // paths are compared as text, without resolving links.
        for (auto const& entry : s_font_files)
            if (entry.second == path)
                return true;
    }
    return InsideFontFolders(file);
}

// Application fonts -------------------------------------------------------------------------------

void FontEngine::SetApplicationFont(String const& name, Font const& font)
{
    if (!IsNameAllowed(name))
    {
        TranslatedString message = Translated("The font name \"[name]\" holds \"~\", \",\" or a line break.");
        message.replace(String("[name]"), TranslatedString(name));
        throw Exception(Translated("Invalid Font Name"), message);
    }
    Font stored = font;
    // The file is chosen once, here, and not on every drawing of the font.
    if (stored.file.toDisplayString().isEmpty())
        stored.file = FindBestFitFontFile(stored);
    stored.application_font = name;

    // A listener removed while the calls below run is still called in that round, since they work
    // on this copy.
    Dictionary<UUID, std::function<void(String const&)>> listeners;
    {
        // Taken only now because FindBestFitFontFile above locks s_lock itself, through
        // TryFontName.
        UniqueLock const lock(s_lock);
        s_application_fonts[name] = std::move(stored);
        auto const found = s_app_font_listener.find(name);
        if (found != s_app_font_listener.end())
            listeners = found->second;
    }
    // Outside the lock, from a copy: a listener reads the font and may add or remove listeners.
    for (auto const& entry : listeners)
        entry.second(name);
}

Font FontEngine::ApplicationFont(String const& name)
{
    SharedLock const lock(s_lock);
    auto const found = s_application_fonts.find(name);
    if (found != s_application_fonts.end())
        return found->second;
    // An unknown name gets the font stored as "Default", so that entry has to be set before any
    // such lookup.
    return s_application_fonts.at(String("Default"));
}

bool FontEngine::HasApplicationFont(String const& name)
{
    SharedLock const lock(s_lock);
    return s_application_fonts.find(name) != s_application_fonts.end();
}

// The font need not exist yet. Adding under an id already used for this name replaces the earlier
// listener.
void FontEngine::AddFontListener(String const& name, UUID id, std::function<void(String const&)> listener)
{
    UniqueLock const lock(s_lock);
    s_app_font_listener[name][id] = std::move(listener);
}

void FontEngine::RemoveFontListener(String const& name, UUID id)
{
    UniqueLock const lock(s_lock);
    // Looked up with find, since the index operator would create an entry for an unknown name.
    auto const found = s_app_font_listener.find(name);
    if (found != s_app_font_listener.end())
        found.value().erase(id);
}

// Settings file -----------------------------------------------------------------------------------

void FontEngine::SetSettingsFile(File const& file)
{
    UniqueLock const lock(s_lock);
    s_settings_file = file;
}

void FontEngine::SaveFontSettings()
{
    File file;
    String text;
    {
        SharedLock const lock(s_lock);
        if (s_settings_file.toDisplayString().isEmpty())
            return;
        file = s_settings_file;
        for (auto const& entry : s_application_fonts)
        {
            Font font = entry.second;
            // Cleared in the copy only; the name is already written as the first field of the
            // line.
            font.application_font.clear();
            text.append(entry.first);
            text.append('~');
            StringStream<Font>::toString(font, text);
            text.append('\n');
        }
    }
    // The settings file is replaced only when the whole text has reached the disk.
    file.open(File::WRITE_TEXT_REPLACE);
    file << text;
    file.close();
}

void FontEngine::ReadFontSettings()
{
    File file;
    {
        SharedLock const lock(s_lock);
        file = s_settings_file;
    }
    if (!file.exists())
        return;
    std::vector<std::pair<String, Font>> fonts;
    {
        // The delimiter doubles as the quote character, which turns quoting off: quote marks in a
        // font text are read as plain characters.
        Scanner scanner(file, '~', File::READ_TEXT);
        scanner.setIgnoreEmptyLines(false);
        scanner.setIgnoreWhiteSpace(false);
        while (scanner.nextLine())
        {
            // An empty line holds no font; it would come back as a font named "".
            if (scanner.currentLine().isEmpty())
                continue;
            // "Title~abc" gives the name "Title" and the text "abc". A line without "~" is all
            // name, and the text is then empty.
            String name = scanner.getNext<String>();
            String const text = scanner.getNext<String>();
            if (name.indexOf(',') != String::npos)
                continue;
            Font font;
            // Read outside the lock: an "A" item looks up the application fonts.
            StringStream<Font>::fromString(text, font);
            fonts.emplace_back(std::move(name), std::move(font));
        }
    }
    // The whole file is parsed before the lock is taken, so other threads see either none or all
    // of its fonts. A name that occurs twice keeps its last line, fonts missing from the file stay
    // as they are, and listeners are not called.
    UniqueLock const lock(s_lock);
    for (auto& [name, font] : fonts)
        s_application_fonts[name] = std::move(font);
}
} // namespace KALTO
