/*
 * Reads a binary QPH plan into a drill pattern and writes deployments out as such a plan. Reading
 * walks the cached bytes with one cursor whose end flag stays set, so a run of fields can be read
 * first and checked once. The layout has no field markers, so reader and writer rely on the same
 * order and widths, and both list a hole's survey from its last record back to its first. A file
 * that ends too soon gives a warning and keeps what was read up to there.
 */
#include "Base/Errors/CancelException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Survey/QPHFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Survey/DrillHole.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace KALTO
{
namespace
{
/// The string length of the binary encoding: 7 bits a byte, least significant group first, the high bit set
/// on every byte but the last.
String qphBinaryLength(std::uint32_t length)
{
    String bytes;
    // A length of 300 splits into the groups 44 and 2 and gives the bytes AC 02. The test stands
    // at the end of the loop so that a length of 0 still yields its one zero byte.
    do
    {
        auto group = static_cast<char>(length & 0x7fu);
        length >>= 7;
        if (length != 0)
            group = static_cast<char>(group | 0x80);
        bytes.append(&group, 1u);
    } while (length != 0);
    return bytes;
}

/// Reads the fields of a binary plan from memory; past the end every read fails and `ended` is set.
struct QphBinaryReader
{
    // Borrowed from the caller, whose buffer must outlive the reader.
    unsigned char const* data;
    std::uint64_t size;
    // Stays at or below `size`, so `size - at` cannot wrap.
    std::uint64_t at = 0;
    bool ended = false;

    // Copies all of `count` bytes or none. On failure `out` keeps its content, which is why i32
    // gives 0 and f64 gives NaN past the end.
    bool take(void* out, std::uint64_t count)
    {
        // Comparing with the bytes that remain, not with `at + count`, keeps a large count from
        // overflowing the sum.
        if (ended || size - at < count)
        {
            ended = true;
            at = size;
            return false;
        }
        std::memcpy(out, data + at, count);
        at += count;
        return true;
    }
    std::int32_t i32()
    {
        std::int32_t value = 0;
        take(&value, 4);
        return value;
    }
    double f64()
    {
        double value = std::numeric_limits<double>::quiet_NaN();
        take(&value, 8);
        return value;
    }
    // Goes through take in steps of at most 8 bytes, 9 being 8 and then 1, so a skip past the end
    // sets the flag just as a read does.
    void skip(std::uint64_t count)
    {
        unsigned char scratch[8];
        while (count > 0 && !ended)
        {
            std::uint64_t const step = count < 8 ? count : 8;
            take(scratch, step);
            count -= step;
        }
    }
    /// At most five groups, and never more bytes than remain.
    String text()
    {
        // 64 bits wide because five groups of 7 carry 35 bits. The bytes AC 02 give 44 + (2 << 7)
        // = 300.
        std::uint64_t length = 0;
        for (unsigned group = 0;; ++group)
        {
            unsigned char byte = 0;
            if (group == 5 || !take(&byte, 1))
            {
                ended = true;
                return String();
            }
            length |= std::uint64_t(byte & 0x7fu) << (7 * group);
            if ((byte & 0x80u) == 0)
                break;
        }
        // The length comes from the file, so it is held against the remaining bytes before the
        // string is built from them.
        if (length > size - at)
        {
            ended = true;
            at = size;
            return String();
        }
        String value(reinterpret_cast<char const*>(data + at), static_cast<unsigned>(length));
        at += length;
        return value;
    }
    // Reads all six integers before judging them, so a bad date costs only itself and the next
    // field still starts at the right byte. The result is then a default Time, and callers test
    // isValid.
    Time time()
    {
        std::int32_t v[6];
        for (std::int32_t& value : v)
            value = i32();
        // The values are cast to unsigned below, where -1 would turn into 4294967295.
        if (ended || v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0 || v[4] < 0 || v[5] < 0)
            return Time();
        try
        {
            return Time(unsigned(v[0]), unsigned(v[1]), unsigned(v[2]), unsigned(v[3]), unsigned(v[4]), unsigned(v[5]),
                        true);
        }
        catch (Exception const&)
        {
            return Time();
        }
    }
};

// A negative count from the file is taken as no entries.
std::int32_t qphCount(std::int32_t value)
{
    return value < 0 ? 0 : value;
}

// Angles take 32768 units for 180 degrees. Azimuth 90 and dip 45 give 8192 for the second angle
// and -16384 for the third; a dip of 90 gives 0 for the second.
Vector<3, Angle<double>> qphBinaryDirection(double azimuth, double dip)
{
    double const units = 32768.0 / 180.0;
    return Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>((90.0 - dip) * units),
                                    Angle<double>(-azimuth * units));
}

Deployment qphBinaryDeployment(Model const& collar)
{
    Model const child = collar.createChild();
    child.setType(Deployment::TypeName());
    return Deployment(child);
}

// `hole` counts from 1, so callers with a loop index pass it plus one. It only adds a warning; the
// caller has to stop reading itself.
void qphBinaryEnded(FactoryParameters& params, std::uint32_t hole)
{
    String message("file ends before hole ");
    message.append(hole);
    params.addWarning(FileFactoryWarning(_t("QPH"), TranslatedString(message)));
}

Vector<3, double> qphBinaryPoint(Matrix<double, 4, 4> const& m, Vector<3, double> const& p)
{
    Vertex<3, double> const placed = m * Vertex<3, double>(p[0], p[1], p[2]);
    return Vector<3, double>(placed[0], placed[1], placed[2]);
}

// The vector from the collar to the record in world axes. Both points go through the full
// transform, so its translation cancels in the difference.
Vector<3, double> qphBinaryOffset(Deployment const& deployment, DeploymentRecord const& record)
{
    Matrix<double, 4, 4> const m = deployment.getCompleteTransform();
    Vector<3, double> const collar = qphBinaryPoint(m, Vector<3, double>(0.0, 0.0, 0.0));
    Vector<3, double> const end = qphBinaryPoint(m, record.position);
    return Vector<3, double>(end[0] - collar[0], end[1] - collar[1], end[2] - collar[2]);
}
} // namespace

// Fills `pattern` as it goes, so a file cut short leaves the holes read so far. It returns true in
// that case too and reports the cut through a warning.
bool QPHFactory::readQPHBinary(DrillPattern& pattern, FactoryParameters& params)
{
    BinaryFile binary(params.file("default"));
    binary.cachedOpen(true);
    // `in` points into this data, so `binary` has to stay alive until the last field is read.
    BinaryFile::ByteBuffer const& data = binary.cachedData();
    QphBinaryReader in{data.data(), data.size()};

    String const version = in.text();
    String const name = in.text();
    if (!name.isEmpty())
        pattern.setProperty(5u, name);
    // Fields that are not used must still be read, or each later field would start at the wrong
    // byte.
    in.i32();
    ConstPointer<Unit> const unit = FileUnit(in.i32(), params.options.units.unit(UnitCategory::DISTANCE));
    // With no unit at all the value passes through unchanged.
    auto const toModel = [&unit](double value) { return unit ? unit->convertFromUnit(value, 0) : value; };
    std::int32_t const holes = qphCount(in.i32());
    in.f64();
    double const interval = in.i32();
    in.text();
    // One byte and one 8-byte integer, which the writer fills with zeros.
    in.skip(1 + 8);
    bool const longer = !String::AlphaNumericCompare(version, String("12"));
    // One test covers the whole header, because the flag stays set once a read has failed.
    if (in.ended)
    {
        qphBinaryEnded(params, 1);
        return true;
    }

    // Keyed by hole number: a number that comes up again adds its deployments to the existing
    // collar, and its name and id replace the earlier ones.
    std::map<std::uint32_t, DrillHole> collars;
    for (std::int32_t hole = 0; hole < holes; ++hole)
    {
        if (in.ended)
        {
            qphBinaryEnded(params, std::uint32_t(hole) + 1);
            return true;
        }
        auto const number = static_cast<std::uint32_t>(in.i32());
        String const collar_name = in.text();
        UUID id;
        in.take(id.bytes, 16);
        // Tested before the collar is made, so a hole cut off within its number, name or id leaves
        // no collar behind.
        if (in.ended)
        {
            qphBinaryEnded(params, std::uint32_t(hole) + 1);
            return true;
        }
        auto found = collars.find(number);
        if (found == collars.end())
            found = collars.emplace(number, pattern.addCollar(number)).first;
        DrillHole const& collar = found->second;
        collar.setProperty(5u, collar_name);
        collar.setProperty(0u, id);
        collar.setHoleNumber(number);

        in.skip(1 + 4);
        std::int32_t const count = qphCount(in.i32());
        double const last_length = toModel(in.f64());
        // The writer puts the azimuth and dip of the measured end point in these two doubles. The
        // measured segments are built from the survey entries below instead.
        in.f64();
        in.f64();
        double const planned_length = toModel(in.f64());
        double const planned_azimuth = in.f64();
        double const planned_dip = in.f64();
        Deployment const planned = qphBinaryDeployment(collar);
        planned.setupAsDefaultPlanned(false);
        planned.addSegment(planned_length, qphBinaryDirection(planned_azimuth, planned_dip), false, true);
        Deployment const measured = qphBinaryDeployment(collar);

        Time start;
        Time end;
        // These extra fields sit between the hole's head and its survey, so they must be consumed
        // even where their values are dropped.
        if (longer)
        {
            in.i32();
            in.text();
            std::int32_t const year = in.i32();
            std::int32_t const month = in.i32();
            std::int32_t const day = in.i32();
            // The planned date is optional: a year of 2020 is ignored and 2021 is taken, and a
            // zero month or day, or a date that Time rejects, leaves the deployment undated.
            if (!in.ended && static_cast<std::uint32_t>(year) > 2020u && month > 0 && day > 0)
            {
                try
                {
                    Time const date(unsigned(year), unsigned(month), unsigned(day), 0u, 0u, 1u, false);
                    if (date.isValid())
                        planned.setDate(date);
                }
                catch (Exception const&)
                {
                }
            }
            in.text();
            start = in.time();
            end = in.time();
            in.text();
            if (start.isValid())
                measured.setDate(start);
        }

        Buffer<Vector<3, Angle<double>>> directions;
        // Testing the flag as well ends the loop at the end of the data, however large the count
        // in the file is.
        for (std::int32_t k = 0; k < count && !in.ended; ++k)
        {
            double const azimuth = in.f64();
            double const dip = in.f64();
            in.i32();
            if (longer)
                in.skip(2);
            if (!in.ended)
                directions.add(qphBinaryDirection(azimuth, dip));
        }
        bool const dated = start.isValid() && end.isValid();
        std::uint32_t const n = directions.size();
        // The file runs from the last record to the first, so the entries are added backwards.
        // With three entries, 2 and 1 get the interval and entry 0, added last, gets the hole's
        // own last length.
        for (std::uint32_t k = n; k-- > 0;)
        {
            Model const segment = measured.addSegment(k == 0 ? last_length : interval, directions[k], false, true);
            if (!dated)
                continue;
            // One record has no span to share out: it takes the start time.
            auto const span = static_cast<std::int64_t>(end.time() - start.time());
            // Shares the span evenly by index: with n = 5 and a span of 400, k = 4 gets 400, k = 2
            // gets 200 and k = 0 gets 0, the start time. The long double keeps the product from
            // overflowing 64 bits.
            auto const share = n > 1 ? static_cast<std::int64_t>(static_cast<long double>(span) * k / (n - 1)) : 0;
            segment.setDate(Time(start.time() + static_cast<std::uint64_t>(share)));
        }
        if (in.ended)
        {
            qphBinaryEnded(params, std::uint32_t(hole) + 1);
            return true;
        }
    }
    return true;
}

// `deployments` must not be empty, since the header takes its interval from the last one;
// writeFile checks this before the call.
bool QPHFactory::writeQPHBinary(Buffer<Deployment> const& deployments, FactoryParameters& params)
{
    BinaryFile out(params.file("default"));
    out.open(false, true);
    auto const writeText = [&out](String const& text)
    {
        String const length = qphBinaryLength(text.size());
        out.writeRawData(length, length.size(), '\0');
        if (text.size() > 0)
            out.writeRawData(text, text.size(), '\0');
    };
    writeText("10");
    // Without a lookup the model is invalid and the fixed name below is used.
    Model const project = params.lookup ? params.lookup->activeProjectModel() : Model();
    writeText(project.isValid() ? project.displayName() : String("KALTO Project"));

    ConstPointer<Unit> unit = params.options.units.unit(UnitCategory::DISTANCE);
    std::int32_t code = 0;
    // The order matters: index plus one is the code that FileUnit turns back into the same unit.
    ConstPointer<Unit> const units[] = {UnitDefinitions::Meters(), UnitDefinitions::Feet(),
                                        UnitDefinitions::USSurveyFeet(), UnitDefinitions::Millimeters()};
    for (std::int32_t i = 0; i < 4 && code == 0; ++i)
        if (unit && unit->name == units[i]->name)
            code = i + 1;
    // Covers a missing unit as well as one outside the table. `unit` is replaced too, so toFile
    // has a unit to work with and the values match the code written.
    if (code == 0)
    {
        params.addWarning(
            FileFactoryWarning(_td("qph_distance_unsupported", "Distance Unit not supported, defaulting to meters"),
                               params.file("default"), 3));
        code = 1;
        unit = UnitDefinitions::Meters();
    }
    auto const toFile = [&unit](double value) { return unit->convertToUnit(value, 0); };

    Buffer<DeploymentRecord> const last_records = deployments[deployments.size() - 1].records();
    double const interval = last_records.isEmpty() ? 0.0 : last_records[0].segment_length;
    out.write(std::int32_t(1));
    out.write(code);
    out.write(static_cast<std::int32_t>(deployments.size()));
    out.write(double(toFile(interval)));
    // Truncated to a whole number, 3.7 giving 3. An infinite or NaN interval becomes 0, because
    // casting it to an integer is undefined.
    out.write(static_cast<std::int32_t>(std::isfinite(interval) ? std::trunc(interval) : 0.0));
    writeText("310321");
    out.write(std::uint8_t(0));
    out.write(std::uint64_t(0));

    for (std::uint32_t i = 0; i < deployments.size(); ++i)
    {
        if (params.cancel.isValid() && params.cancel.cancelRequested())
            throw CancelException();
        Deployment const& deployment = deployments[i];
        if (deployment.isPlanned())
            continue;
        StationModel const station = deployment.getStation();
        std::uint32_t number = station.isValid() ? station.getHoleNumber() : 4294967295u;
        // 4294967295 stands for a hole without a number, and its index in the list takes the
        // place.
        if (number == 4294967295u)
            number = i;
        out.write(static_cast<std::int32_t>(number));
        writeText(station.isValid() ? station.displayName() : deployment.displayName());
        UUID const id = station.isValid() ? station.uuid() : deployment.uuid();
        out.write(id);
        out.write(std::uint8_t(0));
        out.write(std::int32_t(0));
        Buffer<DeploymentRecord> const records = deployment.records();
        std::uint32_t const n = records.size();
        out.write(static_cast<std::int32_t>(n));
        DeploymentRecord const& last = records[n - 1];
        Vector<3, double> const offset = qphBinaryOffset(deployment, last);
        out.write(double(toFile(last.segment_length)));
        out.write(Azimuth(offset));
        out.write(Dip(offset));
        out.write(double(toFile(last.length)));
        Deployment const planned = deployment.getPlanned();
        Buffer<DeploymentRecord> const planned_records =
            planned.isValid() ? planned.records() : Buffer<DeploymentRecord>();
        // Without planned records the measured direction is repeated, so the two fields are always
        // present and the layout keeps its width.
        if (!planned_records.isEmpty())
        {
            Vector<3, double> const planned_offset =
                qphBinaryOffset(planned, planned_records[planned_records.size() - 1]);
            out.write(Azimuth(planned_offset));
            out.write(Dip(planned_offset));
        }
        else
        {
            out.write(Azimuth(offset));
            out.write(Dip(offset));
        }
        Matrix<double, 4, 4> const m = deployment.getCompleteTransform();
        // Last record first, the order in which the reader expects them.
        for (std::uint32_t k = n; k-- > 0;)
        {
            Vector<3, double> const& r = records[k].direction;
            // Only the upper left 3 by 3 part of the transform is applied, since a direction must
            // turn with the deployment but not move with it.
            Vector<3, double> const d(m(0, 0) * r[0] + m(0, 1) * r[1] + m(0, 2) * r[2],
                                      m(1, 0) * r[0] + m(1, 1) * r[1] + m(1, 2) * r[2],
                                      m(2, 0) * r[0] + m(2, 1) * r[1] + m(2, 2) * r[2]);
            out.write(Azimuth(d));
            out.write(Dip(d));
            out.write(std::int32_t(9));
        }
    }
    out.write(std::uint8_t(0));
    out.close();
    return true;
}
} // namespace KALTO
