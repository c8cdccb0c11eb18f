// Reads arbitrary bytes as an import or export option file, saves what was read and reads it back: reading
// never crashes, and after one save the options are stable (saving and reading again gives equal options,
// unless a value is not a number, which never equals).
#include "Base/Files/File.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "FormatHub/Options/FactoryOptions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace KALTO;

namespace
{
std::string Folder()
{
    static std::string const folder = []
    {
        char const* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-factory-options-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/";
    }();
    return folder;
}

// Options as a format sets them up before reading: one group with a plain and a password option.
FactoryOptions Prepared()
{
    FactoryOptions options;
    GenericOptionGroup group(TranslatedString("PDF"), "pdf");
    group.addOption(GenericOption("title", TranslatedString("Title"), String("Report")));
    GenericOption secret("secret", TranslatedString("Secret"), String());
    secret.is_password = true;
    group.addOption(secret);
    options.option_groups["pdf"] = group;
    return options;
}

bool HasNaN(FactoryOptions const& options)
{
    if (std::isnan(options.default_point_size) || std::isnan(options.default_line_thickness) ||
        std::isnan(options.default_mesh_thickness))
        return true;
    for (unsigned i = 0; i < 16; ++i)
        if (std::isnan(options.transform[i]))
            return true;
    return false;
}

FactoryOptions SaveAndRead(FactoryOptions& options, char const* name)
{
    File file(String((Folder() + name).c_str()));
    if (!options.saveINIOptions(file, false))
        std::abort();
    FactoryOptions read = Prepared();
    if (!read.readINIOptions(file))
        std::abort();
    return read;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = Folder() + "input.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    FactoryOptions options = Prepared();
    File input(String(path.c_str()));
    if (!options.readINIOptions(input))
        return 0;
    FactoryOptions once = SaveAndRead(options, "once.ini");
    FactoryOptions twice = SaveAndRead(once, "twice.ini");
    if (!HasNaN(once) && !(once == twice))
        std::abort();
    return 0;
}
