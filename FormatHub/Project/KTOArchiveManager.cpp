/*
 * Packs files and folders into a stream of compressed records and unpacks such a stream into a
 * folder. The overloads that take a path open and close a BinaryFile around those that take an
 * open one, and these hand over to the recursive WriteList and PullList. Both walk the same record
 * order, so a change to one side must be matched in the other. When pulling, a name passes
 * CheckedName and the link test before anything is made on disk for it, and file bytes go through
 * WriteReplacing. The recursion levels share the BinaryFile's position and, when pulling, one
 * result buffer.
 */
#include "FormatHub/Project/KTOArchiveManager.h"

#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Project/KTOFactory.h"

#include <cstdio>
#include <string>
#include <vector>

namespace KALTO
{
namespace
{
// Cannot clash with an entry: without its slash the name is ".", which CheckedName rejects.
// PullList therefore has to compare with the marker before it checks the name.
String const end_marker("./");

bool IsLink(String const& path)
{
    Platform::FileStatus status;
    return Platform::QueryFile(path.c_str(), status, false) == 0 && status.is_symlink;
}

/// A name from an archive: one component, optionally followed by one folder marker. Sets `folder` for a
/// name with the marker and returns the bare component; throws INVALID_FILE for anything else.
String CheckedName(String const& name, File const& archive, bool& folder)
{
    // "textures\" gives folder = true and the bare name "textures"; "a/b\" leaves "a/b", which the
    // loop then refuses for its slash.
    folder = !name.isEmpty() && File::isPathSep(name[name.size() - 1]);
    String const bare = folder ? name.substr(0, name.size() - 1) : name;
    // The limit of 255 includes the marker, so a folder's bare name has at most 254 bytes.
    bool valid = !bare.isEmpty() && bare != "." && bare != ".." && name.size() <= 255;
    for (unsigned i = 0; valid && i < bare.size(); ++i)
    {
        // Without the cast, bytes from 128 up are negative where char is signed and would fail the
        // test against 32, refusing UTF-8 names.
        unsigned char const c = static_cast<unsigned char>(bare[i]);
        valid = c >= 32 && c != '/' && c != '\\' && c != ':';
    }
    if (!valid)
        throw FileException(archive, FileException::INVALID_FILE);
    return bare;
}

/// Writes the bytes beside the target and renames them over it, so a failure leaves no partial file.
void WriteReplacing(String const& target, void const* data, std::uint64_t size)
{
    std::string const temporary = Platform::TemporaryNameBeside(target.c_str());
    int error = 0;
    std::FILE* stream = Platform::CreateExclusiveStream(temporary.c_str(), "wb", target.c_str(), error);
    if (stream == nullptr)
        throw FileException(File(target), FileException::FILE_CREATION_FAILED);
    bool ok = size == 0 || std::fwrite(data, 1, size, stream) == size;
    // The close stands first so that it also runs after a failed write; with the operands swapped,
    // the stream would stay open.
    ok = Platform::CloseStreamDurably(stream) == 0 && ok;
    if (!ok || Platform::RenameEntry(temporary.c_str(), target.c_str()) != 0)
    {
        Platform::RemoveEntry(temporary.c_str());
        throw FileException(File(target), FileException::FILE_CREATION_FAILED);
    }
}

// PullList joins folder and name by plain concatenation and relies on this separator.
String WithSeparator(String path)
{
    if (path.isEmpty() || !File::isPathSep(path[path.size() - 1]))
        path.append('/');
    return path;
}
} // namespace

FileFormat KTOArchiveManager::ArchiveFormat()
{
    FileFormat format(UUID::CreateUUID("archive_format"));
    format.name =
        TranslatedString(Translator::DefaultLabel(String("KALTO File Template")), String("KALTO File Template"));
    format.extension = ".lkto";
    format.read_supported = true;
    format.write_supported = true;
    format.uses_template = false;
    return format;
}

void KTOArchiveManager::AddFilesToArchive(Buffer<File> const& files, File& archive, CompressionMode mode)
{
    if (files.isEmpty())
        return;
    // Even one file becomes an archive: a plain copy could not be pulled back.
    BinaryFile file(archive);
    // Selects the 8-byte record lengths. PullFilesFromArchive makes the same choice, and the two
    // must agree or the lengths would be misread.
    file.setUseLargeCompression(true);
    file.open(false, true);
    try
    {
        AddFilesToArchive(files, file, mode);
        file.close();
    }
    catch (...)
    {
        file.discard();
        throw;
    }
}

void KTOArchiveManager::AddFilesToArchive(Buffer<File> const& files, BinaryFile& file, CompressionMode mode)
{
    WriteList(files, file, mode, 0);
}

void KTOArchiveManager::WriteList(Buffer<File> const& files, BinaryFile& file, CompressionMode mode, unsigned depth)
{
    for (File entry : files)
    {
        String path = entry.getPath();
        bool const folder = Platform::IsFolder(path.c_str());
        if (folder)
        {
            // Links to folders are not followed: they could lead anywhere, or round in a circle.
            while (path.size() > 1 && File::isPathSep(path[path.size() - 1]))
                path = path.substr(0, path.size() - 1);
            // Trailing separators are gone by now, because a path ending in one would be resolved
            // to the folder behind the link. Skipping comes before the name is written, so the
            // list stays well formed. A folder at depth 63 is still stored with its content at
            // depth 64, the deepest that PullList accepts.
            if (IsLink(path) || depth >= MaxNesting)
                continue;
            String name = path.substr(path.lastIndexOf('/') == 0xFFFFFFFFu ? 0 : path.lastIndexOf('/') + 1);
            name.append('\\');
            file.writeCompressed(name, CompressionMode::NO_COMPRESSION);
            std::vector<Platform::DirectoryEntry> children;
            if (Platform::ListFolder(path.c_str(), children, true) != 0)
                throw FileException(entry, FileException::FILE_NOT_OPEN);
            Buffer<File> inner;
            for (Platform::DirectoryEntry const& child : children)
                inner.add(File(path + "/" + String(child.name.c_str())));
            // The nested call writes the folder's own end marker, after which this loop goes on
            // with the next sibling.
            WriteList(inner, file, mode, depth + 1);
        }
        else
        {
            file.writeCompressed(entry.getPath(File::NAME | File::EXTENSION), CompressionMode::NO_COMPRESSION);
            // A missing file is noticed after its name record is written, so a caller that passes
            // its own BinaryFile has to discard the output, as the path overload does.
            if (!entry.exists())
                throw FileException(entry, FileException::FILE_DOES_NOT_EXIST);
            file.writeCompressed(entry.getData(), mode);
        }
    }
    file.writeCompressed(end_marker, CompressionMode::NO_COMPRESSION);
}

Buffer<File> KTOArchiveManager::PullFilesFromArchive(File const& folder, File archive)
{
    BinaryFile file(archive);
    file.setUseLargeCompression(true);
    file.open(true, false);
    if (file.fileSize() >= 8 && file.read<std::uint64_t>() == KTOFactory::check_value)
    {
        // A project file stands where an archive was expected: it is the one file of the set.
        file.close();
        File target(WithSeparator(folder.getPath()) + archive.getPath(File::NAME) + ".kto");
        if (IsLink(target.getPath()))
            throw FileException(archive, FileException::INVALID_FILE);
        folder.create(false);
        Buffer<unsigned char> const bytes = archive.getData();
        WriteReplacing(target.getPath(), bytes.data(), bytes.size());
        return Buffer<File>{target};
    }
    // The peek moved the position by eight bytes; the list starts at 0.
    file.seek(0);
    Buffer<File> result = PullFilesFromArchive(folder, file);
    file.close();
    return result;
}

Buffer<File> KTOArchiveManager::PullFilesFromArchive(File const& folder, BinaryFile& file)
{
    Buffer<File> result;
    PullList(WithSeparator(folder.getPath()), file, result, 0);
    return result;
}

void KTOArchiveManager::PullList(String const& folder, BinaryFile& file, Buffer<File>& result, unsigned depth)
{
    if (depth > MaxNesting)
        throw FileException(file.file(), FileException::INVALID_FILE);
    if (depth == 0)
        File(folder).create(false);
    while (true)
    {
        String name;
        bool defer = false;
        file.readCompressed(name, defer);
        if (name == end_marker)
            return;
        bool is_folder = false;
        String const bare = CheckedName(name, file.file(), is_folder);
        String const path = folder + bare;
        // Tested on every level, so no component below the top folder can redirect the write
        // elsewhere.
        if (IsLink(path))
            throw FileException(file.file(), FileException::INVALID_FILE);
        if (is_folder)
        {
            String const inner = path + "/";
            if (Platform::MakeFolder(path.c_str()) != 0 || !Platform::IsFolder(path.c_str()))
                throw FileException(File(inner), FileException::FILE_CREATION_FAILED);
            PullList(inner, file, result, depth + 1);
            result.add(File(inner));
        }
        else
        {
            Buffer<std::uint8_t, std::uint64_t> bytes;
            defer = false;
            file.readCompressed(bytes, defer);
            WriteReplacing(path, bytes.data(), bytes.size());
            result.add(File(path));
        }
    }
}
} // namespace KALTO
