#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "Base/Units/Unit.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

class QGridLayout;
class QLabel;

namespace KALTO
{
class QCustomLineEdit;
class QTResourceListener;

/// Edits a point of one to three dimensions in a unit, with its fields over one or more lines and an
/// optional survey-settings area below. A pre-transform, when set, turns the stored point into the shown
/// one on every show and back on every read. A coordinate unit (a space over a length unit) shows the point
/// in its own axes, each field after the axis's label, and reads the typed values back the same way; other
/// units convert each component by itself. Setting the point emits nothing; a user's finished edit emits
/// editingFinished and shows the value taken at once. User-interface thread only.
class PointWidget : public QWidget
{
    Q_OBJECT

  public:
    /// Turns a stored point into the shown one and back; owned by the widget.
    class PreTransform
    {
      public:
        virtual void toDisplay(Vector<3, double>& point) const = 0;
        virtual void fromDisplay(Vector<3, double>& point) const = 0;
        [[nodiscard]] virtual bool isValid() const = 0;
        virtual ~PreTransform() = default;
    };

    /// Makes the survey-settings widget for a point widget (for taking points from a receiver).
    class GNSSCallback
    {
      public:
        [[nodiscard]] virtual QWidget* surveySettingsWidget(UUID const& id, PointWidget* widget) = 0;
        virtual ~GNSSCallback() = default;
    };

    explicit PointWidget(QWidget* parent = nullptr);
    ~PointWidget() override;

    /// How many lines the fields are spread over (1 to 3).
    void setNumberOfLines(unsigned int lines);
    /// How many components are edited (1 to 3); the others keep their stored values.
    void setNumberOfDimensions(unsigned int dimensions);
    void setDecimals(unsigned int decimals);
    /// What Up and Down add or take away, in the shown unit.
    void setStep(double step);
    /// The unit values are shown and read in; null: plain numbers.
    void setRawUnit(ConstPointer<Unit> const& unit);
    /// A fixed unit (no longer following the unit manager).
    void setUnit(ConstPointer<Unit> const& unit);
    /// The default unit manager's coordinate, distance, orientation or angle unit, followed while it changes.
    void setUnitToApplicationSpatialUnit();
    void setUnitToApplicationDistanceUnit();
    void setUnitToApplicationOrientationUnit();
    void setUnitToApplicationAngleUnit();
    /// Components of empty fields read as the default point's; NaN components stay empty.
    void setDefaultPoint(Vector<3, double> const& point);
    /// A typed component below its minimum (in base units) is refused; NaN: no minimum.
    void setMinPoint(Vector<3, double> const& point);
    /// Whether shown values carry the unit's abbreviation (on by default).
    void setUseLabelAbreviation(bool use);
    void setEditable(bool editable);
    /// Takes the listener that keeps the raw unit current; the one it replaces is deleted.
    void setUnitListener(QTResourceListener* listener);
    [[nodiscard]] QTResourceListener* unitListener() const { return m_unit_listener; }
    /// Takes the pre-transform; the one it replaces is deleted. Null: none.
    void setPreTransform(PreTransform* transform);
    [[nodiscard]] PreTransform* preTransform() const { return m_pre_transform.get(); }

    void setPoint(Vector<3, double> const& point);
    [[nodiscard]] Vector<3, double> getPoint() const;

    /// Puts the widget below the fields (owned by this widget; the one it replaces is deleted).
    void setSurveySettings(QWidget* widget);
    /// The survey-settings widget; null when none was set or it is gone.
    [[nodiscard]] QWidget* surveySettings() const { return m_survey_settings.data(); }
    [[nodiscard]] QCustomLineEdit* field(unsigned int axis) const;

  signals:
    void editingFinished();

  private:
    void arrange();
    /// Shows the point in every field, or in that field only (0 to 2), then also while the user is in it.
    void showValues(Vector<3, double> const& shown, int only_axis = -1);
    void followApplicationUnit(int category);
    /// Whether the unit is a coordinate space whose axes are shown as a whole (and labelled).
    [[nodiscard]] bool showsSpace() const;
    /// The stored point (before the pre-transform's back step) with the fields of the first
    /// `dimensions` axes, or only of that axis (0 to 2), read in.
    [[nodiscard]] Vector<3, double> readPoint(int only_axis) const;

    std::array<QCustomLineEdit*, 3> m_fields;
    std::array<QLabel*, 3> m_labels;
    QGridLayout* m_grid;
    QPointer<QWidget> m_survey_settings;
    std::unique_ptr<PreTransform> m_pre_transform;
    QTResourceListener* m_unit_listener = nullptr;
    ConstPointer<Unit> m_unit;
    Vector<3, double> m_point;
    Vector<3, double> m_default_point = Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN());
    bool m_abbreviation = true;
    unsigned int m_lines = 1;
    unsigned int m_dimensions = 3;
    unsigned int m_decimals = 3;
};
} // namespace KALTO
