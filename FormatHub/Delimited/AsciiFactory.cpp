/*
 * Describes two template-driven text formats, one for points and one for stations: when each is
 * offered, which models fit it, and which columns and default options it starts with. The code
 * here parses and writes no text itself. Most answers depend on the format id, which PointFormat
 * and StationFormat build from a fixed text and which IsStationRequest and filterModelsToExport
 * build again to compare. The station label and the coordinate projection are read from shared
 * options on each call, so titles and columns can change between calls.
 */
#include "FormatHub/Delimited/AsciiFactory.h"

#include "Base/Text/Translator.h"
#include "FormatHub/Factories/FactoryModelFilters.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Design/Survey/StationModel.h"

namespace KALTO
{
namespace
{
/// The projection held by the coordinate options, when one is chosen (not the unset id).
bool AsciiActiveProjection(UUID& projection)
{
    // The output is assigned even when the result is false; callers should use it only after true.
    projection = CoordinateOptions::current_projection.value.get();
    return projection != UUID();
}

Buffer<UUID> AsciiIdsOf(ModelBuffer const& models)
{
    Buffer<UUID> ids;
    for (Model const& model : models)
        ids.add(model.uuid());
    return ids;
}

// Works on its own copy and leaves the id alone, so a format with a changed extension still passes
// the same id checks.
FileFormat AsciiWithExtension(FileFormat format, char const* extension)
{
    format.extension = extension;
    return format;
}
} // namespace

AsciiFactory::AsciiFactory() : FormatHub("ASCII Factory") {}

AsciiFactory::AsciiFactory(String const& name) : FormatHub(name) {}

AsciiFactory::~AsciiFactory() = default;

FileFormat AsciiFactory::PointFormat()
{
    FileFormat format(UUID::CreateUUID("ASCII"));
    format.name = _t("Points ASCII");
    format.description =
        _td("ascii_point_format_desc", "Use a custom ascii template to import/export desired data in plaintext");
    format.extension = ".*";
    format.icon = "Imports/txt";
    format.read_supported = true;
    format.write_supported = true;
    format.uses_template = true;
    return format;
}

// The unnamed flag is ignored: reading and writing share one description.
FileFormat AsciiFactory::StationFormat(bool)
{
    TranslatedString const label = StationOptions::station_label.value.get();
    FileFormat format(UUID::CreateUUID("Station ASCII"));
    format.name = _td("station_ascii_import_title", "[station_label] ASCII");
    // The label goes in after the text is looked up, so one translation entry serves whatever
    // label is set.
    format.name.replace("[station_label]", label);
    format.description = _t("Use a custom ascii template to specify [station_label] coordinates");
    format.description.replace("[station_label]", label);
    format.extension = ".*";
    format.icon = "Imports/txt";
    format.read_supported = true;
    format.write_supported = true;
    format.uses_template = true;
    return format;
}

// A parameter with nothing set but its title, offered as the choice for a column that should be
// passed over.
DesignParameter AsciiFactory::NoneParameter()
{
    DesignParameter parameter;
    parameter.setCustomDisplayName(_t("Ignored"));
    return parameter;
}

// Any id other than the station one gives false, and the callers then take the point branch.
bool AsciiFactory::IsStationRequest(FactoryParameters const& params)
{
    return params.format("default").id == UUID::CreateUUID("Station ASCII");
}

// Builds the columns offered for stations. The titles follow the current label, so a label of
// "Hole" turns the first one into "Hole Name".
Buffer<DesignParameter> AsciiFactory::StationColumns()
{
    TranslatedString const label = StationOptions::station_label.value.get();
    Buffer<DesignParameter> columns;

    DesignParameter name(DesignProperty::NAME, DesignParameter::AllComponents);
    TranslatedString name_title = _t("[station_label] Name");
    name_title.replace("[station_label]", label);
    name.setCustomDisplayName(name_title);
    columns.add(name);

    DesignParameter row(DesignParameter::SpecialParameter::PARENT_NAME, DesignParameter::AllComponents);
    // Compares translated texts, so the check also works in other languages. With another label
    // the column keeps its default title.
    if (label.translation() == _t("Hole").translation())
        row.setCustomDisplayName(_t("Row Name"));
    columns.add(row);

    columns.add(DesignParameter(DesignProperty::DESCRIPTION, DesignParameter::AllComponents));
    for (std::uint32_t c = 0; c < 3; ++c)
        columns.add(DesignParameter(DesignParameter::SpecialParameter::POSITION, c));

    // Inclination is rotation component 1 and heading component 2; the custom titles are what
    // tells the user which is which.
    DesignParameter inclination(DesignParameter::SpecialParameter::ROTATION, 1);
    inclination.setCustomDisplayName(_t("Inclination"));
    columns.add(inclination);
    DesignParameter heading(DesignParameter::SpecialParameter::ROTATION, 2);
    heading.setCustomDisplayName(_t("Heading"));
    columns.add(heading);
    DesignParameter length(DesignParameter::SpecialParameter::LENGTH, DesignParameter::AllComponents);
    length.setCustomDisplayName(_t("Length"));
    columns.add(length);
    for (std::uint32_t c = 0; c < 3; ++c)
        columns.add(DesignParameter(DesignParameter::SpecialParameter::DEPLOYMENT_BOTTOM, c));

    UUID projection;
    // Latitude and longitude need a projection to convert through, so they are offered only when
    // one is chosen. They are position components 0 and 1 again, this time with the WGS84 unit and
    // their own titles.
    if (AsciiActiveProjection(projection))
    {
        ConstPointer<Unit> const unit = CoordinateProjectionManager::DefaultInstance().wGS84Unit(projection);
        DesignParameter latitude(DesignParameter::SpecialParameter::POSITION, 0);
        latitude.setUnit(unit);
        latitude.setCustomDisplayName(_t("Latitude"));
        columns.add(latitude);
        DesignParameter longitude(DesignParameter::SpecialParameter::POSITION, 1);
        longitude.setUnit(unit);
        longitude.setCustomDisplayName(_t("Longitude"));
        columns.add(longitude);
    }
    return columns;
}

void AsciiFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
{
    // Only the .csv variant of the station format is listed here; the lookup by model type offers
    // the open extension as well.
    formats.add(AsciiWithExtension(StationFormat(is_read), ".csv"));
    formats.add(PointFormat());
}

// A station gets two entries that share one id and differ only in extension. Scans get the point
// format, and other types add nothing.
void AsciiFactory::getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type)
{
    if (type == StationModel::TypeName())
    {
        formats.add(AsciiWithExtension(StationFormat(is_read), ".csv"));
        formats.add(StationFormat(is_read));
    }
    else if (type == "scan")
        formats.add(PointFormat());
}

Buffer<UUID> AsciiFactory::filterModelsToExport(Buffer<UUID> models_to_check, DesignObjectLookup const* lookup,
                                                FileFormat const& export_format) const
{
    if (export_format.id == UUID::CreateUUID("ASCII"))
    {
        // The format reads points and lines (a linework name column): it writes both back.
        Buffer<GeometryType> types;
        types.add(GeometryType::POINTS);
        types.add(GeometryType::LINEWORK);
        return AsciiIdsOf(FactoryModelFilters::FilterGeometryModels(std::move(models_to_check), lookup, types));
    }
    if (export_format.id == UUID::CreateUUID("Station ASCII"))
    {
        Buffer<String> types;
        types.add(StationModel::TypeName());
        return AsciiIdsOf(FactoryModelFilters::FilterTypeModels(std::move(models_to_check), lookup, types));
    }
    // An unknown format matches no models, so nothing is exported for it.
    return Buffer<UUID>();
}

// Accepts every request without looking at the file; the formats' open extension gives no ground
// for ruling one out.
bool AsciiFactory::canRead(FactoryParameters const&)
{
    return true;
}

String AsciiFactory::getIcon(File const&)
{
    return "Imports/txt";
}

FactoryOptions AsciiFactory::defaultReadOptions(FactoryParameters const&) const
{
    FactoryOptions options;
    options.wind_triangles = WindingMode(1);
    options.two_sided = true;
    options.triangulate = false;
    options.center_model = true;
    options.normal_generation_mode = NormalGenerationModel(1);
    return options;
}

// Presets the columns of a new export. Stations start with four, the name and three position
// components; everything else starts with the three components of the vertex position.
FactoryOptions AsciiFactory::defaultWriteOptions(FactoryParameters const& params) const
{
    FactoryOptions options;
    options.wind_triangles = WindingMode(1);
    options.triangulate = true;
    options.center_model = true;
    if (IsStationRequest(params))
    {
        options.parameters.add(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
        // This is the position of the station as a whole, unlike the per-vertex property used in
        // the other branch.
        for (std::uint32_t c = 0; c < 3; ++c)
            options.parameters.add(DesignParameter(DesignParameter::SpecialParameter::POSITION, c));
    }
    else
    {
        for (std::uint32_t c = 0; c < 3; ++c)
            options.parameters.add(DesignParameter(VertexProperty::POSITION, c));
    }
    return options;
}

FactoryFeatures AsciiFactory::factoryFeatures(FactoryParameters const& params, bool is_read) const
{
    FactoryFeatures features;
    // Point size, default colour and line thickness are offered only when reading; orientation
    // applies both ways.
    features.point_size = is_read;
    features.default_color = is_read;
    features.line_thickness = is_read;
    features.orientation = true;
    if (IsStationRequest(params))
    {
        // Stations take their whole column list from StationColumns and return here, so the point
        // columns below are not mixed in. The ignored column is added last in both cases.
        features.parameters = StationColumns();
        features.parameters.add(NoneParameter());
        return features;
    }
    for (std::uint32_t c = 0; c < 3; ++c)
        features.parameters.add(DesignParameter(VertexProperty::POSITION, c));
    features.parameters.add(DesignParameter(String("LINEWORK_NAME")));
    features.parameters.add(DesignParameter(String("distance")));
    features.parameters.add(DesignParameter(DesignParameter::SpecialParameter::ROTATION, 1));
    features.parameters.add(DesignParameter(DesignParameter::SpecialParameter::ROTATION, 0));
    features.parameters.add(DesignParameter(String("scan_time")));
    features.parameters.add(DesignParameter(String("intensity")));
    UUID projection;
    // The same condition as in StationColumns, but the pair is tied to the vertex position, so
    // each point is converted rather than one station.
    if (AsciiActiveProjection(projection))
    {
        ConstPointer<Unit> const unit = CoordinateProjectionManager::DefaultInstance().wGS84Unit(projection);
        DesignParameter latitude(VertexProperty::POSITION, 0);
        latitude.setUnit(unit);
        latitude.setCustomDisplayName(_t("Latitude"));
        features.parameters.add(latitude);
        DesignParameter longitude(VertexProperty::POSITION, 1);
        longitude.setUnit(unit);
        longitude.setCustomDisplayName(_t("Longitude"));
        features.parameters.add(longitude);
    }
    features.parameters.add(NoneParameter());
    return features;
}

// True for points and for any id that is not the station one.
bool AsciiFactory::isRecursiveWrite(FactoryParameters const& params) const
{
    return !IsStationRequest(params);
}
} // namespace KALTO
