/*
 * Puts a station-only face on the general delimited-text factory: the overrides answer the format,
 * claim and option queries, and a read goes straight to the station reader inherited from the
 * base. No state of its own is kept, so an answer depends on the arguments and the shared helpers
 * alone.
 */
#include "FormatHub/Delimited/AsciiStationFactory.h"

#include "Outside/Design/Survey/StationModel.h"

namespace KALTO
{
namespace
{
FileFormat StationFactoryCsvFormat(bool is_read)
{
    // Takes the shared station format and replaces just the extension, so other changes to that
    // format carry over here.
    FileFormat format = AsciiFactory::StationFormat(is_read);
    format.extension = ".csv";
    return format;
}
} // namespace

AsciiStationFactory::AsciiStationFactory() : AsciiFactory("ASCII Station Factory") {}

AsciiStationFactory::~AsciiStationFactory() = default;

void AsciiStationFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
{
    formats.add(StationFactoryCsvFormat(is_read));
}

void AsciiStationFactory::getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type)
{
    // Another model type leaves the buffer as it came, so formats gathered earlier survive.
    if (type != StationModel::TypeName())
        return;
    formats.add(StationFactoryCsvFormat(is_read));
    formats.add(StationFormat(is_read));
}

bool AsciiStationFactory::canRead(FactoryParameters const& params)
{
    return IsStationRequest(params);
}

FactoryOptions AsciiStationFactory::defaultWriteOptions(FactoryParameters const&) const
{
    FactoryOptions options;
    options.wind_triangles = WindingMode(1);
    options.triangulate = true;
    options.center_model = true;
    options.parameters.add(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
    // Adds position components 0, 1 and 2 as separate columns after the name.
    for (std::uint32_t c = 0; c < 3; ++c)
        options.parameters.add(DesignParameter(DesignParameter::SpecialParameter::POSITION, c));
    return options;
}

FactoryFeatures AsciiStationFactory::factoryFeatures(FactoryParameters const&, bool) const
{
    FactoryFeatures features;
    features.orientation = true;
    features.parameters = StationColumns();
    return features;
}

bool AsciiStationFactory::readFile(FactoryParameters& params)
{
    return ReadStationsWithOptions(params);
}
} // namespace KALTO
