// Runs a fuzz target over files and folders without libFuzzer, so a sanitizer build made with any compiler can
// replay the seed corpora. Arguments starting with '-' (libFuzzer's flags) are ignored; folders are read
// recursively in name order, so a failure names the same input on every run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);

namespace
{
void RunFile(std::filesystem::path const& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::vector<char> const bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // A block of exactly the input's size, so reads past its end reach the sanitizer; never null, even when
    // empty, as libFuzzer passes it.
    std::unique_ptr<std::uint8_t[]> const input(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), input.get());
    std::fprintf(stderr, "Running: %s\n", path.c_str());
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
}
} // namespace

int main(int argc, char** argv)
{
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::string const argument = argv[i];
        if (argument.starts_with('-'))
            continue;
        std::filesystem::path const path(argument);
        if (std::filesystem::is_directory(path))
        {
            std::vector<std::filesystem::path> files;
            for (auto const& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (auto const& file : files)
                RunFile(file);
            count += files.size();
        }
        else
        {
            RunFile(path);
            ++count;
        }
    }
    std::fprintf(stderr, "Replayed %zu inputs\n", count);
    return 0;
}
