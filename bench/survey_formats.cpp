// The survey readers against plain reading of the same text: a LandXML surface of 10^6 points and 2 * 10^6 faces
// against tinyxml2 parsing it and walking its P and F elements, and a RockWorks grid of 200 x 200 x 100 nodes against
// fread and std::from_chars of its values.
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Survey/LandXMLFactory.h"
#include "FormatHub/Survey/RockWorksFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tinyxml2.h>
#include <unistd.h>

using namespace KALTO;

namespace
{
// Returns a path prefix, not a folder: the file name is joined straight after the last underscore,
// as in /tmp/survey_bench_4711_surface.xml for process 4711 without TMPDIR. The process id keeps
// runs at the same time from sharing files.
std::string SurveyBenchFolder()
{
    char const* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/survey_bench_" + std::to_string(getpid()) + "_";
}

std::string const& LandXMLText()
{
    // Made on the first call and kept. The benchmarks make that call before their loops, so
    // building the text is not timed.
    static std::string const text = []
    {
        std::string out = "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\">\n"
                          "<Surfaces>\n<Surface name=\"bench\">\n<Definition surfType=\"TIN\">\n<Pnts>\n";
        unsigned const side = 1000;
        // Ids start at 1 while i starts at 0. For i = 1234 the line has id 1235 and the text 234.5
        // 1.25 70.125.
        for (unsigned i = 0; i < side * side; ++i)
            out += "<P id=\"" + std::to_string(i + 1) + "\">" + std::to_string(i % side) + ".5 " +
                   std::to_string(i / side) + ".25 " + std::to_string(i % 97) + ".125</P>\n";
        out += "</Pnts>\n<Faces>\n";
        for (unsigned f = 0; f < 2 * side * side; ++f)
        {
            // Keeps every index inside the points: a runs from 1 to 998,999, so a + side is at
            // most 999,999 of 1,000,000. Halving f gives each triangle twice in a row; faces 0 and
            // 1 are both 1 2 1001.
            unsigned const a = (f / 2) % (side * side - side - 1) + 1;
            out += "<F>" + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + side) + "</F>\n";
        }
        out += "</Faces>\n</Definition>\n</Surface>\n</Surfaces>\n</LandXML>\n";
        return out;
    }();
    return text;
}

std::string const& ModText()
{
    static std::string const text = []
    {
        // Twelve header lines come first. Their 200, 200 and 100 must agree with the number of
        // values written by the loop below, 4,000,000.
        std::string out = "0\n200\n1\n199\n0\n200\n1\n199\n0\n100\n1\n99\n";
        for (unsigned i = 0; i < 200u * 200u * 100u; ++i)
            out += std::to_string(i % 1000) + "." + std::to_string(i % 7) + "\n";
        return out;
    }();
    return text;
}

std::string WriteText(std::string const& name, std::string const& text)
{
    // The file is written in binary mode, so its bytes equal the text in memory. The caller
    // removes it by the returned path.
    std::string const path = SurveyBenchFolder() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
}

void LandXMLReader(benchmark::State& state)
{
    std::string const path = WriteText("surface.xml", LandXMLText());
    LandXMLFactory factory;
    for (auto _ : state)
    {
        // A fresh lookup for each read, so no objects of an earlier one are in it. The parameters
        // hold only its address, so it is declared before them and outlives them.
        DesignObjectLookup lookup;
        FactoryParameters parameters(File(path.c_str()), LandXMLFactory::Format(), "default");
        parameters.lookup = &lookup;
        benchmark::DoNotOptimize(factory.readFile(parameters));
    }
    std::remove(path.c_str());
}

void LandXMLTinyXML(benchmark::State& state)
{
    // Parses from memory, so unlike the reader above this baseline includes no file access.
    std::string const& text = LandXMLText();
    for (auto _ : state)
    {
        tinyxml2::XMLDocument document;
        document.Parse(text.data(), text.size());
        std::size_t count = 0;
        // This chain relies on the exact nesting that LandXMLText writes; a change to the element
        // names there has to be made here too.
        tinyxml2::XMLElement const* definition = document.RootElement()
                                                     ->FirstChildElement("Surfaces")
                                                     ->FirstChildElement("Surface")
                                                     ->FirstChildElement("Definition");
        // Adding up the text lengths makes the walk visit every P and F element and read its text;
        // the numbers themselves are not converted.
        for (char const* stream : {"Pnts", "Faces"})
            for (auto const* e = definition->FirstChildElement(stream)->FirstChildElement(); e;
                 e = e->NextSiblingElement())
                count += std::strlen(e->GetText());
        benchmark::DoNotOptimize(count);
    }
}

void RockWorksReader(benchmark::State& state)
{
    std::string const path = WriteText("grid.mod", ModText());
    for (auto _ : state)
    {
        // Reading the file and building the model from it are both inside the timed part.
        RockworksSolidModInfo const info = RockWorksFactory::ReadSolidModFile(File(path.c_str()));
        Scene scene{TranslatedString("grid")};
        Model model = scene;
        RockWorksFactory::UpdateModel(model, info);
        benchmark::DoNotOptimize(model.getGeometry().vertexCount());
    }
    std::remove(path.c_str());
}

void RockWorksPlain(benchmark::State& state)
{
    std::string const path = WriteText("grid_plain.mod", ModText());
    for (auto _ : state)
    {
        std::string text(ModText().size(), '\0');
        std::FILE* file = std::fopen(path.c_str(), "rb");
        // Cuts the string to the bytes really read, so the parse below never runs into the zero
        // filling.
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        std::vector<double> values;
        values.reserve(200u * 200u * 100u);
        char const* at = text.data();
        char const* const end = at + text.size();
        // Takes every number in the file, the header's twelve included, without telling them
        // apart.
        while (at < end)
        {
            double value = 0;
            at = std::from_chars(at, end, value).ptr;
            values.push_back(value);
            // from_chars does not skip white space. Without this step the next call would stop at
            // the line break without moving on, and the outer loop would never end.
            while (at < end && (*at == '\n' || *at == '\r'))
                ++at;
        }
        benchmark::DoNotOptimize(values.data());
    }
    std::remove(path.c_str());
}
} // namespace

BENCHMARK(LandXMLReader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LandXMLTinyXML)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RockWorksReader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RockWorksPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
