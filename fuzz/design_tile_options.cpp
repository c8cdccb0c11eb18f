// Any INI text read into tile options leaves every field usable: finite offsets, spacing and angles, alignments
// of at most 2; a tiling record made from them for a unit box has a finite spacing of at least 0.001 and a
// finite placement.
#include "Base/Errors/Exception.h"
#include "Base/Settings/INIFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Tiling/ModelTileOptions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 8192)
        return 0;
    static DesignObjectLookup* const lookup = []
    {
        auto* made = new DesignObjectLookup();
        Scene scene{TranslatedString("fuzz")};
        made->addScene(scene, false);
        made->setActiveProject(scene.uuid());
        return made;
    }();
    static Model const tile = []
    {
        Model const model = lookup->createModel();
        MeasureGeometry::WriteWorldVertex(model, 0, 2, Vector<3, double>(0.0, 0.0, 0.0), GeometryType::POINTS);
        MeasureGeometry::WriteWorldVertex(model, 1, 2, Vector<3, double>(1.0, 1.0, 1.0), GeometryType::POINTS);
        return model;
    }();

    ModelTileOptions options;
    try
    {
        INIFactory factory;
        options.prepareForINI(factory);
        options.getINI(factory);
        factory.readText(reinterpret_cast<char const*>(data), size);
        options.finishReadingINI(factory);
    }
    catch (Exception const&)
    {
        return 0;
    }
    for (double const value :
         {options.horizontal_offset, options.vertical_offset, options.spacing, options.inclination, options.heading})
        if (!std::isfinite(value))
            std::abort();
    if (options.vertical_alignment > 2 || options.horizontal_alignment > 2)
        std::abort();
    ModelTiler::TileOptions const record = options.convert(tile);
    double const step = record.spacing_to[0] - record.spacing_from[0];
    if (!(step >= 0.001) || !std::isfinite(step))
        std::abort();
    for (unsigned i = 0; i < 16; ++i)
        if (!std::isfinite(record.local_transform(i % 4, i / 4)))
            std::abort();
    return 0;
}
