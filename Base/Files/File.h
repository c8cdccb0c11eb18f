#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Files/FileCachedData.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <cstdio>

namespace KALTO
{
class File;
class UUID;
/// Buffer<File>, spelled out so that File's own members can name it before File is complete.
using FileBuffer = Buffer<File, std::uint32_t, ObjectAllocator<0, std::uint32_t>>;

/// A path and what the system last learned about the object it names: size, three times and
/// flags. Paths are normalised UTF-8 with '/' as separator; Windows-written paths read too.
/// A File may hold an open stream, and a second path: the temporary file of the temporary-copy
/// modes, or the resolved path of a device path.
class File
{
  public:
    /// The modes of open(). The writing temporary modes replace the file only when it is
    /// complete, at close().
    enum OpenMode : std::uint32_t
    {
        READ_BINARY = 0,
        WRITE_BINARY = 1,
        READ_TEXT = 2,
        WRITE_TEXT = 3,
        READ_TEXT_COPY = 4,
        READ_BINARY_COPY = 5,
        WRITE_TEXT_REPLACE = 6,
        WRITE_BINARY_REPLACE = 7,
        READ_TEXT_SHARED = 8,
        NO_MODE = 9
    };

    /// Selection bits of getPath and setPath.
    enum PathPart : unsigned char
    {
        DRIVE = 1,
        DIRECTORY = 2,
        NAME = 4,
        EXTENSION = 8,
        FOLDER_NAME = 16
    };

    /// The separator of every path the system builds: "/".
    static String const PathSepS;
    /// The length limit of a path in bytes (the platform's PATH_MAX): longer paths throw.
    static constexpr unsigned int MaxPathLength = 4096;

    File();
    File(String const& path);
    File(String&& path);
    File(char const* path);
    /// A path and its resolved device path.
    File(String const& path, String const& device_path);
    File(File const& other);
    File(File&& other) noexcept;
    ~File();

    File& operator=(File const& other);
    File& operator=(File&& other) noexcept;
    File& operator=(String& path);
    void swap(File& other) noexcept;

    /// Same path text.
    bool operator==(File const& other) const { return m_path == other.m_path; }
    bool operator!=(File const& other) const { return !(*this == other); }
    /// Appends text to the path, as append().
    File& operator+=(String const& text) { return append(text); }

    String toDisplayString() const { return m_path; }
    void setFromDisplayString(String const& text);
    char const* c_str() const { return m_path.c_str(); }

    // Path parts --------------------------------------------------------------------------

    /// The parts selected by the bits of PathPart, in path order (15: the whole path).
    String getPath(unsigned char selection = 15) const;
    /// Replaces the selected parts by the text (16: the innermost folder name).
    void setPath(String const& part, unsigned char selection);
    /// Appends text to the path with no separator added.
    File& appendPath(String const& text);
    File& append(String const& text);
    File& append(char const& c);
    File getParentDirectory() const;
    String getFolderName() const;
    String relativePathTo(File const& base) const;

    /// Normalises the path in place: separators, runs of separators and bytes no name may hold.
    void removeInvalidChars();
    /// Normalises the path and recomputes the part offsets; throws FileException for a path
    /// that is too long.
    void setInternalVars();
    /// Replaces folder variables and environment references and makes the path absolute; a
    /// folder gets its trailing separator.
    void expandEnvironmentalVars();

    static bool isPathSep(char const& c) { return c == '/' || c == '\\'; }
    static bool isIDSep(char const& c) { return c == '|'; }

    /// Ends with a separator (syntactic, no disk access).
    bool isDirectory() const;
    bool isDrive() const;
    /// A device path (first byte '<').
    bool isMTP() const { return !m_path.isEmpty() && m_path[0] == '<'; }

    // Existence and cached data -------------------------------------------------------------

    static bool doesFileExist(String const& path);
    bool exists() const;
    bool cachedExist();
    bool isHidden();
    std::uint64_t fileSize();
    Time getModifiedTime();
    Time getCreationTime();
    Time getAccessTime();
    void getFileTimes(Time& modified, Time& created, Time& accessed);
    void updateCache();
    void updateCache(FileCachedData const& data) { m_cache = data; }
    void invalidateCache() { m_cache = FileCachedData(); }
    FileCachedData const& currentCache() const { return m_cache; }
    bool parentDirectoryExists() const;
    /// An identifier of the file that stays while it exists; unset on failure.
    UUID getUUID() const;

    // Drives and devices --------------------------------------------------------------------

    static FileBuffer SystemDrives();
    String getDriveDescription() const;
    bool resolveMTPPath();
    static FileBuffer MTPDevices();
    bool resolveNameFromMTPPath() { return false; }

    // Sorting -------------------------------------------------------------------------------

    static bool typeSort(File const& a, File const& b);
    static bool nameSort(File const& a, File const& b);
    static bool accessSort(File const& a, File const& b);
    static bool createSort(File const& a, File const& b);

    // Streams -------------------------------------------------------------------------------

    std::FILE* open(OpenMode mode, bool append = false);
    void close();
    /// Closes without completing: a temporary that was to replace the file is removed and the file stays as
    /// it was. Other streams are just closed.
    void discard() noexcept;
    bool isOpen() const { return m_stream != nullptr; }
    std::FILE* filePtr() const { return m_stream; }
    void flush();
    bool operator<<(String const& text);
    bool operator<<(Buffer<unsigned char> const& bytes);
    bool operator<<(float const& value);
    bool operator<<(double const& value);
    Buffer<unsigned char> getData();
    bool hasNullBytes(std::uint64_t count);

    // Creating, deleting, copying, moving -----------------------------------------------------

    void create(bool skip_existence_test = false) const;
    void throwIfNotExist() const;
    void deleteFile(LogPtr log = LogPtr());
    void makeReadOnly(bool read_only);
    bool updateAccessedTime();
    bool updateAccessedTime(Time time);
    bool copyTo(File const& destination, bool overwrite, LogPtr log = LogPtr()) const;
    bool moveTo(File& destination, bool overwrite, LogPtr log = LogPtr(), bool temporary_file = false);

    // Children and names --------------------------------------------------------------------

    FileBuffer getChildren() const;
    FileBuffer getChildrenMatching(Buffer<String> const& include, Buffer<String> const& exclude, bool recursive,
                                   unsigned int max) const;
    FileBuffer getChildrenMatching(Buffer<String> const& include, bool recursive, unsigned int max) const;
    FileBuffer getChildrenMatching(String const& include, bool recursive, unsigned int max) const;
    File findNonExistingSuitableName() const;
    static File TempFileFolder();
    File generateTempFile() const;

  private:
    unsigned int driveEnd() const { return m_drive_end; }
    void resetOffsets();
    /// Entries of a folder including dot-names, for operations that must take everything.
    FileBuffer getAllChildren() const;
    void closeReplacing(bool from_destructor);

    String m_path;
    FileCachedData m_cache;
    String m_working_path;
    std::FILE* m_stream = nullptr;
    unsigned char m_open_mode = NO_MODE;
    // 16-bit so every part of a path up to the platform's limit is located.
    std::uint16_t m_drive_end = 0;
    std::uint16_t m_directory_end = 0;
    std::uint16_t m_name_end = 0;
    bool m_resolved = false;
};

KALTO_RELOCATABLE(File);
} // namespace KALTO

template <> struct std::hash<KALTO::File>
{
    std::size_t operator()(KALTO::File const& file) const noexcept
    {
        return static_cast<std::size_t>(file.getPath().hash());
    }
};
