/*
 * Reads the surfaces of a LandXML text into a scene, with a model, a triangle geometry and a
 * material for each surface. The file is cached whole and walked through one LandLines cursor that
 * readFile and landReadSurface share, so a line read by one is gone for the other. Tags are
 * searched for in single lines, without an XML parser, so a point or a face is expected on a line
 * of its own. Points have to come before the faces of their surface, which are resolved through
 * the collected ids. The scene reaches the lookup last, so an exception on the way leaves the
 * project unchanged.
 */
#include "FormatHub/Survey/LandXMLFactory.h"

#include "Base/Errors/CancelException.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Factories/FileFactoryWarning.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Types/GeometryType.h"
#include "Outside/Design/Types/PrimitiveMode.h"
#include "Outside/Design/Types/PrimitiveProperty.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace KALTO
{
namespace
{
using LandLine = std::string_view;

/// Case-insensitive search, as the tags are matched.
bool landHolds(LandLine line, char const* needle)
{
    // An empty needle is found in any line, and a needle longer than the line in none; the early
    // return settles both before the search.
    std::size_t const n = std::strlen(needle);
    if (n == 0 || line.size() < n)
        return n == 0;
    for (std::size_t i = 0; i + n <= line.size(); ++i)
    {
        std::size_t k = 0;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes of UTF-8 text can be where char is signed.
        while (k < n && std::tolower(static_cast<unsigned char>(line[i + k])) ==
                            std::tolower(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// Same comparison as landHolds, but answers the position, so that landAttribute can start from it;
// npos when the needle is not there.
std::size_t landFindNoCase(LandLine line, char const* needle)
{
    std::size_t const n = std::strlen(needle);
    for (std::size_t i = 0; i + n <= line.size(); ++i)
    {
        std::size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(line[i + k])) ==
                            std::tolower(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == n)
            return i;
    }
    return LandLine::npos;
}

/// The value between the two double quotes after the attribute's name; empty when there is none.
String landAttribute(LandLine line, std::size_t at)
{
    // Callers may pass the result of a search unchecked, since npos gives an empty text.
    if (at == LandLine::npos)
        return String();
    // In <Surface name="Hill"> the search starts at 9, the quotes are found at 14 and 19, and 19 -
    // 14 - 1 = 4 characters make up Hill.
    std::size_t const open = line.find('"', at);
    if (open == LandLine::npos)
        return String();
    std::size_t close = line.find('"', open + 1);
    // A value whose closing quote is missing runs to the end of the line.
    if (close == LandLine::npos)
        close = line.size();
    return String(line.data() + open + 1, static_cast<unsigned>(close - open - 1));
}

/// The next token after spaces (the separator), as the leading number it begins with.
LandLine landToken(LandLine line, std::size_t& at)
{
    // Moves the caller's position past the token, so repeated calls walk along the line. At the
    // end of the line the token is empty, which the number readers turn into NaN or 4294967295.
    // The position must not lie beyond the line, or substr throws.
    while (at < line.size() && line[at] == ' ')
        ++at;
    std::size_t const start = at;
    while (at < line.size() && line[at] != ' ')
        ++at;
    return line.substr(start, at - start);
}

double landDouble(LandLine token)
{
    char const* first = token.data();
    char const* last = token.data() + token.size();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (first < last && *first == '+')
        ++first;
    double value = std::numeric_limits<double>::quiet_NaN();
    // Reading stops at the first character that does not belong to the number, so "12.5</P>" gives
    // 12.5. An empty token, a text without a number and a value out of range all give NaN.
    if (std::from_chars(first, last, value).ec != std::errc())
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

/// Leading decimal digits; 4294967295 when there are none or they overflow.
std::uint32_t landUnsigned(LandLine token)
{
    char const* first = token.data();
    char const* last = token.data() + token.size();
    if (first < last && *first == '+')
        ++first;
    std::uint32_t value = 0;
    // Closing tags and quotes may follow the digits: "7</F>" gives 7. A minus sign is no digit
    // here, so "-1" also ends as 4294967295.
    auto const result = std::from_chars(first, last, value);
    if (result.ec != std::errc())
        return 4294967295u;
    return value;
}

/// The lines of a text held in memory; CR LF and LF both end a line.
class LandLines
{
  public:
    // Keeps a pointer and copies nothing; the text must outlive this object and all lines taken
    // from it.
    LandLines(char const* data, std::uint64_t size) : m_data(data), m_size(size) {}

    // Hands out a view of the next line without its line end, and false once the text is used up.
    // For "a\r\nb" the first call gives "a" and moves to 3, the second gives "b" and moves to the
    // size 4, and the third answers false. A line break at the very end of the text adds no
    // further empty line.
    bool next(LandLine& line)
    {
        if (m_at >= m_size)
            return false;
        auto const* found = static_cast<char const*>(std::memchr(m_data + m_at, '\n', m_size - m_at));
        std::uint64_t const end = found ? std::uint64_t(found - m_data) : m_size;
        std::uint64_t length = end - m_at;
        if (length > 0 && m_data[m_at + length - 1] == '\r')
            --length;
        line = LandLine(m_data + m_at, length);
        m_at = found ? end + 1 : m_size;
        ++m_number;
        return true;
    }
    // Number of the line handed out last, counted from 1; 0 before the first call.
    std::uint64_t lineNumber() const { return m_number; }
    // An empty text counts as fully read, which also avoids dividing by zero.
    float percent() const { return m_size == 0 ? 1.0f : float(double(m_at) / double(m_size)); }

  private:
    char const* m_data;
    std::uint64_t m_size;
    std::uint64_t m_at = 0;
    std::uint64_t m_number = 0;
};

/// Reports progress and honours a cancel whenever the whole percentage read has changed.
struct LandProgress
{
    FactoryParameters& params;
    LandLines const& lines;
    // No percentage is -1, so the first step reports unless the owner sets another start value.
    int last = -1;

    void step()
    {
        int const now = int(lines.percent() * 100.0f);
        // Cheap enough to be called often: between 42.0 and 42.9 percent nothing more happens
        // after the first report.
        if (now == last || !params.progress.isValid())
            return;
        last = now;
        params.progress.setProgress(lines.percent());
        // The exception leaves all the reading loops at once, so the callers need no cancel test
        // of their own.
        if (params.cancel.isValid() && params.cancel.cancelRequested())
            throw CancelException(_t("Canceled Reading LandXML"));
    }
};

/// Whether a face's tag marks it invisible (i="1"): holes and the outside of a triangulation.
bool landFaceHidden(LandLine tag)
{
    // Starts at 1 because the character before the name is looked at too. The blank required there
    // keeps a longer attribute name that ends in i from being taken for this one.
    for (std::size_t p = 1; p + 1 < tag.size(); ++p)
        if ((tag[p] == 'i' || tag[p] == 'I') && tag[p + 1] == '=' && (tag[p - 1] == ' ' || tag[p - 1] == '\t'))
            return landAttribute(tag, p) == String("1");
    return false;
}

/// Reads one surface into a new geometry of the model; answers the number of invisible faces left out.
std::uint64_t landReadSurface(FactoryParameters& params, LandLines& lines, LandLine surface_line, Model const& model,
                              LandProgress& progress)
{
    // The cursor stands just behind the opening line of the surface on entry and behind its
    // closing line on return, so the caller goes on with the next surface. The opening line is
    // passed as a view of its own, because the cursor has moved on.
    std::uint64_t hidden = 0;
    Geometry geometry = model.createChildGeometry();
    geometry.setGeometryType(GeometryType::TRIANGLES);
    unsigned const position_mode = params.options.useHighPrecision(VertexProperty::POSITION) ? 7u : 5u;
    geometry.setupVertexTable(0, position_mode, 0, 0, 0, 0, 0, 0);
    geometry.setEnabled(true);
    geometry.setUpVector(Vector<3, double>(0.0, 0.0, 1.0));
    if (landHolds(surface_line, "name"))
        model.setProperty(5u, landAttribute(surface_line, surface_line.find("name")));
    if (landHolds(surface_line, "desc"))
        model.setProperty(6u, landAttribute(surface_line, surface_line.find("desc")));

    File const& file = params.file("default");
    // Maps the point ids of the file to positions in points. Together with points and triangles it
    // lives for the whole surface, so further blocks of points or faces add to the earlier ones.
    std::unordered_map<std::uint32_t, std::uint32_t> ids;
    Buffer<Vector<3, double>, std::uint64_t> points;
    Buffer<std::uint32_t> triangles;
    LandLine line;
    // The full closing tag is compared, bracket included, so </Surfaces> does not end a surface
    // here.
    while (lines.next(line) && !landHolds(line, "</Surface>"))
    {
        if (landHolds(line, "<Pnts>"))
        {
            if (params.progress.isValid())
                params.progress.addMessage(_t("Reading Point Stream"), 10);
            while (lines.next(line))
            {
                // For <P id="7">1.0 2.0 3.0</P> the equals sign is at 5, the quote at 6 and the
                // bracket at 9. The id is read from 7 on and stops at its closing quote, and the
                // coordinates start at 10.
                std::size_t at = line.find('=');
                if (at == LandLine::npos && landHolds(line, "</Pnts>"))
                    break;
                if (at == LandLine::npos)
                    at = 0;
                std::size_t const quote = line.find('"', at);
                at = quote == LandLine::npos ? line.size() : quote + 1;
                std::size_t const close = line.find('>', at);
                std::uint32_t const id =
                    landUnsigned(line.substr(at, (close == LandLine::npos ? line.size() : close) - at));
                at = close == LandLine::npos ? line.size() : close + 1;
                // Keeps the point index within 32 bits, as the map, the vertex count and the
                // triangle indices hold it.
                if (points.size() >= std::numeric_limits<std::uint32_t>::max() - 1u)
                    throw FileException(file, _t("Too many points in one surface"), FileException::INVALID_FILE);
                // emplace keeps the first entry: when an id comes twice, faces go on referring to
                // the first point, while the second is still stored as a vertex.
                ids.emplace(id, static_cast<std::uint32_t>(points.size()));
                Vector<3, double> point;
                for (unsigned c = 0; c < 3; ++c)
                    point[c] = landDouble(landToken(line, at));
                points.add(point);
                if (points.size() % 1000 == 0)
                    progress.step();
            }
            // The positions are stored as float around their mean, and the transform adds the mean
            // back. Near 500000 a float moves in steps of about 0.03, too coarse for survey data;
            // points at 500000 and 500010 are stored as -5 and 5 with a shift of 500005.
            Vector<3, double> mean(0.0, 0.0, 0.0);
            for (Vector<3, double> const& point : points)
                for (unsigned c = 0; c < 3; ++c)
                    mean[c] += point[c];
            // Without points the mean stays 0 instead of becoming 0 / 0.
            for (unsigned c = 0; c < 3 && !points.isEmpty(); ++c)
                mean[c] /= double(points.size());
            geometry.setVertexSize(static_cast<std::uint32_t>(points.size()));
            TableColumn& positions = geometry.column(VertexProperty::POSITION);
            std::uint32_t const offset = geometry.vertexOffset();
            for (std::uint32_t i = 0; i < points.size(); ++i)
                for (unsigned c = 0; c < 3; ++c)
                    positions.set(offset + i, c, float(points[i][c] - mean[c]));
            Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
            for (unsigned c = 0; c < 3; ++c)
                transform(c, 3) = mean[c];
            geometry.setTransform(transform);
            geometry.updateVertexColumns(true, true);
        }
        else if (landHolds(line, "<Faces>"))
        {
            if (params.progress.isValid())
                params.progress.addMessage(String("Reading Face Stream"), 10);
            std::uint64_t count = 0;
            while (lines.next(line))
            {
                // The first line of the block reports, then every thousandth after it.
                if (count++ % 1000 == 0)
                    progress.step();
                // In <F>1 2 3</F> the bracket is at 2, so the tokens are "1", "2" and "3</F>", and
                // the last one still reads as 3. Numbers after the third are not looked at.
                std::size_t const open = line.find('>');
                std::size_t at = open == LandLine::npos ? line.size() : open + 1;
                std::uint32_t corner[3];
                for (std::uint32_t& id : corner)
                    id = landUnsigned(landToken(line, at));
                // A line without three ids is either the end of the block or skipped. The closing
                // tag is searched for in this case alone, which spares ordinary face lines the
                // search.
                if (corner[0] == 4294967295u || corner[1] == 4294967295u || corner[2] == 4294967295u)
                {
                    if (landHolds(line, "</Faces>"))
                        break;
                    continue;
                }
                // Tested before the ids are looked up, so a hidden face that names an unknown
                // point does not stop the read.
                if (open != LandLine::npos && landFaceHidden(line.substr(0, open)))
                {
                    ++hidden;
                    continue;
                }
                std::uint32_t index[3];
                for (unsigned k = 0; k < 3; ++k)
                {
                    // The file's ids can start anywhere and have gaps, so they cannot serve as
                    // indices themselves.
                    auto const found = ids.find(corner[k]);
                    if (found == ids.end())
                    {
                        // The longest text, with a 20-digit line number and a 10-digit id, takes
                        // 70 bytes with its end mark.
                        char message[96];
                        std::snprintf(message, sizeof(message), "Line %llu: face refers to unknown point id %u",
                                      static_cast<unsigned long long>(lines.lineNumber()), corner[k]);
                        throw FileException(file, TranslatedString(String(message)), FileException::INVALID_FILE);
                    }
                    index[k] = found->second;
                }
                // The last two corners change places, which reverses the winding: positions 0, 1,
                // 2 are stored as 0, 2, 1.
                triangles.add(index[0]);
                triangles.add(index[2]);
                triangles.add(index[1]);
            }
            geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::TRIANGLES, triangles);
            geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, &params.progress,
                                          Matrix<double, 4, 4>::Identity());
            geometry.updatePrimitiveColumns(true);
        }
    }
    geometry.updateModifiedTime(Time::SystemTime());

    // Linked as the surface's solid material: the views draw a model's triangles with the material its slot
    // names, and a material merely held as a child draws nothing.
    Material material = model.createChildMaterial(PrimitiveProperty::SOLID, false);
    material.setUVColor(UVType(0), params.options.default_color);
    material.setUVColor(UVType(1), RGBColor(1.0f, 1.0f, 1.0f, 1.0f));
    material.setUVMode(UVType(0), 1u);
    material.setUVMode(UVType(1), 1u);
    material.setShadingModel(2u);
    material.setProperty(Material::PropertyCell(Material::TWO_SIDED), true);
    material.setProperty(Material::PropertyCell(Material::WIREFRAME), params.options.wireframe);
    material.updateModifiedTime(Time::SystemTime());
    return hidden;
}
} // namespace

LandXMLFactory::LandXMLFactory() : FormatHub("LandXML Factory") {}

FileFormat LandXMLFactory::Format()
{
    FileFormat format(UUID::CreateUUID("LandXML Importer"));
    format.name = _t("LandXML");
    format.description =
        _td("LandXML_desc", "The goal of the LandXML format is to specify an XML file format for civil engineering "
                            "design and survey measurement data for the purposes of:\n"
                            "1) Transferring engineering design data between producers and consumers.\n"
                            "2) Providing a data format suitable for long - term data archival.\n"
                            "3) Providing a standard format for electronic design submission.");
    format.extension = ".xml";
    format.icon = "Imports/xml";
    format.read_supported = true;
    return format;
}

void LandXMLFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)
{
    if (is_read)
        formats.add(Format());
}

// Looks for the namespace declaration in the first six lines. The first line that holds one
// decides, so a document of another XML kind is turned away there.
bool LandXMLFactory::canRead(File const& file)
{
    if (!FormatHub::canRead(file))
        return false;
    File reading = file;
    std::FILE* stream = reading.open(File::READ_TEXT);
    if (stream == nullptr)
        return false;
    bool result = false;
    char buffer[4096];
    for (unsigned line = 0; line < 6; ++line)
    {
        std::string text;
        // fgets returns at most 4095 characters, so a longer line is put together from pieces
        // until its line break or the end of the file.
        while (std::fgets(buffer, sizeof(buffer), stream) != nullptr)
        {
            text += buffer;
            if (!text.empty() && text.back() == '\n')
                break;
        }
        if (text.empty())
            break;
        if (text.find("xmlns=") != std::string::npos)
        {
            result = text.find("landxml") != std::string::npos;
            // Leaves by break and not by return, so that the stream is closed below on every path
            // from here.
            break;
        }
    }
    reading.close();
    return result;
}

String LandXMLFactory::getIcon(File const&)
{
    return "Imports/xml";
}

FactoryOptions LandXMLFactory::defaultReadOptions(FactoryParameters const&) const
{
    FactoryOptions options;
    options.wind_triangles = WindingMode(1);
    options.vertex_modes[1] = IncludeProperties(3);
    return options;
}

FactoryFeatures LandXMLFactory::factoryFeatures(FactoryParameters const&, bool) const
{
    // The colour and wireframe options announced here are the ones landReadSurface puts into the
    // material of a surface.
    FactoryFeatures features;
    features.winding = true;
    features.default_color = true;
    features.wireframe = true;
    return features;
}

bool LandXMLFactory::writeFile(FactoryParameters&)
{
    return false;
}

bool LandXMLFactory::readFile(FactoryParameters& params)
{
    if (params.progress.isValid())
        params.progress.addMessage(_t("Buffering file"), 10);
    File const& file = params.file("default");
    // Must stay alive until the surfaces are read, since the lines are views into its cached
    // bytes.
    BinaryFile binary(file);
    binary.cachedOpen(true);
    BinaryFile::ByteBuffer const& data = binary.cachedData();
    LandLines lines(reinterpret_cast<char const*>(data.data()), data.size());

    Scene scene(file, nullptr);
    scene.setProperty(17u, getIcon(file));
    scene.setProperty(5u, file.getPath(File::NAME));
    if (params.progress.isValid())
        params.progress.addMessage(_t("Reading LandXML"), 10);
    LandProgress progress{params, lines};
    // Starts from the percentage already reached, so the first report comes with the first change.
    progress.last = int(lines.percent() * 100.0f);

    LandLine line;
    std::uint64_t surfaces = 0;
    std::uint64_t hidden = 0;
    while (lines.next(line))
    {
        if (landHolds(line, "<Application name"))
        {
            scene.setProperty(14u, landAttribute(line, landFindNoCase(line, "name")));
            if (landHolds(line, "manufacturer"))
                scene.setProperty(13u, landAttribute(line, landFindNoCase(line, "manufacturer")));
        }
        // This inner loop consumes the whole block. A file may hold several such blocks, and the
        // counts run on across them.
        if (landHolds(line, "<Surfaces"))
            while (lines.next(line) && !landHolds(line, "</Surfaces"))
                if (landHolds(line, "<Surface"))
                {
                    hidden += landReadSurface(params, lines, line, scene.createChild(), progress);
                    ++surfaces;
                }
        progress.step();
    }
    // A file of no surface adds nothing: the read fails with the reason instead of leaving an empty scene.
    if (surfaces == 0)
        throw FileException(file, _t("No surface found"), FileException::INVALID_FILE);
    if (hidden > 0)
    {
        TranslatedString message = _t("[count] faces marked invisible were left out of the surface");
        message.replace("[count]", String().append(static_cast<unsigned long long>(hidden)));
        params.addWarning(FileFactoryWarning(_t("LandXML"), message));
    }
    if (params.progress.isValid())
        params.progress.setProgress(1.0f);
    Model model = scene;
    void const* lock = params.lookup ? params.lookup->lockPtr() : nullptr;
    // Runs on the finished scene before the lookup has it; without a lookup there is no lock to
    // hand over.
    params.options.postProcess(model, params.progress, lock);
    if (params.progress.isValid())
        params.progress.addMessage(
            TranslatedString(_t("Finished Reading LandXML").translation() + ": " + file.getPath()), 10);
    // The id is reported even when there is no lookup to add the scene to.
    params.ids.add(scene.uuid());
    if (params.lookup)
    {
        auto guard = params.lookup->writeLock();
        params.lookup->addScene(scene, false);
    }
    return true;
}
} // namespace KALTO
