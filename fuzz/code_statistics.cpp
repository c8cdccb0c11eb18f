// A source file from arbitrary bytes, counted by the code statistics: no crash, and the empty and statement
// lines never outnumber the lines.
#include "Base/Files/File.h"
#include "Modules/KALTOBuildTools/generators/CodeStatistics.h"
#include "fuzz/FuzzWorkFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace KALTO;
using KALTO::Fuzzing::WorkFolder;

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
