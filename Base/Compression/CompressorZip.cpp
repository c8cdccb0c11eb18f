// Zip archives through minizip: packing a file or a folder tree, unpacking every entry into a folder.
#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Platform/Random.h"
#include "Base/Text/PasswordString.h"
#include "Base/Text/Translator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace KALTO
{
namespace
{
/// Files are read and entries extracted in pieces of this size, so no size taken from a file or an
/// archive decides an allocation.
constexpr std::size_t PieceSize = 64 * 1024;
/// The level of the warnings that name skipped entries.
constexpr unsigned char WarningLevel = 50;
/// "Version made by": Unix, format version 2.0.
constexpr uLong MadeByUnix = (3u << 8) | 20u;
/// General-purpose flag bit 11: the entry's name (and comment) are UTF-8.
constexpr uLong Utf8NameFlag = 0x800;

TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

std::string ToStd(String const& text)
{
    return std::string(text.c_str(), text.size());
}

/// The plain text of a password, wiped when it is no longer needed.
class PlainPassword
{
  public:
    explicit PlainPassword(PasswordString const& password) : m_text(ToStd(password.decode())) {}
    ~PlainPassword() { wipe(); }
    PlainPassword(PlainPassword const&) = delete;
    PlainPassword& operator=(PlainPassword const&) = delete;

    /// Null for an empty password: no encryption.
    char const* text() const { return m_text.empty() ? nullptr : m_text.c_str(); }
    void wipe()
    {
        if (!m_text.empty())
            explicit_bzero(m_text.data(), m_text.size());
        m_text.clear();
    }

  private:
    std::string m_text;
};

/// Traditional PKWARE encryption, the one every zip tool reads. Done here over minizip's raw entries
/// because the minizip build at hand cannot decrypt, and encrypts with a CRC table of the wrong width.
class ZipCipher
{
  public:
    static constexpr std::size_t HeaderSize = 12;

    explicit ZipCipher(char const* password)
    {
        for (; *password; ++password)
            update(static_cast<unsigned char>(*password));
    }
    ~ZipCipher() { explicit_bzero(m_keys, sizeof m_keys); }

    void encrypt(unsigned char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            unsigned char const plain = data[i];
            data[i] = static_cast<unsigned char>(plain ^ stream());
            update(plain);
        }
    }
    void decrypt(unsigned char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            data[i] = static_cast<unsigned char>(data[i] ^ stream());
            update(data[i]);
        }
    }

  private:
    static std::uint32_t CRC(std::uint32_t crc, unsigned char byte)
    {
        return static_cast<std::uint32_t>(get_crc_table()[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
    }
    unsigned char stream() const
    {
        std::uint32_t const temp = (m_keys[2] & 0xFFFF) | 2;
        return static_cast<unsigned char>((temp * (temp ^ 1)) >> 8);
    }
    void update(unsigned char byte)
    {
        m_keys[0] = CRC(m_keys[0], byte);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
        m_keys[2] = CRC(m_keys[2], static_cast<unsigned char>(m_keys[1] >> 24));
    }

    std::uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// Packing ----------------------------------------------------------------------------------------

[[noreturn]] void ThrowFileError(File const& file, char const* message)
{
    throw FileException(file, Label(message), FileException::GENERIC_FILE_EXCEPTION);
}

/// CRC-32 of the whole file: the encryption header of an entry needs it before the data.
uLong FileCRC(File& file, std::vector<unsigned char>& piece)
{
    std::FILE* stream = file.open(File::READ_BINARY);
    uLong crc = crc32(0, Z_NULL, 0);
    std::size_t got = 0;
    while ((got = std::fread(piece.data(), 1, piece.size(), stream)) > 0)
        crc = crc32(crc, piece.data(), static_cast<uInt>(got));
    bool const failed = std::ferror(stream) != 0;
    file.close();
    if (failed)
        ThrowFileError(file, "Failed to add Data to ZIP");
    return crc;
}

/// Deflates the open file into the open raw entry, encrypting what is written when a cipher is given.
/// Returns false when zlib or minizip fail; a read error shows in the stream.
bool WriteDeflated(zipFile archive, std::FILE* stream, ZipCipher* cipher, std::vector<unsigned char>& piece, uLong& crc,
                   std::uint64_t& total)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::vector<unsigned char> output(PieceSize);
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH)
    {
        std::size_t const got = std::fread(piece.data(), 1, piece.size(), stream);
        if (got < piece.size())
            flush = Z_FINISH;
        crc = crc32(crc, piece.data(), static_cast<uInt>(got));
        total += got;
        z.next_in = piece.data();
        z.avail_in = static_cast<uInt>(got);
        do
        {
            z.next_out = output.data();
            z.avail_out = static_cast<uInt>(output.size());
            int const result = deflate(&z, flush);
            std::size_t const produced = output.size() - z.avail_out;
            if (result == Z_STREAM_ERROR)
                ok = false;
            else if (produced > 0)
            {
                if (cipher)
                    cipher->encrypt(output.data(), produced);
                ok = zipWriteInFileInZip(archive, output.data(), static_cast<unsigned int>(produced)) == ZIP_OK;
            }
        } while (ok && z.avail_out == 0);
    }
    deflateEnd(&z);
    return ok;
}

/// The target text of a link; throws for a link that cannot be read.
std::string LinkTarget(File const& link, std::string const& path)
{
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t const length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
        ThrowFileError(link, "Failed to add file to ZIP");
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

/// Writes the encryption header that starts an encrypted entry's data. It ends with the high bytes of the entry's
/// CRC, which readers check the password against.
bool WriteEncryptionHeader(zipFile archive, ZipCipher& cipher, uLong crc)
{
    unsigned char header[ZipCipher::HeaderSize];
    Platform::FillRandomBytes(header, ZipCipher::HeaderSize - 2);
    header[10] = static_cast<unsigned char>(crc >> 16);
    header[11] = static_cast<unsigned char>(crc >> 24);
    cipher.encrypt(header, sizeof header);
    return zipWriteInFileInZip(archive, header, sizeof header) == ZIP_OK;
}

/// Stores a link as a link, as Info-ZIP does: Unix mode with S_IFLNK, the target's text as the (stored)
/// data. The link is never followed, so nothing outside the packed folder gets in through it.
void AddLink(zipFile archive, File const& link, std::string const& path, String const& name,
             PasswordString const& password)
{
    std::string target = LinkTarget(link, path);
    uLong const crc = crc32(0, reinterpret_cast<Bytef const*>(target.data()), static_cast<uInt>(target.size()));
    PlainPassword plain(password);
    std::unique_ptr<ZipCipher> cipher;
    if (plain.text())
        cipher = std::make_unique<ZipCipher>(plain.text());
    plain.wipe();

    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
    std::string const entry = ToStd(name);
    bool const ascii = std::all_of(entry.begin(), entry.end(), [](char c) { return (c & 0x80) == 0; });
    uLong const flags = (cipher ? 1u : 0u) | (ascii ? 0u : Utf8NameFlag);
    if (zipOpenNewFileInZip4(archive, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1, -MAX_WBITS, 8,
                             Z_DEFAULT_STRATEGY, nullptr, 0, MadeByUnix, flags) != ZIP_OK)
        ThrowFileError(link, "Failed to add file to ZIP");
    bool ok = true;
    if (cipher)
    {
        ok = WriteEncryptionHeader(archive, *cipher, crc);
        cipher->encrypt(reinterpret_cast<unsigned char*>(target.data()), target.size());
    }
    ok = ok && (target.empty() ||
                zipWriteInFileInZip(archive, target.data(), static_cast<unsigned int>(target.size())) == ZIP_OK);
    if (zipCloseFileInZipRaw(archive, static_cast<uLong>(target.size()), crc) != ZIP_OK || !ok)
        ThrowFileError(link, "Failed to add Data to ZIP");
}

/// Adds a file; with keep_links a link is stored as a link (the files of a packed folder), else followed (a
/// file named by the caller).
void AddFile(zipFile archive, File file, String const& name, PasswordString const& password, bool keep_links)
{
    std::string link_path = ToStd(file.getPath());
    while (link_path.size() > 1 && link_path.back() == '/')
        link_path.pop_back();
    if (keep_links && Platform::IsLink(link_path.c_str()))
    {
        AddLink(archive, file, link_path, name, password);
        return;
    }
    file.invalidateCache();
    // The 32-bit interface would write a corrupt entry for a file of 4 GiB or more.
    if (file.fileSize() > 0xFFFFFFFFull)
        throw FileException(file, FileException::FILE_NOT_SUPPORTED);
    std::vector<unsigned char> piece(PieceSize);
    PlainPassword plain(password);
    // The encryption header ends with the high bytes of the CRC: it must be known before the data.
    uLong const expectedCRC = plain.text() ? FileCRC(file, piece) : 0;
    std::unique_ptr<ZipCipher> cipher;
    if (plain.text())
        cipher = std::make_unique<ZipCipher>(plain.text());
    plain.wipe();

    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    // Made on Unix: the attributes carry the file's mode, and other readers take a name flagged as UTF-8 as
    // it is (names from a DOS file system are converted from its code page by some of them).
    struct stat status;
    unsigned int const mode = ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0644;
    info.external_fa = static_cast<uLong>(S_IFREG | mode) << 16;
    std::string const entry = ToStd(name);
    // A raw entry: the deflate stream (and its encryption) is made here; bit 0 marks it encrypted. Bit 11
    // tells other readers that a name beyond ASCII is UTF-8 (without it they take it as code page 437).
    bool const ascii = std::all_of(entry.begin(), entry.end(), [](char c) { return (c & 0x80) == 0; });
    uLong const flags = (cipher ? 1u : 0u) | (ascii ? 0u : Utf8NameFlag);
    int const opened = zipOpenNewFileInZip4(archive, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                            Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                            MadeByUnix, flags);
    if (opened != ZIP_OK)
        ThrowFileError(file, "Failed to add file to ZIP");

    std::FILE* stream = nullptr;
    try
    {
        stream = file.open(File::READ_BINARY);
    }
    catch (...)
    {
        zipCloseFileInZipRaw(archive, 0, 0);
        throw;
    }
    bool ok = !cipher || WriteEncryptionHeader(archive, *cipher, expectedCRC);
    uLong crc = crc32(0, Z_NULL, 0);
    std::uint64_t total = 0;
    ok = ok && WriteDeflated(archive, stream, cipher.get(), piece, crc, total);
    ok = ok && std::ferror(stream) == 0;
    file.close();
    // A file that changed since its CRC was taken would carry a wrong check byte.
    ok = ok && (!cipher || crc == expectedCRC) && total <= 0xFFFFFFFFull;
    if (zipCloseFileInZipRaw(archive, static_cast<uLong>(total), crc) != ZIP_OK || !ok)
        ThrowFileError(file, "Failed to add Data to ZIP");
}

/// The entry name of a file of the packed folder: its path below the folder as listed, with "/" whatever
/// the platform's separator. Never resolved through links, so no name can lead out of the archive's root.
String EntryName(File const& child, File const& folder)
{
    String const& path = child.getPath();
    String const& base = folder.getPath();
    String name = path.beginsWith(base) ? path.substr(base.size()) : child.getPath(File::NAME | File::EXTENSION);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// Unpacking --------------------------------------------------------------------------------------

[[noreturn]] void ThrowZipError(char const* title, int code)
{
    TranslatedString message(String("zlib_error"), String("Error code [err]"));
    message.replace("[err]", String(code));
    throw Exception(Label(title), message, true);
}

/// Closes the archive however the unpacking ends.
struct OpenArchive
{
    unzFile handle;
    ~OpenArchive() { unzClose(handle); }
};

/// The parts of an entry name (split at "/" and "\"), or false for a name that must not be written:
/// empty, absolute, beginning with a drive, holding a zero byte or a ".." step.
bool SafeEntryParts(std::string const& name, std::vector<std::string>& parts)
{
    parts.clear();
    if (name.empty() || name.find('\0') != std::string::npos || name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    std::string part;
    for (std::size_t i = 0; i <= name.size(); ++i)
    {
        if (i == name.size() || name[i] == '/' || name[i] == '\\')
        {
            if (part == "..")
                return false;
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        }
        else
            part += name[i];
    }
    return !parts.empty();
}

/// Makes the folders of the path below the destination: 0, ENOTDIR when one of them exists as anything
/// but a real folder (a link among them could lead outside the destination), or the error of mkdir.
int MakeFolders(std::string const& destination, std::vector<std::string> const& parts, std::size_t count)
{
    std::string path = destination;
    for (std::size_t i = 0; i < count; ++i)
    {
        path += parts[i];
        struct stat st;
        if (lstat(path.c_str(), &st) == 0)
        {
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
        }
        else if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
        else if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return ENOTDIR;
        path += '/';
    }
    return 0;
}

/// What ExtractEntry returns for an entry whose name the file system cannot hold.
constexpr int NameTooLong = 1;
/// What ExtractEntry returns for a link that could lead outside the destination folder.
constexpr int UnsafeLink = 2;
/// The links the kernel follows in one path before it gives up (ELOOP).
constexpr int MaxFollowedLinks = 40;

/// The steps of a link text: its parts between "/", without the empty ones and ".".
std::vector<std::string> LinkSteps(std::string const& text)
{
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (!part.empty() && part != ".")
            steps.push_back(std::move(part));
    }
    return steps;
}

/// Whether a link placed `depth` folders below the destination may point where its text says: relative,
/// and every ".." before any name, no more of them than the depth. A ".." after a name is refused
/// because the name may itself be a link, and the kernel climbs from where that one points.
bool SafeLinkTarget(std::string const& text, std::size_t depth)
{
    if (text.empty() || text.size() > PATH_MAX || text.find('\0') != std::string::npos || text[0] == '/')
        return false;
    bool descended = false;
    std::size_t up = 0;
    for (std::string const& part : LinkSteps(text))
    {
        if (part != "..")
            descended = true;
        else if (descended || ++up > depth)
            return false;
    }
    return true;
}

/// Where a link entry goes: the destination (ending in "/") and the folders below it that hold the link.
struct LinkPlace
{
    std::string const& root;
    std::vector<std::string> folder;
};

/// Follows the link text from the folder (below the destination) the way the kernel resolves it, through
/// every link that exists there now, and leaves the folder where it lands. False as soon as a step would
/// leave the destination: an absolute text, a ".." above it, or more links than the kernel follows.
bool FollowInside(std::string const& root, std::vector<std::string>& folder, std::string const& text, int& links)
{
    if (text.empty() || text[0] == '/')
        return false;
    for (std::string const& part : LinkSteps(text))
    {
        if (part == "..")
        {
            if (folder.empty())
                return false;
            folder.pop_back();
            continue;
        }
        std::string path = root;
        for (std::string const& name : folder)
            path += name + '/';
        path += part;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        {
            folder.push_back(part);
            continue;
        }
        if (++links > MaxFollowedLinks)
            return false;
        std::vector<char> buffer(PATH_MAX + 1);
        ssize_t const length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<std::size_t>(length) > PATH_MAX)
            return false;
        if (!FollowInside(root, folder, std::string(buffer.data(), static_cast<std::size_t>(length)), links))
            return false;
    }
    return true;
}

/// Turns the extracted content of a link entry (in the temporary file) into a link at the path, when it
/// stays inside: its own text by SafeLinkTarget (whatever later entries make), and every link it goes
/// through now as well. UNZ_OK, UnsafeLink or NameTooLong; throws for a link that cannot be made.
int PlaceLink(std::string const& temporary, std::string const& path, LinkPlace const& place, File const& target)
{
    std::string text;
    int const fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
    {
        std::vector<char> buffer(PATH_MAX + 1);
        ssize_t got = 0;
        while (text.size() <= PATH_MAX && (got = ::read(fd, buffer.data(), buffer.size())) > 0)
            text.append(buffer.data(), static_cast<std::size_t>(got));
        ::close(fd);
    }
    ::unlink(temporary.c_str());
    if (fd < 0 || !SafeLinkTarget(text, place.folder.size()))
        return UnsafeLink;
    std::vector<std::string> landing = place.folder;
    int links = 0;
    if (!FollowInside(place.root, landing, text, links))
        return UnsafeLink;
    std::string const link = Platform::TemporaryNameBeside(path);
    if (::symlink(text.c_str(), link.c_str()) != 0)
    {
        if (errno == ENAMETOOLONG)
            return NameTooLong;
        throw FileException(target, FileException::FILE_CREATION_FAILED);
    }
    if (int const renamed = Platform::RenameEntry(link.c_str(), path.c_str()); renamed != 0)
    {
        ::unlink(link.c_str());
        if (renamed == ENAMETOOLONG)
            return NameTooLong;
        throw FileException(target, TranslatedString(String(Platform::ErrorText(renamed).c_str())),
                            FileException::FILE_CREATION_FAILED);
    }
    return UNZ_OK;
}

/// Why an entry was not unpacked, as the warning names it.
enum class Refusal
{
    Unsafe,
    TooLong,
};

void WarnSkipped(InfoPipe* pipe, std::string const& name, Refusal why)
{
    if (pipe == nullptr)
        return;
    char const* const english = why == Refusal::TooLong
                                    ? "Skipped the archive entry \"[name]\": its name is too long for the file system."
                                    : "Skipped the archive entry \"[name]\": it could be written outside the "
                                      "destination folder.";
    TranslatedString message = Label(english);
    message.replace("[name]", String(name.c_str(), static_cast<unsigned int>(name.size())));
    pipe->addMessage(message, WarningLevel);
}

/// Writes bytes to a descriptor; 0 or errno.
int WriteAll(int fd, unsigned char const* data, std::size_t size)
{
    while (size > 0)
    {
        ssize_t const n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

/// Reads the current entry raw (decrypting and inflating here), writes it into a new temporary file
/// beside the target and renames that into place only when the whole entry came out with its size and
/// CRC. A link entry (link: where it goes) becomes a link instead.
/// Returns a minizip code (UNZ_OK on success), NameTooLong or UnsafeLink, or throws a FileException for
/// the target.
int ExtractEntry(unzFile archive, unz_file_info const& info, std::string const& path, ZipCipher* cipher,
                 std::vector<unsigned char>& piece, LinkPlace const* link)
{
    if (link && info.uncompressed_size > PATH_MAX)
        return UnsafeLink;
    int method = 0;
    int level = 0;
    int result = unzOpenCurrentFile2(archive, &method, &level, 1);
    if (result != UNZ_OK)
        return result;
    if ((method != 0 && method != Z_DEFLATED) || ((info.flag & 1) != 0) != (cipher != nullptr))
        return UNZ_BADZIPFILE;

    // The checked path itself: a File would tidy the text, and errors only name it.
    File const target(String(path.c_str(), static_cast<unsigned int>(path.size())));
    std::string const temporary = Platform::TemporaryNameBeside(path);
    int const fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        if (errno == ENAMETOOLONG)
        {
            unzCloseCurrentFile(archive);
            return NameTooLong;
        }
        throw FileException(target, FileException::FILE_CREATION_FAILED);
    }

    z_stream z;
    std::memset(&z, 0, sizeof z);
    bool const inflating = method == Z_DEFLATED;
    if (inflating && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        result = UNZ_INTERNALERROR;
    std::vector<unsigned char> output(PieceSize);
    unsigned char header[ZipCipher::HeaderSize];
    std::size_t headerFill = cipher ? 0 : ZipCipher::HeaderSize;
    uLong crc = crc32(0, Z_NULL, 0);
    std::uint64_t written = 0;
    bool ended = !inflating;
    int error = 0;
    while (result == UNZ_OK && error == 0)
    {
        int const read = unzReadCurrentFile(archive, piece.data(), static_cast<unsigned int>(piece.size()));
        if (read < 0)
            result = read;
        if (read <= 0)
            break;
        unsigned char* data = piece.data();
        std::size_t size = static_cast<std::size_t>(read);
        if (cipher)
            cipher->decrypt(data, size);
        if (headerFill < ZipCipher::HeaderSize)
        {
            std::size_t const take = std::min(size, ZipCipher::HeaderSize - headerFill);
            std::memcpy(header + headerFill, data, take);
            headerFill += take;
            data += take;
            size -= take;
            // The check byte: the CRC's high byte, or the time's when sizes follow the data.
            unsigned char const check =
                static_cast<unsigned char>((info.flag & 8) ? info.dosDate >> 8 : info.crc >> 24);
            if (headerFill == ZipCipher::HeaderSize && header[11] != check)
                result = UNZ_CRCERROR;
        }
        if (!inflating)
        {
            crc = crc32(crc, data, static_cast<uInt>(size));
            written += size;
            error = WriteAll(fd, data, size);
            continue;
        }
        z.next_in = data;
        z.avail_in = static_cast<uInt>(size);
        while (result == UNZ_OK && error == 0 && !ended && (z.avail_in > 0 || z.avail_out == 0))
        {
            z.next_out = output.data();
            z.avail_out = static_cast<uInt>(output.size());
            int const inflated = inflate(&z, Z_NO_FLUSH);
            if (inflated != Z_OK && inflated != Z_STREAM_END && inflated != Z_BUF_ERROR)
                result = UNZ_CRCERROR;
            std::size_t const produced = output.size() - z.avail_out;
            crc = crc32(crc, output.data(), static_cast<uInt>(produced));
            written += produced;
            error = WriteAll(fd, output.data(), produced);
            ended = inflated == Z_STREAM_END;
            if (inflated == Z_BUF_ERROR)
                break;
        }
    }
    if (inflating)
        inflateEnd(&z);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (result == UNZ_OK && error == 0)
    {
        result = unzCloseCurrentFile(archive);
        // A wrong password may pass the check byte: only the CRC of the whole content tells.
        if (result == UNZ_OK &&
            (!ended || headerFill < ZipCipher::HeaderSize || written != info.uncompressed_size || crc != info.crc))
            result = UNZ_CRCERROR;
    }
    if (result != UNZ_OK || error != 0)
    {
        ::unlink(temporary.c_str());
        if (error != 0)
            throw FileException(target, TranslatedString(String(Platform::ErrorText(error).c_str())),
                                FileException::GENERIC_FILE_EXCEPTION);
        return result;
    }
    if (link)
        return PlaceLink(temporary, path, *link, target);
    if (int const renamed = Platform::RenameEntry(temporary.c_str(), path.c_str()); renamed != 0)
    {
        ::unlink(temporary.c_str());
        if (renamed == ENAMETOOLONG)
            return NameTooLong;
        throw FileException(target, TranslatedString(String(Platform::ErrorText(renamed).c_str())),
                            FileException::FILE_CREATION_FAILED);
    }
    return UNZ_OK;
}
} // namespace

int Compressor::ZLibCompressFile(File source, File archiveFile, PasswordString const& password,
                                 std::function<bool(File const&)> const& keep)
{
    archiveFile.getParentDirectory().create();
    std::string const target = ToStd(archiveFile.getPath());

    // Listed before the temporary archive exists, so neither archive can become an entry of itself.
    Buffer<File> files;
    Buffer<String> names;
    bool const folder = source.isDirectory();
    if (folder)
    {
        Buffer<File> const children = source.getChildrenMatching(String("*"), true, 4294967294u);
        for (File const& child : children)
        {
            if (child.isDirectory() || child == archiveFile || (keep && !keep(child)))
                continue;
            files.add(child);
            names.add(EntryName(child, source));
        }
    }
    else
    {
        files.add(source);
        names.add(source.getPath(File::NAME | File::EXTENSION));
    }

    // Written beside the target and renamed over it when complete: a failure keeps the old archive.
    std::string const temporary = Platform::TemporaryNameBeside(target);
    int error = 0;
    std::FILE* reserved = Platform::CreateExclusiveStream(temporary.c_str(), "wb", target.c_str(), error);
    if (reserved == nullptr)
        ThrowFileError(archiveFile, "Could not open");
    std::fclose(reserved);
    ::zipFile archive = zipOpen(temporary.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr)
    {
        ::unlink(temporary.c_str());
        ThrowFileError(archiveFile, "Could not open");
    }
    try
    {
        for (unsigned int i = 0; i < files.size(); ++i)
            AddFile(archive, files[i], names[i], password, folder);
    }
    catch (...)
    {
        zipClose(archive, nullptr);
        ::unlink(temporary.c_str());
        throw;
    }
    if (zipClose(archive, nullptr) != ZIP_OK)
    {
        ::unlink(temporary.c_str());
        ThrowFileError(archiveFile, "Could not open");
    }
    // zipClose has closed the stream; sync the finished archive before it replaces the old one.
    int const fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    error = fd < 0 ? errno : Platform::SyncDescriptor(fd);
    if (fd >= 0)
        ::close(fd);
    if (error == 0)
        error = Platform::RenameEntry(temporary.c_str(), target.c_str());
    if (error != 0)
    {
        ::unlink(temporary.c_str());
        throw FileException(archiveFile, TranslatedString(String(Platform::ErrorText(error).c_str())),
                            FileException::GENERIC_FILE_EXCEPTION);
    }
    Platform::SyncParentFolder(target.c_str());
    return 0;
}

int Compressor::ZLibDecompressFile(File archiveFile, File destination, PasswordString const& password, InfoPipe* pipe)
{
    unzFile handle = unzOpen(archiveFile.c_str());
    if (handle == nullptr)
        return -1;
    OpenArchive archive{handle};
    unz_global_info global;
    if (unzGetGlobalInfo(handle, &global) != UNZ_OK)
    {
        std::fputs("could not read file global info\n", stdout);
        return -1;
    }
    PlainPassword plain(password);

    std::string root = ToStd(destination.getPath());
    if (root.empty() || root.back() != '/')
        root += '/';
    File(String(root.c_str(), static_cast<unsigned int>(root.size()))).create();
    std::string const normalRoot = Platform::AbsolutePath(root);
    std::vector<unsigned char> piece(PieceSize);
    std::vector<std::string> parts;
    int skipped = 0;
    for (uLong i = 0; i < global.number_entry; ++i)
    {
        unz_file_info info;
        int result = unzGetCurrentFileInfo(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (result != UNZ_OK)
            ThrowZipError("Could not read file info", result);
        // The whole name, however long (the format limits it to 65535 bytes). Names flagged as UTF-8 and
        // names without the flag are both taken byte for byte.
        std::string name(info.size_filename, '\0');
        if (!name.empty())
            result = unzGetCurrentFileInfo(handle, &info, name.data(), info.size_filename, nullptr, 0, nullptr, 0);
        if (result != UNZ_OK)
            ThrowZipError("Could not read file info", result);

        bool const isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
        bool safe = SafeEntryParts(name, parts);
        std::string relative;
        for (std::size_t p = 0; p < parts.size(); ++p)
            relative += (p ? "/" : "") + parts[p];
        std::string const path = root + relative;
        bool tooLong = safe && (path.size() >= File::MaxPathLength ||
                                std::any_of(parts.begin(), parts.end(),
                                            [](std::string const& part) { return part.size() > NAME_MAX; }));
        safe = safe && !tooLong;
        if (safe)
        {
            std::string const normal = Platform::AbsolutePath(path);
            safe = normal.size() > normalRoot.size() && normal.compare(0, normalRoot.size(), normalRoot) == 0;
        }
        if (safe)
        {
            int const made = MakeFolders(root, parts, isFolder ? parts.size() : parts.size() - 1);
            tooLong = made == ENAMETOOLONG;
            safe = made == 0;
        }
        if (safe && !isFolder)
        {
            std::unique_ptr<ZipCipher> cipher;
            if (info.flag & 1)
            {
                // An encrypted entry cannot be read without a password.
                if (!plain.text())
                    ThrowZipError("Could not read file info", UNZ_PARAMERROR);
                cipher = std::make_unique<ZipCipher>(plain.text());
            }
            // Made on Unix with the link type: a link, written as one when it stays inside.
            bool const isLink = (info.version >> 8) == 3 && S_ISLNK(static_cast<mode_t>(info.external_fa >> 16));
            LinkPlace const place{root, std::vector<std::string>(parts.begin(), parts.end() - 1)};
            result = ExtractEntry(handle, info, path, cipher.get(), piece, isLink ? &place : nullptr);
            if (result == NameTooLong)
            {
                safe = false;
                tooLong = true;
            }
            else if (result == UnsafeLink)
                safe = false;
            else if (result != UNZ_OK)
                ThrowZipError("Could not Read Content", result);
        }
        if (!safe)
        {
            // The others are unpacked all the same; the caller learns that this one is missing.
            WarnSkipped(pipe, name, tooLong ? Refusal::TooLong : Refusal::Unsafe);
            ++skipped;
        }
        if (i + 1 < global.number_entry)
        {
            result = unzGoToNextFile(handle);
            if (result != UNZ_OK)
                ThrowZipError("Cound not read next file", result);
        }
    }
    return skipped;
}
} // namespace KALTO
