/*
 * Keeps a path as normalised text plus three offsets that cut it into drive, directory, name and
 * extension, and answers questions from these, from the disk or from cached file data. Setters
 * that edit the text end in setInternalVars(), which cleans the path, drops the cache and works
 * out the offsets again. Whether a path is a folder is read from the text alone, so
 * expandEnvironmentalVars() adds a trailing separator to a folder it finds on disk. Device paths
 * go by a working path split by '|' and a resolved flag, which the setters clear.
 */
#include "Base/Files/File.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/FileErrorTexts.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Text/UUID.h"

#include <filesystem>
#include <string>
#include <utility>

namespace KALTO
{
String const File::PathSepS("/");

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Number of bytes of the UTF-8 sequence a lead byte starts (1 for a byte that starts none).
unsigned int SequenceLength(unsigned char lead)
{
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xF8 && lead <= 0xFB)
        return 5;
    if (lead >= 0xFC && lead <= 0xFD)
        return 6;
    // Stray continuation bytes (0x80 to 0xBF) and 0xFE and 0xFF end here and are passed on one at
    // a time.
    return 1;
}

Time TimeOf(std::uint64_t nanoseconds)
{
    Time time;
    // An unknown time becomes a default Time, the value IsUnknown() looks for; the two functions
    // must agree on it. A time the platform cannot supply therefore makes its getter query the
    // disk again on each call.
    if (nanoseconds != Platform::FileStatus::Unknown)
        time.setTime(nanoseconds);
    return time;
}

bool IsUnknown(Time const& time)
{
    return time == Time();
}
} // namespace

// Construction ---------------------------------------------------------------------------------

File::File() = default;

File::File(String const& path) : m_path(path)
{
    setInternalVars();
}

File::File(String&& path) : m_path(std::move(path))
{
    setInternalVars();
}

File::File(char const* path) : m_path(path)
{
    setInternalVars();
}

// The device path is taken as already resolved unless it is empty.
File::File(String const& path, String const& device_path)
    : m_path(path), m_working_path(device_path), m_resolved(!device_path.isEmpty())
{
    setInternalVars();
}

// The stream and the open mode are not copied: an open stream belongs to one File, whose
// destructor closes it.
File::File(File const& other)
    : m_path(other.m_path), m_cache(other.m_cache), m_working_path(other.m_working_path),
      m_drive_end(other.m_drive_end), m_directory_end(other.m_directory_end), m_name_end(other.m_name_end),
      m_resolved(other.m_resolved)
{
}

File::File(File&& other) noexcept
    : m_path(std::move(other.m_path)), m_cache(other.m_cache), m_working_path(std::move(other.m_working_path)),
      m_open_mode(other.m_open_mode), m_drive_end(other.m_drive_end), m_directory_end(other.m_directory_end),
      m_name_end(other.m_name_end), m_resolved(other.m_resolved)
{
    // Swapping leaves the source without the stream, so it is closed once, by its new owner.
    std::swap(m_stream, other.m_stream);
}

File::~File()
{
    if (m_stream != nullptr)
        closeReplacing(true);
}

File& File::operator=(File const& other)
{
    if (this == &other)
        return *this;
    m_path = other.m_path;
    m_cache = other.m_cache;
    m_working_path = other.m_working_path;
    m_drive_end = other.m_drive_end;
    m_directory_end = other.m_directory_end;
    m_name_end = other.m_name_end;
    m_resolved = other.m_resolved;
    return *this;
}

File& File::operator=(File&& other) noexcept
{
    if (this == &other)
        return *this;
    m_path = std::move(other.m_path);
    m_cache = other.m_cache;
    m_working_path = std::move(other.m_working_path);
    m_open_mode = other.m_open_mode;
    m_drive_end = other.m_drive_end;
    m_directory_end = other.m_directory_end;
    m_name_end = other.m_name_end;
    m_resolved = other.m_resolved;
    // A stream that was open here is not closed now but passes to the source, whose destructor
    // closes it.
    std::swap(m_stream, other.m_stream);
    return *this;
}

File& File::operator=(String& path)
{
    m_path = path;
    // The working path belonged to the old path, so a device path has to be resolved again.
    m_resolved = false;
    resetOffsets();
    setInternalVars();
    return *this;
}

void File::swap(File& other) noexcept
{
    std::swap(m_path, other.m_path);
    std::swap(m_cache, other.m_cache);
    std::swap(m_working_path, other.m_working_path);
    std::swap(m_stream, other.m_stream);
    std::swap(m_open_mode, other.m_open_mode);
    std::swap(m_drive_end, other.m_drive_end);
    std::swap(m_directory_end, other.m_directory_end);
    std::swap(m_name_end, other.m_name_end);
    std::swap(m_resolved, other.m_resolved);
}

void File::setFromDisplayString(String const& text)
{
    *this = File(text);
}

// Normalisation and parts ----------------------------------------------------------------------

void File::resetOffsets()
{
    // setInternalVars() returns early for an empty path and would leave the offsets of the old
    // text in place, so the setters call this first.
    if (m_path.isEmpty())
        m_drive_end = m_directory_end = m_name_end = 0;
}

// Builds the cleaned text in one pass: both kinds of slash become '/', a run of them becomes one,
// and control or reserved characters become '_'. So "a\\b//c?.txt" with single or doubled
// backslashes turns into "a/b/c_.txt". A byte never yields more than one byte, so the path cannot
// grow.
void File::removeInvalidChars()
{
    unsigned int const length = m_path.size();
    if (length == 0)
        return;
    char const* in = m_path.c_str();
    // A path that starts with '<' keeps its reserved characters; the others, such as control
    // characters, are still replaced.
    bool const device = in[0] == '<';
    std::string out;
    out.reserve(length);
    bool after_separator = false;
    for (unsigned int i = 0; i < length;)
    {
        unsigned char const c = static_cast<unsigned char>(in[i]);
        if (c == 0)
        {
            out += '_';
            ++i;
            continue;
        }
        if (IsSeparator(char(c)))
        {
            if (!after_separator)
                out += '/';
            after_separator = true;
            ++i;
            continue;
        }
        after_separator = false;
        if (c < 32)
            out += '_';
        else if (!device && (c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|'))
            out += '_';
        else if (c >= 0x80)
        {
            // The sequence stays as it is. It never reaches past the end of the path nor takes a
            // byte that is no continuation byte, so a zero or a separator is always seen.
            unsigned int const limit = std::min(SequenceLength(c), length - i);
            // With a three-byte lead, one continuation byte and then '/', count stops at 2 and the
            // '/' is handled as a separator in the next round.
            unsigned int count = 1;
            while (count < limit && (static_cast<unsigned char>(in[i + count]) & 0xC0) == 0x80)
                ++count;
            out.append(in + i, count);
            i += count;
            continue;
        }
        else
            out += char(c);
        ++i;
    }
    // The input pointer refers to the text of m_path, so the path may be replaced only now, and
    // only if cleaning changed something.
    if (out.size() != length || out.compare(0, length, in, length) != 0)
        m_path = String(out.data(), static_cast<unsigned int>(out.size()));
}

void File::setInternalVars()
{
    if (m_path.isEmpty())
        return;
    // The cached size, times and flags describe the file at the old path.
    m_cache = FileCachedData();
    removeInvalidChars();
    unsigned int const length = m_path.size();
    // The limit is tested after cleaning, which can shorten the path, and a length equal to
    // MaxPathLength already throws.
    if (length >= MaxPathLength)
        throw FileException(*this, FileText("Path is too long for the operating system."),
                            FileException::GENERIC_FILE_EXCEPTION);
    char const* p = m_path.c_str();
    // A leading "X:" is a drive as plain text; the directory runs to the last separator and the
    // extension from the last '.' of the name.
    unsigned int drive_end = (length >= 2 && p[1] == ':' && !IsSeparator(p[0])) ? 2 : 0;
    unsigned int directory_end = drive_end;
    for (unsigned int i = drive_end; i < length; ++i)
    {
        if (IsSeparator(p[i]))
            directory_end = i + 1;
    }
    // The search stops before the directory part, so a dot in a folder name starts no extension.
    // For "C:/data/a.b.txt" the offsets are 2, 8 and 11, which gives "C:", "/data/", "a.b" and
    // ".txt". A name such as ".profile" is all extension, and a name without a dot has none.
    unsigned int name_end = length;
    for (unsigned int i = length; i > directory_end; --i)
    {
        if (p[i - 1] == '.')
        {
            name_end = i - 1;
            break;
        }
    }
    // The offsets are held in 16 bits, so these casts keep their values only while MaxPathLength
    // is at most 65536.
    m_drive_end = std::uint16_t(drive_end);
    m_directory_end = std::uint16_t(directory_end);
    m_name_end = std::uint16_t(name_end);
}

// Goes by the text and does not ask the disk: nothing may follow the directory part. The
// comparison with the size is needed because ".profile" has an empty name part too. An empty path
// with zero offsets also passes, which is why isDrive() rules it out separately.
bool File::isDirectory() const
{
    return m_name_end == m_directory_end && m_directory_end == m_path.size();
}

bool File::isDrive() const
{
    if (isMTP())
    {
        String& working = const_cast<String&>(m_working_path);
        if (!m_resolved)
            working = String();
        // At most one '|' in the working path makes a drive: "x|a" is one, "x|a|b" is not.
        unsigned int separators = 0;
        for (unsigned int i = 0; i < working.size(); ++i)
            separators += working[i] == '|' ? 1 : 0;
        return separators <= 1;
    }
    // The directory part may be a single separator at most, so "/", "C:/" and "C:" are drives and
    // "/home/" is not.
    return !m_path.isEmpty() && isDirectory() && m_directory_end - m_drive_end <= 1;
}

// Joins the selected parts in path order, whatever order the flags were given in. An empty path
// gives an empty String.
String File::getPath(unsigned char selection) const
{
    unsigned int const length = m_path.size();
    if (length == 0)
        return String();
    char const* p = m_path.c_str();
    // Both ends are clamped to the path length, so an offset beyond the text gives a shorter or
    // empty piece and no read past the end.
    auto range = [&](unsigned int from, unsigned int to)
    {
        from = std::min(from, length);
        to = std::min(to, length);
        return to > from ? String(p + from, to - from) : String();
    };

    // Here the folder is its last name only, not the whole directory: "/a/b/c.txt" with folder
    // name, name and extension gives "b/c.txt". A drive is returned whole, whatever else is
    // selected, and with DIRECTORY selected the full directory part is used instead.
    if ((selection & FOLDER_NAME) && !(selection & DIRECTORY))
    {
        String result;
        if (isDrive())
            return m_path;
        unsigned int end = 0;
        if (isDirectory())
            end = length - 1; // the trailing separator
        else if (m_directory_end > 0)
            end = m_directory_end - 1; // the separator before the name
        else
            end = 0;
        if (end > 0 || isDirectory())
        {
            unsigned int start = end;
            while (start > 0 && !IsSeparator(p[start - 1]))
                --start;
            result = range(start, end);
        }
        if (selection & NAME)
        {
            result.append(PathSepS);
            result.append(range(m_directory_end, m_name_end));
        }
        if (selection & EXTENSION)
            result.append(range(m_name_end, length));
        return result;
    }

    String result;
    if (selection & DRIVE)
        result.append(range(0, m_drive_end));
    if (selection & DIRECTORY)
        result.append(range(m_drive_end, m_directory_end));
    if (selection & NAME)
        result.append(range(m_directory_end, m_name_end));
    if (selection & EXTENSION)
        result.append(range(m_name_end, length));
    return result;
}

void File::setPath(String const& part, unsigned char selection)
{
    if (selection == FOLDER_NAME)
    {
        // The last component is replaced, be it a file or a folder, and the result ends in a
        // separator: "/a/b/" with "c" becomes "/a/c/".
        String path = getParentDirectory().m_path;
        path.append(part);
        path.append(PathSepS);
        m_path = path;
    }
    else
    {
        // Bit n of the selection covers the text from bounds[n] to bounds[n + 1]. The part
        // replaces everything from the lowest to the highest selected bit, including parts between
        // them that were not selected. For "/a/b.txt" the bounds are 0, 0, 3, 4 and 8, so bit 2
        // with "c" gives "/a/c.txt".
        unsigned int const bounds[5] = {0, m_drive_end, m_directory_end, m_name_end, m_path.size()};
        int lowest = -1;
        int highest = -1;
        for (int bit = 0; bit < 4; ++bit)
        {
            if (selection & (1u << bit))
            {
                if (lowest < 0)
                    lowest = bit;
                highest = bit;
            }
        }
        if (lowest >= 0)
        {
            unsigned int const from = std::min(bounds[lowest], m_path.size());
            unsigned int const to = std::min(bounds[highest + 1], m_path.size());
            String path = m_path.substr(0, from);
            path.append(part);
            path.append(m_path.substr(to));
            m_path = path;
        }
    }
    m_resolved = false;
    resetOffsets();
    setInternalVars();
}

// No separator is put in between: "/a" with "b" becomes "/ab", while "/a/" gives "/a/b".
File& File::appendPath(String const& text)
{
    m_path.append(text);
    m_resolved = false;
    resetOffsets();
    setInternalVars();
    return *this;
}

File& File::append(String const& text)
{
    return appendPath(text);
}

// The path is cleaned after each character. A multi-byte character can still be added byte by
// byte, as removeInvalidChars() keeps an unfinished sequence.
File& File::append(char const& c)
{
    m_path.append(c);
    m_resolved = false;
    resetOffsets();
    setInternalVars();
    return *this;
}

// Drops one trailing separator, then everything back to the separator before it, which stays:
// "/a/b/" and "/a/b.txt" both give "/a/". The root and a bare name give an empty path.
File File::getParentDirectory() const
{
    std::string path(m_path.c_str(), m_path.size());
    if (!path.empty() && IsSeparator(path.back()))
        path.pop_back();
    while (!path.empty() && !IsSeparator(path.back()))
        path.pop_back();
    File parent(String(path.data(), static_cast<unsigned int>(path.size())));
    if (!m_working_path.isEmpty() && m_resolved)
    {
        // The working path is shortened in the same way with '|' as separator: "x|a|b" becomes
        // "x|a|", and that becomes "x|". When nothing is left the parent counts as unresolved.
        std::string working(m_working_path.c_str(), m_working_path.size());
        if (!working.empty() && working.back() == '|')
            working.pop_back();
        while (!working.empty() && working.back() != '|')
            working.pop_back();
        parent.m_working_path = String(working.data(), static_cast<unsigned int>(working.size()));
        parent.m_resolved = !working.empty();
    }
    return parent;
}

// Gives the last component with its extension, for files and folders alike: "/a/b/" gives "b" and
// "/a/c.txt" gives "c.txt". The root gives an empty String. For a file this differs from
// getPath(FOLDER_NAME), which names the folder around it.
String File::getFolderName() const
{
    unsigned int end = m_path.size();
    char const* p = m_path.c_str();
    while (end > 0 && IsSeparator(p[end - 1]))
        --end;
    unsigned int start = end;
    while (start > 0 && !IsSeparator(p[start - 1]))
        --start;
    return end > start ? String(p + start, end - start) : String();
}

String File::relativePathTo(File const& base) const
{
    std::error_code error;
    std::filesystem::path const path(m_path.c_str());
    std::filesystem::path const from(base.m_path.c_str());
    std::filesystem::path relative = std::filesystem::relative(path, from, error);
    // std::filesystem::relative() looks at the disk to resolve links and can fail; the fallback
    // compares the texts alone and is empty when no relative path can be formed.
    if (error)
        relative = path.lexically_relative(from);
    std::string const text = relative.string();
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

void File::expandEnvironmentalVars()
{
    if (m_path.isEmpty())
        return;
    if (!isMTP())
    {
        String copy = m_path;
        for (auto const& entry : FileResource::FileEnvVariables)
            copy.replace(entry.first, entry.second, false);
        copy = ApplicationResource::ResolveEnvironmentalVariables(copy);
        // Variables are replaced before the path is made absolute, since a value can change how
        // the path begins.
        std::string const absolute = Platform::AbsolutePath(std::string(copy.c_str(), copy.size()));
        m_path = String(absolute.data(), static_cast<unsigned int>(absolute.size()));
        m_resolved = false;
        resetOffsets();
        setInternalVars();
    }
    if (!isDirectory() && !m_path.isEmpty())
    {
        std::error_code error;
        // The status is that of a link itself, so a link to a folder gets no trailing separator. A
        // missing path is no error here; other failures are thrown.
        auto const status = std::filesystem::symlink_status(std::filesystem::path(m_path.c_str()), error);
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        {
            std::string const text = std::filesystem::filesystem_error("status", error).what();
            throw FileException(*this, TranslatedString(String(text.data(), static_cast<unsigned int>(text.size()))),
                                FileException::GENERIC_FILE_EXCEPTION);
        }
        if (!error && std::filesystem::is_directory(status))
        {
            m_path.append(PathSepS);
            setInternalVars();
        }
    }
}

// Existence and the cache ---------------------------------------------------------------------

bool File::doesFileExist(String const& path)
{
    if (path.isEmpty())
        return false;
    // A trailing separator asks for a folder, so the test is narrower than for a path without one.
    if (IsSeparator(path[path.size() - 1]))
        return Platform::IsFolder(path.c_str());
    return Platform::PathExists(path.c_str());
}

bool File::exists() const
{
    // A device path is not looked up on disk; being resolved stands for existing.
    if (isMTP())
        return m_resolved;
    return doesFileExist(m_path);
}

// Replaces the whole cache by one query. Data of a file that was found stays as it was then until
// this runs again or the path is parsed anew, so later changes on disk go unseen by the getters.
void File::updateCache()
{
    if (isDrive())
    {
        m_cache = FileCachedData();
        // CACHED is not set for a drive, so cachedExist() and isHidden() come back here each time.
        m_cache.flags = FileCachedData::EXISTS | FileCachedData::DIRECTORY;
        return;
    }
    Platform::FileStatus status;
    if (m_path.isEmpty() || Platform::QueryFile(m_path.c_str(), status, true) != 0)
    {
        m_cache = FileCachedData();
        return;
    }
    FileCachedData data;
    data.size = status.size;
    data.modified = TimeOf(status.modified);
    data.accessed = TimeOf(status.accessed);
    data.created = TimeOf(status.created);
    data.flags = FileCachedData::CACHED | FileCachedData::EXISTS;
    // Hidden means a leading dot in the last component, which getFolderName() finds for folders as
    // well.
    String const name = getFolderName();
    if (!name.isEmpty() && name[0] == '.')
        data.flags |= FileCachedData::HIDDEN;
    if (status.is_directory)
        data.flags |= FileCachedData::DIRECTORY;
    m_cache = data;
}

bool File::cachedExist()
{
    if (!(m_cache.flags & FileCachedData::CACHED))
        updateCache();
    return (m_cache.flags & FileCachedData::EXISTS) != 0;
}

bool File::isHidden()
{
    if (!(m_cache.flags & FileCachedData::CACHED))
        updateCache();
    return (m_cache.flags & FileCachedData::HIDDEN) != 0;
}

std::uint64_t File::fileSize()
{
    if (m_cache.size == FileCachedData::Unknown)
        updateCache();
    return m_cache.size;
}

Time File::getModifiedTime()
{
    // One unknown time is enough to query again, even if the modified time itself is known.
    if (IsUnknown(m_cache.modified) || IsUnknown(m_cache.accessed) || IsUnknown(m_cache.created))
        updateCache();
    return m_cache.modified;
}

Time File::getCreationTime()
{
    if (IsUnknown(m_cache.created))
        updateCache();
    return m_cache.created;
}

Time File::getAccessTime()
{
    if (IsUnknown(m_cache.accessed))
        updateCache();
    return m_cache.accessed;
}

void File::getFileTimes(Time& modified, Time& created, Time& accessed)
{
    if (IsUnknown(m_cache.modified) || IsUnknown(m_cache.accessed) || IsUnknown(m_cache.created))
        updateCache();
    modified = m_cache.modified;
    created = m_cache.created;
    accessed = m_cache.accessed;
}

bool File::parentDirectoryExists() const
{
    File const parent = getParentDirectory();
    if (isMTP())
        return parent.m_resolved;
    return parent.exists();
}

// The identifier comes from the device and inode numbers and not from the path, so two paths to
// one inode give the same UUID. The device must stay first, or the values would change. Without an
// identity the default UUID is returned.
UUID File::getUUID() const
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    if (m_path.isEmpty() || !Platform::FileIdentity(m_path.c_str(), device, inode))
        return UUID();
    return UUID()
        .appendUUID(static_cast<unsigned long long>(device))
        .appendUUID(static_cast<unsigned long long>(inode));
}

// Drives and devices ----------------------------------------------------------------------------

Buffer<File> File::SystemDrives()
{
    Buffer<File> drives;
    drives.add(File(PathSepS));
    return drives;
}

String File::getDriveDescription() const
{
    // No volume labels here: the root of the path stands for its drive.
    String root = getPath(DRIVE);
    // "C:/a" gives "C:/", and a path without a drive gives "/".
    root.append(PathSepS);
    return root;
}

FileBuffer File::MTPDevices()
{
    return FileBuffer();
}

// No device is searched: the answer is the flag set by the constructor with a device path or
// carried over from another File. If it is not set, the leftover working path is emptied.
bool File::resolveMTPPath()
{
    if (m_resolved)
        return true;
    m_working_path = String();
    return false;
}

// Sorting ----------------------------------------------------------------------------------------

bool File::typeSort(File const& a, File const& b)
{
    String const ea = a.getPath(EXTENSION);
    String const eb = b.getPath(EXTENSION);
    if (ea != eb)
        return ea < eb;
    String const na = a.getPath(NAME);
    String const nb = b.getPath(NAME);
    if (na != nb)
        return na < nb;
    // With equal extension and name the full path decides, so files of one name in different
    // folders still have a fixed order.
    return a.m_path < b.m_path;
}

bool File::nameSort(File const& a, File const& b)
{
    // A path that ends in a separator has neither name nor extension, so folders are ordered among
    // themselves by their paths.
    String const na = a.getPath(NAME | EXTENSION);
    String const nb = b.getPath(NAME | EXTENSION);
    if (na != nb)
        return na < nb;
    return a.m_path < b.m_path;
}

namespace
{
template <class Getter> bool SortByTime(File const& a, File const& b, Getter time)
{
    bool const a_exists = a.exists();
    bool const b_exists = b.exists();
    // Missing files sort before existing ones, and two missing files count as equal, which keeps
    // the ordering valid for a sort.
    if (a_exists != b_exists)
        return !a_exists;
    if (!a_exists)
        return false;
    // The cache is filled as a side effect, as the time getters do for any caller.
    Time const ta = time(const_cast<File&>(a));
    Time const tb = time(const_cast<File&>(b));
    // The operands are reversed to put the newest file first.
    return tb < ta;
}
} // namespace

bool File::accessSort(File const& a, File const& b)
{
    return SortByTime(a, b, [](File& f) { return f.getAccessTime(); });
}

bool File::createSort(File const& a, File const& b)
{
    return SortByTime(a, b, [](File& f) { return f.getCreationTime(); });
}
} // namespace KALTO
