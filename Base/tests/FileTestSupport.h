#pragma once
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace KALTO::Testing
{
/// A fresh folder under the system temporary folder, removed with everything in it at the end.
class ScratchFolder
{
  public:
    ScratchFolder(char const* base = nullptr)
    {
        std::string pattern = std::string(base ? base : TempBase()) + "/kalto-test-XXXXXX";
        char* made = mkdtemp(pattern.data());
        if (made == nullptr)
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
        m_path = pattern + "/";
    }
    ~ScratchFolder()
    {
        std::string const command = "chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << m_path;
    }
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    /// The folder path, ending with '/'.
    std::string const& path() const { return m_path; }
    std::string operator/(std::string const& name) const { return m_path + name; }

  private:
    static char const* TempBase()
    {
        char const* tmp = getenv("TMPDIR");
        return tmp && tmp[0] == '/' ? tmp : "/tmp";
    }
    std::string m_path;
};

inline void WriteText(std::string const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(std::string const& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

/// Number of entries in a folder whose name ends with ".tmp" (left-over temporaries).
inline int CountTemporaries(std::string const& folder)
{
    std::string const command = "find '" + folder + "' -name '*.tmp' | grep -q .";
    return std::system(command.c_str()) == 0 ? 1 : 0;
}
} // namespace KALTO::Testing
