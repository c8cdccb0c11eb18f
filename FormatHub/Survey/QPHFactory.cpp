/*
 * Offers the QPH drill plan in a text and a binary form and does the text form itself, leaving the
 * binary one to readQPHBinary and writeQPHBinary. Reading tells the two apart by content, fills
 * one pattern, then registers it with the lookup if there is one. Writing narrows the chosen
 * models to deployments and picks the writer by format id. Text is read by position: nine header
 * lines, a "Holes" marker, then a fixed block and the survey lines for each hole. Azimuth, Dip and
 * FileUnit serve both forms and must stay the counterparts of what the readers do.
 */
#include "FormatHub/Survey/QPHFactory.h"

#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Factories/FactoryModelFilters.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Survey/DrillHole.h"
#include "Outside/Design/Survey/StationModel.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace KALTO
{
namespace
{
/// The lines of a text in memory, each split at ";"; CR LF and LF both end a line.
class QphTextLines
{
  public:
    // Keeps only a pointer, and the lines it hands out are views into the same memory, so the data
    // must outlive both.
    QphTextLines(char const* data, std::uint64_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_at >= m_size; }
    /// The next line; false at the end of the data.
    bool next(std::string_view& line)
    {
        if (m_at >= m_size)
            return false;
        auto const* found = static_cast<char const*>(std::memchr(m_data + m_at, '\n', m_size - m_at));
        std::uint64_t const end = found ? std::uint64_t(found - m_data) : m_size;
        // A line feed as the last byte ends the last line and does not start an empty one after
        // it.
        std::uint64_t length = end - m_at;
        if (length > 0 && m_data[m_at + length - 1] == '\r')
            --length;
        line = std::string_view(m_data + m_at, length);
        m_at = found ? end + 1 : m_size;
        return true;
    }

  private:
    char const* m_data;
    std::uint64_t m_size;
    std::uint64_t m_at = 0;
};

// The field at `index`, counted from 0, as a view into the line. In "90;45;0" index 1 gives "45",
// and index 3 gives an empty view, which the number readers below treat as unreadable.
std::string_view qphField(std::string_view line, unsigned index)
{
    for (unsigned i = 0; i < index; ++i)
    {
        std::size_t const separator = line.find(';');
        if (separator == std::string_view::npos)
            return std::string_view();
        line.remove_prefix(separator + 1);
    }
    return line.substr(0, line.find(';'));
}

/// The first field, cut at "#" and trimmed of white space.
std::string_view qphClean(std::string_view line)
{
    // Cutting comes before trimming, so "Holes  # note" ends up as "Holes" without the blanks that
    // stood before the sign.
    std::string_view field = qphField(line, 0);
    field = field.substr(0, field.find('#'));
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front())))
        field.remove_prefix(1);
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back())))
        field.remove_suffix(1);
    return field;
}

// Trims the front only: from_chars does not skip leading white space, but it stops by itself at
// whatever follows the number.
std::string_view qphTrim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

// Gives 4294967295 for text that is empty, negative or too large, and callers test for that value.
// Reading stops at the first character that does not fit, so "12.7" gives 12.
std::uint32_t qphUnsigned(std::string_view text)
{
    text = qphTrim(text);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::uint32_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return 4294967295u;
    return value;
}

// Gives NaN for text that does not start with a number. The decimal sign is a point whatever the
// locale, so "4,5" gives 4.
double qphDouble(std::string_view text)
{
    text = qphTrim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = std::numeric_limits<double>::quiet_NaN();
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// Turns degrees from the file into angle units, 65536 to a full turn. Azimuth 90 becomes -16384
// and dip 0 becomes 16384.
Vector<3, Angle<double>> qphDirection(double azimuth, double dip)
{
    double const units = 32768.0 / 180.0;
    return Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>((90.0 - dip) * units),
                                    Angle<double>(-azimuth * units));
}

/// Angle units brought into [0, 65536).
double qphTurn(double units)
{
    // -16384 becomes 49152. Values from 0 up are returned as they are, which is enough for the
    // callers here, as atan2 gives them at most 32768.
    if (units < 0.0)
        return 65536.0 - std::fmod(std::fabs(units), 65536.0);
    return units;
}

String qphNumber(double value)
{
    String text;
    StringStream<double>::toString(value, text);
    return text.formatNumberString(false, 0, 6, 0, '.', ',');
}

String qphWhole(std::uint32_t value)
{
    String text;
    StringStream<unsigned>::toString(value, text);
    return text;
}

// Applies the whole transform, translation included, so it is meant for positions; qphDirectionOf
// is its counterpart for directions.
Vector<3, double> qphPoint(Matrix<double, 4, 4> const& m, Vector<3, double> const& p)
{
    Vertex<3, double> const placed = m * Vertex<3, double>(p[0], p[1], p[2]);
    return Vector<3, double>(placed[0], placed[1], placed[2]);
}

// Leaves out the translation column, which would otherwise add the collar's place to the
// direction.
Vector<3, double> qphDirectionOf(Matrix<double, 4, 4> const& m, Vector<3, double> const& d)
{
    return Vector<3, double>(m(0, 0) * d[0] + m(0, 1) * d[1] + m(0, 2) * d[2],
                             m(1, 0) * d[0] + m(1, 1) * d[1] + m(1, 2) * d[2],
                             m(2, 0) * d[0] + m(2, 1) * d[1] + m(2, 2) * d[2]);
}

Deployment qphNewDeployment(Model const& collar)
{
    Model const child = collar.createChild();
    child.setType(Deployment::TypeName());
    return Deployment(child);
}

// `hole` counts from 1. The caller decides what to keep and returns by itself.
void qphEndsEarly(FactoryParameters& params, std::uint32_t hole)
{
    String message("file ends before hole ");
    message += qphWhole(hole);
    params.addWarning(FileFactoryWarning(_t("QPH"), TranslatedString(message)));
}
} // namespace

QPHFactory::QPHFactory() : FormatHub("QPH Factory") {}

// Carries no read flag, because reading is offered through the binary entry alone and readFile
// accepts either form. writeFile compares ids with a newly made entry, so the text the id is made
// from must not change.
FileFormat QPHFactory::AsciiFormat()
{
    FileFormat format(UUID::CreateUUID("QPH ASCII File"));
    format.name = _t("Corvane QPH (ASCII)");
    format.extension = ".qph";
    format.icon = "borehole";
    format.write_supported = true;
    return format;
}

FileFormat QPHFactory::BinaryFormat()
{
    FileFormat format(UUID::CreateUUID("QPH Binary File"));
    format.name = _t("Corvane QPH (Binary V10)");
    format.extension = ".qph";
    format.icon = "borehole";
    format.read_supported = true;
    format.write_supported = true;
    return format;
}

// Degrees in [0, 360), with 0 along the first axis and growing clockwise as seen from the positive
// third axis. The vector (0, -1, 0) gives 49152 units, which is 270 degrees, and so 360 - 270 =
// 90.
double QPHFactory::Azimuth(Vector<3, double> const& v)
{
    double const a = qphTurn(std::atan2(v[1], v[0]) / M_PI * 32768.0);
    double const c = std::fmod(a * 180.0 / 32768.0, 360.0);
    // Without the test a vector along the first axis would come out as 360 instead of 0.
    return c == 0.0 ? 0.0 : 360.0 - c;
}

// Degrees counted up from straight down, so a level vector gives 90 and one pointing straight up
// gives 180. For (1, 0, -1) the angle is 57344 units or 315 degrees; 315 + 90 = 405 then wraps to
// 45.
double QPHFactory::Dip(Vector<3, double> const& v)
{
    double const p = qphTurn(std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1])) / M_PI * 32768.0);
    double d = p * 180.0 / 32768.0 + 90.0;
    if (d > 360.0)
        d -= 360.0;
    return d;
}

// Both forms share one extension, so for reading a single entry is listed.
void QPHFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
{
    if (!is_read)
        formats.add(AsciiFormat());
    formats.add(BinaryFormat());
}

// Other model types leave `formats` as it was.
void QPHFactory::getSupportedFormatsByModelType(Buffer<FileFormat>& formats, bool is_read, String const& type)
{
    if (type == StationModel::TypeName() || type == DrillPattern::TypeName())
        getSupportedFormats(formats, is_read);
}

// Returns the ids of the deployments found for the chosen models, not the ids that were passed in.
Buffer<UUID> QPHFactory::filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                              FileFormat const&) const
{
    Buffer<UUID> result;
    for (Deployment const& deployment :
         FactoryModelFilters::FilterDeploymentModels(std::move(ids), lookup, false, false))
        result.add(deployment.uuid());
    return result;
}

FactoryOptions QPHFactory::defaultWriteOptions(FactoryParameters const&) const
{
    FactoryOptions options;
    options.units.setToDefaultMetric(false);
    // The four units that have a code in FileUnit. The binary writer falls back to meters with a
    // warning for a unit outside this list.
    Buffer<ConstPointer<Unit>> units;
    units.add(UnitDefinitions::Meters());
    units.add(UnitDefinitions::Feet());
    units.add(UnitDefinitions::USSurveyFeet());
    units.add(UnitDefinitions::Millimeters());
    options.units.setUnitOptions(UnitCategory::DISTANCE, units);
    return options;
}

FactoryFeatures QPHFactory::factoryFeatures(FactoryParameters const&, bool) const
{
    return FactoryFeatures();
}

// The results of the two readers are not used: a plan cut short is reported by a warning, and the
// pattern is added with whatever it holds.
bool QPHFactory::readFile(FactoryParameters& params)
{
    File file = params.file("default");
    Scene scene(file, nullptr);
    DrillPattern pattern(scene, std::numeric_limits<double>::quiet_NaN());
    // The whole file is searched for a zero byte. Binary plans hold them in their integers, as a
    // 4-byte 1 has three, while a text plan has none.
    if (file.hasNullBytes(file.fileSize()))
        readQPHBinary(pattern, params);
    else
        readQPHAscii(pattern, params);
    params.ids.add(pattern.uuid());
    if (params.lookup)
    {
        // The lock is held until the end of this block, so the lookup changes under it, while the
        // file has already been read without it.
        auto guard = params.lookup->writeLock();
        params.lookup->addModel(pattern);
    }
    return true;
}

// Returns true even for a plan that ends early, after a warning; the holes read up to there stay
// in the pattern.
bool QPHFactory::readQPHAscii(DrillPattern& pattern, FactoryParameters& params)
{
    File const& file = params.file("default");
    BinaryFile binary(file);
    binary.cachedOpen(true);
    // All lines and fields below are views into this data, so `binary` must live as long as they
    // are used.
    BinaryFile::ByteBuffer const& data = binary.cachedData();
    QphTextLines lines(reinterpret_cast<char const*>(data.data()), data.size());

    std::string_view line;
    std::string_view header[9];
    for (std::string_view& entry : header)
        if (!lines.next(entry))
        {
            qphEndsEarly(params, 1);
            return true;
        }
    std::string_view const name = qphClean(header[0]);
    if (!name.empty())
        pattern.setProperty(5u, String(name.data(), static_cast<unsigned>(name.size())));
    // An unreadable code arrives as 4294967295, matches no unit and so falls back to the distance
    // unit from the options.
    ConstPointer<Unit> const unit =
        FileUnit(qphUnsigned(qphField(header[4], 0)), params.options.units.unit(UnitCategory::DISTANCE));
    auto const toModel = [&unit](double value) { return unit ? unit->convertFromUnit(value, 0) : value; };
    std::uint32_t const holes = qphUnsigned(qphField(header[5], 0));
    double const interval = qphDouble(qphField(header[7], 0));
    std::string_view const date = qphClean(header[8]);
    try
    {
        pattern.setDate(Time(String(date.data(), static_cast<unsigned>(date.size())), true, "DDMMYY"));
    }
    catch (Exception const&)
    {
        // A date that cannot be read leaves the pattern undated.
    }

    bool found = false;
    // Skips whatever stands between the header and the marker. The marker is matched without
    // regard to case, and the length is tested first so that only five characters are compared.
    while (!found && lines.next(line))
    {
        std::string_view const field = qphClean(line);
        found = field.size() == 5 && String(field.data(), 5u).toLower() == String("holes");
    }
    if (!found)
    {
        // Without a marker there is something to warn about only if the header gave a readable
        // count above zero.
        if (holes > 0 && holes != 4294967295u)
            qphEndsEarly(params, 1);
        return true;
    }

    // An unreadable count means no holes; without the second test it would be taken as 4294967295
    // of them.
    for (std::uint32_t hole = 0; hole < holes && holes != 4294967295u; ++hole)
    {
        // The five lines hold the hole number, the survey count, the last segment's length, the
        // planned azimuth and dip, and the planned length.
        std::string_view block[5];
        bool complete = true;
        for (std::string_view& entry : block)
            complete = complete && lines.next(entry);
        if (!complete)
        {
            qphEndsEarly(params, hole + 1);
            return true;
        }
        std::uint32_t const number = qphUnsigned(qphField(block[0], 0));
        // A number that cannot be read still gives a collar, created with an empty name.
        DrillHole const collar = number == 4294967295u ? pattern.addCollar(String()) : pattern.addCollar(number);
        std::uint32_t const count = qphUnsigned(qphField(block[1], 0));
        double const last_length = toModel(qphDouble(qphField(block[2], 0)));
        double const planned_azimuth = qphDouble(qphField(block[3], 0));
        double const planned_dip = qphDouble(qphField(block[3], 1));
        double const planned_length = toModel(qphDouble(qphField(block[4], 0)));

        Deployment const planned(qphNewDeployment(collar));
        planned.setupAsDefaultPlanned(false);
        planned.addSegment(planned_length, qphDirection(planned_azimuth, planned_dip), false, true);

        // Three lines between the block and the survey are passed over. If the file ends here, the
        // survey loop notices it at its first line.
        for (unsigned skip = 0; skip < 3; ++skip)
            lines.next(line);
        Buffer<Vector<3, Angle<double>>> directions;
        bool ended = false;
        for (std::uint32_t i = 0; i < count && count != 4294967295u; ++i)
        {
            if (!lines.next(line))
            {
                ended = true;
                break;
            }
            // Only azimuth and dip are taken; the coordinates further along the line are not
            // needed, since the segments are built from lengths and directions.
            directions.add(qphDirection(qphDouble(qphField(line, 0)), qphDouble(qphField(line, 1))));
        }
        Deployment const measured(qphNewDeployment(collar));
        // Survey lines run from the last record to the first, so they are added backwards. Entry
        // 0, the first one read, is added last and gets the last length instead of the interval.
        for (std::uint32_t i = directions.size(); i-- > 0;)
            measured.addSegment(i == 0 ? last_length : interval, directions[i], false, true);
        // Tested after the segments are added, so a hole cut off in its survey keeps the lines
        // that were read.
        if (ended)
        {
            qphEndsEarly(params, hole + 1);
            return true;
        }
    }
    return true;
}

// Returns false when no deployment remains or the format is neither of the two. Both writers index
// the last deployment, so the empty test must come before them.
bool QPHFactory::writeFile(FactoryParameters& params)
{
    Buffer<Deployment> const deployments =
        FactoryModelFilters::FilterDeploymentModels(params.ids, params.lookup, true, false);
    if (deployments.isEmpty())
        return false;
    UUID const& id = params.format("default").id;
    if (id == AsciiFormat().id)
        return writeQPHAscii(deployments, params);
    if (id == BinaryFormat().id)
        return writeQPHBinary(deployments, params);
    return false;
}

// Builds the whole plan in memory before the file is opened. The lines must keep the order in
// which readQPHAscii counts them.
bool QPHFactory::writeQPHAscii(Buffer<Deployment> const& deployments, FactoryParameters& params)
{
    String text;
    auto line = [&text](String const& content)
    {
        text += content;
        text += "\r\n";
    };
    line("Project");
    line("7");
    line("1");
    line(".");
    // The fifth line is the unit code, and FileUnit reads 1 as meters.
    line("1");
    line(qphWhole(deployments.size()));
    Buffer<DeploymentRecord> const last_records = deployments[deployments.size() - 1].records();
    double const first_length = last_records.isEmpty() ? 0.0 : last_records[0].segment_length;
    // The cast to unsigned is undefined for NaN, infinite or negative values, so those become 0;
    // 3.7 becomes 3.
    String const interval = qphWhole(
        static_cast<std::uint32_t>(std::isfinite(first_length) && first_length > 0 ? std::trunc(first_length) : 0.0));
    line(interval);
    // Written twice because the header has two lines for it; readQPHAscii takes the second.
    line(interval);
    Time date;
    if (params.lookup)
        date = params.lookup->activeProjectModel().getDate();
    line(date.toString(true, "DDMMYY"));
    line("FALSE;0");
    line("Holes");

    for (Deployment const& deployment : deployments)
    {
        if (deployment.isPlanned())
            continue;
        StationModel const station = deployment.getStation();
        std::uint32_t const number = station.isValid() ? station.getHoleNumber() : 4294967295u;
        // 4294967295 marks a hole without a number, which goes out as 0.
        String const hole = number == 4294967295u ? String("0") : qphWhole(number);
        line(hole + ";" + hole);
        Buffer<DeploymentRecord> const records = deployment.records();
        std::uint32_t const n = records.size();
        Matrix<double, 4, 4> const m = deployment.getCompleteTransform();
        Vector<3, double> const collar = qphPoint(m, Vector<3, double>(0.0, 0.0, 0.0));
        line(qphWhole(n));
        line(qphNumber(records[n - 1].segment_length));
        Vector<3, double> const end = qphPoint(m, records[n - 1].position);
        Vector<3, double> const offset(end[0] - collar[0], end[1] - collar[1], end[2] - collar[2]);
        line(qphNumber(Azimuth(offset)) + ";" + qphNumber(Dip(offset)));
        line(qphNumber(deployment.deploymentLength()));
        // These three lines are fixed filler that the reader passes over, but their number must
        // stay the same.
        line("0;0");
        line("0;0;0;0;0");
        line("0;0;0;0");
        // Last record first, as the reader expects.
        for (std::uint32_t i = n; i-- > 0;)
        {
            Vector<3, double> const direction = qphDirectionOf(m, records[i].direction);
            String survey = qphNumber(Azimuth(direction)) + ";" + qphNumber(Dip(direction)) + ";0;";
            if (i == 0)
                survey += "0;0;0";
            else
            {
                // The coordinates are those of the record before, relative to the collar, so
                // record 0 gets zeros above. The second axis goes first with its sign turned: an
                // offset of (10, 2, -30) is written as "-2;10;-30".
                Vector<3, double> const p = qphPoint(m, records[i - 1].position);
                survey += qphNumber(-(p[1] - collar[1])) + ";" + qphNumber(p[0] - collar[0]) + ";" +
                          qphNumber(p[2] - collar[2]);
            }
            line(survey + ";0;0");
        }
    }
    // Closing lines. The reader stops after the number of holes in the header and does not look at
    // them.
    line("IREDES DILLPLAN");
    line("FALSE");
    line("EOF");

    // Written whole through a temporary beside the target, so a failure leaves the old plan in place.
    File file = params.file("default");
    std::FILE* stream = file.open(File::WRITE_TEXT_REPLACE);
    if (stream != nullptr)
        std::fwrite(text.c_str(), 1, text.size(), stream);
    file.close();
    return true;
}
// The codes follow the order of the unit table in writeQPHBinary, so both must change together.
// The 64-bit parameter holds the signed code of the binary form and the unsigned one of the text
// form unchanged.
ConstPointer<Unit> QPHFactory::FileUnit(std::int64_t code, ConstPointer<Unit> const& otherwise)
{
    switch (code)
    {
    case 1:
        return UnitDefinitions::Meters();
    case 2:
        return UnitDefinitions::Feet();
    case 3:
        return UnitDefinitions::USSurveyFeet();
    case 4:
        return UnitDefinitions::Millimeters();
    default:
        return otherwise;
    }
}
} // namespace KALTO
