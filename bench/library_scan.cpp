// A full library rescan over 1,000 object files (a small mesh and a 256 × 256 icon each) against reading every
// file through the format registry. The scan reads only each file's header and description, so it should be
// at least 50 times faster than the reads.
#include "Base/Text/StringStream.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Library/LibraryManager.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
using namespace KALTO;

constexpr int object_count = 1000;

/// The library folder, written once and removed at exit.
struct Library
{
    Library()
    {
        ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
        char pattern[] = "/tmp/kalto-library-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        folder = std::string(pattern) + "/";
        Buffer<std::uint8_t> rgba;
        // The casts keep the low eight bits, so the pixels vary: i = 300 gives 44, 1, 52 and 255.
        // The whole icon takes 256 × 256 × 4 = 262 144 bytes.
        for (std::uint32_t i = 0; i < 256u * 256u; ++i)
            for (std::uint8_t c : {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i * 7), std::uint8_t(255)})
                rgba.add(c);
        // The name given here is the one that options.icon refers to below, so the image is
        // registered before the first write.
        ImageFactory::DefaultFactory().addImageUncompressed("library_bench_icon", rgba,
                                                            Vector<2, std::uint32_t>(256u, 256u), true);
        for (int n = 0; n < object_count; ++n)
        {
            // One id serves as the file name, the scene's ID property and the id in the write
            // request, so the three agree.
            UUID const id = UUID::CreateUUID();
            String text;
            StringStream<UUID>::toString(id, text);
            DesignObjectLookup lookup;
            Scene scene(TranslatedString("Library"));
            scene.setProperty(DesignProperty::ID, id);
            Model const mesh = scene.createChild();
            Geometry const geometry = mesh.createChildGeometry();
            geometry.setGeometryType(GeometryType(2));
            geometry.setVertexSize(300);
            constexpr TypeInfo double3{24, 8, 3, true, false, true};
            TableColumn& position = geometry.createVertexProperty(VertexProperty::POSITION, double3);
            // The product is taken before the remainder: v = 50 on axis 2 in file n = 7 gives 150
            // % 97 + 7 = 60. Adding n makes the meshes differ from file to file.
            for (std::uint32_t v = 0; v < 300; ++v)
                for (unsigned axis = 0; axis < 3; ++axis)
                    position.set(geometry.vertexOffset() + v, axis, double(v * (axis + 1) % 97) + n);
            lookup.addScene(scene, false);
            FactoryParameters request(File((folder + text.c_str() + ".kto").c_str()), KTOFactory::KTOFormat(),
                                      "default");
            request.lookup = &lookup;
            // This assignment replaces the whole options object, so the single options have to be
            // set after it.
            request.options = KTOFactory::DefaultFactory().defaultWriteOptions(request);
            request.options.use_cameras = false;
            request.options.name = String("Model|Part ") + String(std::to_string(n).c_str()) + "|Parts|bench";
            request.options.icon = "library_bench_icon";
            request.ids = {id};
            if (!KTOFactory::DefaultFactory().writeFile(request))
                std::abort();
        }
    }
    ~Library()
    {
        // With an error code argument a failed removal is reported there instead of thrown; an
        // exception leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
};

// Builds the folder on the first call. The benchmark library may call a benchmark function several
// times to find its iteration count, and later calls reuse the same files.
Library& TheLibrary()
{
    static Library library;
    return library;
}

void Scan(benchmark::State& state)
{
    // Made outside the loop, so its construction and the first writing of the folder stay out of
    // the measured time.
    LibraryManager library(nullptr, File(TheLibrary().folder.c_str()));
    for (auto _ : state)
    {
        library.updateFromArchive();
        benchmark::DoNotOptimize(library.getIDs().size());
    }
    state.counters["files"] = object_count;
}

void ReadEveryFile(benchmark::State& state)
{
    File const folder(TheLibrary().folder.c_str());
    for (auto _ : state)
    {
        for (File const& file : folder.getChildren())
        {
            // A new lookup for each file keeps the objects of earlier files out of this one's
            // read.
            DesignObjectLookup lookup;
            FactoryParameters request(file, KTOFactory::KTOFormat(), "default");
            request.options = ModelFactory::DefaultFactory().defaultReadOptions(request);
            request.options.use_cameras = false;
            request.lookup = &lookup;
            benchmark::DoNotOptimize(ModelFactory::DefaultFactory().readFile(request));
        }
    }
    state.counters["files"] = object_count;
}
} // namespace

BENCHMARK(Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadEveryFile)->Unit(benchmark::kMillisecond);
