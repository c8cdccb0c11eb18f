#pragma once

#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "KALTO/Editors/Editor.h"

#include <functional>
#include <memory>
#include <optional>

class Ui_ScanModelEditorUI;

namespace KALTO
{
class Button;
class Scan;

/// The properties pane of a scan: its name, kind, start time and duration; the scanning head's location,
/// depth along the deployment the scan hangs in and orientation; the drift correction, the calibration
/// rings' visibility and the six calibration values of the head.
///
/// Placement, orientation and drift go through posted commands; the calibration is written directly
/// under the scene's write lock. Edits that change nothing beyond 0.0001 post nothing, and a move the
/// parent's transform cannot express (a singular parent) posts nothing either: the fields show the scan
/// again. The orientation shown keeps to the angles it showed last where another triple of the same
/// rotation is nearer. User-interface thread only.
class ScanModelEditor : public Editor
{
    Q_OBJECT

  public:
    ScanModelEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~ScanModelEditor() override;

    void setupEditor();
    void updateValues() override;
    /// Moves the scanning head to the world location, keeping its rotation and scale.
    void setScanLocation(Vector<3, double> const& location);

    /// The angles (units of pi/32768) of a rotation as shown next to the ones shown now: when the first and
    /// the third differ from the shown ones by 90 degrees or more (the short way), the other triple of the
    /// same rotation is given (first and third less a half turn, second mirrored about a quarter turn).
    [[nodiscard]] static Vector<3, double> AdjustedAngles(Vector<3, double> const& angles,
                                                          Vector<3, double> const& shown);

  public slots:
    void updateCalibrationFromUI();

  private:
    void depthEdited();
    void orientationEdited();
    void driftEdited();
    void ringsClicked(Button* button);
    /// Posts the scan's transform within its parent that `placed` makes of the scan and its complete transform,
    /// both read under the scene's read lock: nothing without a scan or where `placed` gives none, and the
    /// fields show the scan again where the transform is not finite. The target must be managed.
    void postScanTransform(
        std::function<std::optional<Matrix<double, 4, 4>>(Scan const&, Matrix<double, 4, 4> const&)> const& placed);

    std::unique_ptr<Ui_ScanModelEditorUI> ui;
    // The location and orientation last shown, as their fields read them back (angle units for the
    // orientation): a confirmation the user left unchanged compares equal to them and posts nothing.
    Vector<3, double> m_shown_location;
    Vector<3, double> m_shown_orientation;
};
} // namespace KALTO
