// The column-template point import of a generated file of 10^6 rows "x,y,z" (comma, three position columns,
// metres) into a lookup, against fread plus std::from_chars of the same file into doubles; the buffered
// scanner's load of the file alone; and the template writer's text of 10^6 points in three columns.
#include "Base/Files/BufferedScanner.h"
#include "Base/Units/UnitDefinitions.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Database/Tables/TableColumn.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KALTO;

namespace
{
constexpr std::uint32_t Rows = 1000000;

/// The points file, written once and removed at the end.
class PointsFile
{
  public:
    PointsFile()
    {
        char const* tmp = std::getenv("TMPDIR");
        m_path = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-bench-ascii-" + std::to_string(getpid()) +
                 ".txt";
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> value(-1e4, 1e4);
        std::string text;
        text.reserve(Rows * 32);
        char number[64];
        for (std::uint32_t r = 0; r < Rows; ++r)
            for (int c = 0; c < 3; ++c)
            {
                auto const end = std::to_chars(number, number + sizeof(number), value(random),
                                               std::chars_format::fixed, 3).ptr;
                text.append(number, end);
                text += c < 2 ? ',' : '\n';
            }
        std::FILE* out = std::fopen(m_path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    ~PointsFile() { std::remove(m_path.c_str()); }
    std::string const& path() const { return m_path; }

  private:
    std::string m_path;
};

PointsFile const& File3()
{
    static PointsFile const file;
    return file;
}

FactoryParameters ImportRequest(DesignObjectLookup* lookup)
{
    FactoryParameters params(File(File3().path().c_str()), AsciiFactory::PointFormat(), "default");
    params.lookup = lookup;
    params.options.delimiter = ',';
    params.options.units.setUnit(UnitCategory::COORDINATE, UnitDefinitions::Meters());
    for (std::uint32_t c = 0; c < 3; ++c)
        params.options.parameters.add(DesignParameter(VertexProperty::POSITION, c));
    return params;
}

void BM_AsciiFactoryImport(benchmark::State& state)
{
    (void)File3(); // written before the clock runs
    for (auto _ : state)
    {
        DesignObjectLookup lookup;
        FactoryParameters params = ImportRequest(&lookup);
        benchmark::DoNotOptimize(AsciiFactory().readFile(params));
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_AsciiFactoryImport)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BufferedScannerLoad(benchmark::State& state)
{
    (void)File3();
    for (auto _ : state)
    {
        BufferedScanner scanner(File(File3().path().c_str()), ',', File::READ_TEXT_SHARED);
        benchmark::DoNotOptimize(scanner.dataSize());
    }
}
BENCHMARK(BM_BufferedScannerLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FreadFromChars(benchmark::State& state)
{
    (void)File3();
    for (auto _ : state)
    {
        std::FILE* in = std::fopen(File3().path().c_str(), "rb");
        std::fseek(in, 0, SEEK_END);
        long const size = std::ftell(in);
        std::fseek(in, 0, SEEK_SET);
        std::string text(static_cast<std::size_t>(size), '\0');
        benchmark::DoNotOptimize(std::fread(text.data(), 1, text.size(), in));
        std::fclose(in);
        std::vector<double> values;
        values.reserve(Rows * 3);
        char const* p = text.data();
        char const* const end = p + text.size();
        while (p < end)
        {
            double value = 0.0;
            p = std::from_chars(p, end, value).ptr;
            values.push_back(value);
            ++p; // the delimiter or the line feed
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_FreadFromChars)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AsciiWriteToString(benchmark::State& state)
{
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("bench"));
    Model const model = scene.createChild();
    Geometry const geometry = model.createChildGeometry();
    geometry.setupVertexTable(Rows, 7, 0, 0, 0, 0, 0, 0);
    geometry.setGeometryType(GeometryType::POINTS);
    TableColumn& position = geometry.column(VertexProperty::POSITION);
    for (std::uint32_t i = 0; i < Rows; ++i)
        for (std::uint32_t c = 0; c < 3; ++c)
            (void)position.set(geometry.vertexOffset() + i, c, double(i) * 0.25 + c);
    lookup.addScene(scene, false);
    FactoryParameters params = ImportRequest(&lookup);
    params.ids.add(model.uuid());
    for (auto _ : state)
    {
        String text;
        benchmark::DoNotOptimize(AsciiFactory().writeToString(text, params, 4294967294u));
        state.counters["bytes"] = double(text.size());
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_AsciiWriteToString)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
