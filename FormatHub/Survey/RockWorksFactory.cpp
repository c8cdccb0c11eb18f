/*
 * Imports a text grid of numbers as a coloured point cloud. readFile drives it: ReadSolidModFile
 * parses header lines and node values into a RockworksSolidModInfo, UpdateModel turns that struct
 * into a description and a point geometry, and readFile then adds the material and registers the
 * finished scene. The struct links parsing to building, so the coordinate unit must be put into it
 * between the two calls. Bad counts and oversized grids throw before the scene is registered,
 * while unreadable numbers become NaN and the import goes on.
 */
#include "FormatHub/Survey/RockWorksFactory.h"

#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"
#include "Outside/Design/Types/GeometryType.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace KALTO
{
namespace
{
/// Walks the lines of a text in memory: the first token of each line, after leading white space, up to the
/// delimiter "|" or the end of the line.
class RockModLines
{
  public:
    RockModLines(char const* begin, char const* end) : m_at(begin), m_end(end) {}

    bool atEnd() const { return m_at >= m_end; }
    std::uint64_t remaining() const { return static_cast<std::uint64_t>(m_end - m_at); }

    /// The next line's token; false at the end of the text.
    bool next(char const*& first, char const*& last)
    {
        if (m_at >= m_end)
            return false;
        char const* line_end =
            static_cast<char const*>(std::memchr(m_at, '\n', static_cast<std::size_t>(m_end - m_at)));
        if (line_end == nullptr)
            line_end = m_end;
        // A blank line still counts: it gives an empty token and true, so the caller gets NaN or
        // an error for that line and the later values keep their places.
        first = m_at;
        while (first < line_end && (*first == ' ' || *first == '\t'))
            ++first;
        last = first;
        // The token also ends at white space or a carriage return, so CR LF files read like LF
        // ones: "  12.5 | X" gives "12.5".
        while (last < line_end && *last != '|' && *last != '\r' && *last != ' ' && *last != '\t')
            ++last;
        m_at = line_end < m_end ? line_end + 1 : m_end;
        return true;
    }

  private:
    char const* m_at;
    char const* m_end;
};

// Parses independently of the locale, with a point as decimal mark. Text after the number is
// ignored, so "12.5m" gives 12.5, while an empty token or a value outside the range of double
// gives NaN.
double rockNumber(char const* first, char const* last)
{
    // std::from_chars rejects a leading plus sign, so "+3.5" would come out as NaN without this
    // step.
    if (first < last && *first == '+')
        ++first;
    double value = std::numeric_limits<double>::quiet_NaN();
    if (std::from_chars(first, last, value).ec != std::errc())
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

[[noreturn]] void rockInvalid(File const& file)
{
    throw FileException(file, _t("Invalid RockWorks solid model"), FileException::INVALID_FILE);
}

String rockFormat(double value)
{
    String text;
    StringStream<double>::toString(value, text);
    return text.formatNumberString(true, 0, 5, 0, '.', ',');
}

String rockFormat(unsigned value)
{
    String text;
    StringStream<unsigned>::toString(value, text);
    return text.formatNumberString(true, 0, 5, 0, '.', ',');
}
} // namespace

RockWorksFactory::RockWorksFactory() : FormatHub("RockWorks Factory") {}

FileFormat RockWorksFactory::Format()
{
    FileFormat format(UUID::CreateUUID("RockWorks MOD"));
    format.name = _t("RockWorks MOD");
    format.extension = ".mod";
    format.icon = "borehole";
    format.read_supported = true;
    return format;
}

void RockWorksFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
{
    if (is_read)
        formats.add(Format());
}

Buffer<UUID> RockWorksFactory::filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const*,
                                                    FileFormat const&) const
{
    return ids;
}

FactoryFeatures RockWorksFactory::factoryFeatures(FactoryParameters const&, bool) const
{
    return FactoryFeatures();
}

bool RockWorksFactory::writeFile(FactoryParameters&)
{
    return false;
}

RockworksSolidModInfo RockWorksFactory::ReadSolidModFile(File file)
{
    RockworksSolidModInfo info;
    info.file = file;
    BinaryFile binary(file);
    binary.cachedOpen(true);
    // This refers to the cache inside binary and lines points into it, so binary has to stay alive
    // until the last value is read.
    BinaryFile::ByteBuffer const& data = binary.cachedData();
    auto const* begin = reinterpret_cast<char const*>(data.data());
    RockModLines lines(begin, begin + data.size());

    char const* first = nullptr;
    char const* last = nullptr;
    // The header holds four lines per axis, first for x, then y, then z: minimum, maximum,
    // spacing, node count less one. A bound that cannot be read becomes NaN and reading goes on,
    // whereas a bad count throws, because the size of the grid depends on it.
    Vector<3, double>* const bounds[3] = {&info.minimum, &info.maximum, &info.spacing};
    for (unsigned axis = 0; axis < 3; ++axis)
    {
        for (Vector<3, double>* field : bounds)
            (*field)[axis] =
                lines.next(first, last) ? rockNumber(first, last) : std::numeric_limits<double>::quiet_NaN();
        if (!lines.next(first, last))
            rockInvalid(file);
        // The line holds the count minus one; a count must be a whole number in [0, 2^31).
        std::uint64_t count = 0;
        // Comparing end with last rejects "10.5", where from_chars stops after 10. A minus sign
        // fails too, because the target is unsigned. The upper limit keeps count + 1 within 32
        // bits; a line "10" gives 11 nodes.
        auto const [end, error] = std::from_chars(first, last, count);
        if (error != std::errc() || end != last || count >= (std::uint64_t(1) << 31))
            rockInvalid(file);
        info.node_counts[axis] = static_cast<std::uint32_t>(count + 1);
    }

    // Every value takes a line of at least two bytes: a grid the rest of the file cannot hold is damaged.
    std::uint64_t const total = std::uint64_t(info.node_counts[0]) * info.node_counts[1] * info.node_counts[2];
    // The extra 1 allows for a last value without a line feed: three one-digit values and two line
    // feeds take 5 bytes, and 5 / 2 + 1 = 3 lets them pass. Testing before setSize ties the
    // allocation to the size of the file.
    if (total > lines.remaining() / 2 + 1)
        rockInvalid(file);
    info.values.setSize(total);
    for (std::uint64_t n = 0; n < total; ++n)
        info.values[n] = lines.next(first, last) ? rockNumber(first, last) : std::numeric_limits<double>::quiet_NaN();
    return info;
}

String RockWorksFactory::CreateDescription(RockworksSolidModInfo const& info)
{
    std::uint32_t const total = info.node_counts[0] * info.node_counts[1] * info.node_counts[2];
    // The infinities let the first number set both extremes. NaN fails each comparison and leaves
    // them alone, but it turns the sum, and with it the mean, into NaN.
    double minimum = std::numeric_limits<double>::infinity();
    double minimum_positive = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (double value : info.values)
    {
        if (value < minimum)
            minimum = value;
        if (value > 0.0 && value < minimum_positive)
            minimum_positive = value;
        if (value > maximum)
            maximum = value;
        sum += value;
    }
    // Without a value above 0 there is no such minimum.
    if (std::isinf(minimum_positive))
        minimum_positive = std::numeric_limits<double>::quiet_NaN();

    // This is the midpoint of the bounds; the node values carry no weight in it.
    Vector<3, double> const center((info.minimum[0] + info.maximum[0]) / 2.0, (info.minimum[1] + info.maximum[1]) / 2.0,
                                   (info.minimum[2] + info.maximum[2]) / 2.0);
    String text("Solid Model Statistics<pre>\n----------------------");
    auto line = [&text](char const* label, String const& value)
    {
        text += "\n";
        text += label;
        text += value;
    };
    line("X-Minimum (western-most node) .......... ", rockFormat(info.minimum[0]));
    line("X-Maximum (eastern-most node) .......... ", rockFormat(info.maximum[0]));
    line("X-Spacing (east/west node spacing) ..... ", rockFormat(info.spacing[0]));
    line("X-Nodes (east/west points) ............. ", rockFormat(unsigned(info.node_counts[0])));
    line("Y-Minimum (southern-most node) ......... ", rockFormat(info.minimum[1]));
    line("Y-Maximum (northern-most node) ......... ", rockFormat(info.maximum[1]));
    line("Y-Spacing (north/south node spacing) ... ", rockFormat(info.spacing[1]));
    line("Y-Nodes (north/south points) ........... ", rockFormat(unsigned(info.node_counts[1])));
    line("Z-Minimum (lowest node) ................ ", rockFormat(info.minimum[2]));
    line("Z-Maximum (highest node) ............... ", rockFormat(info.maximum[2]));
    line("Z-Spacing (vertical) ................... ", rockFormat(info.spacing[2]));
    line("Z-Nodes (vertical points aka layers) ... ", rockFormat(unsigned(info.node_counts[2])));
    line("Voxel Volume ........................... ", rockFormat(info.spacing[0] * info.spacing[1] * info.spacing[2]));
    line("Total Voxels ........................... ", rockFormat(unsigned(total)));
    // The extent runs from first to last node: with bounds 0 to 10 and 11 nodes at spacing 1 on
    // each axis it is 1000, while the grid counts 1331 voxels of volume 1.
    line("Model Volume ........................... ",
         rockFormat((info.maximum[0] - info.minimum[0]) * (info.maximum[1] - info.minimum[1]) *
                    (info.maximum[2] - info.minimum[2])));
    line("Center of Mass (x y z).................. ",
         rockFormat(center[0]) + " " + rockFormat(center[1]) + " " + rockFormat(center[2]));
    line("Null Voxels............................. 0", String());
    line("Minimum node value ..................... ", rockFormat(minimum));
    line("Minimum node value > 0 ................. ", rockFormat(minimum_positive));
    line("Maximum node value ..................... ", rockFormat(maximum));
    line("Mean node value ........................ ", rockFormat(sum / double(total)));
    line("Sum of all node values ................. ", rockFormat(sum));
    text += "</pre>";
    return text;
}

void RockWorksFactory::UpdateModel(Model& model, RockworksSolidModInfo const& info)
{
    model.setProperty(6u, CreateDescription(info));
    Geometry geometry = model.shownGeometry();
    if (!geometry.isValid())
        geometry = model.createChildGeometry();
    geometry.setGeometryType(GeometryType::POINTS);
    std::uint32_t const nx = info.node_counts[0];
    std::uint32_t const ny = info.node_counts[1];
    std::uint32_t const nz = info.node_counts[2];
    std::uint64_t const count = std::uint64_t(nx) * ny * nz;
    // Rows are numbered in 32 bits, so a larger grid is refused before the cast below can cut its
    // count: 2048 x 2048 x 1024 nodes are 2^32, which would become 0.
    if (count > std::numeric_limits<std::uint32_t>::max() - 1u)
        throw FileException(info.file, _t("Invalid RockWorks solid model"), FileException::INVALID_FILE);
    geometry.setupVertexTable(static_cast<std::uint32_t>(count), 5, 0, 0, 0, 0, 0, 0);
    TableColumn& intensity = geometry.createVertexProperty(String("intensity"), TypeInfo{4, 4, 0, true, false, true});
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    std::uint32_t const offset = geometry.vertexOffset();
    // Packed float columns are filled in place: one pass over the grid without a call per cell.
    auto* const packed_positions = positions.type().size == 12 && positions.type().isFloat
                                       ? static_cast<float*>(positions.rawData()) + std::uint64_t(offset) * 3
                                       : nullptr;
    // Stays null unless the column holds 4-byte floats; the loop then falls back to set().
    auto* const packed_values = intensity.type().size == 4 && intensity.type().isFloat
                                    ? static_cast<float*>(intensity.rawData()) + offset
                                    : nullptr;
    std::uint32_t n = 0;
    // x runs fastest, as in the file, so n serves both as the index of the value and as the row
    // within this geometry.
    for (std::uint32_t k = 0; k < nz; ++k)
        for (std::uint32_t j = 0; j < ny; ++j)
            for (std::uint32_t i = 0; i < nx; ++i, ++n)
            {
                // Positions are relative to the first node and the double-precision transform
                // carries the large offset. Near 4,500,000 a float moves in steps of 0.5, so
                // absolute coordinates would lose finer spacings.
                float const position[3] = {float(i * info.spacing[0]), float(j * info.spacing[1]),
                                           float(k * info.spacing[2])};
                double const value = n < info.values.size() ? info.values[n] : std::numeric_limits<double>::quiet_NaN();
                // The index is widened before multiplying, since three times a row above
                // 1,431,655,765 no longer fits in 32 bits.
                if (packed_positions)
                    std::memcpy(packed_positions + std::uint64_t(n) * 3, position, sizeof(position));
                else
                    for (unsigned c = 0; c < 3; ++c)
                        positions.set(offset + n, c, position[c]);
                if (packed_values)
                    packed_values[n] = float(value * info.value_scale);
                else
                    intensity.set(offset + n, 0u, float(value * info.value_scale));
            }
    // Writing through rawData goes around set(), so the filled rows are reported here; n has by
    // now reached the number of nodes.
    if (packed_positions)
        positions.updateRows(offset, n);
    if (packed_values)
        intensity.updateRows(offset, n);

    // Node i ends up at minimum + (i + 0.5) * spacing on its axis: with minimum 100 and spacing
    // 10, node 0 lands at 105 and node 3 at 135.
    Matrix<double, 4, 4> translation = Matrix<double, 4, 4>::Identity();
    for (unsigned axis = 0; axis < 3; ++axis)
        translation(axis, 3) = info.minimum[axis] + info.spacing[axis] / 2.0;
    Matrix<double, 4, 4> const unit_matrix =
        info.coordinate_unit ? info.coordinate_unit->matrix() : Matrix<double, 4, 4>::Identity();
    // The right-hand matrix acts first: the offset is added in the file's unit, then the inverse
    // unit matrix converts the sum. Swapped, the offset would stay unconverted.
    geometry.setTransform(unit_matrix.invert() * translation);
    geometry.updateVertexColumns(true, true);
    geometry.updateModifiedTime(Time::SystemTime());
}

bool RockWorksFactory::readFile(FactoryParameters& params)
{
    File const& file = params.file("default");
    Scene scene(file, nullptr);
    // A throw here or in UpdateModel leaves params.ids and the lookup untouched, because both are
    // filled near the end.
    RockworksSolidModInfo grid = ReadSolidModFile(file);
    grid.coordinate_unit = params.options.units.unit(UnitCategory::COORDINATE);
    Model model = scene;
    UpdateModel(model, grid);

    // The views draw the grid's nodes through the scene's solid slot.
    Material material = scene.createChildMaterial(PrimitiveProperty::SOLID, false);
    material.setUVMode(UVType(0), 3u);
    // The name has to match the vertex property created in UpdateModel, as does the parameter
    // below.
    material.setProperty(Material::PropertyCell(Material::COLOR_CHANNEL), String("intensity"));
    material.setProperty(Material::PropertyCell(Material::PIXEL_THICKNESS), params.options.default_point_size);
    material.setShadingModel(0u);
    DesignParameterAccumulator values(DesignParameter("intensity"), BitFlag(0x0b));
    values.setDisplay(true);
    values.setGlobalTransform(false);
    // This needs the filled intensity column, and colorBy needs what it gathers, so both come
    // after UpdateModel and in this order.
    values.parseAll(model);
    material.colorBy(values);
    material.updateModifiedTime(Time::SystemTime());
    scene.updateModifiedTime(Time::SystemTime());

    void const* lock = params.lookup ? params.lookup->lockPtr() : nullptr;
    params.options.postProcess(model, params.progress, lock);
    params.ids.add(scene.uuid());
    if (params.lookup)
    {
        // The write lock covers just the insertion, at a point where the scene is built and
        // post-processed. Without a lookup the scene is handed over through params.ids alone.
        auto guard = params.lookup->writeLock();
        params.lookup->addScene(scene, false);
    }
    if (params.progress.isValid())
        params.progress.addMessage(
            TranslatedString(_t("Finished Reading RockWorks").translation() + ": " + file.getPath()), 10);
    return true;
}
} // namespace KALTO
