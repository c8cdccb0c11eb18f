/*
 * Turns the selected measurements into rows of text cells and streams them to a comma-separated
 * table. The choice of models, the offer of the format and the writing share one list of
 * measurement types, so what is offered can also be written. Writing checks the request first,
 * fixes the units and the projection for the whole run, writes the title row, then takes the
 * models in turn: each yields zero, one or two rows, which are completed with the shared cells and
 * written. The commit comes last, after the final row.
 */
#include "FormatHub/Delimited/AsciiMeasurementFactory.h"

#include "Base/Errors/CancelException.h"
#include "Base/Math/Vertex.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Delimited/DelimitedOutput.h"
#include "FormatHub/Factories/FactoryModelFilters.h"
#include "Outside/Design/Models/AngleMeasureModel.h"
#include "Outside/Design/Models/DistanceMeasureModel.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace KALTO
{
namespace
{
// The one list behind the offer, the filter and the writer. A type added here also needs its own
// branch in writeFile, or it is read there as a point measurement.
Buffer<String> MeasurementCsvTypes()
{
    Buffer<String> types;
    types.add(PointMeasureModel::TypeName());
    types.add(DistanceMeasureModel::TypeName());
    types.add(AngleMeasureModel::TypeName());
    return types;
}

/// An angle in internal units brought into [0, 65536).
double MeasurementCsvWrap(double units)
{
    // The remainder is taken of the absolute value and the sign is applied afterwards: -16384
    // gives 16384 here and 49152 below, the same direction counted upwards.
    double value = std::fmod(std::fabs(units), 65536.0);
    if (units < 0.0)
        value = 65536.0 - value;
    return value;
}

// Title and value rows both pass through here, so their cells follow the same quoting.
void MeasurementCsvWriteRow(ReplacingTextFile& file, Buffer<String> const& cells)
{
    file.write(CsvRow(cells));
}
} // namespace

AsciiMeasurementFactory::AsciiMeasurementFactory() : FormatHub("Ascii Measurement Factory") {}

AsciiMeasurementFactory::~AsciiMeasurementFactory() = default;

FileFormat AsciiMeasurementFactory::MeasurmentCSVFormat()
{
    // writeFile compares the request's format id with one made from this same text; changing it in
    // one place alone would make every write answer false.
    FileFormat format(UUID::CreateUUID("Measurement CSV File"));
    format.name = _t("Measurement CSV");
    format.extension = ".csv";
    format.icon = "ruler";
    format.write_supported = true;
    return format;
}

void AsciiMeasurementFactory::getSupportedFormats(Buffer<FileFormat>& formats, DesignObjectLookup* lookup,
                                                  Buffer<UUID> const& ids)
{
    // Asks the same filter that picks the models, so a selection without measurements is not
    // offered the format.
    if (!filterModelsToExport(ids, lookup, MeasurmentCSVFormat()).isEmpty())
        formats.add(MeasurmentCSVFormat());
}

void AsciiMeasurementFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
{
    if (!is_read)
        formats.add(MeasurmentCSVFormat());
}

void AsciiMeasurementFactory::getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read,
                                                             String const& type)
{
    // Leaves after the first match, so the format is added at most once; a read request adds
    // nothing even for a matching type.
    for (String const& measurement : MeasurementCsvTypes())
        if (type == measurement)
        {
            getSupportedFormats(formats, is_read);
            return;
        }
}

Buffer<UUID> AsciiMeasurementFactory::filterModelsToExport(Buffer<UUID> models_to_check,
                                                           DesignObjectLookup const* lookup, FileFormat const&) const
{
    Buffer<UUID> ids;
    for (Model const& model :
         FactoryModelFilters::FilterTypeModels(std::move(models_to_check), lookup, MeasurementCsvTypes()))
        ids.add(model.uuid());
    return ids;
}

FactoryFeatures AsciiMeasurementFactory::factoryFeatures(FactoryParameters const&, bool) const
{
    return FactoryFeatures();
}

bool AsciiMeasurementFactory::readFile(FactoryParameters&)
{
    return false;
}

bool AsciiMeasurementFactory::writeFile(FactoryParameters& params)
{
    ModelBuffer const models = FactoryModelFilters::FilterTypeModels(params.ids, params.lookup, MeasurementCsvTypes());
    // Both checks come before the output file is opened. The format has to be tested here because
    // the filter ignores it.
    if (models.isEmpty() || params.format("default").id != UUID::CreateUUID("Measurement CSV File"))
        return false;

    // Fetched once, so the axis titles and all rows use the same units.
    UnitManager& units = UnitManager::DefaultManager();
    ConstPointer<Unit> const coordinate = units.unit(UnitCategory::COORDINATE);
    ConstPointer<Unit> const orientation = units.unit(UnitCategory::ORIENTATION);
    ConstPointer<Unit> const distance = units.unit(UnitCategory::DISTANCE);
    CoordinateProjectionManager const& projections = CoordinateProjectionManager::DefaultInstance();
    UUID const projection = CoordinateOptions::current_projection.value.get();
    // Decides the last two columns for titles and rows alike: 9 cells per row without a
    // projection, 11 with one.
    bool const with_wgs84 = projections.hasProjection(projection);

    ReplacingTextFile file(params.file("default"));
    Buffer<String> header;
    header.add(_t("Measurement Group").translation());
    header.add(_t("Measurement Number").translation());
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        header.add(coordinate->translatedAxisName(axis).translation());
    for (char const* title : {"Vertex Index", "Azimuth", "Inclination", "Distance"})
        header.add(_t(title).translation());
    if (with_wgs84)
    {
        header.add(_t("Latitude").translation());
        header.add(_t("Longitude").translation());
    }
    MeasurementCsvWriteRow(file, header);

    for (Model const& model : models)
    {
        // Checked once per model; the exception leaves before the commit is reached.
        if (params.cancel.cancelRequested())
            throw CancelException(_t("Requested Cancel"));
        Model const parent = model.getParent();
        // A measurement without a parent gets an empty group and the number 0, so its row keeps
        // the same columns.
        String const group = parent.isValid() ? TranslatedString(parent.displayName()).translation() : String();
        String const number(parent.isValid() ? parent.getChildIndex(model) : 0u);

        // Each row: its point and the azimuth, inclination and distance cells (empty for a point).
        struct MeasurementRow
        {
            Vector<3, double> point;
            String azimuth;
            String inclination;
            String length;
        };
        // Stays empty for a point measurement directly under a distance measurement, which
        // therefore writes no row of its own.
        std::vector<MeasurementRow> rows;
        if (model.isOfType(DistanceMeasureModel::TypeName()))
        {
            Buffer<Vector<3, double>> const line = DistanceMeasureModel(model).measurementLine();
            // A line with a single point uses it as both ends, which gives length 0 and both
            // angles 0.
            Vector<3, double> const start = line.size() > 0 ? line[0] : Vector<3, double>{};
            Vector<3, double> const end = line.size() > 1 ? line[1] : start;
            Vector<3, double> const d = end - start;
            // Half a turn is 32768 internal units. A line along +y has atan2 = pi/2, so 16384; one
            // along -y gives -16384, wrapped to 49152.
            double const to_units = 32768.0 / std::numbers::pi;
            double const azimuth = MeasurementCsvWrap(std::atan2(d[1], d[0]) * to_units);
            // Measured against the horizontal length, so a line falling at 45 degrees gives -8192,
            // wrapped to 57344.
            double const inclination =
                MeasurementCsvWrap(std::atan2(d[2], std::sqrt(d[0] * d[0] + d[1] * d[1])) * to_units);
            double const length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // One row per end: the two differ in point and vertex index and repeat the same
            // direction and length.
            for (Vector<3, double> const& point : {start, end})
                rows.push_back(MeasurementRow{point, orientation->convertToString(azimuth, false, 5, 5, 0, false, 2),
                                              orientation->convertToString(inclination, false, 5, 5, 0, false, 1),
                                              distance->convertToString(length, false, 5, 5, 0, false, 2)});
        }
        else if (model.isOfType(AngleMeasureModel::TypeName()))
        {
            Matrix<double, 4, 4> const transform = model.getCompleteTransform();
            // Elements 12 to 14 of the complete transform are its translation, taken as the point
            // of the angle.
            Vector<3, double> const point{transform[12], transform[13], transform[14]};
            // Wrapped without the radian factor used for lines, so the value is taken as internal
            // units already.
            double const angle = MeasurementCsvWrap(AngleMeasureModel(model).measurementAngle());
            String const angle_text = orientation->convertToString(angle, false, 5, 5, 0, false, 1);
            String const zero = distance->convertToString(0.0, false, 5, 5, 0, false, 2);
            // Two rows as for a line, alike except for the vertex index, with the angle in both
            // angle columns and a zero length.
            for (int i = 0; i < 2; ++i)
                rows.push_back(MeasurementRow{point, angle_text, angle_text, zero});
        }
        else if (!parent.isOfType(DistanceMeasureModel::TypeName()))
            rows.push_back(MeasurementRow{PointMeasureModel(model).measurementPoint(), String(), String(), String()});

        for (unsigned vertex = 0; vertex < rows.size(); ++vertex)
        {
            MeasurementRow const& row = rows[vertex];
            // The cells must be added in the order of the titles; nothing else ties a value to its
            // column.
            Buffer<String> cells;
            cells.add(group);
            cells.add(number);
            Vector<3, double> const shown = coordinate->convertToUnit(Vertex<3, double>(row.point));
            for (unsigned c = 0; c < 3; ++c)
                cells.add(coordinate->toString(shown[c], false, 5, 5, 0, false, 0));
            cells.add(String(vertex));
            cells.add(row.azimuth);
            cells.add(row.inclination);
            cells.add(row.length);
            if (with_wgs84)
            {
                // Starts from the unconverted point, not from the one shown in the current unit.
                // The conversion works in place, hence the copy.
                Vector<3, double> wgs84 = row.point;
                projections.convertToWGS84(projection, wgs84);
                // Only the first two components are written, under Latitude and Longitude.
                for (unsigned c = 0; c < 2; ++c)
                {
                    String text;
                    StringStream<double>::toString(wgs84[c], text);
                    cells.add(text.formatNumberString(false, 8, 8, 0, '.', ','));
                }
            }
            MeasurementCsvWriteRow(file, cells);
        }
    }
    // Must follow the last row: an exception thrown earlier skips it.
    file.commit();
    return true;
}
} // namespace KALTO
