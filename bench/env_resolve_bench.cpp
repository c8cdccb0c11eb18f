// ResolveEnvironmentalVariables on typical paths against a plain copy of the same texts, and on texts
// full of references of growing size (the time per byte must stay flat: one pass, no rescanning).
#include "Base/Application/ApplicationResource.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace KALTO;

namespace
{
// Sets the variables the two resolving benchmarks rely on; both call it before their timed loops,
// while the copy baseline needs none. Every text is built ahead of its loop, so only resolving or
// copying is measured.
void Define()
{
    // The library may call a benchmark function several times to settle its iteration count; the
    // static runs the lambda once per process.
    static bool const done = []
    {
        ApplicationResource::SetProgramEnvironmentalVariable(String("KALTO_BENCH_ROOT"), String("/opt/kalto/tools"));
        // The value names its own variable twice, so a resolver that rescanned inserted text would
        // double it on every pass and never finish.
        ApplicationResource::SetProgramEnvironmentalVariable(String("KALTO_BENCH_SELF"),
                                                             String("%KALTO_BENCH_SELF%%KALTO_BENCH_SELF%"));
        return true;
    }();
    (void)done;
}

std::vector<String> TypicalPaths()
{
    return {String("%KALTO_BENCH_ROOT%/bin/compiler"), String("$(KALTO_BENCH_ROOT)/include/kalto/Base.h"),
            String("/home/user/projects/kalto/build/output/file.txt"), String("%TEMP%kalto/cache/tile_0001.bin"),
            String("%UNDEFINED_VARIABLE%/lib/plugins/module.so")};
}

void ResolveTypicalPaths(benchmark::State& state)
{
    Define();
    std::vector<String> const texts = TypicalPaths();
    for (auto _ : state)
        for (String const& text : texts)
            benchmark::DoNotOptimize(ApplicationResource::ResolveEnvironmentalVariables(text));
    state.SetItemsProcessed(state.iterations() * std::int64_t(texts.size()));
}
BENCHMARK(ResolveTypicalPaths);

void CopyTypicalPaths(benchmark::State& state)
{
    std::vector<String> const texts = TypicalPaths();
    for (auto _ : state)
        for (String const& text : texts)
        {
            String copy(text);
            benchmark::DoNotOptimize(copy);
        }
    state.SetItemsProcessed(state.iterations() * std::int64_t(texts.size()));
}
BENCHMARK(CopyTypicalPaths);

// A text of the given size made of defined, self-referring, undefined and parenthesis references.
String ReferenceText(std::int64_t size)
{
    char const* const pieces[] = {"%KALTO_BENCH_ROOT%/", "%KALTO_BENCH_SELF%;", "%NOT_SET%-", "$(KALTO_BENCH_ROOT)\\",
                                  "plain text "};
    String text;
    // Stops at the first whole piece that reaches the size, so no reference is cut. One round of
    // five pieces is 79 characters: for 65536, 829 rounds and three more pieces give 65539.
    for (unsigned int i = 0; text.size() < std::uint64_t(size); ++i)
        text.append(pieces[i % 5]);
    return text;
}

void ResolveReferenceText(benchmark::State& state)
{
    Define();
    String const text = ReferenceText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplicationResource::ResolveEnvironmentalVariables(text));
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}
// Each size is four times the one before, so linear work takes about four times as long at the
// same bytes per second.
BENCHMARK(ResolveReferenceText)->Arg(1 << 16)->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
} // namespace
