// Reading and writing a settings file of 20 000 keys whose values need escapes, through INIFactory and
// through a plain std::getline reader and std::ofstream writer over std::unordered_map.
#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <unordered_map>

using namespace KALTO;

namespace
{
// Compares INIFactory with a plain reader and writer on the same generated settings file. The file
// is written once into a temporary folder, and the source for all four benchmarks comes from it:
// the readers parse it in the timed loop, while the writers load it beforehand and time only the
// output. Escape and Unescape give the plain side its own handling of the same escapes, and they
// undo each other.
constexpr int Keys = 20000;

// Creates the folder on the first call and returns the same path afterwards. TMPDIR is used only
// when it is an absolute path; unset, empty or relative values fall back to /tmp. mkdtemp replaces
// the six X characters in the string itself, which is why it gets the writable data().
std::string const& Folder()
{
    static std::string const folder = []
    {
        char const* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-bench-ini-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/";
    }();
    return folder;
}

std::string const& SourceFile()
{
    static std::string const path = []
    {
        std::string path = Folder() + "source.ini";
        std::ofstream out(path, std::ios::binary);
        // The doubled backslashes put escapes, not control characters, into the file. For i = 5
        // the value on disk starts with value\e5\nsecond and reads back as value=5, a line break,
        // then second. Each entry thus stays on one physical line with a single raw equals sign.
        for (int i = 0; i < Keys; ++i)
            out << "group-option_" << i << "=value\\e" << i << "\\nsecond line\\twith tab \\\\ and more\n";
        return path;
    }();
    return path;
}

std::string Unescape(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A backslash at the very end has no partner and is copied as it is. Without the length
        // test the switch below would step past the last character.
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        // Moves on to the second character, so both are consumed. Two backslashes followed by n
        // therefore give one backslash and the letter n, not a line break.
        switch (text[++i])
        {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'e':
            out += '=';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'r':
            out += '\r';
            break;
        // An unknown escape is kept whole: \q stays \q.
        default:
            out += '\\';
            out += text[i];
            break;
        }
    }
    return out;
}

// Replaces the seven characters that Unescape restores. Since a backslash is itself doubled,
// ordinary text cannot turn into an escape when it is read back.
std::string Escape(std::string const& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '=':
            // An equals sign gets a letter escape, so no raw separator appears inside a written
            // value.
            out += "\\e";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

void INIFactoryRead(benchmark::State& state)
{
    File file(String(SourceFile().c_str()));
    for (auto _ : state)
    {
        // A new factory for each iteration, so every read starts empty; destroying it is timed
        // too.
        INIFactory factory;
        factory.readAsciiFile(file);
        benchmark::DoNotOptimize(factory.extraOptionsRef().size());
    }
}
BENCHMARK(INIFactoryRead)->Unit(benchmark::kMillisecond);

void GetlineRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unordered_map<std::string, std::string> table;
        std::ifstream in(SourceFile(), std::ios::binary);
        std::string line;
        while (std::getline(in, line))
        {
            // Splits at the first equals sign; lines without one are ignored.
            std::size_t const equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            // Only the value is unescaped. If a key occurs twice, the later line wins.
            table[line.substr(0, equals)] = Unescape(line.substr(equals + 1));
        }
        benchmark::DoNotOptimize(table.size());
    }
}
BENCHMARK(GetlineRead)->Unit(benchmark::kMillisecond);

void INIFactoryWrite(benchmark::State& state)
{
    File source(String(SourceFile().c_str()));
    INIFactory factory;
    // Loaded before the loop, so only writing is timed.
    factory.readAsciiFile(source);
    File target(String((Folder() + "factory.ini").c_str()));
    for (auto _ : state)
        factory.writeToAsciiFile(target, false);
}
BENCHMARK(INIFactoryWrite)->Unit(benchmark::kMillisecond);

void OfstreamWrite(benchmark::State& state)
{
    std::unordered_map<std::string, std::string> table;
    std::ifstream in(SourceFile(), std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        std::size_t const equals = line.find('=');
        // Relies on every line having a separator, as the generated file does; there is no test
        // for a missing one here.
        table[line.substr(0, equals)] = Unescape(line.substr(equals + 1));
    }
    std::string const path = Folder() + "plain.ini";
    for (auto _ : state)
    {
        // Written beside the target and renamed over it, as a settings file must be, with fsync.
        std::string const temporary = path + ".tmp";
        {
            // The inner block closes the stream, so its buffer has reached the file before fsync
            // is called.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            for (auto const& [key, value] : table)
                out << key << '=' << Escape(value) << '\n';
        }
        // A standard stream does not expose its descriptor, so the file is opened again; fsync
        // acts on the file, whichever descriptor wrote the data.
        int const fd = ::open(temporary.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        // The temporary file lies in the same folder, so the rename stays on one file system and
        // replaces the result of the previous iteration in one step.
        std::rename(temporary.c_str(), path.c_str());
    }
}
BENCHMARK(OfstreamWrite)->Unit(benchmark::kMillisecond);
} // namespace
