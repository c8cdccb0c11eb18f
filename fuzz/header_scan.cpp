// A DLLInfo.h and a header from arbitrary bytes (the first line is the DLLInfo.h, the rest the header):
// the export macro is looked up and the header folder scanned into an output folder. Every file written
// must lie in the output folder and be named by the class name rule, or be a list header.
#include "Base/Files/File.h"
#include "Modules/KALTOBuildTools/generators/IncludeGenerator.h"
#include "fuzz/FuzzWorkFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace KALTO;
using KALTO::Fuzzing::WorkFolder;
namespace fs = std::filesystem;

namespace
{

bool IsWrittenName(std::string const& name)
{
    if (name.size() < 3 || name.compare(name.size() - 2, 2, ".h") != 0)
        return false;
    std::string const stem = name.substr(0, name.size() - 2);
    if (stem == "+" || stem == "+Lib")
        return true;
    if (stem.empty() || stem[0] < 'A' || stem[0] > 'Z')
        return false;
    for (char c : stem)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    char const* const bytes = reinterpret_cast<char const*>(data);
    void const* line_end = std::memchr(bytes, '\n', size);
    std::size_t const infoSize = line_end ? static_cast<std::size_t>(static_cast<char const*>(line_end) - bytes) : size;
    std::string const folder = WorkFolder();
    fs::remove_all(folder + "Lib");
    fs::remove_all(folder + "out");
    fs::create_directories(folder + "Lib/Headers");
    std::ofstream(folder + "Lib/Headers/DLLInfo.h", std::ios::binary).write(bytes, std::streamsize(infoSize));
    std::ofstream(folder + "Lib/Headers/Header.h", std::ios::binary)
        .write(bytes + infoSize, std::streamsize(size - infoSize));

    IncludeGenerator generator(File(String(folder.c_str())), File(String((folder + "out/").c_str())), nullptr);
    (void)generator.findExportMacro(File(String((folder + "Lib/Headers/DLLInfo.h").c_str())));
    Buffer<String> names;
    generator.scanHeaderFolder(File(String((folder + "Lib/Headers/").c_str())), names);

    for (auto const& entry : fs::directory_iterator(folder))
    {
        std::string const name = entry.path().filename().string();
        if (name != "Lib" && name != "out")
            std::abort(); // a file was written outside the output folder
    }
    if (fs::exists(folder + "out"))
        for (auto const& entry : fs::recursive_directory_iterator(folder + "out"))
            if (!entry.is_regular_file() || !IsWrittenName(entry.path().filename().string()))
                std::abort();
    for (String const& name : names)
        if (!IncludeGenerator::IsClassName(name))
            std::abort();
    return 0;
}
