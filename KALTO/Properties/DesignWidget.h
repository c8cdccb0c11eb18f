#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"

#include <QWidget>
#include <cstdint>

class Ui_DesignWidgetUI;

namespace KALTO
{
class CameraLocationCombo;
class DesignCalcThread;
class Model;
class QTModelManager;
class QTResourceListener;

/// The compact information panel of the objects a user has selected or is drawing. For one object it shows
/// the editable name, a properties button, a zoom button with its view-direction menu, the material
/// controls and the read-only figures (vertex count, volume, surface area, length, creation time); for
/// several it shows the summed figures and "Selection(n)" as its title.
///
/// Volume and surface area are never computed on the user-interface thread: a refresh with mesh geometry
/// shows the last figures marked "*" and asks the panel's DesignCalcThread ("Volume Calc Thread") for new
/// ones, which it posts back. `targets`, `volumeAndArea` and `volumePending` are guarded by the write lock
/// keyed by the address of `volumePending`: the owner writes `targets` under it (WLock(&volumePending))
/// and then calls updateFromTargets. Sums are single passes over the id list; nothing is cached per target.
///
/// Destroying the panel stops its thread and waits for the pass under way; no figures are shown after that.
/// Declares no signals or slots. User-interface thread only, but for the thread's pass.
class DesignWidget : public QWidget
{
  public:
    /// What the targets' geometries hold. A geometry is shown when its model is visible and its build
    /// flag (design property 15) is set; types are geometry types (0 points, 1 lines, 2 to 6 surfaces).
    struct PropertiesStruct
    {
        /// Line geometry with vertices.
        bool hasLineVertices = false;
        /// Point geometry with vertices.
        bool hasPointVertices = false;
        /// Surface geometry with vertices.
        bool hasMeshVertices = false;
        /// A shown surface geometry.
        bool meshShown = false;
        /// A shown line geometry.
        bool linesShown = false;
        /// A shown surface geometry whose volume flag is set.
        bool volumeShown = false;
        /// A shown surface geometry whose root line material draws as wireframe.
        bool meshLinesShown = false;

        /// A shown point geometry.
        bool points_shown = false;
        /// A shown surface geometry whose root solid material (the one its faces are drawn with) is missing or not
        /// wireframe.
        bool not_wireframe = false;
        /// A shown surface geometry is a closed solid.
        bool any_closed_solid = false;
        /// A shown surface geometry's root solid material draws as wireframe (what the Wireframe command sets).
        bool wireframe = false;
        /// The two-sided flag of a shown geometry's root solid material.
        bool two_sided = false;
        /// Shown surfaces, or shown points with normals, take the two-sided flag.
        bool two_sided_available = false;
        /// A shown surface geometry's root solid material draws grid lines.
        bool gridlines = false;
        /// Every shown surface geometry is a closed solid (true with none).
        bool closed_solid = true;
        /// The pixel thicknesses of shown points, lines and wireframe surfaces, and how many were added.
        double thickness_sum = 0.0;
        double thickness_count = 0.0;

        // The selection panel's names of the fields above.
        [[nodiscard]] bool has_lines() const { return hasLineVertices; }
        [[nodiscard]] bool has_points() const { return hasPointVertices; }
        [[nodiscard]] bool has_faces() const { return hasMeshVertices; }
        [[nodiscard]] bool fill_holes_available() const { return hasMeshVertices; }
        [[nodiscard]] bool faces_shown() const { return meshShown; }
        [[nodiscard]] bool fill_holes_enabled() const { return meshShown; }
        [[nodiscard]] bool lines_shown() const { return linesShown; }

        bool operator==(PropertiesStruct const&) const = default;
    };

    DesignWidget(QTModelManager* manager, QWidget* parent = nullptr);
    ~DesignWidget() override;

    /// Shows the targets: none empties the panel, one shows its details, several their sums.
    void updateFromTargets();
    /// Forgets the targets and empties the panel.
    void clear();
    /// Left to right (true, the initial direction) or top to bottom.
    void setHorizontalLayout(bool horizontal);
    /// What the targets' geometries hold; reads the scene under the lookup's read lock.
    void collectProperties(PropertiesStruct& properties) const;
    [[nodiscard]] PropertiesStruct const& collectedProperties() const { return properties; }
    [[nodiscard]] bool isHorizontalLayout() const { return horizontal; }
    [[nodiscard]] CameraLocationCombo* cameraLocationCombo() const { return cameraCombo; }

  private:
    friend class DesignCalcThread;

    [[nodiscard]] int animationDuration() const;
    void animate(QWidget* widget, bool visible, int duration, bool flag = true);
    void showSingleTarget(UUID const& id);
    void showSeveralTargets();
    void updateMeasurements(int duration);
    /// Shows the figures, marked "*" while a recalculation is pending.
    void showVolumeAndArea(Vector<2, double> const& figures);
    void updateMaterialSection(Model const& model, int duration);
    void onLayerClicked();
    void onCustomClicked();
    void applyMaterialMode();
    void onPropertiesClicked();

    PropertiesStruct properties;
    bool horizontal = true;

  public:
    /// The ids shown; written by the owner under the lock keyed by &volumePending.
    Buffer<UUID> targets;
    /// The last summed volume and surface area (NaN until the first pass).
    Vector<2, double> volumeAndArea;

  private:
    QTModelManager* manager;
    Ui_DesignWidgetUI* ui;
    CameraLocationCombo* cameraCombo = nullptr;
    DesignCalcThread* calcThread = nullptr;
    QTResourceListener* unitListener = nullptr;

  public:
    /// A recalculation was asked for and not yet taken by the thread; its address keys the panel's lock.
    bool volumePending = false;
};
} // namespace KALTO
