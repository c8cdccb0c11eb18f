// Reads the input as a dBASE table and dumps it whole and by fields: a short or damaged table ends
// the output, names that are not found throw std::logic_error, and nothing reads past the data.
#include "Base/Files/DBFParser.h"
#include "Base/Files/File.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const base = Fuzzing::ScratchFolder::Path() + "table";
    static std::string const table = base + ".dbf";
    static std::string const output = base + ".txt";
    // The field dump reports its counts on the standard output.
    static bool const quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    std::FILE* f = std::fopen(table.c_str(), "wbe");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        DBFParser parser(File(table.c_str()));
        parser.recordCount();
        parser.DumpAll(output.c_str());
    }
    // Field names taken from the descriptor area of the input, in table order.
    std::string first, second;
    if (size >= 64 + 11)
        first.assign(reinterpret_cast<char const*>(data) + 32, 11);
    if (size >= 96 + 11)
        second.assign(reinterpret_cast<char const*>(data) + 64, 11);
    char const* names[] = {first.c_str(), second.c_str(), "NOT_A_FIELD"};
    for (std::uint64_t count : {std::uint64_t(1), std::uint64_t(2), std::uint64_t(3)})
    {
        try
        {
            DBFParser parser(File(table.c_str()));
            parser.DumpFields(output.c_str(), names, count);
        }
        catch (std::logic_error const&)
        {
        }
    }
    std::remove(table.c_str());
    std::remove(output.c_str());
    return 0;
}
