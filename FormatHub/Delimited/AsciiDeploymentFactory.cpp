/*
 * Turns deployments into rows of comma-separated text. writeFile does the work in one pass: it
 * filters the models, writes the header, then writes a collar row and the record rows for each
 * deployment, and commits the file last. Collar, record positions and planned path are first taken
 * through their own complete transforms, so that deviations compare points in one space;
 * conversion to display units comes only when a cell is filled. The helpers in the unnamed
 * namespace do this geometry and keep no state, while the remaining overrides offer the format for
 * writing only.
 */
#include "FormatHub/Delimited/AsciiDeploymentFactory.h"

#include "Base/Errors/CancelException.h"
#include "Base/Math/Vertex.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitDefinitions.h"
#include "FormatHub/Delimited/DelimitedOutput.h"
#include "FormatHub/Factories/FactoryModelFilters.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/DeploymentQualityFactor.h"
#include "Outside/Design/Survey/DeploymentRecord.h"
#include "Outside/Design/Survey/DrillPattern.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
// Marks a deviation that cannot be measured, so that it is not mistaken for a distance of 0.
constexpr double DeploymentCsvNaN = std::numeric_limits<double>::quiet_NaN();

// Transforms a position, translation included, and divides by w, which must not be 0. With an
// identity matrix whose m[12] is 5, the point (1, 2, 3) becomes (6, 2, 3).
Vector<3, double> DeploymentCsvPoint(Matrix<double, 4, 4> const& m, Vector<3, double> const& p)
{
    // The matrix is indexed column by column: m[0] to m[3] are its first column and m[12] to m[14]
    // the translation.
    double const x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    double const y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    double const z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    double const w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
    return Vector<3, double>{x / w, y / w, z / w};
}

// Leaves out the translation, since moving a deployment must not turn its directions. The result
// is not normalised; writeFile passes it only to atan2, where a common factor cancels out.
Vector<3, double> DeploymentCsvDirection(Matrix<double, 4, 4> const& m, Vector<3, double> const& d)
{
    return Vector<3, double>{m[0] * d[0] + m[4] * d[1] + m[8] * d[2], m[1] * d[0] + m[5] * d[1] + m[9] * d[2],
                             m[2] * d[0] + m[6] * d[1] + m[10] * d[2]};
}

/// An angle in radians as internal angle units in [0, 65536).
double DeploymentCsvAngle(double radians)
{
    // Half a turn is 32768 units, so pi / 2 gives 16384, and fmod drops whole turns.
    double value = std::fmod(std::fabs(radians / std::numbers::pi * 32768.0), 65536.0);
    // Negative angles count back from a full turn: -pi / 2 gives 65536 - 16384 = 49152.
    if (radians < 0.0)
        value = 65536.0 - value;
    return value;
}

// Squared distance from p to the segment a-b, found by projecting p onto the line and clamping to
// the ends. For a = (0, 0, 0), b = (10, 0, 0) and p = (13, 4, 0), t is 1.3, clamped to 1, which
// leaves (3, 4, 0) and a result of 25.
double DeploymentCsvSquaredDistance(Vector<3, double> const& p, Vector<3, double> const& a, Vector<3, double> const& b)
{
    Vector<3, double> const ab = b - a;
    Vector<3, double> const ap = p - a;
    // This is the squared length. It is 0 when a equals b; t then stays 0 instead of dividing by
    // zero, and the result is the distance to a.
    double const length = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = length > 0.0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    Vector<3, double> const d{ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

/// Distance from the point to the path; NaN for a path without vertices.
double DeploymentCsvDeviation(Buffer<Vector<3, double>> const& path, Vector<3, double> const& point)
{
    if (path.isEmpty())
        return DeploymentCsvNaN;
    // A single vertex forms no segment, so the loop below would leave the result at infinity;
    // passing the vertex as both ends measures to the point itself.
    if (path.size() == 1)
        return std::sqrt(DeploymentCsvSquaredDistance(point, path[0], path[0]));
    // Squared distances order the same way as distances, so one root at the end is enough.
    double best = std::numeric_limits<double>::infinity();
    for (unsigned i = 0; i + 1 < path.size(); ++i)
        best = std::min(best, DeploymentCsvSquaredDistance(point, path[i], path[i + 1]));
    return std::sqrt(best);
}

// An invalid model gives an empty name and so a blank cell; writeFile relies on this when a
// deployment has no station.
String DeploymentCsvNameOf(Model const& model)
{
    return model.isValid() ? TranslatedString(model.displayName()).translation() : String();
}

void DeploymentCsvWriteRow(ReplacingTextFile& file, Buffer<String> const& cells)
{
    file.write(CsvRow(cells));
}
} // namespace

AsciiDeploymentFactory::AsciiDeploymentFactory() : FormatHub("Ascii Deployment Factory") {}

AsciiDeploymentFactory::~AsciiDeploymentFactory() = default;

FileFormat AsciiDeploymentFactory::DeploymentCSVFormat()
{
    // writeFile recognises its format by an id built from this same text, so the two must change
    // together.
    FileFormat format(UUID::CreateUUID("Deployment CSV File"));
    format.name = _t("Deployment CSV");
    format.extension = ".csv";
    format.icon = "borehole";
    format.write_supported = true;
    return format;
}

void AsciiDeploymentFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
{
    if (!is_read)
        formats.add(DeploymentCSVFormat());
}

void AsciiDeploymentFactory::getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read,
                                                            String const& type)
{
    if (type == StationModel::TypeName())
        getSupportedFormats(formats, is_read);
}

// Passes false as the third argument where writeFile passes true, so do not expect this list to
// have the order of the written rows.
Buffer<UUID> AsciiDeploymentFactory::filterModelsToExport(Buffer<UUID> models_to_check,
                                                          DesignObjectLookup const* lookup, FileFormat const&) const
{
    Buffer<UUID> ids;
    for (Deployment const& deployment :
         FactoryModelFilters::FilterDeploymentModels(std::move(models_to_check), lookup, false, false))
        ids.add(deployment.uuid());
    return ids;
}

FactoryFeatures AsciiDeploymentFactory::factoryFeatures(FactoryParameters const&, bool) const
{
    return FactoryFeatures();
}

bool AsciiDeploymentFactory::readFile(FactoryParameters&)
{
    return false;
}

bool AsciiDeploymentFactory::writeFile(FactoryParameters& params)
{
    Buffer<Deployment> const deployments =
        FactoryModelFilters::FilterDeploymentModels(params.ids, params.lookup, true, false);
    // Both refusals come before the output file is opened.
    if (deployments.isEmpty() || params.format("default").id != UUID::CreateUUID("Deployment CSV File"))
        return false;

    FactoryOptions const& options = params.options;
    ConstPointer<Unit> const orientation = options.units.unit(UnitCategory::ORIENTATION);
    ConstPointer<Unit> const distance = options.units.unit(UnitCategory::DISTANCE);
    ConstPointer<Unit> const coordinate = options.units.unit(UnitCategory::COORDINATE);
    ConstPointer<Unit> const percent = UnitDefinitions::Percent();

    ReplacingTextFile file(params.file("default"));
    Buffer<String> header;
    // These twelve titles and the three axis names below set the column order. The summary row and
    // the record rows fill their cells by position, so a new column has to be added in all three
    // places.
    for (char const* title : {"Quality", "Pattern", "Row", "Hole", "Deployment", "Record Index", "Azimuth",
                              "Inclination", "Length", "Deviation", "Percent Deviation", "Time"})
        header.add(_t(title).translation());
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        header.add(coordinate->translatedAxisName(axis).translation());
    DeploymentCsvWriteRow(file, header);

    // Converts the point as a whole and then formats each component with toString, because the
    // values are already in the shown unit by then.
    auto coordinate_cells = [&](Buffer<String>& cells, Vector<3, double> const& point)
    {
        Vector<3, double> const shown = coordinate->convertToUnit(Vertex<3, double>(point));
        for (unsigned c = 0; c < 3; ++c)
            cells.add(coordinate->toString(shown[c], false, 5, 5, 0, false, 0));
    };

    for (Deployment const& deployment : deployments)
    {
        // Checked once per deployment; the exception leaves before commit, so a cancelled export
        // does not replace the file.
        if (params.cancel.cancelRequested())
            throw CancelException(_t("Requested Cancel"));
        Buffer<DeploymentRecord> const records = deployment.records();
        Matrix<double, 4, 4> const transform = deployment.getCompleteTransform();
        Deployment const planned = deployment.getPlanned();
        bool const has_plan = planned.isValid();
        Buffer<Vector<3, double>> path;
        if (has_plan)
        {
            // The plan has its own transform, which may differ from that of the measured
            // deployment.
            Matrix<double, 4, 4> const plan_transform = planned.getCompleteTransform();
            for (Vector<3, double> const& vertex : planned.toPolyline())
                path.add(DeploymentCsvPoint(plan_transform, vertex));
        }

        Model const parent = deployment.getParent();
        StationModel station;
        // With any other kind of parent, station stays invalid: pattern, row and hole are left
        // blank, but the deployment is still written.
        if (parent.isValid() && parent.isOfType(StationModel::TypeName()))
            station = StationModel(parent, nullptr);
        String const pattern_name = station.isValid() ? DeploymentCsvNameOf(station.getPattern()) : String();
        String const row_name = station.isValid() ? DeploymentCsvNameOf(station.getRow()) : String();
        String const hole_name = DeploymentCsvNameOf(station);
        String const deployment_name = DeploymentCsvNameOf(deployment);

        // The collar is the origin of the deployment's own space.
        Vector<3, double> const collar = DeploymentCsvPoint(transform, Vector<3, double>{0.0, 0.0, 0.0});
        Buffer<String> summary;
        summary.add(String());
        summary.add(pattern_name);
        summary.add(row_name);
        summary.add(hole_name);
        summary.add(deployment_name);
        // Index 0 marks the collar row; records count from 1.
        summary.add("0");
        summary.add(String());
        summary.add(String());
        summary.add("0");
        summary.add(has_plan ? distance->convertToString(DeploymentCsvDeviation(path, collar), false, 5, 5, 0, true, 0)
                             : String());
        summary.add(String());
        summary.add(String());
        coordinate_cells(summary, collar);
        DeploymentCsvWriteRow(file, summary);

        for (unsigned i = 0; i < records.size(); ++i)
        {
            DeploymentRecord const& record = records[i];
            Vector<3, double> const position = DeploymentCsvPoint(transform, record.position);
            Vector<3, double> const direction = DeploymentCsvDirection(transform, record.direction);
            // Measured from the x axis towards the y axis: direction (0, 1, 0) gives pi / 2, or
            // 16384 units.
            double const azimuth = DeploymentCsvAngle(std::atan2(direction[1], direction[0]));
            // Height against horizontal length, so a direction straight down gives -pi / 2, or
            // 49152 units.
            double const inclination = DeploymentCsvAngle(
                std::atan2(direction[2], std::sqrt(direction[0] * direction[0] + direction[1] * direction[1])));
            Buffer<String> cells;
            String quality;
            StringStream<DeploymentQualityFactor>::toString(record.quality, quality);
            cells.add(quality);
            cells.add(pattern_name);
            cells.add(row_name);
            cells.add(hole_name);
            cells.add(deployment_name);
            cells.add(String(i + 1u));
            cells.add(orientation->convertToString(azimuth, false, 5, 5, 0, false, 2));
            cells.add(orientation->convertToString(inclination, false, 5, 5, 0, false, 1));
            cells.add(distance->convertToString(record.length, false, 2, 2, 0, false, 0));
            if (has_plan)
            {
                double const deviation = DeploymentCsvDeviation(path, position);
                cells.add(distance->convertToString(deviation, false, 5, 5, 0, true, 0));
                // Passed as a plain ratio: 0.5 off the plan at length 50 is 0.01.
                cells.add(percent->convertToString(deviation / record.length, false, 5, 5, 0, false, 0));
            }
            else
            {
                // Two blanks keep the time and the coordinates in their columns when there is no
                // plan.
                cells.add(String());
                cells.add(String());
            }
            cells.add(record.time.toString(true, "HH:mm:ss"));
            coordinate_cells(cells, position);
            DeploymentCsvWriteRow(file, cells);
        }
    }
    file.commit();
    return true;
}
} // namespace KALTO
