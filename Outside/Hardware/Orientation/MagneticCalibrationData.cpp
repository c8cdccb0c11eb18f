/*
 * Collects magnetometer samples as points in a model's geometry, fits an offset and a diagonal
 * scale to their bounding box, and exchanges the result with a text file. The pairs live as number
 * text in the record's metadata, and readers parse that text, so handles on one record see the
 * same values. Lengths, octants and the box are cached beside the handle under a mutex and
 * compared with the record's modified times before use. A change to an existing record writes
 * first and stamps afterwards; the cache is then noted as level, dropped, or found outdated by the
 * next read.
 */
#include "Outside/Hardware/Orientation/MagneticCalibrationData.h"

#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Text/TypeInfo.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace KALTO
{
namespace
{
constexpr TypeInfo CalibrationPositionType{24, 8, 3, true, false, true};
// Each key holds blank-separated numbers, nine for a matrix and three for an offset. Renaming a
// key makes pairs already stored read as their fallbacks.
constexpr char const* CalibrationAKey = "magnetic_calibration_a";
constexpr char const* CalibrationBKey = "magnetic_calibration_b";
constexpr char const* CalibrationAppliedAKey = "magnetic_calibration_applied_a";
constexpr char const* CalibrationAppliedBKey = "magnetic_calibration_applied_b";
/// Larger files are no calibration this library wrote.
constexpr std::size_t CalibrationFileLimit = 64u * 1024u * 1024u;

std::array<double, 9> CalibrationIdentity()
{
    // The diagonal sits at indices 0, 4 and 8, which is the c * 4 that CalibrationFit() scales.
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// The samples' rows in the tree's vertex columns (from the geometry's offset): every access to a sample row goes
// through these three. Finding the offset walks the tree: a pass over the samples finds it once.
std::uint32_t CalibrationSampleCount(Geometry const& geometry)
{
    // An invalid geometry counts as empty, so data() returns before it asks for a column.
    return geometry.isValid() ? geometry.vertexCount() : 0u;
}

std::uint32_t CalibrationFirstRow(Geometry const& geometry)
{
    // Writers ask for this after setVertexSize(), so that the rows belong to the resized geometry.
    return geometry.vertexOffset();
}

std::uint32_t CalibrationSampleRow(std::uint32_t first_row, std::uint32_t index)
{
    return first_row + index;
}

// The text form shared by the metadata and the file; CalibrationReadNumbers() is its counterpart.
// Blanks go between numbers, with none at either end.
String CalibrationNumbers(double const* values, unsigned count)
{
    String text;
    for (unsigned i = 0; i < count; ++i)
    {
        if (i > 0)
            text.append(' ');
        StringStream<double>::toString(values[i], text);
    }
    return text;
}

/// Reads exactly count finite numbers separated by blanks; false for anything else.
bool CalibrationReadNumbers(std::string const& text, double* values, unsigned count)
{
    // The string's closing zero stops the scans below, so they need no length check.
    char const* cursor = text.c_str();
    for (unsigned i = 0; i < count; ++i)
    {
        while (*cursor == ' ' || *cursor == '\t')
            ++cursor;
        if (*cursor == '\0')
            return false;
        char const* end = nullptr;
        double const value = StringStream<double>::Parse(cursor, &end, std::numeric_limits<double>::quiet_NaN());
        // An end still at the cursor means no number was there. Values that are not finite are
        // refused too, so a stored pair cannot bring NaN into the correction.
        if (end == nullptr || end == cursor || !std::isfinite(value))
            return false;
        // A number must end at a blank or at the end of the text: "1.5x" fails here instead of
        // passing as 1.5.
        if (*end != '\0' && *end != ' ' && *end != '\t')
            return false;
        // Earlier values stay written when a later one fails, so callers may use the array after
        // true only.
        values[i] = value;
        cursor = end;
    }
    while (*cursor == ' ' || *cursor == '\t')
        ++cursor;
    // Anything left over is an error: "1 2 3 4" read with count 3 stops at the 4 and gives false.
    return *cursor == '\0';
}

/// The numbers after a key word ("B", "A", "N") on the line.
bool CalibrationReadKeyed(std::string const& line, char const* key, double* values, unsigned count)
{
    // The blank belongs to the prefix, so "B1 2 3" is no B line. A line shorter than the prefix
    // simply compares unequal.
    std::string const prefix = std::string(key) + " ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    return CalibrationReadNumbers(line.substr(prefix.size()), values, count);
}

// Lines count from 1; the size check passes 0 because it concerns the whole file. Callers rely on
// this not returning and go straight on to use the parsed values.
[[noreturn]] void ThrowCalibrationFileError(File const& file, std::size_t line, char const* what)
{
    String english("Damaged calibration file, line ");
    english.append(static_cast<unsigned long long>(line));
    english.append(": ");
    english.append(what);
    throw FileException(file, TranslatedString(english), FileException::INVALID_FILE);
}

Vector<3, double> CalibrationVector(double x, double y, double z)
{
    Vector<3, double> v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
}

/// A soft-iron matrix and hard-iron offset.
struct CalibrationPair
{
    // The defaults leave a sample as it is. The fit starts from them, so an axis without finite
    // samples keeps scale 1 and offset 0.
    std::array<double, 9> a = CalibrationIdentity();
    Vector<3, double> b = CalibrationVector(0, 0, 0);
};

/// Bit for bit: the same pair is written as the same text.
bool CalibrationSamePair(CalibrationPair const& x, CalibrationPair const& y)
{
    // Comparing with == would treat 0.0 and -0.0 as the same and a NaN as different from itself.
    for (unsigned i = 0; i < 9; ++i)
        if (std::bit_cast<std::uint64_t>(x.a[i]) != std::bit_cast<std::uint64_t>(y.a[i]))
            return false;
    for (unsigned c = 0; c < 3; ++c)
        if (std::bit_cast<std::uint64_t>(x.b[c]) != std::bit_cast<std::uint64_t>(y.b[c]))
            return false;
    return true;
}

/// The pair of the samples' box (finite components only): B its centre, A the diagonal scale bringing each
/// half-range to their mean.
CalibrationPair CalibrationFit(Vector<3, double> const& low, Vector<3, double> const& high)
{
    CalibrationPair pair;
    double half[3] = {0, 0, 0};
    // An axis that no finite value has widened still has low at +infinity and high at -infinity.
    // Skipping it keeps their sum, a NaN, out of the centre.
    for (unsigned c = 0; c < 3; ++c)
        if (low[c] <= high[c])
        {
            // A box from -20 to 60 gives the centre 20 and the half-range 40.
            pair.b[c] = (low[c] + high[c]) / 2.0;
            half[c] = (high[c] - low[c]) / 2.0;
        }
    // Half-ranges 40, 50 and 60 have the mean 50, so the diagonal becomes 1.25, 1 and about 0.833.
    double const mean = (half[0] + half[1] + half[2]) / 3.0;
    // An axis without spread keeps its scale: there is nothing to bring to the mean.
    for (unsigned c = 0; c < 3; ++c)
        if (half[c] > 0 && mean > 0)
            pair.a[c * 4] = mean / half[c];
    return pair;
}

// Components are taken one by one: (5, NaN, 7) widens x and z and leaves y alone. Starting from
// the inverted infinities, the first finite value becomes both bounds.
void CalibrationWiden(Vector<3, double> const& sample, Vector<3, double>& low, Vector<3, double>& high)
{
    for (unsigned c = 0; c < 3; ++c)
        if (std::isfinite(sample[c]))
        {
            low[c] = std::min(low[c], sample[c]);
            high[c] = std::max(high[c], sample[c]);
        }
}

/// A(s - B).
Vector<3, double> CalibrationCorrect(std::array<double, 9> const& a, Vector<3, double> const& b,
                                     Vector<3, double> const& sample)
{
    // The offset comes off before the matrix is applied, because B is in the units of the raw
    // sample. With centre 20 and scale 1.25, a raw 60 becomes 50, the mean half-range of that fit.
    double const d[3] = {sample[0] - b[0], sample[1] - b[1], sample[2] - b[2]};
    Vector<3, double> out;
    for (unsigned r = 0; r < 3; ++r)
        out[r] = a[r * 3] * d[0] + a[r * 3 + 1] * d[1] + a[r * 3 + 2] * d[2];
    return out;
}

double CalibrationLength(std::array<double, 9> const& a, Vector<3, double> const& b, Vector<3, double> const& sample)
{
    Vector<3, double> const v = CalibrationCorrect(a, b, sample);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

/// The bit of the sample's octant around the centre; none for a sample with a component that is no number.
unsigned CalibrationOctantBit(Vector<3, double> const& sample, Vector<3, double> const& centre)
{
    // Zero adds nothing when it is OR-ed into the octant set, so such a sample covers no octant.
    if (!std::isfinite(sample[0]) || !std::isfinite(sample[1]) || !std::isfinite(sample[2]))
        return 0;
    // Each axis at or above the centre sets one bit, which numbers the octants 0 to 7. With x and
    // z above and y below, the octant is 1 + 4 = 5 and the returned bit is 32.
    unsigned octant = 0;
    for (unsigned c = 0; c < 3; ++c)
        if (sample[c] >= centre[c])
            octant |= 1u << c;
    return 1u << octant;
}
} // namespace

/// The statistics of the samples and what they were computed from.
struct MagneticCalibrationData::Statistics
{
    // Guards the fields below, which copies of a handle share. It is not recursive, so a method
    // that runs with it held must not call one that locks it, such as dropStatistics().
    std::mutex mutex;
    // False until noteState() has run and again after dropStatistics(); the times below count only
    // while it is true.
    bool known = false;
    // The record as they describe it: every change of the record stamps it, and one of its geometry (the
    // samples) raises its time of changes below; a change through another handle moves one of these.
    std::uint64_t record_time = 0;
    std::uint64_t samples_time = 0;
    // The samples' box and the pair it gives; fitted_stored: that pair is the one written to the record.
    Vector<3, double> low = Vector<3, double>::Filled(std::numeric_limits<double>::infinity());
    Vector<3, double> high = Vector<3, double>::Filled(-std::numeric_limits<double>::infinity());
    CalibrationPair fitted;
    bool fitted_stored = false;
    // The stored pair as read back, and the samples' corrected lengths and octants under it.
    CalibrationPair stored;
    // One length per sample, kept so that stdDev() can make its pass without reading the geometry.
    std::vector<double> lengths;
    double length_sum = 0;
    unsigned octants = 0;
    // Separate from known, because stdDev() computes the deviation on demand while the rest is
    // already level.
    bool deviation_known = false;
    double deviation = std::numeric_limits<double>::quiet_NaN();
};

MagneticCalibrationData::MagneticCalibrationData()
    : Model(Model::Create(TypeName())), m_statistics(std::make_shared<Statistics>())
{
    // addSample() does nothing on a record without a valid geometry, so the child is made together
    // with the record.
    Geometry const geometry = createChildGeometry();
    geometry.setGeometryType(GeometryType::POINTS);
    geometry.createVertexProperty(VertexProperty::POSITION, CalibrationPositionType);
    std::array<double, 9> const identity = CalibrationIdentity();
    Vector<3, double> const zero = CalibrationVector(0, 0, 0);
    setPair(CalibrationAKey, CalibrationBKey, identity, zero);
    setPair(CalibrationAppliedAKey, CalibrationAppliedBKey, identity, zero);
}

// A model of another type leaves an invalid handle, which the changing methods ignore. The
// statistics start fresh here: handles made separately from one model share the record but not the
// cache, unlike copies.
MagneticCalibrationData::MagneticCalibrationData(Model const& model)
    : Model(model.isValid() && model.isOfType(TypeName()) ? model : Model()),
      m_statistics(std::make_shared<Statistics>())
{
}

// Const because it changes the shared record and not the handle. It does not stamp: a caller
// changing an existing record must call stamp() afterwards, or other handles may keep outdated
// statistics.
void MagneticCalibrationData::setPair(char const* a_key, char const* b_key, std::array<double, 9> const& a,
                                      Vector<3, double> const& b) const
{
    double const bs[3] = {b[0], b[1], b[2]};
    setMetaData(String(a_key), CalibrationNumbers(a.data(), 9));
    setMetaData(String(b_key), CalibrationNumbers(bs, 3));
}

namespace
{
template <unsigned N>
std::array<double, N> CalibrationStored(Model const& model, char const* key, std::array<double, N> const& fallback)
{
    if (!model.isValid() || !model.hasMetaData(String(key)))
        return fallback;
    String const text = model.metaData(String(key)).value();
    std::array<double, N> values{};
    // One bad or missing number rejects the whole text, so a matrix is never half stored values
    // and half fallback.
    if (!CalibrationReadNumbers(std::string(text.c_str(), text.size()), values.data(), N))
        return fallback;
    return values;
}

Vector<3, double> CalibrationStoredVector(Model const& model, char const* key)
{
    std::array<double, 3> const b = CalibrationStored<3>(model, key, {0, 0, 0});
    return CalibrationVector(b[0], b[1], b[2]);
}
} // namespace

Vector<3, double> MagneticCalibrationData::B() const
{
    return CalibrationStoredVector(*this, CalibrationBKey);
}

std::array<double, 9> MagneticCalibrationData::A() const
{
    // Parsed anew at each call, which is why measureSamples() copies the pair before its loop.
    return CalibrationStored<9>(*this, CalibrationAKey, CalibrationIdentity());
}

Vector<3, double> MagneticCalibrationData::appliedB() const
{
    return CalibrationStoredVector(*this, CalibrationAppliedBKey);
}

std::array<double, 9> MagneticCalibrationData::appliedA() const
{
    return CalibrationStored<9>(*this, CalibrationAppliedAKey, CalibrationIdentity());
}

Buffer<Vector<3, double>> MagneticCalibrationData::data() const
{
    Buffer<Vector<3, double>> samples;
    Geometry const geometry = getGeometry();
    std::uint32_t const count = CalibrationSampleCount(geometry);
    // A geometry without a position column gives an empty buffer, just like one without points.
    TableColumn const* const column = count == 0 ? nullptr : geometry.data().find(VertexProperty::POSITION);
    if (column == nullptr)
        return samples;
    TableColumn const& positions = *column;
    std::uint32_t const first_row = CalibrationFirstRow(geometry);
    samples.setCapacity(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // A component that get() does not fill stays NaN, and the finite checks then keep it out
        // of the box and the octants.
        Vector<3, double> sample = Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN());
        std::uint32_t const row = CalibrationSampleRow(first_row, i);
        for (unsigned c = 0; c < 3; ++c)
            positions.get(row, c, sample[c]);
        samples.add(sample);
    }
    return samples;
}

void MagneticCalibrationData::addSample(Vector<3, double> const& sample) const
{
    Geometry const geometry = getGeometry();
    if (!geometry.isValid())
        return;
    std::lock_guard const guard(m_statistics->mutex);
    Statistics& statistics = *m_statistics;
    // Has to run before the geometry changes: the times must still be those of the last
    // noteState(), and the box must cover the earlier samples before this one widens it.
    refreshStatistics(statistics);
    std::uint32_t const count = CalibrationSampleCount(geometry);
    if (!geometry.hasVertexProperty(VertexProperty::POSITION))
        geometry.createVertexProperty(VertexProperty::POSITION, CalibrationPositionType);
    geometry.setVertexSize(count + 1);
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    // The count was taken before the resize, so as an index it names the row just added.
    std::uint32_t const row = CalibrationSampleRow(CalibrationFirstRow(geometry), count);
    for (unsigned c = 0; c < 3; ++c)
        positions.set(row, c, sample[c]);
    geometry.invalidateBounds();

    // The sample as stored, as every later read sees it.
    Vector<3, double> kept = Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN());
    for (unsigned c = 0; c < 3; ++c)
        positions.get(row, c, kept[c]);
    CalibrationWiden(kept, statistics.low, statistics.high);
    CalibrationPair const fitted = CalibrationFit(statistics.low, statistics.high);
    // A sample inside the box leaves the fit bit for bit the same, so the kept lengths still hold.
    // With a box from -20 to 60 in x, a sample at 30 changes nothing there, while 70 moves the
    // centre to 25 and outdates each kept length.
    if (statistics.fitted_stored && CalibrationSamePair(fitted, statistics.fitted))
    {
        // A and B stay: only the new sample is measured.
        double const length = CalibrationLength(statistics.stored.a, statistics.stored.b, kept);
        statistics.lengths.push_back(length);
        statistics.length_sum += length;
        statistics.octants |= CalibrationOctantBit(kept, statistics.stored.b);
    }
    else
    {
        // Must precede measureSamples(), which reads the pair back from the record.
        setPair(CalibrationAKey, CalibrationBKey, fitted.a, fitted.b);
        statistics.fitted = fitted;
        statistics.fitted_stored = true;
        measureSamples(statistics);
    }
    // The new length moves the mean on either path, so the kept deviation no longer holds.
    statistics.deviation_known = false;
    // The stamp comes before noteState(), which records it. The other way round, the next read
    // would find a newer time and measure everything again.
    stamp();
    noteState(statistics);
}

void MagneticCalibrationData::clearData() const
{
    if (!isValid())
        return;
    Geometry const geometry = getGeometry();
    if (geometry.isValid())
    {
        geometry.setVertexSize(0);
        geometry.invalidateBounds();
    }
    // The applied pair is left alone, so resetToActive() can still return to it afterwards.
    setPair(CalibrationAKey, CalibrationBKey, CalibrationIdentity(), CalibrationVector(0, 0, 0));
    stamp();
    // Dropping forces a new computation without relying on the stamp differing from the one noted
    // before.
    dropStatistics();
}

void MagneticCalibrationData::resetToActive() const
{
    if (!isValid())
        return;
    // Until markApplied() has run on a new record this pair is the identity and zero, and the
    // result equals that of clearData().
    std::array<double, 9> const a = appliedA();
    Vector<3, double> const b = appliedB();
    Geometry const geometry = getGeometry();
    if (geometry.isValid())
    {
        geometry.setVertexSize(0);
        geometry.invalidateBounds();
    }
    setPair(CalibrationAKey, CalibrationBKey, a, b);
    stamp();
    dropStatistics();
}

void MagneticCalibrationData::markApplied() const
{
    if (!isValid())
        return;
    // Samples, A and B stay as they are. The cache is not dropped here, but a changed stamp makes
    // the next read compute it again.
    setPair(CalibrationAppliedAKey, CalibrationAppliedBKey, A(), B());
    stamp();
}

void MagneticCalibrationData::refreshStatistics(Statistics& statistics) const
{
    // Two times are needed: the record's own covers its pairs, the one below covers samples
    // changed through the geometry. A difference in either leads to a full pass.
    if (statistics.known && statistics.record_time == getModifiedTime().time() &&
        statistics.samples_time == getDescModifiedTime(false).time())
        return;
    Buffer<Vector<3, double>> const samples = data();
    // The box restarts from the inverted infinities because widening can never shrink it; samples
    // since removed would otherwise still count.
    statistics.low = Vector<3, double>::Filled(std::numeric_limits<double>::infinity());
    statistics.high = Vector<3, double>::Filled(-std::numeric_limits<double>::infinity());
    for (Vector<3, double> const& s : samples)
        CalibrationWiden(s, statistics.low, statistics.high);
    // The stored pair may be one a file gave: the next sample writes the fitted one, as always.
    statistics.fitted_stored = false;
    measureSamples(statistics);
    statistics.deviation_known = false;
    noteState(statistics);
}

void MagneticCalibrationData::measureSamples(Statistics& statistics) const
{
    // Uses the pair as parsed from the text, so the lengths agree with what corrected() gives for
    // the same samples.
    statistics.stored.a = A();
    statistics.stored.b = B();
    Buffer<Vector<3, double>> const samples = data();
    statistics.lengths.clear();
    statistics.lengths.reserve(samples.size());
    statistics.length_sum = 0;
    statistics.octants = 0;
    for (Vector<3, double> const& s : samples)
    {
        double const length = CalibrationLength(statistics.stored.a, statistics.stored.b, s);
        statistics.lengths.push_back(length);
        statistics.length_sum += length;
        statistics.octants |= CalibrationOctantBit(s, statistics.stored.b);
    }
}

void MagneticCalibrationData::noteState(Statistics& statistics) const
{
    statistics.record_time = getModifiedTime().time();
    statistics.samples_time = getDescModifiedTime(false).time();
    statistics.known = true;
}

void MagneticCalibrationData::dropStatistics() const
{
    // Takes the lock itself, so it must be called without it. The old values stay in place and are
    // rebuilt at the next refresh.
    std::lock_guard const guard(m_statistics->mutex);
    m_statistics->known = false;
}

Vector<3, double> MagneticCalibrationData::corrected(Vector<3, double> const& sample) const
{
    // Works without the statistics or their lock. On an invalid handle the fallbacks apply and the
    // sample comes back uncorrected.
    return CalibrationCorrect(A(), B(), sample);
}

double MagneticCalibrationData::meanVectorLength() const
{
    std::lock_guard const guard(m_statistics->mutex);
    refreshStatistics(*m_statistics);
    Statistics const& statistics = *m_statistics;
    if (statistics.lengths.empty())
        return std::numeric_limits<double>::quiet_NaN();
    return statistics.length_sum / static_cast<double>(statistics.lengths.size());
}

double MagneticCalibrationData::stdDev() const
{
    std::lock_guard const guard(m_statistics->mutex);
    Statistics& statistics = *m_statistics;
    refreshStatistics(statistics);
    if (statistics.lengths.empty())
        return std::numeric_limits<double>::quiet_NaN();
    if (!statistics.deviation_known)
    {
        // Around the mean of all samples: each sample moves it, so this one pass is made once per change.
        double const mean = statistics.length_sum / static_cast<double>(statistics.lengths.size());
        // Lengths 48, 50 and 52 have the mean 50 and squares summing to 8; 8 / 3 is about 2.667
        // and its root about 1.633.
        double sum = 0;
        for (double const length : statistics.lengths)
        {
            double const d = length - mean;
            sum += d * d;
        }
        statistics.deviation = std::sqrt(sum / static_cast<double>(statistics.lengths.size()));
        statistics.deviation_known = true;
    }
    return statistics.deviation;
}

bool MagneticCalibrationData::hasSufficientData() const
{
    std::lock_guard const guard(m_statistics->mutex);
    refreshStatistics(*m_statistics);
    Statistics const& statistics = *m_statistics;
    // Both conditions count: 200 samples spread over seven octants are still not enough.
    return statistics.lengths.size() >= sufficient_samples && std::popcount(statistics.octants) == 8;
}

float MagneticCalibrationData::calibrationPercent() const
{
    std::lock_guard const guard(m_statistics->mutex);
    refreshStatistics(*m_statistics);
    Statistics const& statistics = *m_statistics;
    if (statistics.lengths.empty())
        return 0.0f;
    double const coverage = std::popcount(statistics.octants) / 8.0;
    // The cap stops further samples from making up for missing octants. 32 samples in 6 octants
    // give 0.75 x 0.5 = 0.375, and 1 is reached exactly when hasSufficientData() is true.
    double const amount = std::min(1.0, static_cast<double>(statistics.lengths.size()) / sufficient_samples);
    return static_cast<float>(coverage * amount);
}

void MagneticCalibrationData::stamp() const
{
    updateModifiedTime(Time::SystemTime());
}

bool MagneticCalibrationData::writeToFile(File& file, bool flag) const
{
    (void)flag;
    if (!isValid())
        return false;
    std::array<double, 9> const a = A();
    Vector<3, double> const b = B();
    double const bs[3] = {b[0], b[1], b[2]};
    Buffer<Vector<3, double>> const samples = data();
    // The text is complete before the file is opened. readFromFile() expects this order: header,
    // B, A, N, then one sample per line.
    String text(FileHeader);
    text.append("\nB ");
    text.append(CalibrationNumbers(bs, 3));
    text.append("\nA ");
    text.append(CalibrationNumbers(a.data(), 9));
    text.append("\nN ");
    // The count lets the reader notice a file that lost or gained sample lines.
    text.append(static_cast<unsigned long long>(samples.size()));
    text.append('\n');
    for (Vector<3, double> const& s : samples)
    {
        double const xyz[3] = {s[0], s[1], s[2]};
        text.append(CalibrationNumbers(xyz, 3));
        text.append('\n');
    }
    try
    {
        if (file.open(File::WRITE_TEXT_REPLACE) == nullptr)
            return false;
        if (!(file << text))
        {
            file.discard();
            return false;
        }
        // Inside the try, so that an exception from close() also ends in discard() and false.
        file.close();
    }
    catch (Exception const&)
    {
        file.discard();
        return false;
    }
    return true;
}

void MagneticCalibrationData::readFromFile(File& file, bool flag) const
{
    (void)flag;
    std::string content;
    {
        std::FILE* const stream = file.open(File::READ_BINARY);
        if (stream == nullptr)
            throw FileException(file, FileException::FILE_NOT_OPEN);
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        {
            content.append(buffer, got);
            // Checked after each block, so the content outgrows the limit by at most one buffer
            // before reading stops.
            if (content.size() > CalibrationFileLimit)
            {
                file.close();
                ThrowCalibrationFileError(file, 0, "too large");
            }
        }
        file.close();
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size())
    {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        // The file is read as binary, so a line ending in "\r\n" still carries its '\r' here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        // Steps over the newline; after a last line without one it passes the end and stops the
        // loop.
        start = end + 1;
    }
    // Blank lines at the end carry nothing.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.empty() || lines[0] != FileHeader)
        ThrowCalibrationFileError(file, 1, "not a calibration file");
    double bs[3] = {};
    // The size is tested first because a short file has no such line to index.
    if (lines.size() < 2 || !CalibrationReadKeyed(lines[1], "B", bs, 3))
        ThrowCalibrationFileError(file, 2, "B");
    std::array<double, 9> a{};
    if (lines.size() < 3 || !CalibrationReadKeyed(lines[2], "A", a.data(), 9))
        ThrowCalibrationFileError(file, 3, "A");
    double n = 0;
    // The count is parsed as a double, so "N -1" and "N 2.5" have to be refused explicitly.
    if (lines.size() < 4 || !CalibrationReadKeyed(lines[3], "N", &n, 1) || n < 0 || n != std::floor(n))
        ThrowCalibrationFileError(file, 4, "N");
    // Cannot wrap below zero: a file with fewer than four lines has already thrown.
    std::size_t const left = lines.size() - 4;
    if (n != static_cast<double>(left))
        ThrowCalibrationFileError(file, 4, "sample count");
    std::vector<Vector<3, double>> samples;
    // Sized by the lines really present, after the check against N, so a false count cannot demand
    // memory.
    samples.reserve(left);
    for (std::size_t i = 0; i < left; ++i)
    {
        double xyz[3] = {};
        if (!CalibrationReadNumbers(lines[4 + i], xyz, 3))
            ThrowCalibrationFileError(file, 5 + i, "sample");
        samples.push_back(CalibrationVector(xyz[0], xyz[1], xyz[2]));
    }
    // Vertex counts are 32-bit, and the cast below would cut off a larger number.
    if (samples.size() > 4294967295u)
        ThrowCalibrationFileError(file, 4, "sample count");
    // An invalid handle stores nothing, yet a damaged file has still been reported by then.
    if (!isValid())
        return;
    // Everything read: only now does the record change.
    Geometry const geometry = getGeometry();
    if (geometry.isValid())
    {
        auto const count = static_cast<std::uint32_t>(samples.size());
        if (!geometry.hasVertexProperty(VertexProperty::POSITION))
            geometry.createVertexProperty(VertexProperty::POSITION, CalibrationPositionType);
        geometry.setVertexSize(count);
        TableColumn& positions = geometry.column(VertexProperty::POSITION);
        std::uint32_t const first_row = CalibrationFirstRow(geometry);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            std::uint32_t const row = CalibrationSampleRow(first_row, i);
            for (unsigned c = 0; c < 3; ++c)
                positions.set(row, c, samples[i][c]);
        }
        geometry.invalidateBounds();
    }
    // The file's pair is stored as given and not fitted from its samples; it holds until the next
    // addSample() fits a new one.
    setPair(CalibrationAKey, CalibrationBKey, a, CalibrationVector(bs[0], bs[1], bs[2]));
    stamp();
    dropStatistics();
}
} // namespace KALTO
