// Unpacks the input as a zip archive into a sandbox folder, with and without a password: damaged
// archives fail with -1 or an exception, nothing is ever written outside the sandbox, and a link is found
// only inside it, where it and every link it goes through stay inside.
#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Text/PasswordString.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KALTO;
namespace fs = std::filesystem;

namespace
{
/// Follows the link text from the folder (parts below the sandbox) as the kernel would, through every
/// link it meets, leaving the folder where it lands; false when a step leaves the sandbox.
bool StaysInside(std::string const& sandbox, std::vector<std::string>& folder, fs::path const& text, int& links)
{
    if (text.empty() || text.is_absolute())
        return false;
    for (fs::path const& part : text)
    {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            if (folder.empty())
                return false;
            folder.pop_back();
            continue;
        }
        fs::path at = sandbox;
        for (std::string const& name : folder)
            at /= name;
        at /= part;
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error)))
        {
            folder.push_back(part.string());
            continue;
        }
        // Beyond this the kernel gives up (ELOOP): nothing is reached through the link.
        if (++links > 40)
            return true;
        fs::path const inner = fs::read_symlink(at, error);
        if (error || !StaysInside(sandbox, folder, inner, links))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // root/ holds only the sandbox; the archive lies beside root/.
    static std::string const base = Fuzzing::ScratchFolder::Path() + "zip";
    static std::string const root = base + "/root/";
    static std::string const sandbox = root + "sandbox/";
    static std::string const archive = base + "/input.zip";
    static bool const quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    fs::create_directories(root);
    std::FILE* f = std::fopen(archive.c_str(), "wbe");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (char const* password : {"", "pw"})
    {
        fs::remove_all(sandbox);
        try
        {
            Compressor::ZLibDecompressFile(File(archive.c_str()), File(sandbox.c_str()),
                                           PasswordString::Encode(String(password)));
        }
        catch (Exception const&)
        {
        }
        for (auto const& entry : fs::directory_iterator(root))
            if (entry.path().filename() != "sandbox")
                __builtin_trap();
        for (auto const& entry : fs::recursive_directory_iterator(base))
        {
            if (!entry.is_symlink())
                continue;
            fs::path const relative = entry.path().lexically_relative(sandbox);
            if (relative.empty() || *relative.begin() == "..")
                __builtin_trap();
            std::vector<std::string> folder;
            for (fs::path const& part : relative.parent_path())
                folder.push_back(part.string());
            int links = 0;
            if (!StaysInside(sandbox, folder, fs::read_symlink(entry.path()), links))
                __builtin_trap();
        }
    }
    fs::remove_all(sandbox);
    return 0;
}
