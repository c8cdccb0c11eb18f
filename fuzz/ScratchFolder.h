#pragma once
// The folder of one fuzzing process under the system temporary folder: made at the first use and removed
// with everything in it when the process ends, however many inputs it ran.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace KALTO::Fuzzing
{
class ScratchFolder
{
  public:
    /// The folder's path, ending with '/'. Aborts when no folder can be made: the target could not run.
    static std::string const& Path()
    {
        static ScratchFolder const folder;
        return folder.m_path;
    }

    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

  private:
    ScratchFolder()
    {
        char const* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern + "/";
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    std::string m_path;
};
} // namespace KALTO::Fuzzing
