/*
 * Turns snapped clicks into point, distance and angle models, and a drawn line into a cut through
 * the visible meshes. processMouseEvent snaps the pointer and places points; onPointPlaced counts
 * them against the mode and, once there are enough, hands their locations to measure(), which adds
 * a child to the measurement group. A cross section instead waits for finishCrossSection(). While
 * a measurement is open the command lock is held, and it is given up before the result becomes a
 * command. Locks are taken in the order m_action, then the lookup's lock, then m_mutex, which
 * guards the settings and the lists of what was made.
 */
#include "Outside/Design/Controllers/MeasurementManager.h"

#include "Base/Units/UnitCategory.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Controllers/CallOutsideLock.h"
#include "Outside/Design/Controllers/ControllerCommands.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/AngleMeasureModel.h"
#include "Outside/Design/Models/DistanceMeasureModel.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/MeasurementOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace KALTO
{
namespace
{
// The number in each row has to match the MeasureMode value, because the conversions at the end of
// the file look names up by that number. A new mode needs a row here.
constexpr EnumerationText::Name MeasureModeNames[] = {
    {0, "none", "None"},
    {1, "point", "Point"},
    {2, "distance", "Distance"},
    {3, "angle", "Angle"},
    {4, "cross_section", "Cross Section"},
};

/// The colour of measurements, apart from the blue of drawn shapes.
constexpr RGBColor measure_colour{210, 40, 30};
/// The size in pixels of the markers at measured points.
char const* const measure_point_size = "8";

// Plain decimal text with a fixed count of decimals and no unit: 2.5 with 3 decimals gives
// "2.500".
std::string MeasureFixed(double value, int decimals)
{
    // snprintf cuts longer results to fit, so the text has at most 63 characters and stays
    // terminated.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Writes a length in the default distance unit, or as the bare number when no such unit is set, so
// a label still gets a value.
std::string MeasureLength(double value, unsigned decimals)
{
    ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(UnitCategory::DISTANCE);
    if (!unit)
        return MeasureFixed(value, int(decimals));
    // The text is copied into the std::string before the temporary String behind c_str() goes
    // away.
    return unit->convertToString(value, false, decimals, decimals, 1, true, 255).c_str();
}

// Counts in letters as spreadsheet columns do: 1 is A, 26 is Z, 27 is AA, 28 is AB. Zero gives an
// empty text.
std::string MeasureLetters(std::uint32_t number)
{
    std::string letters;
    // There is no letter for zero, so one is subtracted before each division. For 28: 27 % 26 = 1
    // puts B, n becomes 27 / 26 = 1, then 0 % 26 = 0 puts A in front, and n becomes 0.
    for (std::uint32_t n = number; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

// Replaces each occurrence of the placeholder in place; a text without it is left as it is.
void MeasureReplace(std::string& text, std::string const& placeholder, std::string const& value)
{
    // The search goes on behind the inserted value, so a value that holds the placeholder itself
    // is not replaced again and cannot loop forever.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}
} // namespace

// The leader flags start from the measurement options; after that their setters change them for
// this manager alone.
MeasurementManager::MeasurementManager(DesignObjectLookup* lookup)
    : SnapController(lookup), m_point_leader(MeasurementOptions::use_point_leaders.value.value),
      m_line_leader(MeasurementOptions::use_line_leaders.value.value)
{
}

// A manager destroyed between two clicks still holds the command lock, so it is given up here.
MeasurementManager::~MeasurementManager()
{
    releaseCommandLock();
}

bool MeasurementManager::hasCommandLock() const
{
    std::lock_guard lock(m_mutex);
    // The lock object stays after a release, so its existence alone does not mean that the lock is
    // held.
    return m_command_lock && m_command_lock->isLocked();
}

// Runs after each point that leaves a measurement open. An angle gets here twice but ends with one
// release, so the code relies on one unlock() ending repeated lock() calls.
void MeasurementManager::takeCommandLock()
{
    if (!m_lookup)
        return;
    std::lock_guard lock(m_mutex);
    // Made on first use and kept for later measurements; releaseCommandLock() only unlocks it.
    if (!m_command_lock)
        m_command_lock = std::make_unique<CommandLockObject>(m_lookup->commandManager(), TranslatedString("Measuring"));
    m_command_lock->lock();
}

void MeasurementManager::releaseCommandLock()
{
    std::lock_guard lock(m_mutex);
    if (m_command_lock)
        m_command_lock->unlock();
}

// Takes back one step: the last placed point of an open measurement or, when none is open, the
// last command recorded here. With two points of an angle placed, the first call leaves one point,
// the second leaves none and frees the command lock, and the third undoes the measurement made
// before.
void MeasurementManager::undo()
{
    bool dropped = false;
    {
        std::lock_guard action(m_action);
        Buffer<SnapPoint> placed = placedPoints();
        if (!placed.isEmpty())
        {
            placed.removeAt(placed.size() - 1);
            setPlacedPoints(placed);
            // Without points no measurement is open any more, so other commands need not be held
            // off.
            if (placed.isEmpty())
                releaseCommandLock();
            dropped = true;
        }
    }
    if (!dropped && m_lookup)
    {
        // The entry is only read here and removed after the undo has worked, so a refused undo
        // keeps it for another try. The command manager is called without m_mutex held.
        UUID command, made;
        {
            std::lock_guard lock(m_mutex);
            if (!m_commands.isEmpty())
            {
                command = m_commands[m_commands.size() - 1];
                made = m_command_models[m_command_models.size() - 1];
            }
        }
        // Only our own step is undone: a newer change of someone else stays.
        if (command != UUID() && m_lookup->commandManager().isNewestUndo(command) &&
            !m_lookup->commandManager().undo().isEmpty())
        {
            std::lock_guard lock(m_mutex);
            // The two lists run parallel, one model per command, so an entry has to leave both
            // together.
            m_commands.removeAt(m_commands.size() - 1);
            m_command_models.removeAt(m_command_models.size() - 1);
            // A cross section is recorded with the unset id, which has no entry in m_made. A
            // measurement that was undone has to leave m_made, or discardModels() would erase it
            // again.
            if (made != UUID() && m_made.contains(made))
                m_made.removeAt(m_made.indexOf(made));
            if (m_current == made)
                m_current = UUID();
        }
    }
    tellChange();
}

// Abandons the open measurement but keeps the mode, the group and all finished measurements.
void MeasurementManager::release()
{
    {
        std::lock_guard action(m_action);
        SnapController::clearPoints();
        std::lock_guard lock(m_mutex);
        // Forgets the point of an unfinished touch drag; otherwise lifting the finger would still
        // place it.
        m_touch_point = SnapPoint();
    }
    releaseCommandLock();
    tellChange();
}

MeasurementManager::MeasureMode MeasurementManager::mode() const
{
    std::lock_guard lock(m_mutex);
    return measure_mode.value;
}

void MeasurementManager::setMode(MeasureMode mode)
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the mode that is already on changes nothing, so the points placed so far
        // survive.
        if (measure_mode.value == mode)
            return;
        measure_mode.value = mode;
    }
    // Points of the old mode must not count toward the new one: two points of an angle would
    // already be enough for a distance.
    SnapController::clearPoints();
    releaseCommandLock();
    // Listeners are told last, with m_mutex released and the points cleared, so they find the new
    // mode with no measurement open.
    measure_mode.refreshListeners();
}

void MeasurementManager::setIsTouch(bool touch)
{
    std::lock_guard lock(m_mutex);
    m_touch = touch;
}

TranslatedString MeasurementManager::rootName() const
{
    std::lock_guard lock(m_mutex);
    return m_root_name;
}

// Renames the current group if the scene holds it. The name is also kept for the next group that
// ensureRoot() makes, so it can be set before there is one.
void MeasurementManager::setRootName(TranslatedString const& name)
{
    UUID root;
    {
        std::lock_guard lock(m_mutex);
        m_root_name = name;
        root = m_root;
    }
    if (m_lookup && m_lookup->hasModelID(root, false))
        m_lookup->model(root).setProperty(DesignObjectBase::name_cell, name.translation());
    tellChange();
}

UUID MeasurementManager::rootModel() const
{
    std::lock_guard lock(m_mutex);
    return m_root;
}

// Makes an existing group take the next measurements, and adopts its name unless that is empty.
void MeasurementManager::setRootModel(UUID const& group)
{
    String name;
    if (m_lookup && m_lookup->hasModelID(group, false))
        name = m_lookup->model(group).getProperty<String>(DesignObjectBase::name_cell);
    {
        std::lock_guard lock(m_mutex);
        // Choosing the current group again keeps what was made in it, so discardModels still erases it.
        if (m_root != group)
        {
            // The chosen group was not made here, so discardModels() will leave it standing and
            // erase only measurements added to it from now on. The command lists stay, so undo()
            // still reaches measurements in the group before.
            m_root = group;
            m_root_made = false;
            m_made.clear();
        }
        if (!name.isEmpty())
            m_root_name = TranslatedString(name);
    }
    tellChange();
}

UUID MeasurementManager::currentObject() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

// Looks only at direct children of the group and only at the three measurement types. The list is
// empty when no group is set or the scene no longer holds it.
Buffer<UUID> MeasurementManager::measurementModelIDs() const
{
    UUID const root = rootModel();
    Buffer<UUID> ids;
    if (!m_lookup)
        return ids;
    RLock const guard = m_lookup->readLock();
    Model const group = m_lookup->model(root);
    if (!group.isValid())
        return ids;
    for (Model const& child : group.getChildren())
        if (child.isOfType(PointMeasureModel::TypeName()) || child.isOfType(DistanceMeasureModel::TypeName()) ||
            child.isOfType(AngleMeasureModel::TypeName()))
            ids.add(child.uuid());
    return ids;
}

BitFlag MeasurementManager::pointType() const
{
    std::lock_guard lock(m_mutex);
    return m_point_type;
}

// Read by measure() when a point model is made; points measured earlier keep their types.
void MeasurementManager::setPointType(BitFlag type)
{
    std::lock_guard lock(m_mutex);
    m_point_type = type;
}

BitFlag MeasurementManager::lineEdgeType() const
{
    std::lock_guard lock(m_mutex);
    return m_line_edge_type;
}

void MeasurementManager::setLineEdgeType(BitFlag type)
{
    std::lock_guard lock(m_mutex);
    m_line_edge_type = type;
}

TranslatedString MeasurementManager::pointNamingFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_point_format;
}

// Used when the next point is made. Labels are filled in once, so existing ones keep their text.
void MeasurementManager::setPointNamingFormat(TranslatedString const& format)
{
    std::lock_guard lock(m_mutex);
    m_point_format = format;
}

TranslatedString MeasurementManager::distanceNamingFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_distance_format;
}

void MeasurementManager::setDistanceNamingFormat(TranslatedString const& format)
{
    std::lock_guard lock(m_mutex);
    m_distance_format = format;
}

TranslatedString MeasurementManager::angleNamingFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_angle_format;
}

void MeasurementManager::setAngleNamingFormat(TranslatedString const& format)
{
    std::lock_guard lock(m_mutex);
    m_angle_format = format;
}

bool MeasurementManager::usePointLeader() const
{
    std::lock_guard lock(m_mutex);
    return m_point_leader;
}

void MeasurementManager::setUsePointLeader(bool use)
{
    std::lock_guard lock(m_mutex);
    m_point_leader = use;
}

bool MeasurementManager::useLineLeader() const
{
    std::lock_guard lock(m_mutex);
    return m_line_leader;
}

void MeasurementManager::setUseLineLeader(bool use)
{
    std::lock_guard lock(m_mutex);
    m_line_leader = use;
}

bool MeasurementManager::crossSectionalCenterline() const
{
    std::lock_guard lock(m_mutex);
    return m_centerline;
}

void MeasurementManager::setCrossSectionalCenterline(bool centerline)
{
    std::lock_guard lock(m_mutex);
    m_centerline = centerline;
}

Vector<3, double> MeasurementManager::crossSectionSpacing() const
{
    std::lock_guard lock(m_mutex);
    return m_spacing;
}

// finishCrossSection() reads only the first component, the distance between cuts along the line.
void MeasurementManager::setCrossSectionSpacing(Vector<3, double> const& spacing)
{
    std::lock_guard lock(m_mutex);
    m_spacing = spacing;
}

double MeasurementManager::markerScale() const
{
    std::lock_guard lock(m_mutex);
    return m_marker_scale;
}

void MeasurementManager::setMarkerScale(double scale)
{
    std::lock_guard lock(m_mutex);
    m_marker_scale = scale;
}

void MeasurementManager::setChangeCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_change = std::move(callback);
}

void MeasurementManager::setSelectionCallback(std::function<void(bool)> callback)
{
    std::lock_guard lock(m_mutex);
    m_selected = std::move(callback);
}

// Fills the placeholders of a naming format. Those that need points the caller did not pass stay
// in the text as written: an angle passes none and so gets only [#] and [A]. Each placeholder
// includes its closing bracket, so [x] cannot match inside [xy] and their order does not matter.
String MeasurementManager::FillTemplate(String const& format, std::uint32_t number,
                                        Buffer<Vector<3, double>> const& points)
{
    std::string text = format.c_str();
    MeasureReplace(text, "[#]", std::to_string(number));
    MeasureReplace(text, "[A]", MeasureLetters(number));
    if (points.size() >= 2)
    {
        // From (0, 0, 0) to (3, 4, 12) the length is 13, the horizontal part 5 and the vertical
        // part 12, so without a distance unit [d1] becomes "13.0" and [hv1] "5.0 / 12.0". The
        // vertical part is shown without its sign.
        Vector<3, double> const d = points[1] - points[0];
        double const length = d.length();
        double const horizontal = std::sqrt(d[0] * d[0] + d[1] * d[1]);
        for (unsigned decimals = 1; decimals <= 4; ++decimals)
        {
            MeasureReplace(text, "[d" + std::to_string(decimals) + "]", MeasureLength(length, decimals));
            MeasureReplace(text, "[hv" + std::to_string(decimals) + "]",
                           MeasureLength(horizontal, decimals) + " / " + MeasureLength(std::fabs(d[2]), decimals));
        }
    }
    if (!points.isEmpty())
    {
        // Coordinates are those of the first point, for a distance its start. They are written as
        // stored, without the conversion to the distance unit that lengths get.
        Vector<3, double> const& p = points[0];
        MeasureReplace(text, "[xyz]",
                       MeasureFixed(p[0], 3) + ", " + MeasureFixed(p[1], 3) + ", " + MeasureFixed(p[2], 3));
        MeasureReplace(text, "[xy]", MeasureFixed(p[0], 3) + ", " + MeasureFixed(p[1], 3));
        MeasureReplace(text, "[x]", MeasureFixed(p[0], 3));
        MeasureReplace(text, "[y]", MeasureFixed(p[1], 3));
        MeasureReplace(text, "[z]", MeasureFixed(p[2], 3));
        UUID const projection = CoordinateOptions::current_projection.value.value;
        // A copy, because the conversion writes its result into its argument and p must keep the
        // scene coordinates.
        Vector<3, double> wgs = p;
        bool const converted =
            projection != UUID() && CoordinateProjectionManager::DefaultInstance().convertToWGS84(projection, wgs);
        // Without a current projection, or when the conversion fails, these placeholders are
        // removed instead of being left in the label.
        for (int decimals = 0; decimals <= 3; ++decimals)
            MeasureReplace(text, "[latlon" + std::to_string(decimals) + "]",
                           converted ? MeasureFixed(wgs[0], decimals) + ", " + MeasureFixed(wgs[1], decimals) : "");
    }
    return String(text.c_str());
}

// Returns the group for new measurements and makes one when none is set or the scene has lost it.
// Needs m_lookup, and the write lock that measure() holds around it.
UUID MeasurementManager::ensureRoot()
{
    UUID root;
    TranslatedString name;
    {
        std::lock_guard lock(m_mutex);
        root = m_root;
        name = m_root_name;
    }
    if (m_lookup->hasModelID(root, false))
        return root;
    Model group = m_lookup->createModel();
    group.setType("measurement_group");
    group.setProperty(DesignObjectBase::name_cell, name.translation());
    // The group's own materials draw its measurements, which are left to their parents: the lines of the
    // distances and angles, and the markers at their points.
    for (PrimitiveProperty const slot : {PrimitiveProperty::LINES, PrimitiveProperty::SOLID})
    {
        Material const material = group.createChildMaterial(slot, true);
        material.setupAsDefault();
        material.setShadingModel(Material::ShadingModel::CONSTANT);
        material.setUVColor(UVType::DIFFUSE, measure_colour);
        if (slot == PrimitiveProperty::SOLID)
            material.setPropertyText(Material::PIXEL_THICKNESS, String(measure_point_size));
        group.setMaterialMode(slot, MaterialMode::CUSTOM);
    }
    m_lookup->addModel(group);
    std::lock_guard lock(m_mutex);
    m_root = group.uuid();
    m_root_made = true;
    // What was made before belonged to another group, so discardModels() starts with an empty list
    // for this one.
    m_made.clear();
    return m_root;
}

// Makes one model of the given kind. The points must already be enough for it: one for a point,
// two for a distance, three for an angle. A cross section never comes here, so the last branch is
// the angle.
void MeasurementManager::measure(MeasureMode kind, Buffer<Vector<3, double>> const& points)
{
    if (!m_lookup)
        return;
    UUID made;
    {
        // Held from finding the group until the child is added, so that no other writer can erase
        // the group in between. The settings getters below take m_mutex inside this lock, so the
        // lookup must not be locked while m_mutex is held.
        WLock const guard = m_lookup->writeLock();
        Model const group = m_lookup->model(ensureRoot());
        Model child = group.createChild();
        if (kind == POINT)
        {
            PointMeasureModel point(child);
            // The number is a count of the group's children of this type, not a running counter,
            // so it goes down when some are deleted.
            std::uint32_t const number = group.getChildrenByType(PointMeasureModel::TypeName()).size();
            point.setPoint(points[0]);
            point.setPointTypes(pointType());
            point.setLabel(FillTemplate(pointNamingFormat().translation(), number, points));
        }
        else if (kind == DISTANCE)
        {
            DistanceMeasureModel distance(child);
            std::uint32_t const number = group.getChildrenByType(DistanceMeasureModel::TypeName()).size();
            distance.setLine(points[0], points[1]);
            distance.setProperty(DesignObjectBase::name_cell,
                                 FillTemplate(distanceNamingFormat().translation(), number, points));
        }
        else
        {
            AngleMeasureModel angle(child);
            std::uint32_t const number = group.getChildrenByType(AngleMeasureModel::TypeName()).size();
            angle.setPoints(points[0], points[1], points[2]);
            angle.setProperty(DesignObjectBase::name_cell,
                              FillTemplate(angleNamingFormat().translation(), number, Buffer<Vector<3, double>>()));
        }
        m_lookup->addModel(child);
        made = child.uuid();
    }
    // Names only the new measurement; a group that ensureRoot() made along the way is not part of
    // this list.
    UUID const command = MadeModelsCommand::Record(m_lookup, Buffer<UUID>{made}, TranslatedString("Measure"));
    {
        std::lock_guard lock(m_mutex);
        m_current = made;
        m_made.add(made);
        // Command and model are added together to keep the lists parallel for undo().
        m_commands.add(command);
        m_command_models.add(made);
    }
    tellSelection(true);
    tellChange();
}

// Decides after each click whether the measurement is complete, by the points placed so far. A
// point needs one click and is made at once; a distance needs two; an angle takes the command lock
// after its first and second and is made by the third.
void MeasurementManager::onPointPlaced(SnapPoint const&)
{
    std::lock_guard action(m_action);
    MeasureMode const kind = mode();
    Buffer<SnapPoint> const placed = placedPoints();
    std::uint32_t const needed = kind == POINT ? 1 : kind == ANGLE ? 3 : 2;
    if (kind == NO_MEASURE)
    {
        SnapController::clearPoints();
        return;
    }
    // The first point starts a new measurement, so listeners drop the selection of the one before;
    // measure() reports the new one.
    if (placed.size() == 1)
        tellSelection(false);
    if (kind == CROSS_SECTION && placed.size() > 2)
    {
        // A new line replaces the one placed before it.
        setPlacedPoints(Buffer<SnapPoint>{placed[placed.size() - 1]});
        tellChange();
        return;
    }
    // A cross section stays open even with both ends placed, until finishCrossSection() runs or a
    // third click begins a new line.
    if (placed.size() < needed || kind == CROSS_SECTION)
    {
        takeCommandLock();
        tellChange();
        return;
    }
    Buffer<Vector<3, double>> points;
    for (SnapPoint const& point : placed)
        points.add(point.location);
    // The locations are already copied, so the points can go and the next click starts afresh. The
    // command lock has to be free before measure() records its command.
    SnapController::clearPoints();
    releaseCommandLock();
    measure(kind, points);
}

// Keeps the measurements in the scene and lets go of their group, so the next one opens a new
// group under the same name. discardModels() no longer reaches them, while undo() still can.
void MeasurementManager::finishModels()
{
    {
        std::lock_guard lock(m_mutex);
        m_root = UUID();
        m_root_made = false;
        m_made.clear();
        m_current = UUID();
    }
    SnapController::clearPoints();
    releaseCommandLock();
    tellChange();
}

// Erases the measurements made in the current group, and the group too if it was made here. A
// group chosen through setRootModel() stays and remains the target.
void MeasurementManager::discardModels()
{
    Buffer<UUID> made;
    {
        std::lock_guard lock(m_mutex);
        // The ids are gathered under m_mutex and erased later under the write lock, since the two
        // must not be nested this way round. The group goes last, after its measurements.
        made = m_made;
        if (m_root_made)
            made.add(m_root);
        m_made.clear();
        m_current = UUID();
        if (m_root_made)
        {
            m_root = UUID();
            m_root_made = false;
        }
    }
    SnapController::clearPoints();
    releaseCommandLock();
    if (m_lookup && !made.isEmpty())
    {
        WLock const guard = m_lookup->writeLock();
        for (UUID const& id : made)
            m_lookup->eraseModel(id);
    }
    tellChange();
}

// Cuts the visible triangle meshes with planes across the drawn line, one spacing apart, as a
// single command. The line is used up even when nothing can be cut, so another try needs two new
// points.
void MeasurementManager::finishCrossSection()
{
    std::lock_guard action(m_action);
    Buffer<SnapPoint> const placed = placedPoints();
    SnapController::clearPoints();
    releaseCommandLock();
    if (!m_lookup || placed.size() < 2)
        return;
    Vector<3, double> const start = placed[0].location, end = placed[1].location;
    Vector<3, double> along = end - start;
    double const spacing = crossSectionSpacing()[0];
    // Written as negated comparisons so that NaN is refused as well as a line of no length or a
    // spacing of zero or less.
    if (!(along.length() > 1e-12) || !(spacing > 0.0) || !std::isfinite(spacing))
        return;
    along = along.normalized();
    // The slicing frame: x along the line (its planes cut across it), y level, z completing it.
    Vector<3, double> side = Vector<3, double>(0, 0, 1).cross(along);
    // For a vertical line the cross product vanishes and could not be normalized, so the y axis
    // stands in. A line along (0, 0, 1) then gets up (-1, 0, 0).
    if (!(side.length() > 1e-12))
        side = Vector<3, double>(0, 1, 0);
    side = side.normalized();
    Vector<3, double> const up = along.cross(side);
    Matrix<double, 4, 4> frame = Matrix<double, 4, 4>::Identity();
    for (unsigned r = 0; r < 3; ++r)
    {
        frame(r, 0) = along[r];
        frame(r, 1) = side[r];
        frame(r, 2) = up[r];
        frame(r, 3) = start[r];
    }
    // The ids are collected under a read lock that ends before the command runs.
    Buffer<UUID> meshes;
    {
        RLock const guard = m_lookup->readLock();
        for (Model const& model : m_lookup->getDescendentsOf(m_lookup->getRootObjectIDs(false), true))
        {
            Geometry const geometry = model.getGeometry();
            if (model.isVisible() && geometry.isValid() && geometry.getGeometryType() == GeometryType::TRIANGLES)
                meshes.add(model.uuid());
        }
    }
    if (meshes.isEmpty())
        return;
    // Only the x axis of the frame, along the line, gets a spacing; the other two are passed as
    // NaN.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    DynamicPointer<DesignCommand> command =
        ManagedDesignCommand::SliceIntoPolylines(frame, Vector<3, double>(spacing, nan, nan));
    command->target_ids = meshes;
    command->time_stamp = Time::SystemTime();
    m_lookup->runCommand(command);
    {
        std::lock_guard lock(m_mutex);
        m_commands.add(command->id);
        // The unset id keeps the lists parallel, as no single measurement model belongs to this
        // command.
        m_command_models.add(UUID());
    }
    tellChange();
}

bool MeasurementManager::isActive() const
{
    return mode() != NO_MEASURE;
}

// Key 256 ends measuring; true tells the caller that the event was used. Releases of the key, and
// all keys while no mode is on, are left to others.
bool MeasurementManager::processKeyEvent(KeyEvent const& event, DesignObjectLookup*, Camera*)
{
    if (event.eventType == KeyEvent::RELEASED || event.key != 256 || mode() == NO_MEASURE)
        return false;
    // Comes first because setMode() clears the placed points but not the stored touch point.
    release();
    setMode(NO_MEASURE);
    return true;
}

void MeasurementManager::processMouseEvent(MouseEvent const& event, DesignObjectLookup*, Camera* camera)
{
    if (!camera || mode() == NO_MEASURE)
        return;
    bool touch = false;
    {
        std::lock_guard lock(m_mutex);
        touch = m_touch;
    }
    if (event.type == MouseEvent::LEAVE || event.type == MouseEvent::RELEASE)
    {
        // A lifted finger places its point; a mouse button let go, or the pointer leaving the window, places none.
        SnapPoint lifted;
        {
            // Taken and cleared in one step, so a drag places at most one point. placePoint()
            // follows without m_mutex, since the steps take m_action before it.
            std::lock_guard lock(m_mutex);
            lifted = m_touch_point;
            m_touch_point = SnapPoint();
        }
        if (touch && event.type == MouseEvent::LEAVE && event.button == MouseEvent::LEFT && lifted.hasLocation())
            placePoint(lifted);
        return;
    }
    Vector<2, double> const pixel(event.position[0], event.position[1]);
    // NaN is the only value unequal to itself, so this drops events without a usable position
    // before anything is snapped.
    if (!(pixel[0] == pixel[0]) || !(pixel[1] == pixel[1]))
        return;
    // Also runs for moves and other buttons, though only a left click or a touch drag uses the
    // result below.
    SnapPoint const snap = snapPixel(pixel, *camera);
    if (event.type == MouseEvent::CLICK && event.button == MouseEvent::LEFT && snap.hasLocation())
        placePoint(snap);
    else if (touch && event.type == MouseEvent::DRAG && event.button == MouseEvent::LEFT && snap.hasLocation())
    {
        std::lock_guard lock(m_mutex);
        // Each drag event overwrites the last, so the point placed on lifting is the last one that
        // snapped to a location.
        m_touch_point = snap;
    }
}

// False is sent when the first point of a measurement is placed, true when its model has been
// made.
void MeasurementManager::tellSelection(bool made)
{
    CallOutsideLock(m_mutex, m_selected, made);
}

// Called without m_mutex held, though onPointPlaced() and finishCrossSection() still hold m_action
// at that time.
void MeasurementManager::tellChange()
{
    CallOutsideLock(m_mutex, m_change);
}

void StringStream<MeasurementManager::MeasureMode>::toString(MeasurementManager::MeasureMode const& value, String& text)
{
    EnumerationText::Append(MeasureModeNames, static_cast<std::int64_t>(value), text);
}

void StringStream<MeasurementManager::MeasureMode>::fromString(String const& text,
                                                               MeasurementManager::MeasureMode& value)
{
    std::int64_t number = 0;
    // A text that cannot be read leaves the value as it was.
    if (EnumerationText::Read(MeasureModeNames, text, 0, 255, number))
        value = static_cast<MeasurementManager::MeasureMode>(number);
}

void StringStream<MeasurementManager::MeasureMode>::toDisplayString(MeasurementManager::MeasureMode const& value,
                                                                    TranslatedString& display)
{
    EnumerationText::Display(MeasureModeNames, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
