// A source file from arbitrary bytes, counted by the code statistics: no crash, and the empty and statement
// lines never outnumber the lines.
#include "Base/Files/File.h"
#include "Modules/KALTOBuildTools/generators/CodeStatistics.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace KALTO;

namespace
{
std::string const& WorkFolder()
{
    static std::string const folder = []
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kalto-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit([] { std::filesystem::remove_all(WorkFolder()); });
        return pattern + "/";
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const folder = WorkFolder();
    std::ofstream(folder + "Source.cpp", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    CodeStatistics statistics;
    statistics.countFolder(File(String(folder.c_str())));
    if (statistics.empty_lines > statistics.lines || statistics.statement_lines > statistics.lines)
        std::abort();
    return 0;
}
