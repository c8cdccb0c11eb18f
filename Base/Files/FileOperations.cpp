// The members of File that act on the disk: streams, creation, deletion, copies, moves and listings.
#include "Base/Application/FileResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Files/FileErrorTexts.h"
#include "Base/Files/KALTOWIN32LogView.h"
#include "Base/Platform/CopyEngine.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

#include <cerrno>
#include <string>
#include <vector>

namespace KALTO
{
namespace
{
// The length is passed explicitly and narrowed to String's 32-bit count.
String ToString(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

// Copies by count, so the result has the same number of bytes as the String, whatever they are.
std::string ToStd(String const& text)
{
    return std::string(text.c_str(), text.size());
}

// The largest file read whole into memory: byte counts are 32-bit.
constexpr std::uint64_t MaxWholeRead = 0xFFFFFFFFull;

// In these modes m_working_path names a private copy that is read in place of the file and has to
// be removed when the stream ends.
bool IsTemporaryReadMode(unsigned char mode)
{
    return mode == File::READ_TEXT_COPY || mode == File::READ_BINARY_COPY;
}

// open, close and discard all branch on this test. A new replacing mode has to be added here, or
// close would leave its temporary behind and the target unchanged.
bool IsReplaceMode(unsigned char mode)
{
    return mode == File::WRITE_TEXT_REPLACE || mode == File::WRITE_BINARY_REPLACE;
}

// Nests the engine's text in the sentence: code 0x8027000B reads "File could not be copied:
// Existing destination file with same name as folder". The exception names the destination, not
// the source.
[[noreturn]] void ThrowCopyFailure(File const& destination, std::uint32_t code)
{
    TranslatedString message = FileText("can_not_copy_error", "File could not be copied: [exception]");
    message.replace(String("[exception]"), CopyErrorText(code));
    throw FileException(destination, message, FileException::GENERIC_FILE_EXCEPTION);
}

/// A move that is refused before anything moved, named as a copy failure of the same kind.
[[noreturn]] void ThrowMoveFailure(File const& destination, std::uint32_t code)
{
    TranslatedString message = FileText("can_not_move_error", "File could not be moved: [exception]");
    message.replace(String("[exception]"), CopyErrorText(code));
    throw FileException(destination, message, FileException::GENERIC_FILE_EXCEPTION);
}

/// Whether the resolved path lies strictly below the resolved folder.
bool IsBelow(std::string const& path, std::string const& folder)
{
    // The root already ends in the separator, so the test below would look for a second one: for
    // "/a" the byte at index 1 is 'a'.
    if (folder == "/")
        return path.size() > 1;
    // The separator test keeps "/data/ab" from counting as below "/data/a". Equal paths fail the
    // length test, so a folder is not below itself.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

/// Why merging the tree at `from` into the existing folder `to` must not start: a folder of the tree whose
/// place in the target is a link (the merge would write wherever it points) or a file, or a file whose place
/// is a folder. Success when every child can go. Checked whole before anything moves, so a refused merge
/// leaves both trees as they were.
std::uint32_t MergeBlocker(std::string const& from, std::string const& to)
{
    std::vector<Platform::DirectoryEntry> entries;
    // Dot-names are included, because moveTo takes them along as well.
    Platform::ListFolder(from.c_str(), entries, true);
    for (auto const& entry : entries)
    {
        std::string const target = to + "/" + entry.name;
        Platform::FileStatus status;
        // Nothing was found in that place, so this child cannot collide and its subtree needs no
        // visit.
        if (Platform::QueryFile(target.c_str(), status, false) != 0)
            continue;
        if (entry.status.is_directory)
        {
            // The status describes the entry itself and not a link's target, which is why a link
            // to a folder is caught here.
            if (status.is_symlink || !status.is_directory)
                return Platform::CopyEngine::FolderOntoFile;
            // Real folders on both sides are merged, so the test goes one level deeper. The first
            // blocker found ends the whole walk.
            if (std::uint32_t const code = MergeBlocker(from + "/" + entry.name, target))
                return code;
        }
        else if (status.is_directory)
            return Platform::CopyEngine::FileOntoFolder;
    }
    // A file meeting an existing file is no blocker; whether it is replaced is decided by the
    // overwrite flag of the move or by the copy.
    return Platform::CopyEngine::Success;
}

// A folder that cannot be listed counts as not empty, which sends moveTo to the merge instead of a
// rename. Hidden entries count as content.
bool IsEmptyFolder(std::string const& path)
{
    std::vector<Platform::DirectoryEntry> entries;
    return Platform::ListFolder(path.c_str(), entries, true) == 0 && entries.empty();
}

// The paths go in untranslated. A text may use just one of the placeholders, as the message for
// moving a temporary file does with [file_b].
TranslatedString PathMessage(char const* id, char const* english, File const& a, File const& b)
{
    TranslatedString message = FileText(id, english);
    message.replace(String("[file_a]"), Untranslated(a.getPath()));
    message.replace(String("[file_b]"), Untranslated(b.getPath()));
    return message;
}

std::string PathWithoutTrailingSeparator(String const& path)
{
    std::string text = ToStd(path);
    // Stops at one character so that the root stays "/"; "/a/b//" becomes "/a/b". Without this a
    // query of "/a/link/" would look through the link at the folder behind it.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}
} // namespace

// Streams ----------------------------------------------------------------------------------------

std::FILE* File::open(OpenMode mode, bool append)
{
    if (mode == WRITE_BINARY || mode == WRITE_TEXT || IsReplaceMode(mode))
    {
        // Writing creates missing folders on the way. An empty parent path names no folder, so
        // there is nothing to create.
        File const parent = getParentDirectory();
        if (!parent.m_path.isEmpty() && !parent.exists())
            parent.create(false);
    }
    if (m_stream != nullptr)
        throw FileException(*this, FileException::FILE_ALREADY_OPEN);
    // Tested first so that a missing file gets its own exception kind. The copying read modes get
    // the same exception from copyTo.
    if ((mode == READ_BINARY || mode == READ_TEXT || mode == READ_TEXT_SHARED) && !exists())
        throw FileException(*this, FileException::FILE_DOES_NOT_EXIST);

    int error = 0;
    std::FILE* stream = nullptr;
    std::string const path = ToStd(m_path);
    if (append)
    {
        // Appending is defined for the writing modes alone. A reading mode falls through with no
        // stream and error 0, and ends in FILE_CREATION_FAILED below.
        if (mode == WRITE_BINARY || mode == WRITE_TEXT)
            stream = Platform::OpenStream(path.c_str(), mode == WRITE_BINARY ? "ab+" : "a+", error);
        else if (IsReplaceMode(mode))
        {
            // The new bytes go behind a copy of the old content, which replaces the file at close.
            throwIfNotExist();
            // Placed in the target's own folder so that the rename in close stays on one file
            // system, where it can replace the file in a single step.
            std::string const temporary = Platform::TemporaryNameBeside(path);
            // The engine takes the target folder and the new name separately, so the name is cut
            // from the temporary path again.
            std::uint32_t const code =
                Platform::CopyEngine::Copy(path, ToStd(getParentDirectory().m_path),
                                           ToStd(File(ToString(temporary)).getPath(NAME | EXTENSION)), nullptr);
            if (code != Platform::CopyEngine::Success)
                ThrowCopyFailure(File(ToString(temporary)), code);
            m_working_path = ToString(temporary);
            // An append mode, so every write lands behind the copied content.
            stream = Platform::OpenStream(temporary.c_str(), mode == WRITE_BINARY_REPLACE ? "ab+" : "a+", error);
            if (stream == nullptr)
                Platform::RemoveEntry(temporary.c_str());
        }
    }
    else
    {
        switch (mode)
        {
        case READ_BINARY:
            stream = Platform::OpenStream(path.c_str(), "rb", error);
            break;
        case WRITE_BINARY:
            stream = Platform::OpenStream(path.c_str(), "wb", error);
            break;
        case READ_TEXT:
        case READ_TEXT_SHARED:
            stream = Platform::OpenStream(path.c_str(), "r", error);
            break;
        case WRITE_TEXT:
            stream = Platform::OpenStream(path.c_str(), "w", error);
            break;
        case READ_TEXT_COPY:
        case READ_BINARY_COPY:
        {
            // A private copy, so the real file is not held open while it is read.
            File const temporary = generateTempFile();
            // Remembered for close and discard, which remove the copy.
            m_working_path = temporary.m_path;
            copyTo(temporary, true);
            stream = Platform::OpenStream(temporary.c_str(), mode == READ_TEXT_COPY ? "r" : "rb", error);
            if (stream == nullptr)
                Platform::RemoveEntry(temporary.c_str());
            break;
        }
        case WRITE_TEXT_REPLACE:
        case WRITE_BINARY_REPLACE:
        {
            std::string const temporary = Platform::TemporaryNameBeside(path);
            // The target is not touched here. The stream starts empty under the temporary name,
            // and readers of the real path go on seeing the old content until close renames it.
            m_working_path = ToString(temporary);
            stream = Platform::CreateExclusiveStream(temporary.c_str(), mode == WRITE_TEXT_REPLACE ? "w" : "wb",
                                                     path.c_str(), error);
            break;
        }
        default:
            break;
        }
    }
    // Decides what close and discard do later. Both return at once while m_stream is null, so the
    // mode left by a failed open has no effect.
    m_open_mode = static_cast<unsigned char>(mode);
    if (stream == nullptr)
    {
        // Returns when error is 0, so the throw after it covers failures that came without a
        // number.
        ThrowOnErrorNumber(*this, error);
        throw FileException(*this, FileException::FILE_CREATION_FAILED);
    }
    m_stream = stream;
    return stream;
}

// In the replacing modes this is the step that makes the new content visible, and it can throw.
// Until the rename succeeds the file under the real path is the old one.
void File::close()
{
    if (m_stream == nullptr)
        return;
    std::FILE* const stream = m_stream;
    // Cleared before anything can throw, so the File counts as closed even after a failure and a
    // second close does nothing.
    m_stream = nullptr;
    if (IsReplaceMode(m_open_mode))
    {
        std::string const temporary = ToStd(m_working_path);
        m_working_path = String();
        // The bytes have to reach the disk before the name points to them; otherwise a power loss
        // after the rename could leave an incomplete file under the real path.
        int error = Platform::CloseStreamDurably(stream);
        if (error == 0)
            error = Platform::RenameEntry(temporary.c_str(), m_path.c_str());
        if (error != 0)
        {
            // The original stays as it was.
            Platform::RemoveEntry(temporary.c_str());
            // Thrown after the temporary has been removed, so a failed close leaves no stray file
            // name recorded in the File.
            ThrowOnErrorNumber(*this, error);
        }
        // Makes the rename itself lasting. Its error is held back until the cache is renewed,
        // because the file has already been replaced by then.
        error = Platform::SyncParentFolder(m_path.c_str());
        // The old size no longer applies, so the record goes back to unknown and takes just the
        // two times that are known from this moment.
        m_cache = FileCachedData();
        m_cache.modified = m_cache.accessed = Time::SystemTime();
        ThrowOnErrorNumber(*this, error);
        return;
    }
    std::fclose(stream);
    if (IsTemporaryReadMode(m_open_mode))
    {
        Platform::RemoveEntry(m_working_path.c_str());
        m_cache.accessed = Time::SystemTime();
    }
}

// For the plain writing modes nothing is undone: their bytes went straight to the file. Being
// noexcept, it also suits cleanup while another exception is under way.
void File::discard() noexcept
{
    if (m_stream == nullptr)
        return;
    std::fclose(m_stream);
    m_stream = nullptr;
    if (IsTemporaryReadMode(m_open_mode))
        Platform::RemoveEntry(m_working_path.c_str());
    else if (IsReplaceMode(m_open_mode))
    {
        Platform::RemoveEntry(m_working_path.c_str());
        m_working_path = String();
    }
}

// The flag chooses whether a failed close reaches the caller or ends here.
void File::closeReplacing(bool from_destructor)
{
    if (!from_destructor)
    {
        close();
        return;
    }
    try
    {
        close();
    }
    catch (Exception const&)
    {
        // A destructor cannot throw: the original file is kept, and the exception has already
        // written what happened to the debugger output.
    }
}

void File::flush()
{
    if (m_stream != nullptr)
        std::fflush(m_stream);
}

// Writes the bytes of the text without a terminator or line end. True means the stream accepted
// all of them; they may still sit in its buffer until flush or close.
bool File::operator<<(String const& text)
{
    if (m_stream == nullptr)
        return false;
    return std::fwrite(text.c_str(), 1, text.size(), m_stream) == text.size();
}

bool File::operator<<(Buffer<unsigned char> const& bytes)
{
    if (m_stream == nullptr)
        return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), m_stream) == bytes.size();
}

// Writes the value's bytes as they lie in memory, not as digits, so a reader needs the same byte
// order and floating-point format.
bool File::operator<<(float const& value)
{
    return m_stream != nullptr && std::fwrite(&value, sizeof value, 1, m_stream) == 1;
}

bool File::operator<<(double const& value)
{
    return m_stream != nullptr && std::fwrite(&value, sizeof value, 1, m_stream) == 1;
}

// Opens and closes the stream itself, so it throws if this File is already open. An empty file, or
// one whose size is unknown, gives an empty buffer.
Buffer<unsigned char> File::getData()
{
    open(READ_BINARY);
    std::uint64_t const size = fileSize();
    // A size of 4294967295 bytes still passes and one byte more is refused. The stream is closed
    // first so that the exception does not leave the File open.
    if (size != FileCachedData::Unknown && size > MaxWholeRead)
    {
        close();
        throw FileException(*this, FileException::FILE_NOT_SUPPORTED);
    }
    Buffer<unsigned char> data;
    if (size != FileCachedData::Unknown && size > 0)
    {
        data.setSize(static_cast<unsigned int>(size));
        std::size_t const got = std::fread(data.data(), 1, data.size(), m_stream);
        // Cut to what was really read: if the file shrank from 100 to 60 bytes after its size was
        // taken, the buffer ends with 60.
        data.setSize(static_cast<unsigned int>(got));
    }
    close();
    return data;
}

// Looks at no more than the first count bytes and stops at the first zero byte. With an unknown
// size nothing is read and the answer is false.
bool File::hasNullBytes(std::uint64_t count)
{
    open(READ_BINARY);
    std::uint64_t const size = fileSize();
    std::uint64_t remaining = std::min(count, size == FileCachedData::Unknown ? 0 : size);
    bool found = false;
    unsigned char block[65536];
    while (remaining > 0 && !found)
    {
        // For 100000 bytes the loop reads 65536 and then 34464.
        std::size_t const want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, sizeof block));
        std::size_t const got = std::fread(block, 1, want, m_stream);
        for (std::size_t i = 0; i < got && !found; ++i)
            found = block[i] == 0;
        // A short read means the end or an error. Without this exit a read that returns nothing
        // would leave remaining unchanged and the loop would not end.
        if (got < want)
            break;
        remaining -= got;
    }
    close();
    return found;
}

// Creating, checking, deleting ---------------------------------------------------------------------

void File::create(bool skip_existence_test) const
{
    // A drive cannot be made, so it either exists already or the creation fails.
    if (isDrive())
    {
        if (!exists())
            throw FileException(*this, FileException::FILE_CREATION_FAILED);
        return;
    }
    // Works upward until a folder exists, then creates on the way back: for "/a/b/c.txt" with only
    // "/a/" present, "/a/b/" is made before the file. An empty path that does not exist ends the
    // climb with an exception.
    File const parent = getParentDirectory();
    if (!parent.exists())
    {
        if (parent.m_path.isEmpty())
            throw FileException(*this, FileException::FILE_CREATION_FAILED);
        parent.create(false);
    }
    if (isMTP())
        return;
    if (isDirectory())
    {
        // The second existence test accepts a folder that someone else made between the first test
        // and the attempt.
        if (!exists() && Platform::MakeFolder(m_path.c_str()) != 0 && !exists())
            throw FileException(*this, FileException::FILE_CREATION_FAILED);
        return;
    }
    if (!skip_existence_test && exists())
        return;
    int error = 0;
    // The append mode creates a missing file but does not truncate one that is there, so skipping
    // the existence test costs no content.
    std::FILE* stream = Platform::OpenStream(m_path.c_str(), "ab+", error);
    if (stream == nullptr)
        throw FileException(*this, FileException::FILE_CREATION_FAILED);
    std::fclose(stream);
}

void File::throwIfNotExist() const
{
    if (!exists())
        throw FileException(*this, FileException::FILE_DOES_NOT_EXIST);
}

// Works from the leaves up, since a folder can be removed only once it is empty. An exception on
// the way leaves the entries already deleted gone and the rest in place.
void File::deleteFile(LogPtr log)
{
    std::string path = ToStd(m_path);
    Platform::FileStatus status;
    // The separator is stripped for the query because "link/" would be resolved to the folder
    // behind the link, and its content would then be deleted.
    bool const is_link =
        Platform::QueryFile(PathWithoutTrailingSeparator(m_path).c_str(), status, false) == 0 && status.is_symlink;
    if (is_link)
        path = PathWithoutTrailingSeparator(m_path); // the link goes, never what it points to
    else if (isDirectory())
    {
        // Includes dot-names, since one hidden entry left behind would keep the folder from being
        // removed. It throws for a folder that does not exist.
        Buffer<File> children = getAllChildren();
        for (File& child : children)
            child.deleteFile(log);
    }
    int const error = Platform::RemoveEntry(path.c_str());
    // An entry that has gone in the meantime counts as deleted.
    if (error != 0 && error != ENOENT)
        ThrowOnErrorCode(*this, error);
}

void File::makeReadOnly(bool read_only)
{
    Platform::SetReadOnly(m_path.c_str(), read_only);
}

bool File::updateAccessedTime()
{
    return updateAccessedTime(Time::SystemTime());
}

bool File::updateAccessedTime(Time time)
{
    if (!exists())
        throw FileException(*this, FileException::FILE_DOES_NOT_EXIST);
    // A default Time stands for the current moment.
    if (time == Time())
        time = Time::SystemTime();
    m_cache.accessed = time;
    return Platform::SetAccessTime(m_path.c_str(), time.time()) == 0;
}

// Copying and moving -------------------------------------------------------------------------------

bool File::copyTo(File const& destination, bool overwrite, LogPtr log) const
{
    if (destination.m_path == m_path)
        return true;
    // True here means the existing destination was kept, not that anything was copied.
    if (!overwrite && destination.exists())
        return true;
    throwIfNotExist();
    if (!destination.isDrive())
    {
        File const parent = destination.getParentDirectory();
        if (!parent.m_path.isEmpty() && !parent.exists())
            parent.create(true);
    }
    // Exists just when there is a log; otherwise the engine is handed a null pointer and reports
    // no progress.
    std::unique_ptr<KALTOWIN32LogView> sink;
    if (log.isValid())
        sink = std::make_unique<KALTOWIN32LogView>(
            PathMessage("copy_file_message", "Copying [file_a] to [file_b]", *this, destination), log);

    std::uint32_t code = Platform::CopyEngine::Success;
    if (destination.isDirectory())
    {
        if (destination.isDrive())
        {
            // A drive is not a folder that the engine could create by name, so the visible
            // children are copied one by one. The engine's failures leave this loop as exceptions.
            bool result = true;
            for (File const& child : getChildren())
            {
                File target = destination;
                target.appendPath(child.isDirectory() ? child.getPath(FOLDER_NAME) : child.getPath(NAME | EXTENSION));
                // The trailing separator makes the target a folder path, which sends the nested
                // copyTo into its folder branch.
                if (child.isDirectory())
                    target.appendPath(PathSepS);
                result = child.copyTo(target, overwrite) && result;
            }
            return result;
        }
        // Into a folder that exists: checked whole first, so a copy that would meet a link or a file where a
        // folder goes is refused before it writes anything.
        std::string const to = PathWithoutTrailingSeparator(destination.m_path);
        Platform::FileStatus status;
        if (Platform::QueryFile(to.c_str(), status, false) == 0 && status.is_directory)
        {
            if (std::uint32_t const blocked = MergeBlocker(PathWithoutTrailingSeparator(m_path), to))
                ThrowCopyFailure(destination, blocked);
        }
        // The last folder name of the destination becomes the name of the copy: "/src/Old/" copied
        // to "/dst/New/" passes "/dst/" and "New".
        code = Platform::CopyEngine::Copy(ToStd(m_path), ToStd(destination.getParentDirectory().m_path),
                                          ToStd(destination.getPath(FOLDER_NAME)), sink.get());
    }
    else
    {
        code = Platform::CopyEngine::Copy(ToStd(m_path), ToStd(destination.getParentDirectory().m_path),
                                          ToStd(destination.getPath(NAME | EXTENSION)), sink.get());
    }
    sink.reset();
    if (code != Platform::CopyEngine::Success)
        ThrowCopyFailure(destination, code);
    return true;
}

// Tries a rename first in both branches, and copies only when the two places lie on different file
// systems. A folder whose target already holds entries is merged child by child through this same
// method. False means that something stayed at the source, while refused or failed steps throw.
bool File::moveTo(File& destination, bool overwrite, LogPtr log, bool temporary_file)
{
    if (destination.m_path == m_path)
        return true;
    // Reported as success although the source stays where it is; the merge below notices such
    // leftovers when it removes the source folder.
    if (!overwrite && destination.exists())
        return true;
    throwIfNotExist();
    if (!destination.isDrive())
    {
        File const parent = destination.getParentDirectory();
        if (!parent.m_path.isEmpty() && !parent.exists())
            parent.create(true);
    }
    if (log.isValid())
    {
        TranslatedString const message =
            temporary_file ? PathMessage("move_temp_file_message", "Writing data to [file_b]", *this, destination)
                           : PathMessage("move_file_message", "Moving [file_a] to [file_b]", *this, destination);
        log.addMessage(message.translation(), 10);
    }

    if (destination.isDirectory())
    {
        std::string const from = PathWithoutTrailingSeparator(m_path);
        std::string const to = PathWithoutTrailingSeparator(destination.m_path);
        // A link in the target's place would carry the tree to wherever it points.
        if (Platform::IsLink(to.c_str()))
            ThrowMoveFailure(destination, Platform::CopyEngine::FolderOntoFile);
        // Compared as the kernel resolves them, so "d/x/../Inner/" or a link to d is seen for what it is.
        std::string const real_from = Platform::ResolvedPath(from);
        std::string const real_to = Platform::ResolvedPath(to);
        // Two spellings of one folder: there is nothing to move, and going on could delete the
        // only copy.
        if (real_to == real_from)
            return true;
        // Moving "/a/" to "/a/b/" would put the tree inside itself, and removing the source would
        // then take the result with it.
        if (IsBelow(real_to, real_from))
            ThrowMoveFailure(destination, Platform::CopyEngine::DestinationSubtree);
        bool const exists_now = destination.exists();
        if (!exists_now && destination.isDrive())
            throw FileException(
                destination, FileText("can_not_move_error_no_exist", "File could not be moved: Drive does not exist"),
                FileException::GENERIC_FILE_EXCEPTION);
        // An empty target folder may be replaced by a rename, so it is treated like one that does
        // not exist.
        if (!exists_now || IsEmptyFolder(to))
        {
            // One rename on one file system: whenever it is stopped, the whole tree is on one side.
            int const error = Platform::RenameEntry(from.c_str(), to.c_str());
            if (error == 0)
            {
                // The rename changed two parent folders, so both are synced.
                Platform::SyncParentFolder(to.c_str());
                Platform::SyncParentFolder(from.c_str());
                // Both records describe the disk as it was before the move.
                destination.invalidateCache();
                invalidateCache();
                return true;
            }
            if (error == EXDEV)
            {
                // Another file system: a complete, synced copy first, and only then the source goes, so a stop
                // on the way leaves the source whole.
                std::uint32_t const code =
                    Platform::CopyEngine::Copy(from, ToStd(destination.getParentDirectory().m_path),
                                               ToStd(destination.getPath(FOLDER_NAME)), nullptr, true);
                if (code != Platform::CopyEngine::Success)
                    ThrowCopyFailure(destination, code);
                Platform::SyncParentFolder(to.c_str());
                // The separator is put back because deleteFile walks into a path only when it ends
                // in one.
                File(ToString(from + "/")).deleteFile();
                destination.invalidateCache();
                invalidateCache();
                return true;
            }
            if (error != ENOTEMPTY && error != EEXIST)
            {
                ThrowOnErrorCode(*this, error);
                return false;
            }
            // Filled since it was looked at: merged below like any folder that holds something.
        }
        // Asked before the first child moves, so a conflict deep in the tree is found while both
        // sides are still whole.
        if (std::uint32_t const code = MergeBlocker(from, to))
            ThrowMoveFailure(destination, code);
        bool result = true;
        // Uses the full listing, dot-names included, so that the source folder can be empty at the
        // end.
        for (File& child : getAllChildren())
        {
            File target = destination;
            if (child.isDirectory())
            {
                target.appendPath(child.getPath(FOLDER_NAME));
                target.appendPath(PathSepS);
            }
            else
                target.appendPath(child.getPath(NAME | EXTENSION));
            // The call stands before the &&, so one child that returns false does not keep the
            // others from moving.
            result = child.moveTo(target, overwrite, log, temporary_file) && result;
        }
        // Fails when a child was left behind, for instance because overwrite is false and its name
        // was taken. The move then returns false and that child stays at the source.
        if (Platform::RemoveEntry(from.c_str()) != 0)
            result = false;
        return result;
    }

    // rename(2) replaces the destination atomically; it is never deleted first.
    std::string const from = PathWithoutTrailingSeparator(m_path);
    int error = Platform::RenameEntry(from.c_str(), destination.c_str());
    if (error == EXDEV)
    {
        // Another file system: a synced copy beside the target is renamed into place, then the
        // source goes.
        std::uint32_t const code =
            Platform::CopyEngine::Copy(from, ToStd(destination.getParentDirectory().m_path),
                                       ToStd(destination.getPath(NAME | EXTENSION)), nullptr, true);
        if (code != Platform::CopyEngine::Success)
            ThrowCopyFailure(destination, code);
        Platform::FileStatus status;
        // A path without a trailing separator can still name a folder, which has to be emptied
        // before it is removed. The query looks at the entry itself, so a link is removed as a
        // link.
        if (Platform::QueryFile(from.c_str(), status, false) == 0 && status.is_directory)
            File(ToString(from + "/")).deleteFile();
        else
            error = Platform::RemoveEntry(from.c_str());
        // In the folder case error still holds the EXDEV of the first rename, although copy and
        // deletion have succeeded.
        if (error == EXDEV)
            error = 0;
    }
    // Done before the error is raised, since the target may already have changed by then.
    destination.invalidateCache();
    invalidateCache();
    if (error != 0)
    {
        ThrowOnErrorCode(*this, error);
        return false;
    }
    return true;
}

// Children -----------------------------------------------------------------------------------------

namespace
{
// Fills each child's cache from the listing itself, a snapshot that is as old as the listing. New
// children are added behind whatever the buffer already holds.
void ListInto(File const& folder, Buffer<File>& children, bool include_dot_names)
{
    std::vector<Platform::DirectoryEntry> entries;
    Platform::ListFolder(folder.c_str(), entries, include_dot_names);
    // Has to end in a separator, because the entry names are appended to it directly.
    String const base = folder.getPath();
    for (auto const& entry : entries)
    {
        String path = base;
        path.append(ToString(entry.name));
        // Links are listed as files, so no recursive walk ever enters a linked folder.
        if (entry.status.is_directory)
            path.append(File::PathSepS);
        File child(path);
        FileCachedData data;
        // Neither size nor time was found for the entry, so it is recorded as queried but not as
        // existing.
        if (entry.status.modified == Platform::FileStatus::Unknown &&
            entry.status.size == Platform::FileStatus::Unknown)
            data.flags = FileCachedData::CACHED;
        else
        {
            data.size = entry.status.size;
            // The unknown mark is turned into a default Time; passed to the constructor, it would
            // be taken for a real date.
            data.modified =
                entry.status.modified == Platform::FileStatus::Unknown ? Time() : Time(entry.status.modified);
            data.accessed =
                entry.status.accessed == Platform::FileStatus::Unknown ? Time() : Time(entry.status.accessed);
            data.created = entry.status.created == Platform::FileStatus::Unknown ? Time() : Time(entry.status.created);
            data.flags = FileCachedData::CACHED | FileCachedData::EXISTS;
            if (entry.status.is_directory)
                data.flags |= FileCachedData::DIRECTORY;
            // Hidden means a leading dot. A folder named ".cfg" ends up with 1 + 2 + 4 + 8 = 15.
            if (entry.name[0] == '.')
                data.flags |= FileCachedData::HIDDEN;
        }
        child.updateCache(data);
        children.add(std::move(child));
    }
}
} // namespace

Buffer<File> File::getChildren() const
{
    // The empty path stands above the drives, so they are its children.
    if (m_path.isEmpty())
        return SystemDrives();
    throwIfNotExist();
    // The path must end in a separator: "/a/b" has the name part "b" and is refused even if a
    // folder of that name exists.
    if (!getPath(NAME).isEmpty())
        throw FileException(*this, FileText("Tried to get children from non-directory file"),
                            FileException::GENERIC_FILE_EXCEPTION);
    Buffer<File> children;
    if (isMTP())
        return children;
    ListInto(*this, children, false);
    return children;
}

Buffer<File> File::getAllChildren() const
{
    throwIfNotExist();
    Buffer<File> children;
    if (isMTP())
        return children;
    ListInto(*this, children, true);
    return children;
}

Buffer<File> File::getChildrenMatching(Buffer<String> const& include, Buffer<String> const& exclude, bool recursive,
                                       unsigned int max) const
{
    // Serves as both list and queue: the children of a folder are added at the end while the loop
    // runs, so the tree is visited level by level without recursion.
    Buffer<File> work = getChildren();
    Buffer<File> result;
    // The walk stops as soon as max matches are found, so deeper folders may not be listed at all.
    for (unsigned int i = 0; i < work.size() && result.size() < max; ++i)
    {
        if (recursive && work[i].isDirectory())
        {
            // Done before the filters, so a folder that is excluded or not matched is still
            // searched.
            Buffer<File> const more = work[i].getChildren();
            work.addAll(more);
        }
        // Bound only after addAll, which may move the elements and would leave an earlier
        // reference dangling.
        File const& entry = work[i];
        String const& path = entry.m_path;
        // No include patterns means everything is taken. An exclude pattern wins over an include,
        // and both are matched against the whole path, not just the name.
        bool taken = include.isEmpty();
        for (unsigned int k = 0; k < include.size() && !taken; ++k)
            taken = path.matchesWildcard(include[k]);
        for (unsigned int k = 0; k < exclude.size() && taken; ++k)
            taken = !path.matchesWildcard(exclude[k]);
        if (taken)
            result.add(entry);
    }
    return result;
}

Buffer<File> File::getChildrenMatching(Buffer<String> const& include, bool recursive, unsigned int max) const
{
    return getChildrenMatching(include, Buffer<String>(), recursive, max);
}

Buffer<File> File::getChildrenMatching(String const& include, bool recursive, unsigned int max) const
{
    Buffer<String> patterns;
    // "*.txt,*.log" gives two patterns, of which one has to match.
    include.splitString(',', patterns, false);
    return getChildrenMatching(patterns, Buffer<String>(), recursive, max);
}

// Names and temporary files ----------------------------------------------------------------------

File File::findNonExistingSuitableName() const
{
    if (!exists())
        return *this;
    File const parent = getParentDirectory();
    String const name = getPath(NAME);
    String const extension = getPath(EXTENSION);
    // Counts from 2: if "/a/report.txt" is taken, "/a/report(2).txt" is tried, then "(3)". The
    // loop ends when the unsigned counter wraps to 0. The name found was free when tested, but
    // nothing reserves it.
    for (std::uint32_t n = 2; n != 0; ++n)
    {
        String candidate = parent.m_path;
        candidate.append(name);
        candidate.append('(');
        candidate.append(String(static_cast<unsigned int>(n)));
        candidate.append(')');
        candidate.append(extension);
        File file(candidate);
        if (!file.exists())
            return file;
    }
    throw FileException(*this, FileText("Could not find suitable file name"), FileException::GENERIC_FILE_EXCEPTION);
}

// Only builds the path; generateTempFile creates the folder when it is missing.
File File::TempFileFolder()
{
    File folder = FileResource::PathToUserDynamicResources();
    folder.appendPath(String("temp"));
    folder.appendPath(PathSepS);
    folder.appendPath(String("files"));
    folder.appendPath(PathSepS);
    return folder;
}

// Returns a path and creates no file there, so the caller fills it and is responsible for its
// removal.
File File::generateTempFile() const
{
    File const folder = TempFileFolder();
    if (!folder.exists())
        folder.create(false);
    UUID const id = UUID::CreateUUID();
    static char const digits[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 16; ++i)
    {
        // Dashes before bytes 4, 6, 8 and 10 group the 32 digits as 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            name += '-';
        // High half first: the byte 0xA7 is written "a7".
        name += digits[id.bytes[i] >> 4];
        name += digits[id.bytes[i] & 15];
    }
    File file = folder;
    file.appendPath(ToString(name));
    // The extension of the original is kept, so the copy can still be recognised by its type.
    file.appendPath(getPath(EXTENSION));
    return file;
}
} // namespace KALTO
