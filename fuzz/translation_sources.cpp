// A source file and a translator's hash file from arbitrary bytes (split at the first zero byte; without one
// the whole input is the source and the hash file is empty): the source is scanned for texts, the English
// table written and read back, the hash file read with hash labels, and the placeholders hashed and
// restored, without crashing.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"
#include "Modules/KALTOBuildTools/generators/TranslationExtractor.h"
#include "fuzz/FuzzWorkFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace KALTO;
using KALTO::Fuzzing::WorkFolder;

namespace
{

void Write(std::string const& path, char const* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    char const* const bytes = reinterpret_cast<char const*>(data);
    void const* zero = std::memchr(bytes, 0, size);
    std::size_t const sourceSize = zero ? static_cast<std::size_t>(static_cast<char const*>(zero) - bytes) : size;
    std::string const folder = WorkFolder();
    Write(folder + "Source.cpp", bytes, sourceSize);
    Write(folder + "xx.hash", bytes + sourceSize, size - sourceSize);

    TranslationExtractor extractor;
    INIFactory english;
    english.setPreserveOrder(true);
    extractor.scanFile(english, File(String((folder + "Source.cpp").c_str())));
    try
    {
        File englishFile(String((folder + "en_US.tr").c_str()));
        english.writeToAsciiFile(englishFile, false);
        INIFactory table;
        table.setPreserveOrder(true);
        table.readAsciiFile(englishFile);
        table.setUseHashLabels(true);
        File hashed(String((folder + "xx.hash").c_str()));
        table.readAsciiFile(hashed);
        table.setUseHashLabels(false);
        RestorePlaceholders(table, english);
        HashPlaceholders(english);
        english.setUseHashLabels(true);
        File hashFile(String((folder + "en_US.hash").c_str()));
        english.writeToAsciiFile(hashFile, false);
    }
    catch (Exception const&)
    {
        // Unreadable hash files are reported, not crashed on.
    }
    return 0;
}
