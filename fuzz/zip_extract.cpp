// Unpacks the input as a zip archive into a sandbox folder, with and without a password: damaged
// archives fail with -1 or an exception, and nothing is ever written outside the sandbox.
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

using namespace KALTO;
namespace fs = std::filesystem;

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
            if (entry.is_symlink())
                __builtin_trap();
    }
    fs::remove_all(sandbox);
    return 0;
}
