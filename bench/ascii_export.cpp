// The Points ASCII export of 10^6 points through the export path (the delimited-text factory's writeFile of a
// request with the three position columns, comma-separated, three decimals, as the export dialog hands it
// over) against plain writers of the same world coordinates into a file in the same run: fprintf with
// "%.3f,%.3f,%.3f\n", and std::to_chars with three fixed decimals. The points lie on a survey grid (northings
// past 4 300 000 m) below a placed model, so the export applies the model's and the geometry's transforms.
#include "Base/Units/UnitDefinitions.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KALTO;

namespace
{
constexpr std::uint32_t Points = 1000000;

std::string TempPath(char const* name)
{
    char const* tmp = std::getenv("TMPDIR");
    return std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-bench-" + name + "-" + std::to_string(getpid()) +
           ".csv";
}

/// The survey: one model of 10^6 points, placed on the grid, and the world coordinates the export writes.
struct Survey
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("survey")};
    Model model;
    std::vector<double> world;

    Survey()
    {
        model = scene.createChild();
        Geometry const geometry = model.createChildGeometry();
        geometry.setupVertexTable(Points, 7, 0, 0, 0, 0, 0, 0);
        geometry.setGeometryType(GeometryType::POINTS);
        Vector<3, double> const place(512000.0, 4300000.0, 100.0);
        Vector<3, double> const origin(345.125, 12.5, 0.25);
        model.setTransform(Matrix<double, 4, 4>::Translation(place));
        geometry.setTransform(Matrix<double, 4, 4>::Translation(origin));
        TableColumn& position = geometry.column(VertexProperty::POSITION);
        world.reserve(std::size_t(Points) * 3);
        for (std::uint32_t i = 0; i < Points; ++i)
        {
            // Millimetre steps over a 1 km square, as a survey records them.
            double const local[3] = {double(i % 1000) * 1.001, double(i / 1000) * 0.999, double(i % 97) * 0.125};
            for (std::uint32_t c = 0; c < 3; ++c)
            {
                (void)position.set(geometry.vertexOffset() + i, c, local[c]);
                world.push_back(place[c] + origin[c] + local[c]);
            }
        }
        lookup.addScene(scene, false);
    }
};

Survey& TheSurvey()
{
    static Survey survey;
    return survey;
}

FactoryParameters ExportRequest(Survey& survey, std::string const& path)
{
    FactoryParameters params(File(path.c_str()), AsciiFactory::PointFormat(), "default");
    params.lookup = &survey.lookup;
    params.options.delimiter = ',';
    params.options.min_decimals = 3;
    params.options.max_decimals = 3;
    params.options.units.setUnit(UnitCategory::COORDINATE, UnitDefinitions::Meters());
    for (std::uint32_t c = 0; c < 3; ++c)
        params.options.parameters.add(DesignParameter(VertexProperty::POSITION, c));
    params.ids.add(survey.model.uuid());
    return params;
}

void BM_AsciiExportPath(benchmark::State& state)
{
    Survey& survey = TheSurvey();
    std::string const path = TempPath("ascii-export");
    FactoryParameters params = ExportRequest(survey, path);
    for (auto _ : state)
        benchmark::DoNotOptimize(AsciiFactory().writeFile(params));
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * Points);
}

void BM_PrintfWriter(benchmark::State& state)
{
    Survey& survey = TheSurvey();
    std::string const path = TempPath("printf");
    for (auto _ : state)
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        double const* p = survey.world.data();
        for (std::uint32_t i = 0; i < Points; ++i, p += 3)
            std::fprintf(out, "%.3f,%.3f,%.3f\n", p[0], p[1], p[2]);
        std::fclose(out);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * Points);
}

void BM_ToCharsWriter(benchmark::State& state)
{
    Survey& survey = TheSurvey();
    std::string const path = TempPath("to-chars");
    for (auto _ : state)
    {
        std::string text;
        text.reserve(std::size_t(Points) * 36);
        char cell[64];
        double const* p = survey.world.data();
        for (std::uint32_t i = 0; i < Points; ++i, p += 3)
            for (int c = 0; c < 3; ++c)
            {
                text.append(cell, std::to_chars(cell, cell + sizeof(cell), p[c], std::chars_format::fixed, 3).ptr);
                text += c < 2 ? ',' : '\n';
            }
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * Points);
}

double Minimum(std::vector<double> const& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}
} // namespace

/// Seven runs of one pass each, reported as their minimum, median and mean.
void Repeated(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(7)
        ->ComputeStatistics("min", Minimum)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_AsciiExportPath)->Apply(Repeated);
BENCHMARK(BM_PrintfWriter)->Apply(Repeated);
BENCHMARK(BM_ToCharsWriter)->Apply(Repeated);

BENCHMARK_MAIN();
