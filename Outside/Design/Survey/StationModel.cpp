#include "Outside/Design/Survey/StationModel.h"

#include "Base/Fonts/Font.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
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
        if (c < '0' || c > '9' || number > 100000000000ull)
            return 0;
        number = number * 10 + std::uint64_t(c - '0');
    }
    return number;
}

StationModel NewStationUnder(Model const& parent, std::set<std::uint64_t> const& used)
{
    std::uint64_t number = 1;
    while (used.count(number) != 0)
        ++number;
    // Without a parent the station is a top-level model of its own.
    StationModel const station(parent.isValid() ? parent.createChild() : Model::Create(StationModel::TypeName()));
    station.setType(StationModel::TypeName());
    station.setProperty(DesignObjectBase::name_cell, String::NumberString(double(number), false, 0, 0));
    station.setTransform(Matrix<double, 4, 4>::Identity());
    station.updateModifiedTime(Time::SystemTime());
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
    if (!parent.isValid())
        return StationModel();
    return CreateDefault(parent.getChildrenByType(TypeName()), parent);
}

StationModel StationModel::CreateDefault(ModelBuffer const& stations, Model const& parent)
{
    std::set<std::uint64_t> used;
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

void StationModel::invalidateVisuals(void const*) const {}

void StationModel::ensureModelFormat() const {}

std::uint32_t StationModel::getHoleNumber() const
{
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
    Model const pattern = row.isValid() ? row.getParent() : Model();
    return pattern.isOfType(DrillPattern::TypeName()) ? DrillPattern(pattern) : DrillPattern();
}

void StationModel::setLocation(Vector<3, double> const& location, void const* lock) const
{
    if (!isValid())
        return;
    WLock const guard(lock);
    Matrix<double, 4, 4> transform = getTransform();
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
    ModelBuffer const existing = getChildrenByType(type);
    if (!existing.isEmpty())
        return existing[0];
    Model const made = createChild();
    made.setType(type);
    made.setProperty(DesignObjectBase::name_cell, name);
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
    show(stationTitle(), StationOptions::station_show_title.value.get());
    show(axis(), StationOptions::station_show_axes.value.get());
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
    return isOfType(TypeName()) && DeploymentOptions::allow_planned_deployments.value.get();
}

bool StationModel::allowRelativePositionAdjustment() const
{
    return isOfType(TypeName()) && !getRow().isValid();
}
} // namespace KALTO
