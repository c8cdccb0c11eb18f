/*
 * Walks a library's source tree and links its headers into one flat folder, then adds a generated
 * macro header and a link to the configuration header. Each step that fails ends the work with a
 * text saying why, and links made until then stay. The destination should be fresh, as a link
 * cannot be made over an existing name.
 */
#include "Modules/KALTOBuildTools/tests/support/StageHeaderView.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace KALTO::Testing
{
std::string StageHeaderView(std::string const& repository, std::string const& library, std::string const& dest)
{
    fs::path const source = fs::path(repository) / library;
    fs::path const headers = fs::path(dest) / library / "Headers";
    std::error_code error;
    if (!fs::is_directory(source, error))
        return "no library folder " + source.string();
    fs::create_directories(headers, error);
    if (error)
        return "cannot make " + headers.string() + ": " + error.message();

    // Folders are flattened, so two headers of one name would compete for the same link.
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(source, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
    {
        if (it->is_directory() && it->path().filename() == "tests")
        {
            // Keeps the walk from entering the folder; continue alone would only skip its own
            // entry.
            it.disable_recursion_pending();
            continue;
        }
        std::string const extension = it->path().extension().string();
        if (!it->is_regular_file() || (extension != ".h" && extension != ".hpp"))
            continue;
        std::string const name = it->path().filename().string();
        if (!names.insert(name).second)
            return "two headers named " + name + " in " + library;
        // The target is absolute because a relative one would be resolved from the link's folder.
        fs::create_symlink(fs::absolute(it->path()), headers / name, error);
        if (error)
            return "cannot link " + name + ": " + error.message();
    }
    // The loop also ends on a listing error, which is told apart here.
    if (error)
        return "cannot list " + source.string() + ": " + error.message();

    std::string macro = library;
    std::transform(macro.begin(), macro.end(), macro.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // For the library "Base" the macro is KALTO_BASE_API.
    std::ofstream(headers / "DLLInfo.h") << "#define KALTO_" << macro << "_API __declspec(dllexport)\n";

    for (fs::path const& config :
         {fs::path(repository) / "KALTOConfig.h", fs::path(repository) / "Include" / "KALTOConfig.h"})
    {
        if (!fs::exists(config, error))
            continue;
        fs::create_directories(fs::path(dest) / "Include", error);
        fs::create_symlink(fs::absolute(config), fs::path(dest) / "Include" / "KALTOConfig.h", error);
        if (error)
            return "cannot link KALTOConfig.h: " + error.message();
        // The first file found wins.
        break;
    }
    return std::string();
}
} // namespace KALTO::Testing
