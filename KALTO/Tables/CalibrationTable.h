#pragma once

#include "KALTO/Tables/DesignPropertyTable.h"

#include <functional>

namespace KALTO
{
/// The alignments of the project (layers whose first model is a calibration, and calibration models added
/// later) with their name and third rotation component; below them, on request, the grid-to-magnetic angle
/// of the application with a button that starts its calculation.
class CalibrationTable : public DesignPropertyTable
{
    Q_OBJECT
  public:
    CalibrationTable(QTModelManager* manager, QWidget* parent);

    /// Adds the label and angle box; the "Calculate" button only when the function is set.
    void addMagneticCalibration(std::function<void()> const& calculate);
};
} // namespace KALTO
