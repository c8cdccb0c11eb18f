#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Angle.h"
#include "Base/Math/Vector.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Survey/DeploymentRecord.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cstdint>

namespace KALTO
{
class Material;

/// A model of type "deployment": an instrument run from a station's collar, built from segments. Each
/// segment is a child model of type "deployment_segment" holding its length, its direction (roll,
/// depression below the horizontal, heading counter-clockwise from +x, in angle units: the unit vector
/// (cos d cos h, cos d sin h, -sin d)), the time of its reading and its grade. Record i is the state at the
/// end of segment i. The path is drawn by a decoration child (a polyline, or a tube) and may be shown by a
/// model child ("deployment_model").
class Deployment : public Model
{
  public:
    Deployment() noexcept = default;
    Deployment(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "deployment"; }
    [[nodiscard]] static String SegmentTypeName() { return "deployment_segment"; }
    [[nodiscard]] static String DecorationTypeName() { return "deployment_decoration"; }
    [[nodiscard]] static String ModelPartTypeName() { return "deployment_model"; }

    // --- Segments ------------------------------------------------------------------------------------
    /// Appends a segment of that length and direction; with timed, its reading time is now; with update,
    /// the drawing is rebuilt and the deployment stamped. Returns the segment.
    Model addSegment(double length, Vector<3, Angle<double>> const& direction, bool timed, bool update) const;
    /// Appends a segment covering the offset (its length and direction; roll 0). A zero or NaN offset adds
    /// nothing.
    Model addSegment(Vector<3, double> const& offset, bool timed, bool update) const;
    /// Sets segment i's length (ignored for an index out of range); rebuilds the drawing.
    void adjustLength(std::uint32_t index, double length) const;
    /// Sets segment i's direction to the absolute angles (roll, depression, heading).
    void adjustTilt(std::uint32_t index, Vector<3, Angle<double>> const& angles) const;
    /// Deletes segment i; with update, the drawing is rebuilt.
    void removeSegment(std::uint32_t index, bool update) const;
    /// Gives segment i the direction of the segment before it (the first one: straight down).
    void straightenSegment(std::uint32_t index) const;
    /// Grades the reading of segment i (ignored out of range).
    void setQuality(std::uint32_t index, DeploymentQualityFactor quality) const;
    [[nodiscard]] std::uint32_t recordCount() const;
    [[nodiscard]] Model segment(std::uint32_t index) const;
    [[nodiscard]] ModelBuffer segments() const;
    [[nodiscard]] Buffer<DeploymentRecord> records() const;
    /// The sum of the segment lengths; 0 without segments.
    [[nodiscard]] double deploymentLength() const;
    /// The lowest grade among the graded segments; UNGRADED when none is graded.
    [[nodiscard]] DeploymentQualityFactor deploymentQuality() const;
    /// The collar (the origin) and the end of every segment, in the deployment's frame.
    [[nodiscard]] Buffer<Vector<3, double>> toPolyline() const;
    /// The end of the last segment; the origin without segments.
    [[nodiscard]] Vector<3, double> endPoint() const;
    /// The state at the point of the path nearest to the point (deployment frame): length and position
    /// there, the segment's direction, time and grade. Without segments the length is NaN.
    [[nodiscard]] DeploymentRecord locationAt(Vector<3, double> const& point) const;
    /// The point at that length along the path (clamped to the path); NaN without segments.
    [[nodiscard]] Vector<3, double> pointAtLength(double length) const;

    // --- Station and plans ---------------------------------------------------------------------------
    /// The nearest ancestor of type "station"; empty when there is none.
    [[nodiscard]] StationModel getStation() const;
    [[nodiscard]] bool isPlanned() const;
    void setPlanned(bool planned) const;
    /// The plan of this deployment: itself when planned, else the first planned deployment among the
    /// children of its parent; empty when none.
    [[nodiscard]] Deployment getPlanned() const;
    /// The plan of a station (its first planned child deployment) or of a deployment (getPlanned).
    [[nodiscard]] static Deployment GetAssociatedPlan(Model const& model);
    /// Makes the deployment a plan named "Planned"; with_segment adds one segment of
    /// DeploymentOptions::default_planned_hole_distance straight down.
    void setupAsDefaultPlanned(bool with_segment) const;

    // --- Texts ---------------------------------------------------------------------------------------
    /// The probe's name and type; empty by default.
    [[nodiscard]] String probeName() const;
    void setProbeName(String const& name) const;
    [[nodiscard]] String probeType() const;
    void setProbeType(String const& type) const;

    // --- Drawing -------------------------------------------------------------------------------------
    /// The id of the layer deployments are drawn on.
    [[nodiscard]] static UUID DeploymentLayerUUID();
    /// The deployment layer of the deployment's scene (type "deployment_layer"), made on first use with the
    /// id DeploymentLayerUUID() (another id when another scene of the lookup holds that one); the
    /// deployment is put on it.
    Model deploymentLayer() const;
    /// The decoration child drawing the path, made on first use.
    [[nodiscard]] Model decoration() const;
    /// Shows the model part (made on first use) and hides the drawn path, or the reverse.
    void setUseModel(bool use = true) const;
    [[nodiscard]] bool usesModel() const;
    /// Draws the path as a tube of that radius (mode Geometry::tube_thickness) or as a line (other modes).
    void setUseTube(std::uint32_t mode, double radius) const;
    /// The tube radius; 0 when drawn as a line.
    [[nodiscard]] double tubeThickness() const;
    /// Rebuilds the decoration's polyline from the segments.
    void updateDrawing() const;
    /// The icon name of a grade; empty for ungraded.
    [[nodiscard]] static String QualityFactorIcon(DeploymentQualityFactor quality);

    /// Brings a deployment written by the program of that version to the current model: its state is
    /// current in every version this library reads, so nothing changes.
    void ensureModelFormat(std::uint64_t version) const;
    /// The icon follows the readings only where they are drawn: nothing to change here.
    void updateIconFromReadings() const;
    /// A layer material as deployments draw it: shading model 1, one-sided, not wireframe; stamped.
    static void SetupMaterialToLayerDefaults(Material& material);

    /// The unit vector of a direction (roll, depression, heading).
    [[nodiscard]] static Vector<3, double> DirectionVector(Vector<3, Angle<double>> const& direction);
    /// The direction (roll 0, depression, heading) of a vector; NaN for a zero vector.
    [[nodiscard]] static Vector<3, Angle<double>> DirectionAngles(Vector<3, double> const& vector);
    /// A segment's stored length, direction, time and grade.
    [[nodiscard]] static double SegmentLength(Model const& segment);
    [[nodiscard]] static Vector<3, Angle<double>> SegmentDirection(Model const& segment);
};
KALTO_RELOCATABLE(Deployment);
} // namespace KALTO
