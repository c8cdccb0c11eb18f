/*
 * Creates stations, stores their settings in record cells and keeps the child models that draw
 * them. Creation names the station with a free number, sets its type and transform, then calls
 * invalidateVisuals, which fetches or makes the marker, axis and azimuth children and refills
 * their geometry. Questions about drill holes climb from the station to its row and on to the
 * pattern. A method given a lock takes it once and passes null to the methods it calls; the
 * creation methods that take a parent do no locking themselves.
 */
#include "Outside/Design/Survey/StationModel.h"

#include "Base/Fonts/Font.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/DrillPattern.h"
#include "Outside/Design/Survey/SurveyCells.h"

#include <set>

namespace KALTO
{
namespace
{
/// The name as a positive whole number; 0 when it is none.
std::uint64_t StationNumberOfName(String const& name)
{
    std::uint64_t number = 0;
    if (name.isEmpty())
        return 0;
    for (char const c : std::string(name.c_str()))
    {
        // The limit is tested before a digit is added, so number stays at or below 1000000000009
        // and cannot overflow 64 bits. One character that is no digit makes the whole name 0:
        // "007" gives 7, "12a" gives 0.
        if (c < '0' || c > '9' || number > 100000000000ull)
            return 0;
        number = number * 10 + std::uint64_t(c - '0');
    }
    return number;
}

constexpr TypeInfo StationDouble3{24, 8, 3, true, false, true};
/// The colour stations are drawn with, dark enough to stand out on the views' light background.
constexpr RGBColor station_colour{200, 40, 30};
/// The size in pixels of the marker on the surveyed point.
char const* const station_marker_size = "12";
/// The length of the drawn axes and of the azimuth line, in the station's units.
constexpr double station_axis_length = 1.0;
constexpr double station_azimuth_length = 2.0;

/// Makes the vertices (in the model's frame), joined by the indices, the model's one geometry.
void StationShape(Model const& model, GeometryType type, Buffer<Vector<3, double>> const& vertices,
                  Buffer<std::uint32_t> const& indices)
{
    // An existing geometry is refilled, so repeated rebuilds do not pile up geometries under the
    // part.
    Geometry geometry = model.getGeometry();
    if (!geometry.isValid())
        geometry = model.createChildGeometry();
    geometry.setGeometryType(type);
    geometry.setVertexSize(vertices.size());
    TableColumn& positions = geometry.hasVertexProperty(VertexProperty::POSITION)
                                 ? geometry.column(VertexProperty::POSITION)
                                 : geometry.createVertexProperty(VertexProperty::POSITION, StationDouble3);
    // This geometry's vertices start at vertexOffset() in the column. Writing at plain i would hit
    // the wrong rows whenever that offset is not 0.
    for (std::uint32_t i = 0; i < vertices.size(); ++i)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + i, c, vertices[i][c]);
    if (!indices.isEmpty())
        geometry.setIndices(indices);
    geometry.invalidateBounds();
    geometry.updateModifiedTime(Time::SystemTime());
}

/// The model's own material in the slot its primitives are drawn through, made in the station colour when it
/// has none; one it has is kept with the colour the user gave it.
Material StationMaterial(Model const& model, PrimitiveProperty slot)
{
    Material material = model.getMaterial(slot);
    // The slot may give a material that sits under another record, so the parent is compared as
    // well. Changing such a material here would recolour its owner too; the part gets a child
    // material instead.
    if (material.isValid() && material.record()->parent() == model.record())
        return material;
    material = model.createChildMaterial(slot, true);
    material.setupAsDefault();
    material.setShadingModel(Material::ShadingModel::CONSTANT);
    material.setUVColor(UVType::DIFFUSE, station_colour);
    // The marker is the part drawn through SOLID; the line parts keep the thickness of the default
    // setup.
    if (slot == PrimitiveProperty::SOLID)
        material.setPropertyText(Material::PIXEL_THICKNESS, String(station_marker_size));
    model.setMaterialMode(slot, MaterialMode::CUSTOM);
    material.updateModifiedTime(Time::SystemTime());
    return material;
}

StationModel NewStationUnder(Model const& parent, std::set<std::uint64_t> const& used)
{
    // Counting starts at 1, so the 0 entered for names that are no number has no effect. With 1, 2
    // and 4 used, the new station becomes 3.
    std::uint64_t number = 1;
    while (used.count(number) != 0)
        ++number;
    // Without a parent the station is a top-level model of its own.
    StationModel const station(parent.isValid() ? parent.createChild() : Model::Create(StationModel::TypeName()));
    station.setType(StationModel::TypeName());
    station.setProperty(DesignObjectBase::name_cell, String::NumberString(double(number), false, 0, 0));
    station.setTransform(Matrix<double, 4, 4>::Identity());
    station.updateModifiedTime(Time::SystemTime());
    // No lock is passed: on the way through CreateDefault(lookup) the write lock is already held.
    station.invalidateVisuals(nullptr);
    return station;
}
} // namespace

StationModel StationModel::CreateDefault(DesignObjectLookup& lookup)
{
    Model const parent = lookup.activeProjectModel();
    if (!parent.isValid())
        return StationModel();
    StationModel station;
    {
        WLock const guard = lookup.writeLock();
        station = CreateDefault(parent);
    }
    lookup.addModel(station);
    return station;
}

StationModel StationModel::CreateDefault(Model const& parent)
{
    // An empty parent is refused here, while the form taking a station list makes a top-level
    // model from it.
    if (!parent.isValid())
        return StationModel();
    return CreateDefault(parent.getChildrenByType(TypeName()), parent);
}

StationModel StationModel::CreateDefault(ModelBuffer const& stations, Model const& parent)
{
    std::set<std::uint64_t> used;
    // Deleted stations do not count, so their numbers are free again: with 1, 2 and a deleted 3,
    // the next is 3.
    for (Model const& station : stations)
        if (station.isValid() && !station.isDeleted())
            used.insert(StationNumberOfName(station.getProperty<String>(DesignObjectBase::name_cell)));
    return NewStationUnder(parent, used);
}

void StationModel::setFont(Font const& font) const
{
    if (!isValid())
        return;
    record()->writeCell(SurveyCells::font_cell, font.family);
    updateModifiedTime(Time::SystemTime());
}

String StationModel::fontName() const
{
    String name;
    if (isValid())
        record()->readCell(SurveyCells::font_cell, name);
    return name;
}

void StationModel::invalidateVisuals(void const* lock) const
{
    if (!isValid())
        return;
    WLock const guard(lock);
    // The marker on the surveyed point: a square or a round dot of a fixed size on the screen.
    Model const marker = decorationModel();
    StationShape(marker, GeometryType::POINTS, Buffer<Vector<3, double>>{Vector<3, double>(0.0, 0.0, 0.0)},
                 Buffer<std::uint32_t>());
    // Roundness is written on each rebuild, also to a material kept from before. setCircular only
    // stores the flag, so the dot changes with the next rebuild.
    Material const dot = StationMaterial(marker, PrimitiveProperty::SOLID);
    dot.setPropertyText(Material::ROUND_POINTS, String(isCircular() ? "true" : "false"));
    // The station's own axes (x east, y north, z up as it stands), and its azimuth along its y axis.
    Buffer<Vector<3, double>> const axes{
        Vector<3, double>(0.0, 0.0, 0.0), Vector<3, double>(station_axis_length, 0.0, 0.0),
        Vector<3, double>(0.0, station_axis_length, 0.0), Vector<3, double>(0.0, 0.0, station_axis_length)};
    // The indices pair up into separate lines from the origin: 0-1 along x, 0-2 along y, 0-3 along
    // z.
    StationShape(axis(), GeometryType::LINEWORK, axes, Buffer<std::uint32_t>{0u, 1u, 0u, 2u, 0u, 3u});
    (void)StationMaterial(axis(), PrimitiveProperty::LINES);
    StationShape(azimuthModel(), GeometryType::LINEWORK,
                 Buffer<Vector<3, double>>{Vector<3, double>(0.0, 0.0, 0.0),
                                           Vector<3, double>(0.0, station_azimuth_length, 0.0)},
                 Buffer<std::uint32_t>{0u, 1u});
    (void)StationMaterial(azimuthModel(), PrimitiveProperty::LINES);
    // They draw the station: no object of their own to export.
    for (Model const& part : {marker, axis(), azimuthModel()})
    {
        part.setProperty(DesignObjectBase::export_ignored_cell, true);
        part.updateModifiedTime(Time::SystemTime());
    }
}

void StationModel::ensureModelFormat() const
{
    if (!isValid())
        return;
    // A marker with vertices is taken as the sign that the visuals were built; axis and azimuth
    // are not looked at. decorationModel() makes a missing child, so this check can itself add a
    // model.
    Geometry const marker = decorationModel().getGeometry();
    if (!marker.isValid() || marker.vertexCount() == 0)
        invalidateVisuals(nullptr);
}

std::uint32_t StationModel::getHoleNumber() const
{
    // An invalid station returns this start value; 0 would read as a hole number.
    std::uint32_t number = no_hole;
    if (isValid())
        record()->readCell(SurveyCells::hole_number_cell, number);
    return number;
}

void StationModel::setHoleNumber(std::uint32_t number) const
{
    if (isValid())
        record()->writeCell(SurveyCells::hole_number_cell, number);
}

Model StationModel::getRow() const
{
    Model const parent = getParent();
    // The other hole methods and the allow methods take the empty result as "not in a pattern".
    return parent.isOfType(DrillPattern::RowTypeName()) ? parent : Model();
}

std::uint32_t StationModel::getRowNumber() const
{
    Model const row = getRow();
    std::uint32_t number = no_hole;
    if (row.isValid())
        row.record()->readCell(SurveyCells::row_number_cell, number);
    return number;
}

DrillPattern StationModel::getPattern() const
{
    Model const row = getRow();
    // The type is checked at both levels: a row under some other model gives an empty pattern,
    // though getRow still finds the row.
    Model const pattern = row.isValid() ? row.getParent() : Model();
    return pattern.isOfType(DrillPattern::TypeName()) ? DrillPattern(pattern) : DrillPattern();
}

void StationModel::setLocation(Vector<3, double> const& location, void const* lock) const
{
    if (!isValid())
        return;
    WLock const guard(lock);
    Matrix<double, 4, 4> transform = getTransform();
    // Only the translation column changes, so rotation and scale stay. The location (5, 2, 0) sets
    // elements (0,3), (1,3) and (2,3) to 5, 2 and 0.
    for (unsigned c = 0; c < 3; ++c)
        transform(c, 3) = location[c];
    updateTransform(transform, nullptr);
}

Vector<3, double> StationModel::location() const
{
    Matrix<double, 4, 4> const transform = getTransform();
    return Vector<3, double>(transform(0, 3), transform(1, 3), transform(2, 3));
}

bool StationModel::isCircular() const
{
    // The station option is the start value and the answer for an invalid station; a value in the
    // station's own cell replaces it.
    bool circular = StationOptions::station_circular.value.get();
    if (isValid())
        record()->readCell(SurveyCells::circular_cell, circular);
    return circular;
}

void StationModel::setCircular(bool circular) const
{
    if (isValid())
        record()->writeCell(SurveyCells::circular_cell, circular);
}

Model StationModel::decoration(String const& type, String const& name) const
{
    if (!isValid())
        return Model();
    // The search goes by type alone: a child already there keeps the name it has, and the given
    // name serves only a new one.
    ModelBuffer const existing = getChildrenByType(type);
    if (!existing.isEmpty())
        return existing[0];
    Model const made = createChild();
    made.setType(type);
    made.setProperty(DesignObjectBase::name_cell, name);
    return made;
}

Model StationModel::decorationModel() const
{
    if (!isValid())
        return Model();
    // decoration() is not used here because it makes its child without a position, while this one
    // has to go in at index 0.
    ModelBuffer const existing = getChildrenByType("station_decoration");
    if (!existing.isEmpty())
        return existing[0];
    // The decoration is the station's first child.
    Model const made = createChild(0u);
    made.setType("station_decoration");
    made.setProperty(DesignObjectBase::name_cell, String("Decoration"));
    return made;
}

Model StationModel::stationTitle() const
{
    return decoration("station_title", getProperty<String>(DesignObjectBase::name_cell));
}

Model StationModel::axis() const
{
    return decoration("station_axis", "Axis");
}

Model StationModel::azimuthModel() const
{
    return decoration("station_azimuth", "Azimuth");
}

void StationModel::update(void const* lock) const
{
    if (!isValid())
        return;
    WLock const guard(lock);
    auto show = [](Model const& model, bool visible)
    {
        if (model.isVisible() != visible)
            model.updateVisible(visible);
    };
    // The rebuild does not touch the title; stationTitle() makes it below when it is missing, even
    // if it is then hidden.
    invalidateVisuals(nullptr);
    show(stationTitle(), StationOptions::station_show_title.value.get());
    show(axis(), StationOptions::station_show_axes.value.get());
    // The azimuth has no option of its own and follows the one for the axes.
    show(azimuthModel(), StationOptions::station_show_axes.value.get());
}

bool StationModel::isDistanceLineworkVisible() const
{
    return isValid() && StationOptions::station_show_distance_lines.value.get();
}

bool StationModel::allowHeadingAdjustment() const
{
    return isValid() && StationOptions::allow_station_orientation.value.get() && !getRow().isValid();
}

bool StationModel::allowPlannedDeployment() const
{
    // The type is tested, not just validity, because a StationModel can be made from a model of
    // another type.
    return isOfType(TypeName()) && DeploymentOptions::allow_planned_deployments.value.get();
}

bool StationModel::allowRelativePositionAdjustment() const
{
    return isOfType(TypeName()) && !getRow().isValid();
}
} // namespace KALTO
