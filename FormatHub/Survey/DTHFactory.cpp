/*
 * Turns the chosen deployments into a JSON document of drill holes and writes it to a file.
 * writeFile filters the requested ids down to deployments, CreateDocument builds the whole tree in
 * memory, and Azimuth and Inclination turn the global direction of a record into degrees. The file
 * is asked for and written after that, so a cancel leaves it unwritten. Positions and directions
 * share one frame, with x to the north, y to the west and z up, hence the sign changes for east
 * and azimuth. Reading goes no further than the date, which ReadDate takes from several text
 * forms.
 */
#include "FormatHub/Survey/DTHFactory.h"

#include "Base/Errors/CancelException.h"
#include "Base/Files/File.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Factories/FactoryModelFilters.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/DrillPattern.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
/// Degrees through the angle units of a full turn of 65536, brought into [0, 360).
double dthTurnDegrees(double radians)
{
    // A half turn is 32768 units, so pi/2 gives 16384 units and leaves the function as 90 degrees.
    double const units = radians * 32768.0 / M_PI;
    // NaN is handed back as it is, and the arithmetic in Azimuth and Inclination keeps it NaN.
    if (std::isnan(units))
        return units;
    // fmod works on the magnitude; a negative angle is then counted down from the full turn, so
    // -16384 units become 49152, which is 270 degrees.
    double b = std::fmod(std::fabs(units), 65536.0);
    if (units < 0.0)
        b = 65536.0 - b;
    return b * 180.0 / 32768.0;
}

} // namespace

DTHFactory::DTHFactory() : FormatHub("DTH Factory") {}

FileFormat DTHFactory::Format()
{
    FileFormat format(UUID::CreateUUID("DTH File"));
    format.name = _t("DTH");
    format.description = _t("Down-the-hole drill file");
    format.extension = ".dth";
    format.icon = "borehole";
    format.read_supported = false;
    format.write_supported = true;
    return format;
}

void DTHFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
{
    if (!is_read)
        formats.add(Format());
}

void DTHFactory::getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type)
{
    if (!is_read && type == StationModel::TypeName())
        getSupportedFormats(formats, false);
}

Buffer<UUID> DTHFactory::filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                              FileFormat const&) const
{
    Buffer<UUID> result;
    for (Deployment const& deployment :
         FactoryModelFilters::FilterDeploymentModels(std::move(ids), lookup, false, false))
        result.add(deployment.uuid());
    return result;
}

FactoryFeatures DTHFactory::factoryFeatures(FactoryParameters const&, bool) const
{
    return FactoryFeatures();
}

// Compass angle, clockwise from north. atan2 counts the other way, from north (x) towards west
// (y), so the result is taken from 360: east is (0, -1, 0), atan2 gives -90 degrees, the turn
// makes that 270, and 360 - 270 = 90.
double DTHFactory::Azimuth(Vector<3, double> const& d)
{
    double const a = dthTurnDegrees(std::atan2(d[1], d[0]));
    // Due north must stay 0 and not become 360.
    return a == 0.0 ? 0.0 : 360.0 - a;
}

// Angle measured upwards from straight down: (0, 0, -1) gives -90, brought to 270, and 270 + 90 =
// 360 wraps to 0. A level direction gives 90 and straight up gives 180.
double DTHFactory::Inclination(Vector<3, double> const& d)
{
    double const b = dthTurnDegrees(std::atan2(d[2], std::sqrt(d[0] * d[0] + d[1] * d[1])));
    return std::fmod(b + 90.0, 360.0);
}

JSONNode DTHFactory::CreateDocument(Buffer<Deployment> const& deployments, Time const& date, CancelInfo* cancel)
{
    JSONNode root;
    JSONNode& version = root.createChildNode("Version", JSONNode::object);
    version.createChildNode("Major", JSONNode::number) = 1u;
    version.createChildNode("Minor", JSONNode::number) = 0u;
    root.createChildNode("Date", JSONNode::string) = date.toString(true, "YYYY-MM-DD");
    root.createChildNode("CollarCoordinates", JSONNode::string) = String("global");
    root.createChildNode("GlobalAngles", JSONNode::boolean) = true;
    JSONNode& holes = root.createChildNode("Holes", JSONNode::array);

    for (Deployment const& deployment : deployments)
    {
        // Looked at once before each hole, so a request made during a hole takes effect at the
        // next one; the null test lets callers pass no cancel at all.
        if (cancel && cancel->isValid() && cancel->cancelRequested())
            throw CancelException();
        String const probe_name = deployment.probeName();
        if (!probe_name.isEmpty())
        {
            if (!root.hasNode("ProbeName"))
                root.createChildNode("ProbeName", JSONNode::string);
            // The document has one probe name and one probe type for all holes; with several
            // deployments the last text that is not empty stays.
            root["ProbeName"] = probe_name;
        }
        String const probe_type = deployment.probeType();
        if (!probe_type.isEmpty())
        {
            if (!root.hasNode("ProbeType"))
                root.createChildNode("ProbeType", JSONNode::string);
            root["ProbeType"] = probe_type;
        }

        JSONNode& hole = holes.createChildNode("", JSONNode::object);
        String name;
        Buffer<String> const path = deployment.displayNamePath();
        // The names along the path are joined with colons, so "A" and "B" give "A:B".
        for (std::uint32_t i = 0; i < path.size(); ++i)
        {
            if (i > 0)
                name += ":";
            name += path[i];
        }
        hole.createChildNode("Name", JSONNode::string) = name;

        // Row and number come from the station; a deployment without one gets row 0 and its index
        // among the children of its parent, or 0 without a parent.
        StationModel const station = deployment.getStation();
        std::uint32_t row = 0;
        std::uint32_t number = 0;
        if (station.isValid())
        {
            row = station.getRowNumber();
            number = station.getHoleNumber();
            // The largest 32-bit value is not written out as a number but becomes 0.
            row = row == 4294967295u ? 0u : row;
            number = number == 4294967295u ? 0u : number;
        }
        else
        {
            Model const parent = deployment.getParent();
            number = parent.isValid() ? parent.getChildIndex(deployment) : 0u;
        }
        hole.createChildNode("Row", JSONNode::number) = row;
        hole.createChildNode("NumberInRow", JSONNode::number) = number;

        Matrix<double, 4, 4> const t = deployment.getCompleteTransform();
        JSONNode& collar = hole.createChildNode("Collar", JSONNode::object);
        collar.createChildNode("N", JSONNode::number) = t(0, 3);
        // y grows to the west, so a collar at y = -25 is written as E 25.
        collar.createChildNode("E", JSONNode::number) = -t(1, 3);
        collar.createChildNode("H", JSONNode::number) = t(2, 3);

        JSONNode& segments = hole.createChildNode("Segments", JSONNode::array);
        for (DeploymentRecord const& record : deployment.records())
        {
            // Only the 3x3 part of the transform is applied, because a direction must not be
            // shifted by the collar position. The angles rest on ratios of the components, so d
            // needs no unit length.
            Vector<3, double> const& r = record.direction;
            Vector<3, double> const d(t(0, 0) * r[0] + t(0, 1) * r[1] + t(0, 2) * r[2],
                                      t(1, 0) * r[0] + t(1, 1) * r[1] + t(1, 2) * r[2],
                                      t(2, 0) * r[0] + t(2, 1) * r[1] + t(2, 2) * r[2]);
            JSONNode& segment = segments.createChildNode("", JSONNode::object);
            segment.createChildNode("Azimuth", JSONNode::number) = Azimuth(d);
            segment.createChildNode("Inclination", JSONNode::number) = Inclination(d);
            segment.createChildNode("Length", JSONNode::number) = record.segment_length;
        }
    }
    return root;
}

bool DTHFactory::writeFile(FactoryParameters& params)
{
    Buffer<Deployment> const deployments =
        FactoryModelFilters::FilterDeploymentModels(params.ids, params.lookup, true, false);
    if (deployments.isEmpty())
        return false;
    JSONNode const document = CreateDocument(deployments, Time::SystemTime(), &params.cancel);
    File file = params.file("default");
    document.writePretty(file);
    return true;
}

// The order of the tests matters: a time with a fraction holds a 'T' as well, so the '.' is looked
// for first. The "YYYY-MM-DD" text of CreateDocument has none of the marks and falls through to
// the last branch.
Time DTHFactory::ReadDate(String const& text)
{
    unsigned const none = String::npos;
    if (text.indexOf('.') != none)
        return Time(text, false, "YYYY/MM/DDTHH:mm:ss.fffZ");
    if (text.indexOf('T') != none)
        return Time(text, false, "YYYY/MM/DDTHH:mm:ss");
    unsigned const at = text.indexOf("Date(");
    if (at != none)
    {
        unsigned long long seconds = 0;
        // In "/Date(86400)/" the mark is found at 1, so the number is read from position 6, and
        // 86400 seconds become 86400000000000 nanoseconds.
        StringStream<unsigned long long>::fromString(text.substr(at + 5), seconds);
        // Seconds past what the nanosecond clock can hold are no date.
        if (seconds > (Time::InvalidValue - 1) / 1'000'000'000ull)
            return Time();
        return Time(seconds * 1'000'000'000ull);
    }
    Time time;
    StringStream<Time>::fromString(text, time);
    return time;
}

bool DTHFactory::readFile(FactoryParameters& params)
{
    File file = params.file("default");
    // The whole document at once: a pretty-printed file spans many lines.
    JSONNode const document(file);
    Scene scene(file, nullptr);
    DrillPattern pattern(scene.createChild(), std::numeric_limits<double>::quiet_NaN());
    if (document.hasNode("Date"))
        pattern.setDate(ReadDate(document.get("Date").value()));
    return false;
}
} // namespace KALTO
