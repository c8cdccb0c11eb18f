#pragma once

#include "Base/Math/Bounds.h"
#include "KALTO/Editors/Editor.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

class Ui_GroundSurfaceEditorUI;

namespace KALTO
{
class CoordinateBoundsSelector;
class GroundSurface;
class QTModelManager;
class Log;
class QCustomLineEdit;
class StatusBar;

/// The properties pane of a ground surface: its extent in local and in WGS-84 coordinates (typed, chosen
/// on a map when a selector is registered, or taken from a zip code when a "Zip Codes" dataset is), and
/// the three builds of the surface: imagery ("Apply Material"), an elevation grid ("Apply Elevation") and
/// map linework ("Apply Linework"). The builds run under the scene's write lock and report to a status
/// line at the top of the pane through the pane's own log.
///
/// Resolutions are at most 8192 (an unset one builds with 4096); a map selection is at most 5000 units
/// wide and deep; the elevation spacing is at least a fiftieth of the surface's largest extent. A
/// selection outside the projection's valid area warns once per run of such selections.
///
/// The map selector is made on first use, has no parent and is deleted with the pane; its answers, the
/// zip prompt's answer and the delayed opening for a new surface reach the pane only while it exists.
/// User-interface thread only.
class GroundSurfaceEditor : public Editor
{
    Q_OBJECT

  public:
    /// The argument is not used: the pane gets its parent from the dialog that shows it.
    GroundSurfaceEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~GroundSurfaceEditor() override;

    /// Shows the surface's extent, modes and resolutions.
    void updateValues() override;
    [[nodiscard]] bool fullscreenTouch() const override { return true; }
    /// For a new surface, opens the map selector half a second later (when one can be made).
    void setup(DesignObjectDialog* dialog, ShowPropertiesSettings const& settings) override;

    /// The map selector; null until first used.
    [[nodiscard]] CoordinateBoundsSelector* selector() const { return m_selector; }
    [[nodiscard]] StatusBar* statusBar() const { return m_status; }

    /// The conversions between degrees and the internal angle unit (65536 per turn) of the WGS-84 fields.
    static constexpr double DegreesToAngleUnits = 182.04444444444445;
    static constexpr double AngleUnitsToDegrees = 0.0054931640625;
    /// The largest width or depth of a map selection.
    static constexpr double MaxSelectionExtent = 5000.0;

  public slots:
    /// Rebuilds the flat surface over the local extent and requests its imagery.
    void updateBoundsFromDialog();

  private:
    [[nodiscard]] GroundSurface surface(void const* lock) const;
    [[nodiscard]] std::uint32_t resolutionOf(QCustomLineEdit const* edit) const;
    void onLocalBoundsEdited();
    void onWGS84BoundsEdited();
    /// Runs an edit of the shown surface under the scene's write lock; nothing when there is none.
    void editGround(std::function<void(GroundSurface const&, QTModelManager&)> const& edit);
    void setupGroundMaterial(GroundSurface const& ground, QTModelManager& lookup);
    void applyMaterial();
    void applyElevation();
    void applyLinework();
    CoordinateBoundsSelector* ensureSelector();
    void chooseInMaps();
    void openSelectorForNewSurface();
    void onMapSelection();
    void setFromZip();
    void showWGS84(Bounds<2, double> const& degrees);

    Ui_GroundSurfaceEditorUI* ui;
    StatusBar* m_status;
    std::unique_ptr<Log> m_log;
    CoordinateBoundsSelector* m_selector = nullptr;
    QPointer<QWidget> m_dialog;
    bool m_projection_warning = false;
};
} // namespace KALTO
