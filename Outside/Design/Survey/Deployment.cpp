/*
 * Keeps a path as child segment models, each holding a length and a direction, and derives the
 * rest from them. records() walks the segments from the local origin and sums them into positions;
 * the polyline, end point and lookups along the path work on that result, and updateDrawing()
 * turns the polyline into line geometry on a decoration child. Queries read the cells again on
 * each call. Edits called with update off leave the drawn line as it was until updateDrawing()
 * runs.
 */
#include "Outside/Design/Survey/Deployment.h"

#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/SurveyCells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
constexpr double DeploymentNaN = std::numeric_limits<double>::quiet_NaN();
constexpr TypeInfo DeploymentDouble3{24, 8, 3, true, false, true};

// The direction fills three consecutive cells in the angle's own units, not radians. The record is
// used unchecked, so the segment must be valid.
void WriteSegment(Model const& segment, double length, Vector<3, Angle<double>> const& direction)
{
    segment.record()->writeCell(SurveyCells::segment_length_cell, length);
    for (unsigned c = 0; c < 3; ++c)
        segment.record()->writeCell(SurveyCells::segment_direction_cell + c, direction[c].value());
}

Time SegmentTime(Model const& segment)
{
    Time time;
    segment.record()->readCell(SurveyCells::segment_time_cell, time);
    return time;
}

DeploymentQualityFactor SegmentQuality(Model const& segment)
{
    std::uint8_t quality = 0;
    segment.record()->readCell(SurveyCells::segment_quality_cell, quality);
    return DeploymentQualityFactor(quality);
}
} // namespace

// Component 1 is the depression below the horizontal and component 2 the heading from x towards y;
// component 0 has no influence. A depression of 90 degrees gives (0, 0, -1) up to rounding, and
// depression 0 with heading 90 degrees gives (0, 1, 0).
Vector<3, double> Deployment::DirectionVector(Vector<3, Angle<double>> const& direction)
{
    double const d = direction[1].radians();
    double const h = direction[2].radians();
    return Vector<3, double>(std::cos(d) * std::cos(h), std::cos(d) * std::sin(h), -std::sin(d));
}

// Inverse of DirectionVector() for the direction alone: the vector's length is lost and component
// 0 is set to 0. With 32768 units to a half turn, (0, 0, -2) gives a depression of 16384, and (1,
// 1, 0) gives depression 0 and heading 8192.
Vector<3, Angle<double>> Deployment::DirectionAngles(Vector<3, double> const& vector)
{
    // The negated test catches a NaN vector along with a zero one; neither has a direction.
    if (!(vector.squaredLength() > 0))
        return Vector<3, Angle<double>>(Angle<double>(DeploymentNaN), Angle<double>(DeploymentNaN),
                                        Angle<double>(DeploymentNaN));
    double const units = 32768.0 / std::numbers::pi;
    double const depression = std::atan2(-vector[2], std::hypot(vector[0], vector[1]));
    double const heading = std::atan2(vector[1], vector[0]);
    return Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(depression * units),
                                    Angle<double>(heading * units));
}

double Deployment::SegmentLength(Model const& segment)
{
    double length = DeploymentNaN;
    if (segment.isValid())
        segment.record()->readCell(SurveyCells::segment_length_cell, length);
    return length;
}

Vector<3, Angle<double>> Deployment::SegmentDirection(Model const& segment)
{
    Vector<3, Angle<double>> direction;
    for (unsigned c = 0; c < 3; ++c)
    {
        // DirectionVector() ignores the first component, so it falls back to 0, while a missing
        // depression or heading stays NaN rather than passing for level.
        double units = c == 0 ? 0.0 : DeploymentNaN;
        if (segment.isValid())
            segment.record()->readCell(SurveyCells::segment_direction_cell + c, units);
        direction[c] = Angle<double>(units);
    }
    return direction;
}

// --- Segments ----------------------------------------------------------------------------------------

Model Deployment::addSegment(double length, Vector<3, Angle<double>> const& direction, bool timed, bool update) const
{
    if (!isValid())
        return Model();
    Model const made = createChild();
    // The type has to be set before the redraw, because segments() finds children by type and
    // would otherwise miss the new one.
    made.setType(SegmentTypeName());
    WriteSegment(made, length, direction);
    if (timed)
        made.record()->writeCell(SurveyCells::segment_time_cell, Time::SystemTime());
    if (update)
        updateDrawing();
    return made;
}

Model Deployment::addSegment(Vector<3, double> const& offset, bool timed, bool update) const
{
    double const length = offset.length();
    // Rejects zero, NaN and infinite offsets before a child is created, so a refused call leaves
    // nothing behind. An offset of (3, 0, -4) passes with length 5.
    if (!(length > 0) || !std::isfinite(length))
        return Model();
    return addSegment(length, DirectionAngles(offset), timed, update);
}

ModelBuffer Deployment::segments() const
{
    return getChildrenByType(SegmentTypeName());
}

Model Deployment::segment(std::uint32_t index) const
{
    ModelBuffer const all = segments();
    return index < all.size() ? all[index] : Model();
}

std::uint32_t Deployment::recordCount() const
{
    return segments().size();
}

void Deployment::setQuality(std::uint32_t index, DeploymentQualityFactor quality) const
{
    Model const target = segment(index);
    if (target.isValid())
        target.record()->writeCell(SurveyCells::segment_quality_cell, static_cast<std::uint8_t>(quality));
}

void Deployment::adjustLength(std::uint32_t index, double length) const
{
    Model const target = segment(index);
    if (!target.isValid())
        return;
    target.record()->writeCell(SurveyCells::segment_length_cell, length);
    updateDrawing();
}

void Deployment::adjustTilt(std::uint32_t index, Vector<3, Angle<double>> const& angles) const
{
    Model const target = segment(index);
    if (!target.isValid())
        return;
    WriteSegment(target, SegmentLength(target), angles);
    updateDrawing();
}

void Deployment::removeSegment(std::uint32_t index, bool update) const
{
    Model const target = segment(index);
    if (!target.isValid())
        return;
    target.deleteModel(false, false);
    if (update)
        updateDrawing();
}

void Deployment::straightenSegment(std::uint32_t index) const
{
    Model const target = segment(index);
    if (!target.isValid())
        return;
    // The first segment has no predecessor, so it is set straight down: 16384 units are 90 degrees
    // of depression. Later ones take over the direction of the segment before, which puts both on
    // one line; the length is kept in either case.
    Vector<3, Angle<double>> direction(Angle<double>(0.0), Angle<double>(16384.0), Angle<double>(0.0));
    if (index > 0)
        direction = SegmentDirection(segment(index - 1));
    WriteSegment(target, SegmentLength(target), direction);
    updateDrawing();
}

// Each record describes the end of its segment, with length and position as running totals. A
// segment of 10 straight down followed by a level one of 5 at heading 0 gives lengths 10 and 15
// and positions (0, 0, -10) and (5, 0, -10).
Buffer<DeploymentRecord> Deployment::records() const
{
    Buffer<DeploymentRecord> result;
    double length = 0.0;
    Vector<3, double> position(0.0, 0.0, 0.0);
    for (Model const& part : segments())
    {
        DeploymentRecord record;
        record.segment_length = SegmentLength(part);
        record.direction = DirectionVector(SegmentDirection(part));
        // A segment without a finite length still gets a record, repeating the previous totals, so
        // record indices match segment indices.
        if (std::isfinite(record.segment_length))
        {
            length += record.segment_length;
            position += record.direction * record.segment_length;
        }
        record.length = length;
        record.position = position;
        record.time = SegmentTime(part);
        record.quality = SegmentQuality(part);
        result.add(record);
    }
    return result;
}

double Deployment::deploymentLength() const
{
    double length = 0.0;
    for (Model const& part : segments())
    {
        double const segment_length = SegmentLength(part);
        if (std::isfinite(segment_length))
            length += segment_length;
    }
    return length;
}

// Returns the lowest grade other than 0, which counts as ungraded: grades 3, 0 and 2 give 2. The
// result is 0 only when no segment has a grade.
DeploymentQualityFactor Deployment::deploymentQuality() const
{
    std::uint8_t lowest = 0;
    for (Model const& part : segments())
    {
        auto const grade = static_cast<std::uint8_t>(SegmentQuality(part));
        if (grade != 0 && (lowest == 0 || grade < lowest))
            lowest = grade;
    }
    return DeploymentQualityFactor(lowest);
}

Buffer<Vector<3, double>> Deployment::toPolyline() const
{
    Buffer<Vector<3, double>> points;
    points.add(Vector<3, double>(0.0, 0.0, 0.0));
    for (DeploymentRecord const& record : records())
        points.add(record.position);
    return points;
}

Vector<3, double> Deployment::endPoint() const
{
    Buffer<DeploymentRecord> const all = records();
    return all.isEmpty() ? Vector<3, double>(0.0, 0.0, 0.0) : all[all.size() - 1].position;
}

// Projects the point onto each span and keeps the closest result. For a span from the origin to
// (0, 0, -10) and the point (3, 0, -4), t is 0.4, the nearest place (0, 0, -4) and the length
// there 4. Only position and length are moved to that place; the other fields stay those of the
// whole segment. Without segments the record is a default one.
DeploymentRecord Deployment::locationAt(Vector<3, double> const& point) const
{
    Buffer<DeploymentRecord> const all = records();
    DeploymentRecord best;
    double best_distance = std::numeric_limits<double>::infinity();
    Vector<3, double> start(0.0, 0.0, 0.0);
    double start_length = 0.0;
    for (DeploymentRecord const& record : all)
    {
        Vector<3, double> const span = record.position - start;
        double const squared = span.squaredLength();
        // A span of no extent would divide by zero, so its start stands for it.
        double t = squared > 0 ? (point - start).dot(span) / squared : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        Vector<3, double> const nearest = start + span * t;
        double const distance = (point - nearest).length();
        // The strict comparison lets the earlier segment win a tie, as at a shared corner, and
        // passes over a NaN distance.
        if (distance < best_distance)
        {
            best_distance = distance;
            best = record;
            best.position = nearest;
            best.length = start_length + (record.length - start_length) * t;
        }
        start = record.position;
        start_length = record.length;
    }
    return best;
}

// Interpolates within the first segment whose end reaches the length: with records ending at 10
// and 15, length 12 lies 0.4 of the way along the second. A length beyond the end gives the last
// position.
Vector<3, double> Deployment::pointAtLength(double length) const
{
    Buffer<DeploymentRecord> const all = records();
    if (all.isEmpty() || std::isnan(length))
        return Vector<3, double>(DeploymentNaN, DeploymentNaN, DeploymentNaN);
    Vector<3, double> start(0.0, 0.0, 0.0);
    double start_length = 0.0;
    for (DeploymentRecord const& record : all)
    {
        if (length <= record.length)
        {
            double const span = record.length - start_length;
            // A negative length is held at the origin, and a span without length gives its start.
            double const t = span > 0 ? std::max(0.0, length - start_length) / span : 0.0;
            return start + (record.position - start) * t;
        }
        start = record.position;
        start_length = record.length;
    }
    return all[all.size() - 1].position;
}

// --- Station and plans ---------------------------------------------------------------------------------

bool Deployment::isPlanned() const
{
    bool planned = false;
    if (isValid())
        record()->readCell(SurveyCells::planned_cell, planned);
    return planned;
}

void Deployment::setPlanned(bool planned) const
{
    if (isValid())
        record()->writeCell(SurveyCells::planned_cell, planned);
}

StationModel Deployment::getStation() const
{
    for (Model above = getParent(); above.isValid(); above = above.getParent())
    {
        if (above.isOfType(StationModel::TypeName()))
            return StationModel(above);
    }
    return StationModel();
}

// A planned deployment is its own plan; any other takes the first planned one among its parent's
// deployments, or an invalid one if there is none.
Deployment Deployment::getPlanned() const
{
    if (!isValid())
        return Deployment();
    if (isPlanned())
        return *this;
    Model const parent = getParent();
    for (Model const& sibling : parent.getChildrenByType(TypeName()))
        if (Deployment(sibling).isPlanned())
            return Deployment(sibling);
    return Deployment();
}

Deployment Deployment::GetAssociatedPlan(Model const& model)
{
    if (model.isOfType(TypeName()))
        return Deployment(model).getPlanned();
    for (Model const& child : model.getChildrenByType(TypeName()))
        if (Deployment(child).isPlanned())
            return Deployment(child);
    return Deployment();
}

// Works on any valid model, which becomes a deployment if need be. Each call with with_segment
// adds one more segment pointing straight down, so repeated calls add up.
void Deployment::setupAsDefaultPlanned(bool with_segment) const
{
    if (!isValid())
        return;
    if (!isOfType(TypeName()))
        setType(TypeName());
    setPlanned(true);
    setProperty(DesignObjectBase::name_cell, String("Planned"));
    if (with_segment)
        addSegment(DeploymentOptions::default_planned_hole_distance.value.get(),
                   Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(16384.0), Angle<double>(0.0)), false,
                   true);
}

// --- Texts ---------------------------------------------------------------------------------------------

String Deployment::probeName() const
{
    String name;
    if (isValid())
        record()->readCell(SurveyCells::probe_name_cell, name);
    return name;
}

void Deployment::setProbeName(String const& name) const
{
    if (isValid())
        record()->writeCell(SurveyCells::probe_name_cell, name);
}

String Deployment::probeType() const
{
    String type;
    if (isValid())
        record()->readCell(SurveyCells::probe_type_cell, type);
    return type;
}

void Deployment::setProbeType(String const& type) const
{
    if (isValid())
        record()->writeCell(SurveyCells::probe_type_cell, type);
}

// --- Drawing -------------------------------------------------------------------------------------------

UUID Deployment::DeploymentLayerUUID()
{
    return UUID::CreateUUID("Deployment Layer");
}

// Finds or creates the layer below the topmost model and puts this deployment on it, so the call
// writes even when the layer exists.
Model Deployment::deploymentLayer() const
{
    if (!isValid())
        return Model();
    Model top = *this;
    while (top.getParent().isValid())
        top = top.getParent();
    Model layer;
    for (Model const& child : top.getChildren())
        if (child.isLayer() && child.isOfType("deployment_layer"))
            layer = child;
    if (!layer.isValid())
    {
        layer = top.createSceneLayer(TranslatedString("Deployments"));
        layer.setType("deployment_layer");
        // The well-known id, unless another scene of the same lookup holds it already.
        DesignObjectLookup const* const holder = layer.record()->lookup();
        if (holder == nullptr || !holder->hasObjectID(DeploymentLayerUUID(), true))
            layer.setProperty(DesignObjectBase::id_cell, DeploymentLayerUUID());
    }
    setLayer(layer);
    return layer;
}

// Creates the child on first use; later calls reuse the first one of that type, so redraws replace
// one line instead of stacking up.
Model Deployment::decoration() const
{
    if (!isValid())
        return Model();
    ModelBuffer const existing = getChildrenByType(DecorationTypeName());
    if (!existing.isEmpty())
        return existing[0];
    Model const made = createChild();
    made.setType(DecorationTypeName());
    return made;
}

// Shows either the model part or the drawn decoration. The part is created only when use is
// switched on and none exists, and switching off hides it rather than deleting it.
void Deployment::setUseModel(bool use) const
{
    if (!isValid())
        return;
    record()->writeCell(SurveyCells::use_model_cell, use);
    ModelBuffer parts = getChildrenByType(ModelPartTypeName());
    Model part = parts.isEmpty() ? Model() : parts[0];
    if (!part.isValid() && use)
    {
        part = createChild();
        part.setType(ModelPartTypeName());
    }
    if (part.isValid())
        part.updateVisible(use);
    decoration().updateVisible(!use);
}

bool Deployment::usesModel() const
{
    bool use = false;
    if (isValid())
        record()->readCell(SurveyCells::use_model_cell, use);
    return use;
}

void Deployment::setUseTube(std::uint32_t mode, double radius) const
{
    if (!isValid())
        return;
    // Any other mode, or a radius that is zero, negative or NaN, is stored as no thickness with
    // radius 0. updateDrawing() looks only at the radius, so that 0 is what turns the tube off.
    bool const tube = mode == Geometry::tube_thickness && radius > 0;
    record()->writeCell(SurveyCells::tube_mode_cell, tube ? mode : std::uint32_t(Geometry::no_thickness));
    record()->writeCell(SurveyCells::tube_radius_cell, tube ? radius : 0.0);
    updateDrawing();
}

double Deployment::tubeThickness() const
{
    double radius = 0.0;
    if (isValid())
        record()->readCell(SurveyCells::tube_radius_cell, radius);
    return radius;
}

void Deployment::updateDrawing() const
{
    if (!isValid())
        return;
    Model const drawn = decoration();
    Geometry geometry = drawn.getGeometry();
    if (!geometry.isValid())
        geometry = drawn.createChildGeometry();
    geometry.setGeometryType(GeometryType::LINEWORK);
    Buffer<Vector<3, double>> const points = toPolyline();
    geometry.setVertexSize(points.size());
    TableColumn& positions = geometry.hasVertexProperty(VertexProperty::POSITION)
                                 ? geometry.column(VertexProperty::POSITION)
                                 : geometry.createVertexProperty(VertexProperty::POSITION, DeploymentDouble3);
    // Positions go to rows counted from the geometry's offset in the column, whereas the indices
    // below start at 0 within the geometry: two segments give three points and the indices 0, 1,
    // 2.
    std::uint32_t const first = geometry.vertexOffset();
    for (std::uint32_t v = 0; v < points.size(); ++v)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(first + v, c, points[v][c]);
    Buffer<std::uint32_t> strip;
    for (std::uint32_t v = 0; v < points.size(); ++v)
        strip.add(v);
    geometry.setIndices(strip);
    double const radius = tubeThickness();
    geometry.setThicknessMode(radius > 0 ? Geometry::tube_thickness : Geometry::no_thickness);
    geometry.setThickness(radius);
    // Bounds worked out from the old positions no longer fit, so they are dropped once the new
    // ones are written.
    geometry.invalidateBounds();
    // One time is taken for both, so the geometry and the deployment carry the same stamp.
    Time const now = Time::SystemTime();
    geometry.updateModifiedTime(now);
    updateModifiedTime(now);
}

String Deployment::QualityFactorIcon(DeploymentQualityFactor quality)
{
    switch (quality)
    {
    case DeploymentQualityFactor::POOR:
        return "quality_poor";
    case DeploymentQualityFactor::FAIR:
        return "quality_fair";
    case DeploymentQualityFactor::GOOD:
        return "quality_good";
    case DeploymentQualityFactor::EXCELLENT:
        return "quality_excellent";
    default:
        return String();
    }
}

void Deployment::ensureModelFormat(std::uint64_t) const {}

void Deployment::updateIconFromReadings() const {}

void Deployment::SetupMaterialToLayerDefaults(Material& material)
{
    if (!material.isValid())
        return;
    material.setShadingModel(1);
    material.record()->writeCell(Material::PropertyCell(Material::TWO_SIDED), false);
    material.record()->writeCell(Material::PropertyCell(Material::WIREFRAME), false);
    // The time is stamped last, after the three settings it stands for.
    material.updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
