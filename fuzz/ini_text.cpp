// Reads arbitrary bytes as a settings file, writes what was read and reads it back: reading never
// crashes, and after one write the text form is stable (a second write gives the same bytes).
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace KALTO;

namespace
{
std::string const& Folder()
{
    return Fuzzing::ScratchFolder::Path();
}

std::string WriteAndReadBack(INIFactory& factory, INIFactory& next)
{
    File file(String((Folder() + "s.ini").c_str()));
    factory.writeToAsciiFile(file, false);
    std::ifstream in(Folder() + "s.ini", std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    next.readText(text.data(), text.size());
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    INIFactory first;
    first.readText(reinterpret_cast<char const*>(data), size);
    INIFactory second;
    INIFactory third;
    INIFactory fourth;
    WriteAndReadBack(first, second);
    std::string const once = WriteAndReadBack(second, third);
    std::string const twice = WriteAndReadBack(third, fourth);
    if (once != twice)
        std::abort();
    return 0;
}
