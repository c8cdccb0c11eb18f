/*
 * Keeps one key per user in a file and hands it out only while that file passes the checks on
 * type, owner, mode and size. Load is the way in: it tries ReadKey first and goes on to MakeFolder
 * and CreateKey only when the file is missing and the caller allows creation. The exclusive open
 * in CreateKey settles a race between starts, and the loser polls ReadKey until the winner's file
 * is complete. Failures come back as an empty string, except that FillRandomBytes throws when
 * there is no randomness.
 */
#include "Base/Platform/SecretKey.h"

#include "Base/Platform/Folders.h"
#include "Base/Platform/Random.h"
#include "Base/Text/MD5.h"
#include "Base/Text/UUID.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace KALTO::Platform::SecretKey
{
namespace
{
// Missing is kept apart from unusable because only a missing file may be created; an unusable one
// ends Load with no key.
enum class ReadResult
{
    usable,
    missing,
    unusable
};

ReadResult ReadKey(std::string const& path, std::string& key)
{
    // With O_NOFOLLOW a symbolic link as the last path part fails with ELOOP, so it counts as
    // unusable, not as missing.
    int const fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::missing : ReadResult::unusable;
    struct stat info
    {
    };
    // Checked on the open descriptor, so the answers belong to the very file read below even if
    // the path is replaced meanwhile. Mode 0640 & 077 leaves 040 and is refused; 0600 leaves 0.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0 &&
              info.st_size == static_cast<off_t>(Length);
    std::string bytes(Length, '\0');
    std::size_t done = 0;
    while (ok && done < Length)
    {
        ssize_t const got = read(fd, bytes.data() + done, Length - done);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file counts as failure too, so a file that shrinks after fstat never yields a
        // partly filled key.
        if (got <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(got);
    }
    close(fd);
    if (!ok)
        return ReadResult::unusable;
    key = bytes;
    return ReadResult::usable;
}

bool MakeFolder(std::string const& folder)
{
    // The configuration folder itself may be missing in a fresh account.
    std::string const parent = folder.substr(0, folder.rfind('/', folder.size() - 2) + 1);
    // The result is ignored: the parent usually exists, and a real failure shows up in the next
    // mkdir.
    mkdir(parent.c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info
    {
    };
    // EEXIST says nothing about what exists there. lstat does not follow links, so a link to a
    // folder is refused just like a plain file.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    return (info.st_mode & 077) == 0 || chmod(folder.c_str(), 0700) == 0;
}

// Writes a new key file; false when another start made it first or it could not be made.
bool CreateKey(std::string const& path, std::string& key)
{
    std::string bytes(Length, '\0');
    FillRandomBytes(bytes.data(), Length);
    int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < Length)
    {
        ssize_t const written = write(fd, bytes.data() + done, Length - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    // A write error that only appears when the data is flushed must also count as failure, before
    // the key is handed out and used.
    ok = ok && fsync(fd) == 0;
    close(fd);
    if (!ok)
    {
        // A partial file left behind would block every later start: O_EXCL would refuse to replace
        // it and ReadKey would find it unusable by its size.
        unlink(path.c_str());
        return false;
    }
    key = bytes;
    return true;
}
} // namespace

std::string Path()
{
    std::string const config = Folders::Config();
    return config.empty() ? std::string() : config + "KALTO/secret.key";
}

std::string Load(bool create)
{
    std::string const path = Path();
    if (path.empty())
        return {};
    std::string key;
    ReadResult result = ReadKey(path, key);
    if (result == ReadResult::usable)
        return key;
    if (result == ReadResult::unusable || !create)
        return {};
    if (!MakeFolder(path.substr(0, path.rfind('/') + 1)))
        return {};
    if (CreateKey(path, key))
        return key;
    // Another start made the file first and may still be writing it.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        // A half-written file has the wrong size and reads as unusable, so here that result is
        // retried instead of being final. The wait ends after 50 pauses of 10 ms, about half a
        // second.
        if (ReadKey(path, key) == ReadResult::usable)
            return key;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

std::string Id(std::string const& key)
{
    MD5 digest;
    digest.update(key.data(), static_cast<std::uint32_t>(key.size()));
    UUID sum;
    digest.finalize(sum);
    static constexpr char Digits[] = "0123456789abcdef";
    std::string id;
    for (int index = 0; index < 8; ++index)
    {
        // High half first, so byte 0x3f becomes "3f"; 8 bytes give 16 digits.
        id.push_back(Digits[sum.bytes[index] >> 4]);
        id.push_back(Digits[sum.bytes[index] & 15]);
    }
    return id;
}
} // namespace KALTO::Platform::SecretKey
