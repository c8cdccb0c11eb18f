// Reads arbitrary bytes as design bodies, optionally after a string table: every count, index, type and text is
// checked before use, so a damaged body throws and leaves no deferred block behind. What reads is then walked
// cell by cell, its geometries lay their ranges into their tree's table and go through the mesh operations, whose
// indices are checked as well, and its cameras answer every derived query, whatever their kept view cells hold.
#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/tests/DesignBodySupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace KALTO;

namespace
{
void ExerciseCamera(Camera const& camera)
{
    camera.setWindowSize(Vector<2, std::uint32_t>(640u, 0u));
    (void)camera.getLookatTransform();
    (void)camera.getOrthographicBounds();
    (void)camera.getPerspectiveBounds();
    (void)camera.getGridSpacing();
    (void)camera.currentSnapLocation();
    (void)camera.format();
}

/// Joins the geometry's rows to its tree's table and reads every range of it there: nothing may lie outside
/// the table's columns, whatever the body's range cells said.
void LayRanges(Geometry const& geometry)
{
    GeometryData const& data = geometry.data(true);
    SceneVertexTable const& table = *data.table();
    if (std::uint64_t(data.vertexOffset()) + data.vertexCount() > table.rows())
        std::abort();
    for (TableColumn const* column : data.vertexColumns())
        if (column->size() != table.rows())
            std::abort();
    std::uint32_t const used = data.usedIndexCount();
    if (used > 0 &&
        (!table.hasIndexColumn() || std::uint64_t(data.indexOffset()) + used > table.findIndexColumn()->size()))
        std::abort();
    for (PrimitiveProperty const p : {PrimitiveProperty::LINES, PrimitiveProperty::SOLID, PrimitiveProperty::LEGACY})
    {
        (void)geometry.primitiveIndices(p);
        (void)geometry.lineIndices(p);
        (void)geometry.optimizedPrimitiveDef(p);
    }
    geometry.updateVertexColumns(true, true);
    geometry.updateSolidVertexColumns(true, true);
    geometry.updatePrimitiveColumns(true);
}

void Exercise(DesignObjectBase::Pointer const& root)
{
    ProgressInfo progress(TranslatedString("fuzz"), static_cast<InfoPipe*>(nullptr), 0.0f);
    root->walk(true, false,
               [&](DesignObjectBase::Pointer const& record)
               {
                   Table& table = record->table();
                   for (std::uint32_t c = 0; c < table.columnCount(); ++c)
                   {
                       if (TableColumn const* column = table.find(c))
                       {
                           String text;
                           column->get(0, text);
                       }
                   }
                   String meta;
                   record->metaData().write(meta);
                   if (Camera const camera{DesignObject(record)}; camera.isValid())
                       ExerciseCamera(camera);
                   Geometry const geometry{DesignObject(record)};
                   if (!geometry.isValid())
                       return true;
                   LayRanges(geometry);
                   try
                   {
                       // Triangles from the rings of the outlines (or the vertex order), then the ranges again.
                       geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, &progress,
                                                     Matrix<double, 4, 4>::Identity());
                       LayRanges(geometry);
                       geometry.removeDuplicateVertices(0.001, nullptr, progress);
                       geometry.setWindingMode(WindingMode::COUNTER_CLOCKWISE);
                       geometry.setNormalMode(NormalMode::SMOOTH, Angle<double>::FromDegrees(60.0), progress);
                       geometry.calculateSmoothTextures(Vector<3, double>(0.0, 0.0, 0.0), 1.0);
                       geometry.calculateTangentSpace(true, true);
                   }
                   catch (Exception const&)
                   {
                   }
                   return true;
               });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const path = []
    {
        char const* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-design-body-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/body.bin";
    }();
    if (size < 1)
        return 0;
    // First byte: 1 large counts, 2 a string table comes first.
    std::uint8_t const options = data[0];
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    if (size > 1)
        std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);

    BinaryFile file{File(String(path.c_str()))};
    try
    {
        file.cachedOpen(true);
        file.setUseLargeCompression((options & 1) != 0);
        Buffer<DesignObjectBase::Pointer> const roots = Testing::ReadBodies(file, (options & 2) != 0);
        for (DesignObjectBase::Pointer const& root : roots)
            Exercise(root);
    }
    catch (Exception const&)
    {
    }
    // A refused body leaves nothing queued whose destination has gone.
    if (file.deferredCount() != 0)
        std::abort();
    return 0;
}
