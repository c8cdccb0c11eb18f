// Project saves on OpenMP teams of different sizes: the file must not depend on how many threads compressed it.
#include "Base/Compression/CompressionMode.h"
#include "Base/Errors/Exception.h"
#include "KTOTestSupport.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/Geometry.h"
#include "TestFolders.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <omp.h>
#include <string>
#include <thread>

using namespace KALTO;
using namespace KALTO::FormatHubTest;

namespace
{
constexpr std::uint8_t KTOThreadsStringIndexMode = 14;

std::string KTOThreadsPath(char const* name)
{
    std::string const folder = Root() + "kto_threads/";
    File(folder.c_str()).create(false);
    return folder + name;
}

/// Eight scenes of two meshes each, so that a save compresses many columns. Every third scene repeats the
/// positions of another and the labels repeat across scenes: the string table then holds texts that several
/// columns share, and the order in which they are added shows in the file.
struct KTOThreadsProject
{
    DesignObjectLookup lookup;
    Buffer<Scene> scenes;
    Buffer<Model> meshes;
    Buffer<UUID> ids;

    KTOThreadsProject()
    {
        constexpr TypeInfo double3{24, 8, 3, true, false, true};
        for (std::uint32_t s = 0; s < 8; ++s)
        {
            Scene scene{TranslatedString(String("Pit ") + String(s))};
            for (std::uint32_t m = 0; m < 2; ++m)
            {
                Model mesh = scene.createChild();
                mesh.setProperty(DesignProperty::NAME, String("Bench ") + String(m));
                Geometry const geometry = mesh.createChildGeometry();
                geometry.setGeometryType(GeometryType(2));
                std::uint32_t const count = 40 + 8 * m;
                geometry.setVertexSize(count);
                TableColumn& position = geometry.createVertexProperty(VertexProperty::POSITION, double3);
                TableColumn& label = geometry.createVertexProperty(String("Label"), ColumnTypes::Text);
                for (std::uint32_t v = 0; v < count; ++v)
                {
                    std::uint32_t const row = geometry.vertexOffset() + v;
                    position.set(row, 0u, double(v) + (s % 3 == 2 ? 0.0 : double(s)));
                    position.set(row, 1u, double(m));
                    position.set(row, 2u, 0.25 * double(v % 5));
                    label.set(row, String("Hole ") + String(v % 6));
                }
                meshes.add(mesh);
            }
            (void)scene.getBounds();
            lookup.addScene(scene, false);
            scenes.add(scene);
            ids.add(scene.uuid());
        }
    }

    /// The bytes of a save in the mode on a team of `threads`. Each save runs on a thread of its own, so that
    /// its team's workers are new threads: a race checker sees them start, which it would not see of workers
    /// the OpenMP runtime hands on from an earlier loop.
    std::string save(CompressionMode mode, int threads)
    {
        std::string const path = KTOThreadsPath("project.kto");
        FactoryParameters parameters = KTORequest(path, &lookup);
        parameters.options = KTOFactory::DefaultFactory().defaultWriteOptions(parameters);
        parameters.options.compression_mode = mode;
        parameters.ids = ids;
        bool written = false;
        std::string failure;
        std::thread saving(
            [&]
            {
                omp_set_num_threads(threads);
                try
                {
                    written = KTOFactory::DefaultFactory().writeFile(parameters);
                }
                catch (Exception const& error)
                {
                    failure = error.message().englishTranslation().c_str();
                }
                catch (...)
                {
                    failure = "an exception that is not the system's";
                }
            });
        saving.join();
        EXPECT_TRUE(written) << failure;
        return ReadBytes(path);
    }
};

/// Where two files first differ ("same" when they do not), so that a failure does not print whole files.
std::string KTOThreadsFirstDifference(std::string const& a, std::string const& b)
{
    if (a == b)
        return "same";
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return "differ from byte " + std::to_string(at) + " (sizes " + std::to_string(a.size()) + ", " +
           std::to_string(b.size()) + ")";
}
} // namespace

TEST(KTOWriterThreadsTest, StringModeSavesAreTheSameOnOneAndFourThreads)
{
    KTOThreadsProject project;
    for (CompressionMode const mode :
         {CompressionMode::STRING_COMPRESSION, static_cast<CompressionMode>(KTOThreadsStringIndexMode),
          CompressionMode::DEFAULT_COMPRESSION})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        std::string const alone = project.save(mode, 1);
        ASSERT_FALSE(alone.empty());
        // Several saves: the threads of one may happen to add their texts in column order.
        for (int round = 0; round < 3; ++round)
            ASSERT_EQ(KTOThreadsFirstDifference(project.save(mode, 4), alone), "same") << "round " << round;

        std::string const path = KTOThreadsPath("project.kto");
        DesignObjectLookup lookup;
        FactoryParameters reading = KTORequest(path, &lookup);
        ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
        for (Model const& saved : project.meshes)
        {
            Model const mesh = lookup.model(saved.uuid());
            ASSERT_TRUE(mesh.isValid());
            Geometry const geometry = mesh.getGeometry();
            Geometry const original = saved.getGeometry();
            ASSERT_EQ(geometry.vertexCount(), original.vertexCount());
            TableColumn& position = geometry.column(VertexProperty::POSITION);
            TableColumn& label = geometry.column(String("Label"));
            TableColumn& original_position = original.column(VertexProperty::POSITION);
            TableColumn& original_label = original.column(String("Label"));
            for (std::uint32_t v = 0; v < geometry.vertexCount(); ++v)
            {
                double x = 0.0;
                double expected_x = 1.0;
                String text;
                String expected_text;
                ASSERT_TRUE(position.get(geometry.vertexOffset() + v, 0u, x));
                ASSERT_TRUE(original_position.get(original.vertexOffset() + v, 0u, expected_x));
                ASSERT_TRUE(label.get(geometry.vertexOffset() + v, 0u, text));
                ASSERT_TRUE(original_label.get(original.vertexOffset() + v, 0u, expected_text));
                EXPECT_EQ(x, expected_x);
                EXPECT_EQ(text, expected_text);
            }
        }
    }
}
