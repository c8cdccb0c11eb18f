// String::indexOf (Boyer-Moore, both cases) against std::string_view::find on a 1 MB text.
#include "Base/Text/String.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string_view>

using namespace KALTO;

namespace
{
/// 1 MB of words from a small alphabet, with the needle once near the end.
String const& Text()
{
    static String const text = []
    {
        std::mt19937 random(7);
        String t;
        t.ensureCapacity(1 << 20);
        // The 64 bytes left free hold the overshoot of the last word, at most 10 letters and a
        // space, and the 22 characters appended after the loop, so the text stays below 1 << 20.
        while (t.size() < (1u << 20) - 64)
        {
            unsigned const length = 2 + random() % 9;
            // Letters run from a to p only. The needle contains r, t and u, so no random word can
            // match it and the one hit is at the end.
            for (unsigned i = 0; i < length; ++i)
                t.append(static_cast<char>('a' + random() % 16));
            t.append(' ');
        }
        t.append("the configuration file");
        return t;
    }();
    return text;
}

String const Needle("configuration");
String const NeedleUpper("CONFIGURATION");

void BM_StringIndexOf(benchmark::State& state)
{
    String const& text = Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(Needle, false, 0u));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_StringIndexOfIgnoreCase(benchmark::State& state)
{
    // The text is all lower case, so the upper-case needle is found only when case is ignored.
    String const& text = Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(NeedleUpper, true, 0u));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_StringViewFind(benchmark::State& state)
{
    String const& text = Text();
    std::string_view const haystack(text.c_str(), text.size());
    std::string_view const needle(Needle.c_str(), Needle.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack.find(needle));
    // The hit lies in the last 22 characters, so a search passes over nearly the whole text and
    // its full size is a fair byte count.
    state.SetBytesProcessed(state.iterations() * text.size());
}
} // namespace

BENCHMARK(BM_StringIndexOf);
BENCHMARK(BM_StringIndexOfIgnoreCase);
BENCHMARK(BM_StringViewFind);
