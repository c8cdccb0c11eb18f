/*
 * Converts between fixed-layout binary coordinate files and scenes of measured points. On reading,
 * readFile has ReadCRD decode the bytes into a CRDInfo, CreateCRDModel turns its points into child
 * models, and the finished scene is then post-processed and added to the lookup. On writing,
 * writeFile gathers vertices from the chosen models into a CRDInfo and WriteCRD lays them out as
 * records. CRDInfo is the only link between the two halves: it holds positions in model
 * coordinates, and its coordinate unit is applied at the file boundary. Both directions refuse a
 * format whose extension does not match before they touch the file's contents.
 */
#include "FormatHub/Survey/CRDFactory.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Factories/FactoryModelFilters.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Types/GeometryType.h"

#include <cstring>

namespace KALTO
{
namespace
{
TranslatedString crdText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Reading and writing both take their unit from here, so a file written and read back under the
// same distance option returns to the same model coordinates. The conversion works on a whole
// vertex, not axis by axis.
ConstPointer<Unit> crdCoordinateUnit(FactoryOptions const& options)
{
    return UnitDefinitions::EastingNorthingElevation(options.units.unit(UnitCategory::DISTANCE));
}

// Tests the format chosen by the caller, not the file name or its contents. Case is ignored, so
// ".CRD" passes.
bool crdExtension(FileFormat const& format)
{
    return format.extension.toLower() == String(".crd");
}

/// The text up to the first zero byte of a fixed-width field.
String crdField(char const* data, std::uint32_t width)
{
    // A text that fills its field has no zero byte, so the width bounds the scan: "AB" followed by
    // zeros gives length 2, while 32 non-zero bytes give 32.
    std::uint32_t length = 0;
    while (length < width && data[length] != 0)
        ++length;
    return String(data, length);
}
} // namespace

CRDFactory::CRDFactory() : FormatHub("CRD") {}

FileFormat CRDFactory::Format()
{
    FileFormat format(UUID::CreateUUID("CRD File"));
    format.name = crdText("CRD");
    format.description = crdText("Brenmark coordinate file");
    // Must agree with crdExtension, or readFile and writeFile would turn down the format offered
    // here.
    format.extension = ".crd";
    format.icon = "Images/ostrel";
    format.read_supported = true;
    format.write_supported = true;
    return format;
}

void CRDFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool)
{
    formats.add(Format());
}

Buffer<UUID> CRDFactory::filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                              FileFormat const&) const
{
    Buffer<UUID> result;
    for (Model const& model : FactoryModelFilters::FilterGeometryModels(std::move(ids), lookup, GeometryType::POINTS))
        result.add(model.uuid());
    return result;
}

String CRDFactory::getIcon(File const&)
{
    return "Images/ostrel";
}

FactoryOptions CRDFactory::defaultReadOptions(FactoryParameters const&) const
{
    return FactoryOptions();
}

FactoryOptions CRDFactory::defaultWriteOptions(FactoryParameters const&) const
{
    return FactoryOptions();
}

FactoryFeatures CRDFactory::factoryFeatures(FactoryParameters const&, bool is_read) const
{
    FactoryFeatures features;
    // A default colour is offered for reading only: readFile paints the points with it, while the
    // records written have no place for a colour.
    features.default_color = is_read;
    return features;
}

bool CRDFactory::ReadCRD(CRDInfo& info, File file, ProgressInfo& progress, Buffer<FileFactoryWarning>* warnings)
{
    BinaryFile binary(file);
    binary.cachedOpen(true);
    // The pointer taken below looks into this buffer, so `binary` has to outlive the decoding of
    // the records.
    BinaryFile::ByteBuffer const& data = binary.cachedData();
    std::uint64_t const size = data.size();
    auto const* bytes = reinterpret_cast<char const*>(data.data());

    if (size > 8)
    {
        // One byte more than the field keeps the text zero-terminated even when all eight
        // characters are used.
        char date_field[9] = {};
        // A file cut off inside the date still gives what it has: with 12 bytes, 4 are copied. The
        // enclosing test keeps the subtraction from wrapping below zero.
        std::uint64_t const available = size - 8 < 8 ? size - 8 : 8;
        std::memcpy(date_field, bytes + 8, available);
        if (date_field[0] != 0)
        {
            // An unreadable date does not stop the import; the file's creation time takes its
            // place. When the field starts with a zero byte, info.date is left as the caller set
            // it.
            try
            {
                info.date = Time(String(date_field), true, "MM-DD-YY");
            }
            catch (Exception const& error)
            {
                if (progress.isValid())
                    progress.addMessage(
                        TranslatedString(error.title().translation() + " " + error.message().translation()), 150);
                info.date = file.getCreationTime();
            }
        }
    }

    ConstPointer<Unit> const& unit = info.coordinate_unit;
    // With 300 bytes, records start at 104 and 170; at 236 only 64 bytes remain, so two points are
    // read and the warning is given. A file no longer than the header gives no points and still
    // succeeds.
    for (std::uint64_t at = HeaderSize; at < size; at += RecordSize)
    {
        if (size - at < RecordSize)
        {
            // Only whole records are taken; the bytes that remain cannot form a point.
            if (warnings)
                warnings->add(FileFactoryWarning(crdText("CRD"), crdText("The last record of the file is incomplete")));
            if (progress.isValid())
                progress.addMessage(crdText("The last record of the file is incomplete"), 50);
            break;
        }
        char const* record = bytes + at;
        double values[3];
        // Copied rather than read through a double pointer, because 66-byte steps leave most
        // records unaligned for doubles.
        std::memcpy(values, record, sizeof(values));
        Vertex<3, double> position(values[0], values[1], values[2]);
        CRDPoint point;
        // Without a unit the stored numbers are taken as model coordinates unchanged; WriteCRD
        // mirrors this.
        point.position = unit ? unit->convertFromUnit(position) : position;
        point.description = crdField(record + 24, 32);
        unsigned number = 0;
        StringStream<unsigned>::fromString(crdField(record + 56, 10), number);
        point.number = number;
        info.points.add(point);
    }
    return true;
}

bool CRDFactory::WriteCRD(CRDInfo& info, File file, ProgressInfo&)
{
    BinaryFile binary(file);
    binary.cachedOpen(false);
    binary.write(std::uint64_t(0));
    // The pattern yields exactly eight characters, filling bytes 8 to 15 with no terminator, and
    // must stay the one ReadCRD parses.
    binary.writeRawData(info.date.toString(true, "MM-DD-YY"), 8, '\0');
    binary.seek(72);
    binary.writeRawData("New CRD Format2", 16, '\0');
    // The tag ends at byte 88, so this jump is what puts the first record at the offset where
    // ReadCRD begins.
    binary.seek(HeaderSize);
    ConstPointer<Unit> const& unit = info.coordinate_unit;
    for (CRDPoint const& point : info.points)
    {
        Vertex<3, double> const position = unit ? unit->convertToUnit(point.position) : point.position;
        for (unsigned axis = 0; axis < 3; ++axis)
            binary.write(double(position[axis]));
        // The widths 24, 32 and 10 add up to RecordSize and fix the offsets 24 and 56 used by
        // ReadCRD; changing one shifts every later record.
        binary.writeRawData(point.description, 32, '\0');
        String number;
        StringStream<int>::toString(static_cast<int>(point.number), number);
        binary.writeRawData(number, 10, '\0');
    }
    binary.close();
    return true;
}

bool CRDFactory::CreateCRDModel(CRDInfo const& info, Model& model, ProgressInfo&)
{
    // One child is made for each point up front, and the loop pairs them by index, so the children
    // keep the order of the file.
    ModelBuffer const children = model.createChildren(info.points.size());
    model.setType("measurement_group");
    for (std::uint32_t i = 0; i < info.points.size(); ++i)
    {
        CRDPoint const& point = info.points[i];
        PointMeasureModel measure(children[i]);
        measure.setPoint(Vector<3, double>(point.position[0], point.position[1], point.position[2]));
        measure.setLabel(point.description);
        measure.setProperty(5u, point.description);
        String number;
        StringStream<int>::toString(static_cast<int>(point.number), number);
        measure.setProperty(6u, String("LLD: ") + number);
        measure.setPointTypes(info.point_types);
    }
    model.updateModifiedTime(Time::SystemTime());
    return true;
}

bool CRDFactory::readFile(FactoryParameters& params)
{
    File const& file = params.file("default");
    Scene scene(file, nullptr);
    if (!crdExtension(params.format("default")))
        return false;

    CRDInfo info;
    info.coordinate_unit = crdCoordinateUnit(params.options);
    info.point_types = BitFlag(0x25);
    ReadCRD(info, file, params.progress, &params.warnings);
    Model model = scene;
    CreateCRDModel(info, model, params.progress);

    // The views draw the points through the scene's solid slot.
    Material material = scene.createChildMaterial(PrimitiveProperty::SOLID, false);
    material.setUVColor(UVType(0), params.options.default_color);
    material.setUVColor(UVType(2), params.options.default_color);
    material.setUVMode(UVType(0), 1u);
    material.setUVMode(UVType(2), 1u);
    material.setProperty(Material::PropertyCell(Material::PIXEL_THICKNESS), params.options.default_point_size);
    scene.updateModifiedTime(Time::SystemTime());

    void const* lock = params.lookup ? params.lookup->lockPtr() : nullptr;
    // Post-processing comes before the scene enters the lookup, and outside the write lock taken
    // below; it gets the lookup's lock pointer, or null without a lookup.
    params.options.postProcess(model, params.progress, lock);
    if (params.lookup)
    {
        auto guard = params.lookup->writeLock();
        params.lookup->addScene(scene, false);
        // The new scene's id is handed back through the parameters. Without a lookup the scene is
        // built but registered nowhere, and the read still reports success.
        params.ids.add(scene.uuid());
    }
    return true;
}

bool CRDFactory::writeFile(FactoryParameters& params)
{
    ModelBuffer models;
    if (params.lookup)
        for (UUID const& id : params.ids)
        {
            Model model = params.lookup->model(id);
            if (!model.isValid())
                continue;
            models.add(model);
            // Choosing a group or a scene thus exports the point geometry beneath it as well.
            models.addAll(model.getDescendents(false, false));
        }
    if (!crdExtension(params.format("default")))
        return false;

    CRDInfo info;
    // Runs on across all models, so geometries of 3 and 2 vertices are numbered 0 to 4 and no
    // number restarts within a file.
    std::uint32_t counter = 0;
    for (Model const& model : models)
    {
        // The position check belongs before the column is fetched below. Models that show no point
        // geometry, or that the application owns, are passed over silently.
        Geometry const geometry = model.shownGeometry();
        if (!geometry.isValid() || geometry.getGeometryType() != GeometryType::POINTS || model.isApplicationOwned() ||
            !geometry.hasVertexProperty(VertexProperty::POSITION))
            continue;
        // Readers keep each geometry near its own origin: the vertex goes through that transform first.
        Matrix<double, 4, 4> const transform = model.getCompleteTransform() * geometry.getTransform();
        TableColumn const& positions = geometry.column(VertexProperty::POSITION);
        // The geometry's vertices begin at this row of the column: with an offset of 100, vertex 2
        // is read from row 102.
        std::uint32_t const offset = geometry.vertexOffset();
        for (std::uint32_t i = 0; i < geometry.vertexCount(); ++i)
        {
            Vertex<3, double> local;
            for (unsigned c = 0; c < 3; ++c)
            {
                // Should the column store nothing for a component, the result is a recognisable
                // NaN instead of an uninitialised number.
                double value = std::numeric_limits<double>::quiet_NaN();
                positions.get(offset + i, c, value);
                local[c] = value;
            }
            CRDPoint point;
            point.position = transform * local;
            point.number = counter++;
            info.points.add(point);
        }
    }
    // A file carries the day it was written: the reader cannot parse an empty date.
    info.date = Time::SystemTime();
    // Has to be set before WriteCRD, which would otherwise write the model coordinates
    // unconverted.
    info.coordinate_unit = crdCoordinateUnit(params.options);
    return WriteCRD(info, params.file("default"), params.progress);
}
} // namespace KALTO
