// Pulls arbitrary bytes as a template archive into a sandbox folder. Whatever the names say, every path
// returned and every file written must lie inside the sandbox; a damaged archive ends with an exception.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "FormatHub/Project/KTOArchiveManager.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const scratch = Fuzzing::ScratchFolder::Path();
    std::string const archive = scratch + "input.lkto";
    std::string const sandbox = scratch + "sandbox/";
    std::FILE* stream = std::fopen(archive.c_str(), "wb");
    if (stream == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, stream);
    std::fclose(stream);
    std::error_code ignored;
    std::filesystem::remove_all(sandbox, ignored);
    std::filesystem::create_directories(sandbox, ignored);

    try
    {
        Buffer<File> const pulled =
            KTOArchiveManager::PullFilesFromArchive(File(sandbox.c_str()), File(archive.c_str()));
        for (File const& file : pulled)
        {
            std::string const path = file.getPath().c_str();
            if (path.compare(0, sandbox.size(), sandbox) != 0 || path.find("/../") != std::string::npos)
                std::abort();
        }
    }
    catch (Exception const&)
    {
    }
    // Nothing may appear beside the sandbox.
    for (auto const& entry : std::filesystem::directory_iterator(scratch, ignored))
    {
        std::string const name = entry.path().filename().string();
        if (name != "input.lkto" && name != "sandbox")
            std::abort();
    }
    std::filesystem::remove_all(sandbox, ignored);
    return 0;
}
