#pragma once
// A private folder for fuzz targets that need files, made once per process and removed at its end.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace KALTO::Fuzzing
{
/// The folder, ending with '/'.
inline std::string const& WorkFolder()
{
    struct Folder
    {
        std::string path;
        Folder()
        {
            std::string pattern = std::filesystem::temp_directory_path().string() + "/kalto-fuzz-XXXXXX";
            if (mkdtemp(pattern.data()) == nullptr)
                std::abort();
            path = pattern + "/";
        }
        ~Folder()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
    static Folder const folder;
    return folder.path;
}
} // namespace KALTO::Fuzzing
