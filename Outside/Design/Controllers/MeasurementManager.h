#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Base/Settings/KeyControllerBase.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/BitFlag.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Input/MouseControllerBase.h"
#include "Outside/Design/Snaps/SnapController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace KALTO
{
class CommandLockObject;

/// Makes measurements from the snapped clicks of a view, by its mode: one click a PointMeasureModel, two a
/// DistanceMeasureModel (with its two end points), three an AngleMeasureModel (the angle at the second),
/// two the line of a cross section (finishCrossSection then slices the visible meshes across it every
/// spacing into polyline children of theirs, one undo step). Measurements go under the current group, a model of type
/// "measurement_group" named by the root name, made under the active project on the first measurement. Each measurement
/// is named by its naming format and is one undo step.
///
/// Naming formats replace: "[#]" the measurement's number in its group (counted per kind from 1), "[A]"
/// its letter (A, B, … Z, AA, …); for distances "[d1]"-"[d4]" the length and "[hv1]"-"[hv4]" the
/// horizontal and vertical lengths with that many decimals, in the current distance unit; for points
/// "[x]", "[y]", "[z]", "[xy]", "[xyz]" the coordinates (three decimals) and "[latlon0]"-"[latlon3]" the
/// latitude and longitude through the current coordinate projection (empty without one).
///
/// The manager holds the command lock from the first point of a measurement (or cross-section line) until
/// it is made, undone or dropped. In touch mode a finger places its point where it lifts. Escape lets go of
/// the measurement under way and ends the mode.
///
/// Thread safety: the state is guarded by the controller's lock; the callbacks run after it is released.
class MeasurementManager : public SnapController, public MouseControllerBase, public KeyControllerBase
{
  public:
    enum MeasureMode : std::uint8_t
    {
        NO_MEASURE = 0,
        POINT = 1,
        DISTANCE = 2,
        ANGLE = 3,
        CROSS_SECTION = 4
    };

    explicit MeasurementManager(DesignObjectLookup* lookup);
    ~MeasurementManager() override;

    // --- Mode -------------------------------------------------------------------------------------------
    Resource<MeasureMode> measure_mode{NO_MEASURE};
    [[nodiscard]] MeasureMode mode() const;
    /// A new mode drops the points placed for the one before.
    void setMode(MeasureMode mode);
    void setIsTouch(bool touch);

    // --- Group ------------------------------------------------------------------------------------------
    [[nodiscard]] TranslatedString rootName() const;
    void setRootName(TranslatedString const& name);
    /// The unset id while no group is current.
    [[nodiscard]] UUID rootModel() const;
    void setRootModel(UUID const& group);
    /// The measurement last made or chosen; unset when none.
    [[nodiscard]] UUID currentObject() const;
    /// The point, distance and angle measurements of the current group, in the order made.
    [[nodiscard]] Buffer<UUID> measurementModelIDs() const;

    // --- Appearance -------------------------------------------------------------------------------------
    [[nodiscard]] BitFlag pointType() const;
    void setPointType(BitFlag type);
    [[nodiscard]] BitFlag lineEdgeType() const;
    void setLineEdgeType(BitFlag type);
    [[nodiscard]] TranslatedString pointNamingFormat() const;
    void setPointNamingFormat(TranslatedString const& format);
    [[nodiscard]] TranslatedString distanceNamingFormat() const;
    void setDistanceNamingFormat(TranslatedString const& format);
    [[nodiscard]] TranslatedString angleNamingFormat() const;
    void setAngleNamingFormat(TranslatedString const& format);
    [[nodiscard]] bool usePointLeader() const;
    void setUsePointLeader(bool use);
    [[nodiscard]] bool useLineLeader() const;
    void setUseLineLeader(bool use);
    [[nodiscard]] bool crossSectionalCenterline() const;
    void setCrossSectionalCenterline(bool centerline);
    [[nodiscard]] Vector<3, double> crossSectionSpacing() const;
    void setCrossSectionSpacing(Vector<3, double> const& spacing);
    [[nodiscard]] double markerScale() const;
    void setMarkerScale(double scale);
    [[nodiscard]] bool hasCommandLock() const;

    // --- Steps ------------------------------------------------------------------------------------------
    /// Ends the group: the next measurement starts a new one.
    void finishModels();
    /// Erases the measurements made in the current group since it was chosen (and the group, when made
    /// here), as one undo step of their own undone.
    void discardModels();
    /// Slices the visible meshes along the placed cross-section line every spacing.
    void finishCrossSection();
    /// Drops the last placed point; without one, undoes the newest measurement or cross section made here
    /// while it is still the newest undo step of the scene.
    virtual void undo();
    /// Lets go of the measurement under way: the placed points go and the command lock is released.
    virtual void release();
    virtual void setChangeCallback(std::function<void()> callback);
    /// Called with true when a measurement was made (it is the current object), with false when the
    /// first point of the next one is placed.
    virtual void setSelectionCallback(std::function<void(bool)> callback);

    /// The text of a naming format for a distance or point measurement (see the class comment).
    [[nodiscard]] static String FillTemplate(String const& format, std::uint32_t number,
                                             Buffer<Vector<3, double>> const& points);

    // --- Input ------------------------------------------------------------------------------------------
    [[nodiscard]] bool isActive() const override;
    void processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;
    bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;

  protected:
    void onPointPlaced(SnapPoint const& point) override;

  private:
    /// The current group, made when there is none.
    UUID ensureRoot();
    void measure(MeasureMode mode, Buffer<Vector<3, double>> const& points);
    void tellChange();
    void tellSelection(bool made);
    void takeCommandLock();
    void releaseCommandLock();

    mutable std::recursive_mutex m_action;
    bool m_touch = false;
    TranslatedString m_root_name{"Measurements"};
    UUID m_root;
    bool m_root_made = false;
    UUID m_current;
    Buffer<UUID> m_made;
    BitFlag m_point_type{16};
    BitFlag m_line_edge_type{64};
    TranslatedString m_point_format{"P[#]"};
    TranslatedString m_distance_format{"D[#]"};
    TranslatedString m_angle_format{"A[#]"};
    bool m_point_leader;
    bool m_line_leader;
    bool m_centerline = true;
    Vector<3, double> m_spacing{1.0, 1.0, 1.0};
    double m_marker_scale = 1.0;
    std::function<void()> m_change;
    std::function<void(bool)> m_selected;
    std::unique_ptr<CommandLockObject> m_command_lock;
    /// The commands run here, oldest first, with the measurement each made (unset for a cross section).
    Buffer<UUID> m_commands;
    Buffer<UUID> m_command_models;
    SnapPoint m_touch_point;
};

template <> class StringStream<MeasurementManager::MeasureMode>
{
  public:
    static void toString(MeasurementManager::MeasureMode const& value, String& text);
    static void fromString(String const& text, MeasurementManager::MeasureMode& value);
    static void toDisplayString(MeasurementManager::MeasureMode const& value, TranslatedString& display);
};
} // namespace KALTO
