// The column-template point import of a generated file of 10^6 rows "x,y,z,name" (comma, three position
// columns in metres and a name column that groups the points: ten feature names in runs of 10^4 rows, each
// name coming back ten times) into a lookup, against fread plus std::from_chars of x, y and z of the same
// file into doubles (the name skipped); the same pair for a file of rows "x,y,z"; the buffered scanner's load
// of the file alone and the scanner's views of its lines; and the template writer's text of 10^6 points in
// three columns.
#include "Base/Files/BufferedScanner.h"
#include "Base/Units/UnitDefinitions.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    explicit PointsFile(bool named)
    {
        char const* tmp = std::getenv("TMPDIR");
        m_path = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-bench-ascii-" + (named ? "named-" : "") +
                 std::to_string(getpid()) + ".txt";
        static char const* const names[] = {"kerb",  "tree",     "manhole", "fence", "wall",
                                            "hedge", "lamppost", "ditch",   "gate",  "drain"};
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> value(-1e4, 1e4);
        std::string text;
        text.reserve(Rows * 40);
        char number[64];
        for (std::uint32_t r = 0; r < Rows; ++r)
        {
            for (int c = 0; c < 3; ++c)
            {
                auto const end =
                    std::to_chars(number, number + sizeof(number), value(random), std::chars_format::fixed, 3).ptr;
                text.append(number, end);
                if (c < 2)
                    text += ',';
            }
            if (named)
            {
                text += ',';
                text += names[(r / 10000) % 10];
            }
            text += '\n';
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
    static PointsFile const file(false);
    return file;
}

PointsFile const& FileNamed()
{
    static PointsFile const file(true);
    return file;
}

FactoryParameters ImportRequest(DesignObjectLookup* lookup, PointsFile const& file, bool named)
{
    FactoryParameters params(File(file.path().c_str()), AsciiFactory::PointFormat(), "default");
    params.lookup = lookup;
    params.options.delimiter = ',';
    params.options.units.setUnit(UnitCategory::COORDINATE, UnitDefinitions::Meters());
    for (std::uint32_t c = 0; c < 3; ++c)
        params.options.parameters.add(DesignParameter(VertexProperty::POSITION, c));
    if (named)
        params.options.parameters.add(DesignParameter(String("NAME")));
    return params;
}

void Import(benchmark::State& state, PointsFile const& file, bool named)
{
    for (auto _ : state)
    {
        DesignObjectLookup lookup;
        FactoryParameters params = ImportRequest(&lookup, file, named);
        benchmark::DoNotOptimize(AsciiFactory().readFile(params));
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

/// fread of the whole file, then x, y and z of each row by std::from_chars; the rest of a row is skipped.
void FreadFromChars(benchmark::State& state, PointsFile const& file)
{
    for (auto _ : state)
    {
        std::FILE* in = std::fopen(file.path().c_str(), "rb");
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
            for (int c = 0; c < 3; ++c)
            {
                double value = 0.0;
                p = std::from_chars(p, end, value).ptr;
                values.push_back(value);
                ++p; // the delimiter or the line feed
            }
            if (p < end && p[-1] != '\n')
            {
                char const* const feed = static_cast<char const*>(std::memchr(p, '\n', std::size_t(end - p)));
                p = feed ? feed + 1 : end;
            }
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_AsciiFactoryImport(benchmark::State& state)
{
    Import(state, FileNamed(), true);
}
BENCHMARK(BM_AsciiFactoryImport)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FreadFromChars(benchmark::State& state)
{
    FreadFromChars(state, FileNamed());
}
BENCHMARK(BM_FreadFromChars)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AsciiFactoryImportXYZ(benchmark::State& state)
{
    Import(state, File3(), false);
}
BENCHMARK(BM_AsciiFactoryImportXYZ)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FreadFromCharsXYZ(benchmark::State& state)
{
    FreadFromChars(state, File3());
}
BENCHMARK(BM_FreadFromCharsXYZ)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BufferedScannerLoad(benchmark::State& state)
{
    PointsFile const& file = FileNamed(); // written before the clock runs
    for (auto _ : state)
    {
        BufferedScanner scanner(File(file.path().c_str()), ',', File::READ_TEXT_SHARED);
        benchmark::DoNotOptimize(scanner.dataSize());
    }
}
BENCHMARK(BM_BufferedScannerLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

/// Every line of the file as a view, as the point reader takes them.
void BM_ScannerLineViews(benchmark::State& state)
{
    PointsFile const& file = FileNamed();
    for (auto _ : state)
    {
        Scanner scanner(File(file.path().c_str()), ',', File::READ_TEXT_SHARED);
        char const* line = nullptr;
        std::uint32_t length = 0;
        std::uint64_t bytes = 0;
        while (scanner.nextLineView(line, length))
            bytes += length;
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ScannerLineViews)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    FactoryParameters params = ImportRequest(&lookup, File3(), false);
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
