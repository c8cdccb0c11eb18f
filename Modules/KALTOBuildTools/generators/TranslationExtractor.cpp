#include "Modules/KALTOBuildTools/generators/TranslationExtractor.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Modules/KALTOBuildTools/generators/FolderParameter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
/// Below this many files one thread scans them all: starting others would cost more than it saves.
constexpr unsigned int ParallelScanFiles = 64;
/// Threads that read and scan at most, the calling one included.
constexpr unsigned int ScanThreads = 4;

unsigned int Clamp(unsigned int position, String const& text)
{
    return position < text.size() ? position : text.size();
}

// The bytes in [from, to) (to npos: to the end); empty when the range is empty.
String Range(String const& text, unsigned int from, unsigned int to)
{
    from = Clamp(from, text);
    to = to == String::npos ? text.size() : Clamp(to, text);
    return to > from ? text.substr(from, to) : String();
}

void RemoveLast(String& text)
{
    if (!text.isEmpty())
        text.removeRange(text.size() - 1, text.size());
}

void RemoveFirst(String& text)
{
    if (!text.isEmpty())
        text.removeRange(0, 1);
}

void TrimEnd(String& text)
{
    unsigned int end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    if (end < text.size())
        text.removeRange(end, text.size());
}

bool HasQuoteAfterFirst(String const& part)
{
    return part.size() > 1 && part.indexOf('"', 1) != String::npos;
}

// Splits a call's argument text at commas and joins again the commas that lie inside the strings. With
// `form` set the text part has no closing quote, so joining into it also stops at a part of one character.
StringBuffer SplitArguments(String const& arguments, bool form)
{
    StringBuffer parts = arguments.splitString(',', true);
    while (parts.size() < 2)
        parts.add(String());
    parts[0].trimWhiteSpace();
    parts[1].trimWhiteSpace();
    while (parts.size() > 2)
    {
        if (!HasQuoteAfterFirst(parts[0]))
        {
            parts[0].append(',').append(parts[1]);
            parts.removeAt(1);
        }
        else if (HasQuoteAfterFirst(parts[1]) || (form && parts[1].size() <= 1))
            break;
        else
        {
            parts[1].append(',').append(parts[2]);
            parts.removeAt(2);
        }
    }
    return parts;
}

/// Reads the whole file into the buffer; false when it cannot be opened or read.
bool ReadWhole(char const* path, std::string& buffer)
{
    // Read whole in one go: a source tree holds thousands of files, and the cost is in opening them.
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
    bool failed = fd < 0;
    buffer.clear();
    if (fd >= 0)
    {
        // Straight into the buffer, sized by the file's length (it may still grow or shrink meanwhile).
        struct stat info;
        std::size_t const length = ::fstat(fd, &info) == 0 && info.st_size > 0 ? std::size_t(info.st_size) : 0;
        std::size_t const capacity = length > 0 ? length : 1 << 16;
        std::size_t used = 0;
        // A file of known length is read as it was when opened, without a further read to see its end.
        while (length == 0 || used < length)
        {
            if (buffer.size() < used + 1)
                buffer.resize(std::max(capacity, used * 2));
            ssize_t const count = ::read(fd, buffer.data() + used, buffer.size() - used);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
            {
                failed = count < 0;
                break;
            }
            used += std::size_t(count);
        }
        buffer.resize(used);
        ::close(fd);
    }
    return !failed;
}

/// The files to scan below one root, walking the tree once: every folder in pre-order, not entering one named
/// Resources, Bin, libraries or ThirdParty; for each one that is a Headers, Source or Generated folder, its
/// files of the extensions at any depth (name order, excluded names included), except those below a
/// ThirdParty or libraries folder inside it. A file inside two such folders is listed for each.
class SourceFileWalk
{
  public:
    explicit SourceFileWalk(Buffer<String> const& extensions) : m_extensions(extensions) {}

    void collect(File const& root, Buffer<File>& files)
    {
        std::string const path(root.getPath().c_str(), root.getPath().size());
        if (!Excluded(NameOf(path)))
            walk(path, true, false);
        for (Source const& source : m_sources)
            for (std::size_t i = source.first; i < source.last; ++i)
            {
                std::string const& file = m_files[i];
                std::string const below = "/" + file.substr(source.folder_size);
                if (below.find("/ThirdParty/") == std::string::npos && below.find("/libraries/") == std::string::npos)
                    files.add(File(String(file.c_str(), static_cast<unsigned int>(file.size()))));
            }
    }

  private:
    /// A source folder and the range of the walk's files below it.
    struct Source
    {
        std::size_t folder_size = 0;
        std::size_t first = 0;
        std::size_t last = 0;
    };

    static std::string NameOf(std::string const& folder)
    {
        std::size_t const end = folder.size() - 1;
        std::size_t const start = folder.rfind('/', end - 1);
        return start == std::string::npos ? folder.substr(0, end) : folder.substr(start + 1, end - start - 1);
    }
    static bool Excluded(std::string const& name)
    {
        return name == "Resources" || name == "Bin" || name == "libraries" || name == "ThirdParty";
    }
    static bool EndsWith(std::string const& text, char const* ending)
    {
        std::size_t const size = std::strlen(ending);
        return text.size() >= size && text.compare(text.size() - size, size, ending) == 0;
    }

    /// `listed`: the folder is one the pre-order walk lists; `inside`: it lies in a source folder.
    void walk(std::string const& folder, bool listed, bool inside)
    {
        std::size_t const source = m_sources.size();
        bool const is_source = listed && (EndsWith(folder, "/Headers/") || EndsWith(folder, "/Source/") ||
                                          EndsWith(folder, "/Generated/"));
        if (is_source)
            m_sources.push_back(Source{folder.size(), m_files.size(), 0});
        std::vector<Platform::FolderName> entries;
        Platform::ListFolderNames(folder.c_str(), entries, false);
        for (Platform::FolderName const& entry : entries)
        {
            std::string path = folder + entry.name;
            if (entry.is_directory)
            {
                bool const child_listed = listed && !Excluded(entry.name);
                if (child_listed || inside || is_source)
                    walk(path.append("/"), child_listed, inside || is_source);
            }
            else if ((inside || is_source) && wanted(path))
                m_files.push_back(std::move(path));
        }
        if (is_source)
            m_sources[source].last = m_files.size();
    }

    bool wanted(std::string const& path) const
    {
        // Only a name that ends as one of the extensions can have it: the file name is parsed for those alone.
        bool possible = false;
        for (String const& wanted : m_extensions)
            possible = possible || EndsWith(path, wanted.c_str());
        if (!possible)
            return false;
        String const extension = File(String(path.c_str(), static_cast<unsigned int>(path.size()))).getPath(8);
        for (String const& wanted : m_extensions)
            if (extension == wanted)
                return true;
        return false;
    }

    Buffer<String> const& m_extensions;
    std::vector<std::string> m_files;
    std::vector<Source> m_sources;
};

// The lines of a text in memory as the file scanner gives them: without the line feed and one carriage return
// before it; a text that ends with a line feed gives one further empty line.
class LineReader
{
  public:
    LineReader(char const* text, std::size_t size) : m_text(text), m_size(size) {}
    bool next(char const*& begin, unsigned int& length)
    {
        if (m_position > m_size)
            return false;
        begin = m_text + m_position;
        void const* end = std::memchr(begin, '\n', m_size - m_position);
        std::size_t const count =
            end ? static_cast<std::size_t>(static_cast<char const*>(end) - begin) : m_size - m_position;
        m_position += count + 1;
        length = static_cast<unsigned int>(count);
        if (length > 0 && begin[length - 1] == '\r')
            --length;
        return true;
    }
    bool next(String& line)
    {
        char const* begin = nullptr;
        unsigned int length = 0;
        if (!next(begin, length))
            return false;
        line = String(begin, length);
        return true;
    }

    /// Moves to the start of the next line that holds the two bytes in a row; to the end when none does. Lines
    /// passed over are not given.
    void skipToLineWith(char first, char second)
    {
        if (m_position >= m_size)
            return;
        // memchr for the second byte (quotes are rarer than parentheses in code) and a look at the one before
        // beats a general search for the pair.
        char const* at = m_text + m_position + 1;
        char const* const end = m_text + m_size;
        char const* found = nullptr;
        while (at < end)
        {
            at = static_cast<char const*>(std::memchr(at, second, std::size_t(end - at)));
            if (at == nullptr)
                break;
            if (at[-1] == first)
            {
                found = at - 1;
                break;
            }
            ++at;
        }
        if (found == nullptr)
        {
            m_position = m_size + 1;
            return;
        }
        std::size_t start = static_cast<std::size_t>(found - m_text);
        while (start > m_position && m_text[start - 1] != '\n')
            --start;
        m_position = start;
    }

  private:
    char const* m_text;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// A literal that goes on over the next lines (adjacent string literals): each further piece is taken from
// after its opening quote up to its closing pair.
void Continue(String& text, unsigned int search_from, LineReader& lines)
{
    String next;
    while (lines.next(next))
    {
        TrimEnd(text);
        if (!text.isEmpty() && text[text.size() - 1] == '"')
            RemoveLast(text);
        next.trimWhiteSpace();
        if (next.isEmpty())
            continue;
        unsigned int const end = TranslationExtractor::FindClosingPair(next, search_from);
        String piece = Range(next, 1, end);
        TranslationExtractor::unescape(piece);
        text.append(piece);
        if (end != String::npos)
            break;
    }
}

void AddEntry(INIFactory& english, String const& id, String const& text)
{
    // A line without a label does not read back.
    if (!id.isEmpty())
        english.addManagedOption(id, text, true);
}

// Calls `replace` (placeholder, token) for every placeholder of the text, in the order they are found.
template <class Replace> void ForEachPlaceholder(String text, Replace&& replace)
{
    for (;;)
    {
        unsigned int const open = text.indexOf('[');
        unsigned int const close = text.indexOf(']');
        if (open == String::npos || close == String::npos || open > close)
            return;
        String const placeholder = text.substr(open, close + 1);
        String const token = PlaceholderToken(placeholder);
        replace(placeholder, token);
        text.replace(placeholder, token);
    }
}

void SetApplicationName()
{
    TranslatedString const name(Translator::DefaultLabel("Translator"), String("Translator"));
    auto apply = [name]
    {
        if (!(ApplicationResource::application_name.get() == name))
            ApplicationResource::application_name.set(name);
    };
    // The resource is not guarded: it is changed on the thread of the application object only.
    QCoreApplication* const application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread())
        apply();
    else
        QMetaObject::invokeMethod(application, apply, Qt::QueuedConnection);
}

/// Calls `add` (id, text) for every text the marking calls of the text hold, in the order found.
template <class Add>
void ScanLines(TranslationExtractor const& extractor, char const* text, std::size_t text_size, Add&& add)
{
    LineReader lines(text, text_size);
    char const* bytes = nullptr;
    unsigned int size = 0;
    while (true)
    {
        // Most lines hold no call at all: every marker ends with an opening parenthesis and quote and
        // holds "_t" or "translate". Lines without the pair are passed over in one search of the text.
        lines.skipToLineWith('(', '"');
        if (!lines.next(bytes, size))
            break;
        if (memmem(bytes, size, "(\"", 2) == nullptr ||
            (memmem(bytes, size, "_t", 2) == nullptr && memmem(bytes, size, "translate", 9) == nullptr))
            continue;
        String g(bytes, size);
        for (String const& marker : extractor.plain_markers)
        {
            unsigned int const p = g.indexOf(marker.c_str());
            if (p == String::npos)
                continue;
            unsigned int start = p + marker.size();
            unsigned int search_from = 1;
            if (g.beginsWith(extractor.utf8_prefix))
            {
                g.removeRange(0, extractor.utf8_prefix.size());
                start = 0;
                search_from = 0;
            }
            unsigned int const end = TranslationExtractor::FindClosingPair(g, start);
            g = Range(g, start, end);
            TranslationExtractor::unescape(g);
            if (end == String::npos)
                Continue(g, search_from, lines);
            add(Translator::DefaultLabel(g), g);
        }
        for (String const& marker : extractor.id_markers)
        {
            unsigned int const p = g.indexOf(marker.c_str());
            if (p == String::npos)
                continue;
            StringBuffer const parts = SplitArguments(Range(g, p + marker.size(), String::npos), false);
            String id = parts[0];
            id.trimWhiteSpace();
            RemoveLast(id);
            String text = parts[1];
            text.trimWhiteSpace();
            unsigned int search_from = 1;
            if (text.beginsWith(extractor.utf8_prefix))
            {
                text.removeRange(0, extractor.utf8_prefix.size());
                search_from = 0;
            }
            unsigned int const end = TranslationExtractor::FindClosingPair(text, search_from);
            if (!text.isEmpty())
            {
                text = Range(text, search_from, end);
                TranslationExtractor::unescape(text);
            }
            if (end == String::npos)
                Continue(text, search_from, lines);
            add(Translator::DefaultLabel(id), text);
        }
        for (String const& marker : extractor.form_markers)
        {
            unsigned int const p = g.indexOf(marker.c_str());
            if (p == String::npos)
                continue;
            unsigned int const start = p + marker.size();
            unsigned int const end = g.indexOf("\", nullptr", false, p);
            String const arguments = end != String::npos && end < start ? String() : Range(g, start, end);
            StringBuffer const parts = SplitArguments(arguments, true);
            String context = parts[0];
            context.trimWhiteSpace();
            RemoveLast(context);
            TranslationExtractor::unescape(context);
            String text = parts[1];
            text.trimWhiteSpace();
            RemoveFirst(text);
            // The default window title of a form.
            if (text.isSameNoCase(String("Form")))
                continue;
            TranslationExtractor::unescape(text);
            String id = Translator::DefaultLabel(context);
            id.append('_').append(Translator::DefaultLabel(text));
            add(Translator::DefaultLabel(id), text);
        }
    }
}

} // namespace

String PlaceholderToken(String const& placeholder)
{
    return String("{").append(static_cast<unsigned long long>(placeholder.hash())).append("}");
}

void HashPlaceholders(INIFactory& table)
{
    for (auto const& entry : table.extraOptionsRef())
    {
        String& text = *entry.second;
        ForEachPlaceholder(text,
                           [&](String const& placeholder, String const& token) { text.replace(placeholder, token); });
    }
}

void RestorePlaceholders(INIFactory& translation, INIFactory const& english)
{
    auto const& englishTexts = english.extraOptionsRef();
    for (auto const& entry : translation.extraOptionsRef())
    {
        auto const found = englishTexts.find(entry.first);
        if (found == englishTexts.end())
            continue;
        String& text = *entry.second;
        ForEachPlaceholder(*found->second,
                           [&](String const& placeholder, String const& token) { text.replace(token, placeholder); });
    }
}

TranslationExtractor::TranslationExtractor()
    : translation_folder("$(KALTO_SOURCE_DIR)/Resources/Translations/"),
      extensions{String(".h"), String(".hpp"), String(".cpp")}, plain_markers{String("_t(\""),   String("_tq(\""),
                                                                              String("_tqa(\""), String("_tqs(\""),
                                                                              String("_to(\""),  String("_ti(\"")},
      id_markers{String("_td(\""), String("_tdq(\""), String("_tid(\"")},
      form_markers{String("QApplication::translate(\""), String("QCoreApplication::translate(\"")},
      utf8_prefix("utf8(\"")
{
    source_roots.add(String("$(KALTO_SOURCE_DIR)"));
    source_roots.add(String("$(KALTO_SOURCE_DIR)/../Brenmark/"));
}

void TranslationExtractor::message(String const& text, unsigned char level)
{
    if (level >= 150)
        m_failed = true;
    if (log)
        log->addMessage(text, level);
}

void TranslationExtractor::unescape(String& text)
{
    char const* const bytes = text.c_str();
    unsigned int const size = text.size();
    if (size == 0 || std::memchr(bytes, '\\', size) == nullptr)
        return;
    String out;
    for (unsigned int i = 0; i < size; ++i)
    {
        char const c = bytes[i];
        if (c != '\\' || i + 1 == size)
        {
            out.append(c);
            continue;
        }
        char const n = bytes[i + 1];
        char replacement = 0;
        switch (n)
        {
        case '\\':
            replacement = '\\';
            break;
        case '"':
            replacement = '"';
            break;
        case 'n':
            replacement = '\n';
            break;
        case 't':
            replacement = '\t';
            break;
        case 'r':
            replacement = '\r';
            break;
        default:
            break;
        }
        if (replacement == 0)
            out.append(c);
        else
        {
            out.append(replacement);
            ++i;
        }
    }
    text = out;
}

unsigned int TranslationExtractor::FindClosingPair(String const& text, unsigned int from)
{
    unsigned int const size = text.size();
    char const* const bytes = text.c_str();
    for (unsigned int i = from; i + 1 < size; ++i)
    {
        if (bytes[i] != '"' || bytes[i + 1] != ')')
            continue;
        unsigned int backslashes = 0;
        while (i - backslashes > from && bytes[i - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return i;
    }
    return String::npos;
}

void TranslationExtractor::scanFile(INIFactory& english, File const& file)
{
    String const path = file.getPath();
    if (!ReadWhole(path.c_str(), m_read_buffer))
    {
        message(String("Unable to read file, skipped: ").append(path), 50);
        return;
    }
    scanText(english, m_read_buffer.data(), m_read_buffer.size());
}

void TranslationExtractor::scanText(INIFactory& english, char const* text, std::size_t text_size)
{
    ScanLines(*this, text, text_size,
              [&english](String const& id, String const& found) { AddEntry(english, id, found); });
}

bool TranslationExtractor::scanFiles(INIFactory& english, Buffer<File> const& files)
{
    // Reading and scanning run on a few threads, each file's findings kept apart; they are added in the files'
    // order afterwards, so the table is the one a single pass makes.
    struct Scan
    {
        std::vector<std::pair<String, String>> found;
        bool read = false;
    };
    std::vector<Scan> scans(files.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> cancelled{false};
    auto work = [&]
    {
        std::string buffer;
        for (std::size_t i = next++; i < scans.size() && !cancelled; i = next++)
        {
            if (log && log->cancelRequested())
            {
                cancelled = true;
                return;
            }
            Scan& scan = scans[i];
            scan.read = ReadWhole(files[static_cast<unsigned int>(i)].getPath().c_str(), buffer);
            if (scan.read)
                ScanLines(*this, buffer.data(), buffer.size(),
                          [&scan](String const& id, String const& text) { scan.found.emplace_back(id, text); });
        }
    };
    unsigned int const helpers =
        files.size() < ParallelScanFiles ? 0u : std::min(std::thread::hardware_concurrency(), ScanThreads) - 1u;
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (cancelled)
    {
        if (log)
            log->addMessage("Cancel Requested", 150);
        return false;
    }
    for (std::size_t i = 0; i < scans.size(); ++i)
    {
        if (!scans[i].read)
            message(String("Unable to read file, skipped: ").append(files[static_cast<unsigned int>(i)].getPath()), 50);
        for (auto const& [id, text] : scans[i].found)
            AddEntry(english, id, text);
    }
    return true;
}

bool TranslationExtractor::build()
{
    m_failed = false;
    SetApplicationName();
    String const folderText = translation_folder.getPath();
    if (!FolderParameter::IsUsable("translation_folder", folderText, log))
        return false;

    Buffer<File> files;
    for (String const& rootText : source_roots)
    {
        // A root whose variable is not defined names no folder.
        if (rootText.isEmpty() || FolderParameter::HoldsVariable(rootText))
            continue;
        File root(rootText);
        try
        {
            root.expandEnvironmentalVars();
        }
        catch (Exception const&)
        {
            continue;
        }
        if (FolderParameter::HoldsVariable(root.getPath()))
            continue;
        if (!root.exists() || !root.isDirectory())
        {
            // A mistyped root must not pass for a tree without texts: that would empty the translation files.
            message(String("Source root does not exist (parameter source_roots): ").append(root.getPath()), 150);
            return false;
        }
        SourceFileWalk(extensions).collect(root, files);
    }

    if (files.isEmpty())
    {
        message(String("No source files to read under the source roots (parameter source_roots); nothing written"),
                150);
        return false;
    }

    INIFactory english;
    english.setPreserveOrder(true);
    if (!scanFiles(english, files))
        return false;

    File englishFile(String(folderText).append("en_US.tr"));
    File hashFile(String(folderText).append("en_US.hash"));
    try
    {
        english.writeToAsciiFile(englishFile, false);
    }
    catch (Exception const&)
    {
        message(String("Unable to write file: ").append(englishFile.getPath()), 150);
        return false;
    }

    FileBuffer languages;
    try
    {
        languages = File(folderText).getChildren();
    }
    catch (Exception const&)
    {
    }
    for (File const& language : languages)
    {
        if (language.isDirectory() || language.getPath(File::EXTENSION).toLower() != String(".hash") ||
            language == englishFile || language == hashFile)
            continue;
        if (FolderParameter::CancelRequested(log))
            return false;
        File readable(language.getPath());
        readable.setPath(String(".tr"), File::EXTENSION);
        try
        {
            INIFactory table;
            table.setPreserveOrder(true);
            table.readAsciiFile(englishFile);
            table.setUseHashLabels(true);
            File hashed(language);
            table.readAsciiFile(hashed);
            table.setUseHashLabels(false);
            RestorePlaceholders(table, english);
            if (readable.exists())
                table.readAsciiFile(readable);
            table.writeToAsciiFile(readable, false);
        }
        catch (Exception const&)
        {
            message(String("Unable to convert language file: ").append(language.getPath()), 150);
        }
    }

    HashPlaceholders(english);
    english.setUseHashLabels(true);
    try
    {
        english.writeToAsciiFile(hashFile, false);
    }
    catch (Exception const&)
    {
        message(String("Unable to write file: ").append(hashFile.getPath()), 150);
    }
    return !m_failed;
}
} // namespace KALTO
