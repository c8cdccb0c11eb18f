// Reading 10^6 mixed number texts (integers, decimals, exponents, signs) with StringStream<double>::Parse,
// std::from_chars and strtod, all over the same zero-terminated texts.
#include "Base/Text/StringStream.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// All texts lie end to end in one buffer, each with its terminating zero. Offsets are kept because
// pointers would dangle when the buffer grows: "12" and "-3.05" start at 0 and 3.
struct Texts
{
    std::vector<char> bytes;
    std::vector<std::size_t> starts;
};

Texts const& MixedTexts()
{
    static Texts const texts = []
    {
        Texts t;
        // The fixed seed repeats the same sequence of raw random numbers on every run.
        std::mt19937_64 random(42);
        std::uniform_int_distribution<int> kind(0, 5);
        char text[64];
        for (int i = 0; i < 1000000; ++i)
        {
            // A quarter of the draws give a minus. The rest draw again and give a plus one time in
            // eight, about 9% of the total. The scientific form below ignores this sign.
            char const* sign = (random() % 4 == 0) ? "-" : (random() % 8 == 0 ? "+" : "");
            std::uint64_t const r = random();
            switch (kind(random))
            {
            case 0: // small integer
                std::snprintf(text, sizeof text, "%s%u", sign, unsigned(r % 10000));
                break;
            // Up to 56 bits remain, more than the 53 a double holds, so many of these values need
            // rounding.
            case 1: // large integer
                std::snprintf(text, sizeof text, "%s%llu", sign, (unsigned long long)(r >> 8));
                break;
            // The fraction is padded to two digits, so 7 and 5 give "7.05".
            case 2: // short decimal
                std::snprintf(text, sizeof text, "%s%u.%02u", sign, unsigned(r % 1000), unsigned((r >> 20) % 100));
                break;
            case 3: // decimal with many digits
                std::snprintf(text, sizeof text, "%s%.15g", sign, double(r >> 11) / double(1ull << 40));
                break;
            case 4: // shortest text of an arbitrary double, with exponent
            {
                // A fraction in [0, 1) is scaled by a power of ten from -300 to 299, so the value
                // stays finite.
                double value = double(r >> 11) * 0x1p-53 * std::pow(10.0, double(int(r % 600) - 300));
                // to_chars writes no terminator; the limit of 60 leaves room in the 64 bytes for
                // the zero added next.
                auto res = std::to_chars(text, text + 60, value, std::chars_format::scientific);
                *res.ptr = 0;
                break;
            }
            default: // small exponent form
                // The fraction is not padded here: 3, 5 and -20 give "3.5e-20". Exponents run from
                // -20 to 19.
                std::snprintf(text, sizeof text, "%s%u.%ue%d", sign, unsigned(r % 10), unsigned((r >> 8) % 1000),
                              int((r >> 30) % 40) - 20);
                break;
            }
            // The offset is taken before the text is appended, so it points at the first
            // character.
            t.starts.push_back(t.bytes.size());
            t.bytes.insert(t.bytes.end(), text, text + std::strlen(text) + 1);
        }
        return t;
    }();
    return texts;
}

void BM_Parse(benchmark::State& state)
{
    Texts const& texts = MixedTexts();
    for (auto _ : state)
    {
        // Summing makes every parsed value count, so the compiler cannot drop the calls.
        double sum = 0;
        for (std::size_t start : texts.starts)
        {
            char const* end;
            sum += KALTO::StringStream<double>::Parse(texts.bytes.data() + start, &end, 0.0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * texts.starts.size());
}

void BM_FromChars(benchmark::State& state)
{
    Texts const& texts = MixedTexts();
    for (auto _ : state)
    {
        double sum = 0;
        for (std::size_t start : texts.starts)
        {
            char const* text = texts.bytes.data() + start;
            if (*text == '+')
                ++text; // from_chars takes no plus sign
            double value = 0;
            // Finding the end with strlen is part of the timed work, since from_chars needs a
            // range. If it finds no number, the value stays 0.
            std::from_chars(text, text + std::strlen(text), value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * texts.starts.size());
}

void BM_Strtod(benchmark::State& state)
{
    Texts const& texts = MixedTexts();
    for (auto _ : state)
    {
        double sum = 0;
        for (std::size_t start : texts.starts)
        {
            // strtod accepts a leading plus itself, so the text is passed unchanged.
            char* end;
            sum += std::strtod(texts.bytes.data() + start, &end);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * texts.starts.size());
}
} // namespace

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strtod)->Unit(benchmark::kMillisecond);
